// One header field of a multipart part, "Content-Disposition: form-data; name="file"; filename="a.txt"":
// its name, its value and its parameters (quotes removed, backslash escapes undone). A plain value.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

class MultipartMessageHeaderField
{
public:
    // The field of one header line (without its line end); empty for a line that is not a field.
    static std::optional<MultipartMessageHeaderField> parse(const QByteArray &line, const QByteArray &formEncoding = "UTF-8");

    const QString &name() const { return m_name; }
    const QString &value() const { return m_value; }
    const QMap<QString, QString> &params() const { return m_params; }
    QString description() const;

private:
    QString m_name;
    QString m_value;
    QMap<QString, QString> m_params;
};

// The header block of one multipart part: its fields by name (a later field of a name replaces an
// earlier one). A part without fields is plain text. A plain value.
#pragma once

#include "HTTP/Core/Mime/MultipartMessageHeaderField.h"

#include <QMap>

class MultipartMessageHeader
{
public:
    // The header lines, each ending in CR LF; folded lines continue their field. Lines that are no field
    // are skipped with a warning.
    static MultipartMessageHeader parse(const QByteArray &block, const QByteArray &formEncoding = "UTF-8");

    const QMap<QString, MultipartMessageHeaderField> &fields() const { return m_fields; }
    // The field's value, case-insensitively by name; "text/plain" for the type of a part without fields.
    QString value(const QString &name) const;
    // A parameter of a field ("name" of "Content-Disposition"), or null.
    QString param(const QString &field, const QString &parameter) const;
    QString description() const;

private:
    QMap<QString, MultipartMessageHeaderField> m_fields;
};

// One content line of a vCard file (versions 3 and 4): its name, parameters and raw value, after the
// folded lines are joined. Names and parameter names are upper case; a group prefix ("item1.") is
// dropped. Stateless parsing; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>

#include <optional>

struct VCardLine {
    QString name;
    QMultiMap<QString, QString> parameters; // each TYPE value separately, lower case
    QString value; // still escaped

    // The lines of a file in UTF-8 with CRLF or LF line ends.
    static QList<VCardLine> parse(const QByteArray &data);

    // The value unescaped ("\n", "\,", "\;", "\\").
    QString text() const;
    // The value split at unescaped semicolons, each part unescaped (N, ADR, ORG).
    QStringList components() const;
    // The TYPE values, lower case ("work", "cell"); "pref" among them in version 3.
    QStringList types() const;
    // TYPE=pref (version 3) or a PREF parameter (version 4).
    bool isPreferred() const;
};

// Shows a flag in a settings list as a word ("Default") when it is set and nothing when not; read only.
#pragma once

#include "Platform/Foundation/Formatter.h"

class INPreferenceMarkFormatter : public Formatter
{
public:
    // `mark` is English, localised when shown.
    explicit INPreferenceMarkFormatter(QString mark);

    QString stringForObjectValue(const QVariant &value) const override;
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;

private:
    QString m_mark;
};

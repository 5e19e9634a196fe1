// The sum bar under the documents list: the listed documents add up per currency. The currencies are
// those of the listed documents; the one chosen stays chosen while the list changes, else the
// database's default currency, else the first. Sums are of the documents in that currency only, as
// amounts of different currencies do not add up. Headless; the pane shows it. Main thread only.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>
#include <QStringList>

class MOEntry;

class INEntriesTotalsCalculator
{
public:
    // The listed documents; `defaultCode` is the database's default currency, wanted when the user chose
    // none yet.
    void setContent(const QList<MOEntry *> &content, const QString &defaultCode = {});
    // The currency pop-up changed.
    void setSelectedCode(const QString &code);

    // The distinct currency codes of the content, sorted.
    const QStringList &codes() const { return m_codes; }
    const QString &selectedCode() const { return m_selectedCode; }
    // The listed documents in the chosen currency.
    const QList<MOEntry *> &entries() const { return m_entries; }
    const Decimal &net() const { return m_net; }
    const Decimal &gross() const { return m_gross; }

private:
    void update(const QString &wanted);

    QList<MOEntry *> m_content;
    QStringList m_codes;
    QString m_selectedCode;
    QString m_defaultCode;
    QList<MOEntry *> m_entries;
    Decimal m_net;
    Decimal m_gross;
};

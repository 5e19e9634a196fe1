// The process-wide locale table: one Locale per identifier, made once and shared by every currency and
// formatter that names it. Filled with every locale ICU lists as available and grown on demand.
// Safe on any thread (the table is locked; its locales are immutable and live as long as the process).
#pragma once

#include "Platform/Foundation/Locale.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class INLocales
{
public:
    static INLocales &sharedLocales();

    // Every locale of the table, in no particular order.
    QList<const Locale *> availableLocales() const;
    // The table's locale for the identifier, made and added when the table has none yet; the same
    // object for every call with the same identifier.
    const Locale &localeForIdentifier(const QString &identifier);
    QList<const Locale *> localesForCurrencyCode(const QString &code) const;
    QList<const Locale *> localesForCurrencySymbol(const QString &symbol) const;

    INLocales(const INLocales &) = delete;
    INLocales &operator=(const INLocales &) = delete;

private:
    INLocales();
    template <class Test>
    QList<const Locale *> localesWhere(Test test) const;

    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<const Locale>> m_locales;
};

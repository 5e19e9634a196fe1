/*
 * Keeps one shared, immutable Locale per identifier. The constructor seeds the table from ICU's
 * available locales, localeForIdentifier adds any missing one under the mutex, and every query
 * filters the table through localesWhere while holding that same lock.
 */
#include "Additions/INLocales.h"

#include <unicode/locid.h>

INLocales::INLocales()
{
    int32_t count = 0;
    const icu::Locale *available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
        const QString identifier = QString::fromLatin1(available[i].getName());
        m_locales.insert(identifier, std::make_shared<const Locale>(identifier));
    }
}

INLocales &INLocales::sharedLocales()
{
    // A function-local static is built once, on first use, and C++ makes that first construction
    // thread-safe.
    static INLocales table;
    return table;
}

QList<const Locale *> INLocales::availableLocales() const
{
    return localesWhere([](const Locale &) { return true; });
}

const Locale &INLocales::localeForIdentifier(const QString &identifier)
{
    std::lock_guard lock(m_mutex);
    auto found = m_locales.constFind(identifier);
    if (found == m_locales.constEnd())
        found = m_locales.insert(identifier, std::make_shared<const Locale>(identifier));
    // The reference points at the Locale owned by the table's shared_ptr, so a later rehash of the
    // hash does not move it; the shown code never removes an entry.
    return **found;
}

QList<const Locale *> INLocales::localesForCurrencyCode(const QString &code) const
{
    return localesWhere([&](const Locale &locale) { return locale.currencyCode() == code; });
}

QList<const Locale *> INLocales::localesForCurrencySymbol(const QString &symbol) const
{
    return localesWhere([&](const Locale &locale) { return locale.currencySymbol() == symbol; });
}

template <class Test>
QList<const Locale *> INLocales::localesWhere(Test test) const
{
    std::lock_guard lock(m_mutex);
    QList<const Locale *> result;
    // The pointers handed out stay valid after the lock is released, because each Locale lives
    // behind a shared_ptr that the table keeps.
    for (const auto &locale : m_locales) {
        if (test(*locale))
            result.append(locale.get());
    }
    return result;
}

// Makes a locale the current one (QLocale's default) for the life of the object, then restores the one
// before, so that tests of locale-dependent text do not depend on the machine's locale.
#pragma once

#include <QLocale>

class ScopedLocale
{
public:
    explicit ScopedLocale(const char *name = "en_US") { set(name); }
    ~ScopedLocale() { QLocale::setDefault(m_saved); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

    void set(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }

private:
    QLocale m_saved;
};

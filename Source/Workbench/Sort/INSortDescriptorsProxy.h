// Turns a key written in a small grammar into one sort order, so that a list can name its order in a
// single key: "_" first sorts descending, "@" next compares without regard to case, and any further "@"
// stands for "." ("_@client@name": descending, case-insensitive, on "client.name"); everything up to a
// first "+" is dropped ("any+date": ascending on "date"). Once a value was set under any key, every key
// answers that value. One for the process (shared()); main thread only.
#pragma once

#include "Platform/Predicates/SortDescriptor.h"

#include <QList>
#include <QVariant>

#include <optional>

class INSortDescriptorsProxy
{
public:
    static INSortDescriptorsProxy &shared();

    // The order the key names, one descriptor; or the value set, when one was.
    QVariant valueForKey(const QString &key) const;
    QList<SortDescriptor> sortDescriptorsForKey(const QString &key) const;
    // Kept whatever the key.
    void setValueForKey(const QVariant &value, const QString &key);

private:
    std::optional<QVariant> m_value;
};

Q_DECLARE_METATYPE(QList<SortDescriptor>)

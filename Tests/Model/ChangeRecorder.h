// Watches keys of objects and records every change they announce (the key path and the object), so that
// tests can tell whether observers heard a change. Its registrations end with it.
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"

#include <QList>
#include <QStringList>

class ChangeRecorder : public KeyValueObserver
{
public:
    void watch(KeyValueObservable *object, const QString &key) { object->addObserver(this, key, 0); }

    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *) override
    {
        if (change.isPrior)
            return;
        keys.append(keyPath);
        objects.append(object);
    }

    int count() const { return int(keys.size()); }
    void clear()
    {
        keys.clear();
        objects.clear();
    }

    QStringList keys;
    QList<KeyValueObservable *> objects;
};

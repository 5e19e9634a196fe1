// The user defaults as an observable object, so that controls bind to a setting by its key like to any
// other value ("INFinalizeEmailEntry"). Changes made through it reach every binding of the key; the
// settings themselves are written at once. Main thread only.
#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueObserving.h"

class UserDefaultsValues : public KeyValueObservable
{
public:
    explicit UserDefaultsValues(UserDefaults &defaults);

    // Over UserDefaults::standard().
    static UserDefaultsValues &shared();

    UserDefaults &defaults() const { return m_defaults; }

    QVariant valueForKey(const QString &key) const override;
    // Stores the value (null: the registered default shows through again) and tells observers.
    void setValueForKey(const QVariant &value, const QString &key) override;

private:
    UserDefaults &m_defaults;
};

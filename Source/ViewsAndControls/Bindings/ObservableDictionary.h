// A dictionary of values that bindings and key-value observers follow: the attributes a sheet edits,
// a fixed property list an interface serves to its controls. Values may be objects ("entry" → a
// document), so key paths run on through them ("entry.nr"). Main thread only, like the controls bound to it.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/KeyValue/KeyValueObserving.h"

#include <QVariantMap>

#include <memory>

class ObservableDictionary : public KeyValueObservable
{
public:
    explicit ObservableDictionary(QVariantMap values = {});

    // The dictionary in a property-list resource or file (":/Defaults/Taxes.plist"); null and *error
    // when it cannot be read or holds no dictionary.
    static std::unique_ptr<ObservableDictionary> fromPropertyList(const QString &path, Error *error = nullptr);
    // Replaces every value with the dictionary in the application's property-list resource of that name
    // ("Defaults/Units.plist" is ":/Defaults/Units.plist"): a form names it in the dynamic property
    // "IBPlistFileName" to serve a fixed list to its controls. False, with *error and the values kept,
    // when it cannot be read or holds no dictionary.
    bool setIBPlistFileName(const QString &fileName, Error *error = nullptr);

    QVariant valueForKey(const QString &key) const override;
    // Sets (null: removes) the value and tells observers of the key.
    void setValueForKey(const QVariant &value, const QString &key) override;

    const QVariantMap &values() const { return m_values; }
    // Replaces every value, telling observers of each key that changed.
    void setValues(const QVariantMap &values);

private:
    QVariantMap m_values;
};

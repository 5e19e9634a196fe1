// A named per-database setting. A stored object in `value` is kept as "uuid://" and its unique id and read back as
// the object (null once it is gone). Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOParameter : public MOBase
{
public:
    static constexpr const char *kEntityName = "Parameter";

    // Attributes
    QString name() const;
    void setName(const QString &value);
    QVariant value() const;
    void setValue(const QVariant &value);

    // Stored objects in parameter values: "uuid://" followed by the unique id.
    static const QString kReferencePrefix;

    // The value with references decoded / the value stored with objects encoded as references. A null
    // Parameter reads as null and stores nothing.
    static QVariant objectValueForParameter(const MOParameter *parameter);
    static void setObjectValueForParameter(const QVariant &value, MOParameter *parameter);
    QVariant objectValue() const;
    void setObjectValue(const QVariant &value);

    // The value changed (the context's dependency index tells): where derived values look this parameter
    // up by name, every cached value of the context goes stale (INDerivedDependencies::isLookedUpInput).
    void invalidateDependentValue(int slot) override;
};

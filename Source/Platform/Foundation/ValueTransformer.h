// A conversion applied to a value on its way from an object to a control (and back, when reversible),
// registered under a name so that interface files and bindings can name it ("VQTokenFieldTransformerName",
// "INSortDescriptorTransformerName"). The registry is safe from any thread; a transformer is used by one
// thread at a time.
#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class ValueTransformer
{
public:
    virtual ~ValueTransformer() = default;

    virtual QVariant transformedValue(const QVariant &value) const = 0;
    virtual bool allowsReverseTransformation() const { return false; }
    // Only asked of transformers that allow it; the base hands the value back unchanged.
    virtual QVariant reverseTransformedValue(const QVariant &value) const { return value; }

    // Registers (null: removes) the transformer under `name`; a later registration replaces an earlier one.
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString &name);
    // The transformer registered under `name`, or null.
    static std::shared_ptr<const ValueTransformer> valueTransformerForName(const QString &name);
};

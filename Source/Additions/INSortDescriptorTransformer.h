// The value transformer between a stored sort order (the user-defaults record {"keyPath", "ascending"})
// and the list of sort descriptors a list is sorted by, registered as "INSortDescriptorTransformerName".
// Stateless; any thread.
#pragma once

#include "Platform/Foundation/ValueTransformer.h"

class INSortDescriptorTransformer : public ValueTransformer
{
public:
    static const QString kName; // "INSortDescriptorTransformerName"

    // Registers one shared instance under kName; the application does it once at start-up.
    static void registerValueTransformer();

    // Null gives null; a record gives a QList<SortDescriptor> of its one descriptor (empty without a key
    // path). A stored value of another type, left by another version, reads as no order (empty list).
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // Null gives null; a QList<SortDescriptor> gives the record of its first descriptor (null when empty).
    // Anything else is a programming error.
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

// The value transformer between a stored composed token string and the parts a token field shows.
// Holds its own parser; one thread at a time.
#pragma once

#include "Platform/Foundation/ValueTransformer.h"
#include "Tokens/VQTokenParser.h"

#include <QString>
#include <QVariant>

class VQTokenFieldTransformer : public ValueTransformer
{
public:
    // The name token fields are bound through.
    static const QString kName; // "VQTokenFieldTransformerName"

    // Null gives null; a string gives its parts (a QVariantList), or null when it does not parse, so
    // the field shows empty. Anything else is a programming error.
    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // Null gives null; a list of parts gives the composed string. Anything else is a programming error.
    QVariant reverseTransformedValue(const QVariant &value) const override;

private:
    VQTokenParser m_parser;
};

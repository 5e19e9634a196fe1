/*
 * Fills in default values for the parameters that the database lacks.
 */
#include "Storage/Document/INDocumentParams.h"

void INDocumentParams::fillMissingValues(const QVariantMap &defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const QVariant value = valueForKey(it.key());
        // A stored null also counts as missing, so it is replaced.
        if (!value.isValid() || value.isNull())
            setValueForKey(it.value(), it.key());
    }
}

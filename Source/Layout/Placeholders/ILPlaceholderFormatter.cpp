/*
 * Default formatting: the value's description, ignoring the placeholder's options and never
 * setting an error.
 */
#include "Layout/Placeholders/ILPlaceholderFormatter.h"

#include "Model/Scripting/ValueDescription.h"

QString ILPlaceholderFormatter::stringFromValue(const QVariant &value, const ILPlaceholder &, Error *) const
{
    return ValueDescription::describe(value);
}

/*
 * Stores a scope and a script string on top of a graphic and carries both through copying and
 * keyed archiving.
 */
#include "Layout/Graphics/ILResolvableGraphic.h"

#include "Layout/Graphics/ILGraphicCoding.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

namespace {

const QString kScriptContent = QStringLiteral("scriptContent");
const QString kGraphicScope = QStringLiteral("scope");

} // namespace

ILResolvableGraphic::ILResolvableGraphic(const QString &scope)
    : m_scope(scope)
{ }

// Copies both strings together with the base graphic's state.
ILResolvableGraphic::ILResolvableGraphic(const ILResolvableGraphic &original, Copying copying)
    : ILGraphic(original, copying)
    , m_scope(original.m_scope)
    , m_scriptContent(original.m_scriptContent)
{ }

ILGraphic::Ptr ILResolvableGraphic::makeCopy() const
{
    return ILGraphicCoding::copy(*this);
}

void ILResolvableGraphic::encodeWithCoder(KeyedArchiver &archiver) const
{
    // Base keys first, then the two strings; decodeWithCoder reads the same keys, so the two
    // methods must change together.
    ILGraphic::encodeWithCoder(archiver);
    archiver.encodeString(m_scriptContent, kScriptContent);
    archiver.encodeString(m_scope, kGraphicScope);
}

void ILResolvableGraphic::decodeWithCoder(KeyedUnarchiver &unarchiver)
{
    ILGraphic::decodeWithCoder(unarchiver);
    m_scriptContent = unarchiver.decodeString(kScriptContent);
    m_scope = unarchiver.decodeString(kGraphicScope);
}

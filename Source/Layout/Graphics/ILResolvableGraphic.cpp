#include "Layout/Graphics/ILResolvableGraphic.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

namespace {

const QString kScriptContent = QStringLiteral("scriptContent");
const QString kScope = QStringLiteral("scope");

} // namespace

ILResolvableGraphic::ILResolvableGraphic(const QString &scope)
    : m_scope(scope)
{ }

void ILResolvableGraphic::encodeWithCoder(KeyedArchiver &archiver) const
{
    ILGraphic::encodeWithCoder(archiver);
    archiver.encodeString(m_scriptContent, kScriptContent);
    archiver.encodeString(m_scope, kScope);
}

void ILResolvableGraphic::decodeWithCoder(KeyedUnarchiver &unarchiver)
{
    ILGraphic::decodeWithCoder(unarchiver);
    m_scriptContent = unarchiver.decodeString(kScriptContent);
    m_scope = unarchiver.decodeString(kScope);
}

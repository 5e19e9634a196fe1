#include "Layout/Graphics/ILResolvableGraphic.h"

ILResolvableGraphic::ILResolvableGraphic(const QString &scope)
    : m_scope(scope)
{
}

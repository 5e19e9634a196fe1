#include "Model/Links/INMultiplierProxy.h"

#include "Model/Controllers/INCurrencyExchangeController.h"

INMultiplierProxy::INMultiplierProxy(KeyValueCoding &object, const Decimal &multiplier)
    : m_object(object)
    , m_multiplier(multiplier)
{ }

QVariant INMultiplierProxy::valueForKey(const QString &key) const
{
    return multiplied(m_object.valueForKey(key));
}

QVariant INMultiplierProxy::valueForKeyPath(const QString &keyPath) const
{
    // The object walks the whole path (through further views it hands out) and only the end result is
    // multiplied, once: taking the path apart here would lose the factor at the first object on it.
    return multiplied(m_object.valueForKeyPath(keyPath));
}

void INMultiplierProxy::setValueForKey(const QVariant &value, const QString &key)
{
    m_object.setValueForKey(value, key);
}

void INMultiplierProxy::setValueForKeyPath(const QVariant &value, const QString &keyPath)
{
    m_object.setValueForKeyPath(value, keyPath);
}

QVariant INMultiplierProxy::multiplied(const QVariant &value) const
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return QVariant::fromValue(value.value<Decimal>() * m_multiplier);
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = multiplied(element);
        return list;
    }
    return value;
}

Decimal INMultiplierProxy::reciprocalOfRate(const std::optional<Decimal> &rate)
{
    return Decimal::one() / INCurrencyExchangeController::effectiveExchange(rate);
}

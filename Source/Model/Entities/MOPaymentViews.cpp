// The multiplied views of a payment.
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Links/INMultiplierProxy.h"

KeyValueCoding *MOPayment::incoming() const
{
    return isOutgoing() ? static_cast<KeyValueCoding *>(proxyWithMultiplier(Decimal())) : const_cast<MOPayment *>(this);
}

KeyValueCoding *MOPayment::outgoing() const
{
    return isOutgoing() ? static_cast<KeyValueCoding *>(const_cast<MOPayment *>(this)) : proxyWithMultiplier(Decimal());
}

KeyValueCoding *MOPayment::balancer() const
{
    return proxyWithMultiplier(Decimal(isOutgoing() ? -1 : 1));
}

KeyValueCoding *MOPayment::native() const
{
    const MOCurrency *money = currency();
    const Decimal rate = money ? money->exchange() : Decimal();
    return proxyWithMultiplier(rate.isZero() || rate.isNaN() ? Decimal::one() : Decimal::one() / rate);
}

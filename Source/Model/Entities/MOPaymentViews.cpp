// The multiplied views of a payment.
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Links/INMultiplierProxy.h"

KeyValueCoding *MOPayment::incoming() const
{
    // An outgoing payment is read through a zero-multiplier proxy, so it adds nothing to incoming
    // sums; outgoing mirrors this.
    return isOutgoing() ? static_cast<KeyValueCoding *>(proxyWithMultiplier(Decimal())) : const_cast<MOPayment *>(this);
}

KeyValueCoding *MOPayment::outgoing() const
{
    return isOutgoing() ? static_cast<KeyValueCoding *>(const_cast<MOPayment *>(this)) : proxyWithMultiplier(Decimal());
}

KeyValueCoding *MOPayment::balancer() const
{
    // The multiplier is -1 for money paid out and 1 for money received.
    return proxyWithMultiplier(Decimal(isOutgoing() ? -1 : 1));
}

KeyValueCoding *MOPayment::native() const
{
    const MOCurrency *money = currency();
    // A payment without a currency passes none, which counts as a rate of 1.
    return proxyWithMultiplier(
        INMultiplierProxy::reciprocalOfRate(money ? std::optional<Decimal>(money->exchange()) : std::nullopt));
}

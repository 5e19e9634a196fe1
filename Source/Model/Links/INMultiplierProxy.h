// A view of a stored object whose decimal amounts are multiplied by a fixed factor: signed by the
// direction of a document or payment, counted only for debit or credit documents, or converted into the
// base currency. Key paths such as "balancer.amount" and "@sum.native.balancer.gross" rest on it.
//
// The factor applies to the whole rest of a key path read through the view, so views compose:
// "native.balancer.gross" is (1 / rate) × balance type × gross. Strings, dates, integers and objects
// read through a view come back unchanged; a list has each of its decimals multiplied.
//
// Made by MOBase::proxyWithMultiplier, which owns it for as long as the object lives; used on the
// object's context's thread.
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <optional>

class INMultiplierProxy : public KeyValueCoding
{
public:
    INMultiplierProxy(KeyValueCoding &object, const Decimal &multiplier);
    INMultiplierProxy(const INMultiplierProxy &) = delete;
    INMultiplierProxy &operator=(const INMultiplierProxy &) = delete;

    KeyValueCoding &object() const { return m_object; }
    const Decimal &multiplier() const { return m_multiplier; }

    QVariant valueForKey(const QString &key) const override;
    QVariant valueForKeyPath(const QString &keyPath) const override;
    // Writing goes to the object unchanged: a view multiplies what is read, never what is stored.
    void setValueForKey(const QVariant &value, const QString &key) override;
    void setValueForKeyPath(const QVariant &value, const QString &keyPath) override;

    // The value as read through this view.
    QVariant multiplied(const QVariant &value) const;

    // The factor of the views "native": an amount at `rate` in the base currency is amount × (1 / rate);
    // a rate of 0 or none counts as 1.
    static Decimal reciprocalOfRate(const std::optional<Decimal> &rate);

private:
    KeyValueCoding &m_object;
    Decimal m_multiplier;
};

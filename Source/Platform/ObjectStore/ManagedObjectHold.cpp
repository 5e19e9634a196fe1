/*
 * Counts live holds in ManagedObject::m_holds: a non-null pointer adds one and destruction removes
 * one. A copy adds another, a move hands the count over, and assignment swaps with a by-value
 * copy.
 */
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include "Platform/ObjectStore/ManagedObject.h"

#include <utility>

ManagedObjectHold::ManagedObjectHold(ManagedObject *object)
    : m_object(object)
{
    if (m_object)
        ++m_object->m_holds;
}

ManagedObjectHold::ManagedObjectHold(const ManagedObjectHold &other)
    : ManagedObjectHold(other.m_object)
{ }

ManagedObjectHold::ManagedObjectHold(ManagedObjectHold &&other) noexcept
    : m_object(std::exchange(other.m_object, nullptr))
{ }

ManagedObjectHold &ManagedObjectHold::operator=(ManagedObjectHold other) noexcept
{
    std::swap(m_object, other.m_object);
    return *this;
}

ManagedObjectHold::~ManagedObjectHold()
{
    if (m_object)
        --m_object->m_holds;
}

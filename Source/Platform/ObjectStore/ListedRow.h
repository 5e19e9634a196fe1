// A row of a long list as a fetch gives it: the object where the context has one, else only the stored
// key of the row, until someone asks for the row (a list of 100,000 documents makes no object per row).
#pragma once

#include <QtGlobal>

class EntityDescription;
class ManagedObject;

struct ListedRow
{
    ManagedObject *object = nullptr;
    // The row's concrete entity and key; null and 0 for an object not saved yet.
    const EntityDescription *entity = nullptr;
    qint64 key = 0;
};

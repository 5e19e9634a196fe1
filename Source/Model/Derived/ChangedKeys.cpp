/*
 * Answers the kept figures' questions at save time: whether a save touches given keys of an
 * object, and whether a context has too many changes to follow.
 */
#include "Model/Derived/ChangedKeys.h"

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

bool ChangedKeys::any(const ManagedObject &object, std::initializer_list<const char *> keys)
{
    // A new or deleted object counts as changed whatever the keys.
    if (object.isInserted() || object.isDeleted())
        return true;
    const QVariantMap changed = object.changedValues();
    return std::any_of(keys.begin(), keys.end(),
                       [&changed](const char *key) { return changed.contains(QString::fromLatin1(key)); });
}

bool ChangedKeys::tooManyToFollow(const ManagedObjectContext &context)
{
    // The threshold is strictly greater than: 40 inserted, 20 updated and 5 deleted make 65, which
    // is too many, while exactly 64 is still followed.
    constexpr qsizetype kMostChangesFollowed = 64;
    return context.insertedObjects().size() + context.updatedObjects().size() + context.deletedObjects().size()
        > kMostChangesFollowed;
}

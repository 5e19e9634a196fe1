#include "Model/Derived/INKeptAmounts.h"

#include "Model/AmbrelModel.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Base/MOBase.h"
#include "Model/Derived/INDerivedDependencies.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

const QString kEntry = QStringLiteral("Entry");
const QString kLineItem = QStringLiteral("LineItem");
const QString kLineItems = QStringLiteral("lineItems");
const QString kParameterValueKey = QStringLiteral("value");

using Key = QPair<QString, QString>; // entity name, property name

// The properties the amounts read beyond the document and its lines, in the direction the amounts
// follow them; relationships stand for their inverses too, since a change of either side moves an edge.
struct Traversed
{
    QSet<Key> keys;
    QSet<Key> inverseKeys; // (destination, inverse) of each relationship crossed
    QSet<QString> documentKeys; // the document's own keys the amounts read (its lines among them)
};

// Steps that go out along a relationship and straight back along its inverse ("lineItems.entry") are none.
QStringList withoutReturns(const EntityDescription &start, const QStringList &path)
{
    QStringList steps;
    std::vector<const EntityDescription *> entities { &start };
    for (const QString &key : path) {
        const EntityDescription *here = entities.back();
        const RelationshipDescription *relationship = here ? here->relationship(key) : nullptr;
        if (!steps.isEmpty()) {
            const RelationshipDescription *previous = entities[entities.size() - 2]->relationship(steps.back());
            if (previous && relationship && previous->inverse == relationship) {
                steps.removeLast();
                entities.pop_back();
                continue;
            }
        }
        steps.append(key);
        entities.push_back(relationship ? relationship->destination : nullptr);
    }
    return steps;
}

const Traversed &traversed()
{
    static const Traversed result = [] {
        Traversed found;
        const ManagedObjectModelPtr model = AmbrelModel::currentModel();
        const EntityDescription *entry = model ? model->entity(kEntry) : nullptr;
        if (!entry)
            return found;
        for (const QString &amount : { QStringLiteral("net"), QStringLiteral("gross"), QStringLiteral("tax") }) {
            for (const QStringList &stored : INDerivedDependencies::storedPaths(*entry, amount)) {
                const QStringList path = withoutReturns(*entry, stored);
                if (!path.isEmpty())
                    found.documentKeys.insert(path.first());
                const EntityDescription *here = entry;
                for (qsizetype step = 0; step < path.size() && here; ++step) {
                    // The document's own keys and its lines' keys are handled by computing the document again.
                    const bool own = step == 0 || (step == 1 && path[0] == kLineItems);
                    const RelationshipDescription *relationship = here->relationship(path[step]);
                    if (!own) {
                        found.keys.insert({ here->name(), path[step] });
                        if (relationship && relationship->inverse)
                            found.inverseKeys.insert({ relationship->destination->name(), relationship->inverse->name });
                    }
                    here = relationship ? relationship->destination : nullptr;
                }
            }
        }
        return found;
    }();
    return result;
}

// Whether the key of an object of `entity` (or of an entity it inherits from) is in `keys`.
bool contains(const QSet<Key> &keys, const EntityDescription &entity, const QString &key)
{
    for (const EntityDescription *kind = &entity; kind; kind = kind->parent()) {
        if (keys.contains({ kind->name(), key }))
            return true;
    }
    return false;
}

bool touchesEveryDocument(const ManagedObject &object)
{
    const EntityDescription &entity = object.entity();
    const Traversed &amounts = traversed();
    // A new object is reached from stored documents only through an existing object whose to-many value
    // now holds it; a deleted one leaves such values. Their own values reach no stored document.
    const bool insertedOrDeleted = object.isInserted() || object.isDeleted();
    const QVariantMap changed = insertedOrDeleted ? QVariantMap() : object.changedValues();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (contains(amounts.keys, entity, it.key()) || contains(amounts.inverseKeys, entity, it.key())
            || INDerivedDependencies::isLookedUpInput(object, it.key()))
            return true;
    }
    if (insertedOrDeleted) {
        // The default client group set for the first time, or its parameter gone: drafts without a client
        // were taxed as no group, or as the one it named.
        if (INDerivedDependencies::isLookedUpInput(object, kParameterValueKey))
            return true;
        for (const RelationshipDescription *relationship : entity.relationships()) {
            if (relationship->toMany || !relationship->inverse)
                continue;
            const bool linked
                = ManagedObject::fromVariant(object.valueForKey(relationship->name))
                || (!object.isInserted()
                    && ManagedObject::fromVariant(
                        object.committedValuesForKeys({ relationship->name }).value(relationship->name)));
            if (linked && contains(amounts.keys, *relationship->destination, relationship->inverse->name))
                return true;
        }
    }
    return false;
}

// Whether a saved change of a stored document can move its amounts: a new document, one whose figures are
// unknown, or a change of a key they read. A link to another document, a date or a subject leaves them
// (an import links thousands of documents saved long before, whose lines it would read again).
bool documentChangeMovesAmounts(const ManagedObject &document)
{
    if (document.isInserted() || !document.valueForKey(QStringLiteral("keptGross")).isValid())
        return true;
    const QSet<QString> &read = traversed().documentKeys;
    const QVariantMap changed = document.changedValues();
    return std::any_of(changed.keyBegin(), changed.keyEnd(), [&read](const QString &key) { return read.contains(key); });
}

void recompute(ManagedObject *object)
{
    if (auto *entry = dynamic_cast<MOEntry *>(object); entry && !entry->isDeleted() && entry->isValid()) {
        const bool grossMoved = entry->refreshKeptAmounts();
        // Its balance reads its gross, and so do those of the documents linked to it.
        INKeptBalance::keepBalances(*entry, grossMoved);
    }
}

// The document a line belongs to now, and the one it belonged to when last saved (one object, or two
// when the line moved); nulls where it has none.
std::pair<ManagedObject *, ManagedObject *> documentsOfLine(const ManagedObject &line)
{
    ManagedObject *now = ManagedObject::fromVariant(line.valueForKey(QStringLiteral("entry")));
    ManagedObject *saved = line.isInserted()
        ? nullptr
        : ManagedObject::fromVariant(line.committedValuesForKeys({ QStringLiteral("entry") }).value(QStringLiteral("entry")));
    return { now, saved == now ? nullptr : saved };
}

} // namespace

void INKeptAmounts::objectWillSave(MOBase &object)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context)
        return;
    const EntityDescription &entity = object.entity();
    if (entity.name() == kEntry) {
        if (documentChangeMovesAmounts(object))
            recompute(&object);
    } else if (entity.name() == kLineItem) {
        const auto [now, saved] = documentsOfLine(object);
        // A new line of a new document: the document's own willSave in this save keeps its figures, with
        // every line (no willSave makes or moves a line). Asked again for each of its lines, the figures
        // cost an import of 20 lines a document 3 % of its work.
        if (!(object.isInserted() && now && now->isInserted()))
            recompute(now);
        recompute(saved);
    } else if (context->persistentStoreCoordinator() && touchesEveryDocument(object)) {
        if (const EntityDescription *entry = context->persistentStoreCoordinator()->model().entity(kEntry))
            context->clearKeptValues(*entry);
    }
}

bool INKeptAmounts::computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress,
                                   Error *error)
{
    constexpr int kPageSize = 500;
    const EntityDescription *entry
        = context.persistentStoreCoordinator() ? context.persistentStoreCoordinator()->model().entity(kEntry) : nullptr;
    if (!entry)
        return true;
    const qint64 total = context.countStoredObjects(*entry, error);
    if (total < 0)
        return false;
    qint64 done = 0;
    for (qint64 afterKey = 0;;) {
        Error readError;
        const QList<ManagedObject *> page = context.fetchStoredObjects(*entry, afterKey, kPageSize, &readError);
        if (!readError.isNull())
            return Error::set(error, readError);
        if (page.isEmpty())
            return true;
        afterKey = page.last()->objectID().key();
        QList<ManagedObject *> missing;
        for (ManagedObject *object : page) {
            if (!object->valueForKey(QStringLiteral("keptGross")).isValid())
                missing.append(object);
        }
        context.prefetch(missing, { QStringLiteral("lineItems.itemGroup") });
        for (ManagedObject *object : std::as_const(missing)) {
            if (auto *document = dynamic_cast<MOEntry *>(object))
                document->refreshKeptAmounts();
        }
        if (!context.save(error))
            return false;
        context.releaseUnusedObjects();
        done += page.size();
        if (progress)
            progress(total > 0 ? std::min(1.0, double(done) / double(total)) : 1.0);
    }
}

std::optional<Decimal> INKeptAmounts::standingGross(const ManagedObject &document)
{
    if (document.isDeleted() || documentChangeMovesAmounts(document))
        return std::nullopt;
    return document.valueForKey(QStringLiteral("keptGross")).value<Decimal>();
}

INKeptAmounts::UnsavedDocuments INKeptAmounts::documentsWithUnsavedChanges(ManagedObjectContext &context)
{
    UnsavedDocuments unsaved;
    if (!context.hasChanges())
        return unsaved;
    QSet<ManagedObject *> found;
    const auto add = [&](ManagedObject *document) {
        if (document && !found.contains(document)) {
            found.insert(document);
            unsaved.documents.append(document);
        }
    };
    for (const QList<ManagedObject *> &objects :
         { context.insertedObjects(), context.updatedObjects(), context.deletedObjects() }) {
        for (ManagedObject *object : objects) {
            const QString &entity = object->entity().name();
            if (entity == kEntry) {
                add(object);
            } else if (entity == kLineItem) {
                const auto [now, saved] = documentsOfLine(*object);
                add(now);
                add(saved);
            } else if (touchesEveryDocument(*object)) {
                return { {}, true };
            }
        }
    }
    return unsaved;
}

bool INKeptAmounts::changeTouchesEveryDocument(const QString &entityName, const QString &key)
{
    return traversed().keys.contains({ entityName, key }) || traversed().inverseKeys.contains({ entityName, key });
}

bool INKeptAmounts::changeTouchesEveryDocument(const ManagedObject &object, const QString &key)
{
    return changeTouchesEveryDocument(object.entity().name(), key) || INDerivedDependencies::isLookedUpInput(object, key);
}

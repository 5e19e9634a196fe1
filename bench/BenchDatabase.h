// A database of the application's model in a temporary folder, with a main context that records no undo,
// for the benchmarks that work on documents.
#pragma once

#include "BenchStore.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QList>
#include <QTemporaryDir>

#include <memory>

struct BenchDatabase
{
    QTemporaryDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

    BenchDatabase() { open(); }

    // (Re)opens the store with a new coordinator and context; unsaved changes are lost.
    void open()
    {
        context.reset();
        coordinator = openBenchStore(dir.filePath(QStringLiteral("Ambrel.db")));
        context = newBenchContext(coordinator);
    }

    void save()
    {
        Error error;
        if (!context->save(&error))
            qFatal("%s", qPrintable(error.toString()));
    }

    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }

    // Item groups whose tax groups tax the client group 7 %, 13 %, 19 %, … (one tax each).
    QList<MOItemGroup *> insertTaxedItemGroups(MOClientGroup *clientGroup, int count)
    {
        QList<MOItemGroup *> itemGroups;
        for (int i = 0; i < count; ++i) {
            MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
            MOTaxRule *rule = taxGroup->taxRuleForClientGroup(clientGroup);
            rule->setTax1Mode(0);
            rule->setTax1Rate(Decimal(7 + 6 * i));
            auto *itemGroup = insert<MOItemGroup>();
            itemGroup->setTaxGroup(taxGroup);
            itemGroups.append(itemGroup);
        }
        return itemGroups;
    }
};

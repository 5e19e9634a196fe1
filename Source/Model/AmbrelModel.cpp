#include "Model/AmbrelModel.h"

#include "Model/Balances/BalanceEquivalents.h"
#include "Model/Base/MOAttributedEntity.h"
#include "Model/Base/MOBase.h"
#include "Model/Entities/ClientDefaults.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOParameter.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOTemplate.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Quantities/StockQuantities.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include <mutex>

namespace AmbrelModel {

void registerClasses()
{
    static std::once_flag once;
    // Callers that arrive while the first call is running block until it finishes. If the lambda
    // throws, the flag stays unset and the next call runs it again.
    std::call_once(once, [] {
        // The abstract bases are registered too: an entity without a class of its own (EntryLink) takes
        // its nearest ancestor's, so every stored object has an identity and records its changes.
        ObjectClassRegistry::registerClass<MOBase>(QStringLiteral("MOBase"));
        ObjectClassRegistry::registerClass<MOAttributedEntity>(QStringLiteral("MOAttributedEntity"));
        ObjectClassRegistry::registerClass<MOAddress>(QStringLiteral("MOAddress"));
        ObjectClassRegistry::registerClass<MOAttribute>(QStringLiteral("MOAttribute"));
        ObjectClassRegistry::registerClass<MOAttributeValue>(QStringLiteral("MOAttributeValue"));
        ObjectClassRegistry::registerClass<MOCategory>(QStringLiteral("MOCategory"));
        ObjectClassRegistry::registerClass<MOClient>(QStringLiteral("MOClient"));
        ObjectClassRegistry::registerClass<MOClientContact>(QStringLiteral("MOClientContact"));
        ObjectClassRegistry::registerClass<MOClientGroup>(QStringLiteral("MOClientGroup"));
        ObjectClassRegistry::registerClass<MOCurrency>(QStringLiteral("MOCurrency"));
        ObjectClassRegistry::registerClass<MOEntry>(QStringLiteral("MOEntry"));
        ObjectClassRegistry::registerClass<MOEntryType>(QStringLiteral("MOEntryType"));
        ObjectClassRegistry::registerClass<MOItem>(QStringLiteral("MOItem"));
        ObjectClassRegistry::registerClass<MOItemGroup>(QStringLiteral("MOItemGroup"));
        ObjectClassRegistry::registerClass<MOLayout>(QStringLiteral("MOLayout"));
        ObjectClassRegistry::registerClass<MOLineItem>(QStringLiteral("MOLineItem"));
        ObjectClassRegistry::registerClass<MOParameter>(QStringLiteral("MOParameter"));
        ObjectClassRegistry::registerClass<MOPayment>(QStringLiteral("MOPayment"));
        ObjectClassRegistry::registerClass<MOPaymentCondition>(QStringLiteral("MOPaymentCondition"));
        ObjectClassRegistry::registerClass<MOPaymentType>(QStringLiteral("MOPaymentType"));
        ObjectClassRegistry::registerClass<MOPriceRule>(QStringLiteral("MOPriceRule"));
        ObjectClassRegistry::registerClass<MOProject>(QStringLiteral("MOProject"));
        ObjectClassRegistry::registerClass<MOSmartCollection>(QStringLiteral("MOSmartCollection"));
        ObjectClassRegistry::registerClass<MOStock>(QStringLiteral("MOStock"));
        ObjectClassRegistry::registerClass<MOStoreOwner>(QStringLiteral("MOStoreOwner"));
        ObjectClassRegistry::registerClass<MOTaxGroup>(QStringLiteral("MOTaxGroup"));
        ObjectClassRegistry::registerClass<MOTaxRule>(QStringLiteral("MOTaxRule"));
        ObjectClassRegistry::registerClass<MOTemplate>(QStringLiteral("MOTemplate"));
        ObjectClassRegistry::registerClass<MOUnit>(QStringLiteral("MOUnit"));
        // A document's amounts read the figures kept in its row where no unsaved change reaches it, so lists
        // sort by them in the store (Derived/INKeptAmounts) and read only those of a row to show them.
        for (const char *amount : { "net", "gross", "tax" }) {
            const QString key = QString::fromLatin1(amount);
            // The key is capitalized behind "kept": "net" gives "keptNet", "gross" gives
            // "keptGross" and "tax" gives "keptTax".
            const QString kept = QStringLiteral("kept") + key.left(1).toUpper() + key.mid(1);
            // Sorting by the amount uses the kept column in the store, and reading the amount for
            // a listed row needs only that column.
            ObjectClassRegistry::registerOrderEquivalent(QStringLiteral("MOEntry"), key, kept);
            ObjectClassRegistry::registerRowInputs(QStringLiteral("MOEntry"), key, { kept });
        }
        // So does its payment status, with its kept balance (MOEntry::paymentStatus): the documents list
        // reads those of its rows, not whole rows.
        ObjectClassRegistry::registerRowInputs(QStringLiteral("MOEntry"), QStringLiteral("paymentStatus"),
                                               { QStringLiteral("sentDate"), QStringLiteral("entryType"),
                                                 QStringLiteral("dueDate"), QStringLiteral("keptBalance"),
                                                 QStringLiteral("keptGross") });
        // BalanceEquivalents adds the stored terms for the payments' directed amounts and for a
        // document's keptNativeOwed.
        StockQuantities::registerValueEquivalents();
        BalanceEquivalents::registerValueEquivalents();
        ClientDefaults::registerQueryEquivalents();
    });
}

ManagedObjectModelPtr currentModel(Error *error)
{
    registerClasses();
    // Function-local statics are initialized once, and the mutex keeps two threads from loading
    // the model at the same time.
    static std::mutex mutex;
    static ManagedObjectModelPtr model;
    std::lock_guard lock(mutex);
    // A failed load leaves model null, so the next call tries again. Only a call that actually
    // loads writes to error; a cached model leaves error untouched.
    if (!model)
        model = ManagedObjectModel::fromResource(QString::fromLatin1(kCurrentVersionName), error);
    // Every caller gets a handle to the same shared model.
    return model;
}

} // namespace AmbrelModel

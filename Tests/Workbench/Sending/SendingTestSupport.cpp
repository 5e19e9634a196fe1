#include "Workbench/Sending/SendingTestSupport.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Model/AmbrelModel.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDocumentProxyParams.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

void RecordingDocumentSender::emailFile(const QString &filePath, const QString &recipient, const QString &subject,
                                        const QString &content, Completion done)
{
    QFile file(filePath);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    messages.append({ filePath, recipient, subject, content, data });
    completion = std::move(done);
}

void SendingTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    const QString package = dir.filePath(QStringLiteral("Shop.ambreldb3"));
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Database/device")));
    Error error;
    ASSERT_TRUE(AmbrelModel::currentModel(&error)) << error.toString().toStdString();
    m_coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    ASSERT_TRUE(m_coordinator->addPersistentStore(package + QStringLiteral("/Database/device/Ambrel.db"), &error));
    context = std::make_unique<ManagedObjectContext>();
    context->setPersistentStoreCoordinator(m_coordinator);

    const QVariantMap preferences {
        { QStringLiteral("storeOwner"),
          QVariantMap { { QStringLiteral("company"), QStringLiteral("Harbour Lane Studio") },
                        { QStringLiteral("city"), QStringLiteral("Hamburg") } } },
        { QStringLiteral("locales"), QVariantList { QStringLiteral("en_US") } },
        { QStringLiteral("taxes"),
          QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("VAT") },
                                       { QStringLiteral("value"), 19 } } } },
    };
    INDocumentProxyParams params(*context);
    params.fillMissingValues(INDBDefaults::defaultParams(&error));
    INDBDefaultContent content(&MOLayoutContent::insertNewLayoutFromBundle);
    ASSERT_TRUE(content.populateContext(*context, preferences, &error)) << error.toString().toStdString();

    client = INClientController(*context).createDefaultClient(NumberTearing::TearNext);
    client->setCompany(QStringLiteral("Fernwood Bakery"));
    client->setIsCompany(true);
    MOClientContact *contact = client->addNewClientContact();
    contact->setFirstName(QStringLiteral("Jonas"));
    contact->setLastName(QStringLiteral("Weber"));
    contact->setEmail(QStringLiteral("jonas@fernwood.example"));
    client->setDefaultContact(contact);
    MOAddress *address = client->addNewAddress();
    address->setRecipient(QStringLiteral("Fernwood Bakery"));
    address->setCity(QStringLiteral("Hamburg"));
    client->setDefaultAddress(address);
    invoice = makeInvoice({ { QStringLiteral("Discovery workshop"), QStringLiteral("8"), QStringLiteral("95") },
                            { QStringLiteral("Wireframes"), QStringLiteral("12"), QStringLiteral("80") } });
    ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();

    interface = InterfaceServices { &sheets, &alerts, &fileDialogs, &clock, &printing };
    defaults = std::make_unique<UserDefaults>(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat));
}

void SendingTest::TearDown()
{
    drainEvents();
    for (const QPointer<QDialog> &sheet : sheets.sheets) {
        if (sheet)
            sheet->hide();
    }
}

MOEntry *SendingTest::makeInvoice(const QList<std::tuple<QString, QString, QString>> &lines)
{
    INEntryController entries(*context);
    MOEntry *entry = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    entries.assignClient(client, entry);
    INEntryLineItemController lineItems(*context);
    for (const auto &[title, quantity, price] : lines) {
        MOLineItem *line = lineItems.insertDefaultLineItemWithType(MOLineItem::kItem, entry->lineItems().size(), entry);
        line->setTitle(title);
        line->setQuantity1(Decimal::fromString(quantity));
        line->setPrice(Decimal::fromString(price));
    }
    return entry;
}

SendingServices SendingTest::services()
{
    SendingServices services;
    services.interface = &interface;
    services.defaults = defaults.get();
    services.documentSender = [this](ManagedObjectContext &) -> INDocumentSender * { return &sender; };
    return services;
}

void SendingTest::drainEvents()
{
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QDialog *SendingTest::lastSheet() const
{
    return sheets.sheets.isEmpty() ? nullptr : sheets.sheets.last().data();
}

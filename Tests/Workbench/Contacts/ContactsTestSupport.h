// What the contacts tests stand on: the window fixture with the clients pane and its add commands
// registered for the test (and taken out again afterwards, so other tests see the application as they
// expect it), and small makers of clients.
#pragma once

#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Workbench/INWorkbench.h"

class ContactsTest : public WorkbenchWindowTest::WorkbenchWindowFixture
{
protected:
    void SetUp() override { INWorkbenchClientController::registerController(); }
    void TearDown() override { INWorkbenchClientController::unregisterController(); }

    // The clients pane, current in the workbench.
    static INWorkbenchClientController *showPane(INWorkbench *workbench)
    {
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kClientControllerKey));
        WorkbenchWindowTest::settle();
        return dynamic_cast<INWorkbenchClientController *>(workbench->currentContentController());
    }

    // A client with a default contact (and its e-mail) and a default address in the city.
    static MOClient *makeClient(ManagedObjectContext &context, const QString &company, const QString &firstName,
                                const QString &lastName, const QString &city = {}, const QString &email = {})
    {
        auto *client = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
        client->setIsClient(true);
        client->setCompany(company);
        client->setIsCompany(!company.isEmpty());
        MOClientContact *contact = client->addNewClientContact();
        contact->setFirstName(firstName);
        contact->setLastName(lastName);
        contact->setEmail(email);
        client->setDefaultContact(contact);
        MOAddress *address = client->addNewAddress();
        address->setCity(city);
        client->setDefaultAddress(address);
        return client;
    }

    // The primary names of the pane's rows, in order.
    static QStringList listedNames(INWorkbenchClientController *pane);
};

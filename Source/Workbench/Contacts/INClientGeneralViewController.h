// The "General" detail view of a client ("ClientGeneralView.ui"): the client's company, number, web
// site, tax id and roles, its contacts and its addresses, each list with the selected member's fields
// beside it and commands to add one, remove one and make one the default. Typed fields are bound to the
// objects (each edit an undo step of the database); the commands are one undo step each. Showing a
// client selects its default contact and address. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class MOAddress;
class MOClient;
class MOClientContact;
class QListWidget;
class QWidget;
namespace Ui {
class ClientGeneralView;
}

class INClientGeneralViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INClientGeneralViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INClientGeneralViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

    MOClient *client() const;
    // The members as the lists show them: the default first, then by name.
    QList<MOClientContact *> contacts() const;
    QList<MOAddress *> addresses() const;
    // The member chosen in the list, else the client's default (a client shown before it had members
    // shows its default once it has one).
    MOClientContact *selectedContact() const;
    MOAddress *selectedAddress() const;
    void selectContact(MOClientContact *contact);
    void selectAddress(MOAddress *address);

    // The commands of the lists, each one undo step; the new member is selected.
    MOClientContact *addContact();
    void removeContact();
    void makeDefaultContact();
    MOAddress *addAddress();
    void removeAddress();
    void makeDefaultAddress();

protected:
    QWidget *loadView() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    void reloadLists();
    void refreshTitle();
    void bindClient();
    void bindContact();
    void bindAddress();
    // Rebinds the fields to `object` (null: clears and disables them).
    static void bindFields(ManagedObject *object, const QList<std::pair<QWidget *, const char *>> &fields);

    std::unique_ptr<Ui::ClientGeneralView> m_ui;
    ManagedObjectHold m_contact;
    ManagedObjectHold m_address;
    // The members the fields are bound to.
    ManagedObjectHold m_boundContact;
    ManagedObjectHold m_boundAddress;
    QMetaObject::Connection m_changes;
    bool m_reloading = false;
};

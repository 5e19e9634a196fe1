/*
 * Edits the database's owner in a form. The constructor fetches the StoreOwner objects, keeps the
 * last one and holds it. That way it is still there when the view loads later, until the workbench
 * closes. loadView binds each line edit of the form to the owner's key named by the field's object
 * name. Without an owner the form is shown disabled.
 */
#include "Workbench/Settings/INPreferenceOrganizationViewController.h"

#include "Model/Entities/MOStoreOwner.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ui_PreferencesOrganization.h"

INPreferenceOrganizationViewController::INPreferenceOrganizationViewController(INWorkbench *workbench, const QString &,
                                                                               QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    if (ManagedObjectContext *context = managedObjectContext()) {
        const QList<ManagedObject *> owners = context->executeFetchRequest(FetchRequest(QStringLiteral("StoreOwner")));
        // An empty fetch, or a last object that is not an MOStoreOwner, leaves no owner.
        m_storeOwner = owners.isEmpty() ? nullptr : dynamic_cast<MOStoreOwner *>(owners.last());
        m_storeOwnerHold = ManagedObjectHold(m_storeOwner);
    }
}

void INPreferenceOrganizationViewController::workbenchWillClose(const Notification &)
{
    m_storeOwnerHold = {};
}

UndoManager *INPreferenceOrganizationViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

QWidget *INPreferenceOrganizationViewController::loadView()
{
    auto *view = new QWidget;
    Ui::PreferencesOrganization form;
    form.setupUi(view);
    InterfaceLocalizer().localize(view);
    if (!m_storeOwner) {
        view->setEnabled(false);
        return view;
    }
    // Every line edit of the form is bound, so each must be named after its key with "Field" after
    // it.
    for (QLineEdit *field : view->findChildren<QLineEdit *>()) {
        // For a field named "cityField", say, the bound key is "city".
        const QString key = field->objectName().chopped(int(QStringLiteral("Field").size()));
        new Binder(field, m_storeOwner, key);
    }
    return view;
}

/*
 * Binds every line edit under the bank form's parent to the shown client, using the key path each
 * field names in its binding property. bind() does nothing until loadView has built the form, so a
 * client set before the view exists is bound once loadView runs, and again on each later
 * setRepresentedObject.
 */
#include "Workbench/Contacts/INClientBankViewController.h"

#include "Model/Entities/MOClient.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/INWindowController.h"

#include "ui_ClientBankView.h"

#include <QLineEdit>

INClientBankViewController::INClientBankViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{ }

INClientBankViewController::~INClientBankViewController() = default;

UndoManager *INClientBankViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INClientBankViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    bind();
}

QWidget *INClientBankViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ClientBankView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    bind();
    return view;
}

void INClientBankViewController::bind()
{
    if (!m_ui)
        return;
    // A represented object that is not a client leaves every field disabled and unbound.
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(representedObject()));
    // Line edits are taken from the form's parent widget, so one outside bankForm but in the same
    // container is bound as well.
    for (QLineEdit *field : m_ui->bankForm->parentWidget()->findChildren<QLineEdit *>()) {
        // Removes any Binder children a previous pass left on the field before a new one is made.
        qDeleteAll(field->findChildren<Binder *>(Qt::FindDirectChildrenOnly));
        field->setEnabled(client != nullptr);
        const QString keyPath = field->property(INWindowController::kBindingKeyPathProperty).toString();
        // A field whose key path is empty stays enabled but unbound.
        if (client && !keyPath.isEmpty())
            new Binder(field, client, keyPath);
    }
}

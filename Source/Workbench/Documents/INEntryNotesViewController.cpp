/*
 * Shows a document's notes in a plain-text field bound to the document's "comments" key. Whenever
 * the represented object changes or the view loads, refresh deletes the field's old binder, sets
 * read-only from the lock check and binds a fresh binder to the current document. A connection to
 * the context's objectsDidChange re-applies the read-only state when the lock changes. That
 * connection is dropped both on workbench close and in the destructor.
 */
#include "Workbench/Documents/INEntryNotesViewController.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Documents/INEntryLock.h"

#include "ui_EntryNotesView.h"

INEntryNotesViewController::INEntryNotesViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Notes")));
}

INEntryNotesViewController::~INEntryNotesViewController()
{
    disconnect(m_changes);
}

MOEntry *INEntryNotesViewController::entry() const
{
    // Null when the represented object is not an MOEntry; refresh treats that as having no
    // document.
    return dynamic_cast<MOEntry *>(KeyValue::object(representedObject()));
}

UndoManager *INEntryNotesViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INEntryNotesViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    refresh();
}

QWidget *INEntryNotesViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::EntryNotesView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    // Finalising or unlocking the document changes whether its notes may be typed in.
    if (ManagedObjectContext *context = managedObjectContext())
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this, [this] {
            if (m_ui)
                m_ui->notesField->setReadOnly(!INEntryLock::canChange(entry()));
        });
    refresh();
    return view;
}

void INEntryNotesViewController::workbenchWillClose(const Notification &)
{
    disconnect(m_changes);
}

void INEntryNotesViewController::refresh()
{
    if (!m_ui)
        return;
    // Only direct Binder children are deleted, so the field is never bound to two documents at
    // once.
    qDeleteAll(m_ui->notesField->findChildren<Binder *>(Qt::FindDirectChildrenOnly));
    MOEntry *document = entry();
    m_ui->notesField->setReadOnly(!INEntryLock::canChange(document));
    // With no document, the field is emptied and left unbound.
    if (!document) {
        m_ui->notesField->clear();
        return;
    }
    // The binder is made a child of the field, so the next refresh finds it and deletes it.
    new Binder(m_ui->notesField, document, QStringLiteral("comments"));
}

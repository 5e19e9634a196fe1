/*
 * Shows the represented client's free-text notes in a plain text editor tied to the client's
 * "comments" key by a Binder. Setting the represented object and loading the view both rebind, so
 * whichever of the two comes second attaches the binder. Without a client the field is cleared and
 * disabled.
 */
#include "Workbench/Contacts/INClientNotesViewController.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/Binder.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

INClientNotesViewController::INClientNotesViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Notes")));
}

UndoManager *INClientNotesViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INClientNotesViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    bind();
}

QWidget *INClientNotesViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("NotesView"));
    auto *layout = new QVBoxLayout(view);
    m_notes = new QPlainTextEdit(view);
    m_notes->setObjectName(QStringLiteral("notesField"));
    m_notes->setAccessibleName(localizedAppString(QStringLiteral("Notes")));
    m_notes->setTabChangesFocus(true);
    layout->addWidget(m_notes);
    bind();
    return view;
}

void INClientNotesViewController::bind()
{
    // Before the view is loaded there is no field to bind; loadView calls bind again once it
    // exists.
    if (!m_notes)
        return;
    // Old binders are direct children of the field. Deleting them first keeps at most one binder
    // per field, however often the represented object changes.
    qDeleteAll(m_notes->findChildren<Binder *>(Qt::FindDirectChildrenOnly));
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(representedObject()));
    m_notes->setEnabled(client != nullptr);
    if (client)
        new Binder(m_notes, client, QStringLiteral("comments"));
    else
        m_notes->clear();
}

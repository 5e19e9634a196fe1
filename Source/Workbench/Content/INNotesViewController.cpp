/*
 * Builds the Notes page from its form and binds its notes field to the represented object's
 * comments. Rebinds whenever the object changes. bindNotes runs from both loadView and
 * setRepresentedObject and does nothing until the form exists, so either order of the two calls
 * ends bound.
 */
#include "Workbench/Content/INNotesViewController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/View/DetailFieldBindings.h"

#include "ui_NotesView.h"

INNotesViewController::INNotesViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Notes")));
}

INNotesViewController::~INNotesViewController()
{
    // The binding commits a pending edit while the object is still shown.
    if (isViewLoaded())
        delete view();
}

UndoManager *INNotesViewController::undoManager() const
{
    // Edits record their undo steps in the context's undo manager; null while the workbench has no
    // context.
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INNotesViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    bindNotes();
}

QWidget *INNotesViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::NotesView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    bindNotes();
    return view;
}

void INNotesViewController::bindNotes()
{
    // Before the view is loaded there is no field to bind; loadView binds it later.
    if (!m_ui)
        return;
    DetailFieldBindings::bind(m_ui->notesField->parentWidget(), KeyValue::object(representedObject()),
                              { { QStringLiteral("notesField"), QStringLiteral("comments") } });
}

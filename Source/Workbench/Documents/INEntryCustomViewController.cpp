/*
 * Shows a document's custom fields as a form of line edits and writes each finished edit back to
 * the document. setRepresentedObject and loadView both rebuild the form through showFields, which
 * does nothing until the view is loaded. fields lists the user attributes of the document's
 * attribute context. setFieldValue is the one path by which this view changes the document, each
 * write inside an INEntryChange undo group named "Change Field".
 */
#include "Workbench/Documents/INEntryCustomViewController.h"

#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INEntryLock.h"

#include "ui_EntryCustomView.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

INEntryCustomViewController::INEntryCustomViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Custom")));
}

INEntryCustomViewController::~INEntryCustomViewController()
{
    // A field being typed in commits as it goes, while this controller is whole.
    if (isViewLoaded())
        delete view();
}

MOEntry *INEntryCustomViewController::entry() const
{
    // Null when the represented object is nothing or not an MOEntry, since dynamic_cast yields
    // null for another type.
    return dynamic_cast<MOEntry *>(KeyValue::object(representedObject()));
}

UndoManager *INEntryCustomViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INEntryCustomViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    showFields();
}

QList<MOAttribute *> INEntryCustomViewController::fields() const
{
    MOEntry *document = entry();
    ManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
    // Without a document or its context the list is empty, and showFields then shows the empty
    // notice instead of the form.
    return context ? MOAttribute::userAttributes(*context, document->attributeContext()) : QList<MOAttribute *>();
}

bool INEntryCustomViewController::setFieldValue(const QString &name, const QVariant &value, Error *error)
{
    MOEntry *document = entry();
    ManagedObjectContext *context = managedObjectContext();
    if (!document || !context)
        return false;
    // The change lives until the method returns, so the attribute write below lands inside its
    // undo group. A locked document returns false with the lock's reason in error and the value
    // untouched.
    const INEntryChange change(*context, document, QStringLiteral("Change Field"), error);
    if (!change)
        return false;
    document->setValueForAttributeName(value, name);
    return true;
}

QWidget *INEntryCustomViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::EntryCustomView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    // The scroll area is no Tab stop of its own: a field that gets the focus is scrolled into view.
    m_ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    showFields();
    return view;
}

void INEntryCustomViewController::showFields()
{
    if (!m_ui)
        return;
    QFormLayout *form = m_ui->fieldsLayout;
    // Removing row 0 until none remain deletes the old rows' widgets, and with them the old edits'
    // connections.
    while (form->rowCount() > 0)
        form->removeRow(0);
    MOEntry *document = entry();
    const bool editable = INEntryLock::canChange(document);
    const QList<MOAttribute *> shown = fields();
    for (MOAttribute *field : shown) {
        const QString name = field->name();
        // The loop only runs when fields found a document, so document is non-null here.
        auto *edit = new QLineEdit(document->valueForAttributeName(name).toString());
        edit->setReadOnly(!editable);
        edit->setAccessibleName(name);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
            // editingFinished also fires when focus leaves an untouched line. The modified flag
            // keeps that from writing an unchanged value as an undo step.
            if (!edit->isModified())
                return;
            // The flag is cleared before writing, so a second finish without new typing does not
            // write again.
            edit->setModified(false);
            // A refused edit (the document was finalised meanwhile) shows the stored value again.
            if (!setFieldValue(name, edit->text()) && entry())
                edit->setText(entry()->valueForAttributeName(name).toString());
        });
        form->addRow(new QLabel(QStringLiteral("%1:").arg(name)), edit);
    }
    // Exactly one of the empty notice and the scroll area is visible.
    m_ui->emptyLabel->setVisible(shown.isEmpty());
    m_ui->scrollArea->setVisible(!shown.isEmpty());
}

/*
 * Builds a scroll area holding one line edit per user custom field of the shown client, and writes
 * edits back as named attribute values. reloadFields rebuilds the whole form from a fetch over the
 * client's attribute context. loadView runs it once, and setRepresentedObject runs it again after
 * the view exists. m_fields keeps name/editor pairs in display order for fieldNames and
 * fieldForName.
 */
#include "Workbench/Contacts/INClientCustomViewController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Documents/INEntryChange.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

INClientCustomViewController::INClientCustomViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Custom")));
}

UndoManager *INClientCustomViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

MOClient *INClientCustomViewController::client() const
{
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(representedObject()));
    // A client deleted in its context counts as none, so the form empties instead of editing it.
    return client && !client->isDeleted() ? client : nullptr;
}

void INClientCustomViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    // Before loadView m_form is null; loadView then builds the fields itself.
    if (m_form)
        reloadFields();
}

QStringList INClientCustomViewController::fieldNames() const
{
    QStringList names;
    for (const auto &[name, field] : m_fields)
        names.append(name);
    return names;
}

QLineEdit *INClientCustomViewController::fieldForName(const QString &name) const
{
    // Linear search; the first match wins, and a name not shown gives null.
    for (const auto &[fieldName, field] : m_fields)
        if (fieldName == name)
            return field;
    return nullptr;
}

QWidget *INClientCustomViewController::loadView()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ClientCustomView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *layout = new QVBoxLayout(content);
    // The label shows only when a client is shown but has no user fields; with no client the view
    // stays blank.
    m_emptyLabel = new QLabel(localizedAppString(QStringLiteral("No custom fields are defined for clients.")), content);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setEnabled(false);
    layout->addWidget(m_emptyLabel);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(m_form);
    layout->addStretch(1);
    scroll->setWidget(content);
    reloadFields();
    return scroll;
}

void INClientCustomViewController::reloadFields()
{
    // QFormLayout::removeRow deletes each old label and editor, and their editingFinished
    // connections go with them.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_fields.clear();
    MOClient *shown = client();
    ManagedObjectContext *context = managedObjectContext();
    QList<MOAttribute *> attributes;
    // With no client or no context, attributes stays empty and only the empty label is updated.
    if (shown && context)
        attributes = ContextAdditions::fetchObjectsForEntityName<MOAttribute>(
            *context, QString::fromLatin1(MOAttribute::kEntityName), QStringLiteral("context == %@"),
            { shown->attributeContext() });
    // Fields whose names begin with "@" belong to the system, not to the user.
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [](const MOAttribute *attribute) {
                                        return attribute->name().isEmpty() || attribute->name().startsWith(QLatin1Char('@'));
                                    }),
                     attributes.end());
    // stable_sort keeps the fetched order among fields with equal order values.
    std::stable_sort(attributes.begin(), attributes.end(),
                     [](const MOAttribute *a, const MOAttribute *b) { return a->order() < b->order(); });
    for (const MOAttribute *attribute : std::as_const(attributes)) {
        const QString name = attribute->name();
        // shown is non-null here, because attributes is empty whenever it is null.
        auto *field = new QLineEdit(shown->valueForAttributeName(name).toString());
        field->setObjectName(name);
        m_form->addRow(name + QLatin1Char(':'), field);
        m_fields.append({ name, field });
        // The handler reads client() again on each edit, so a client deleted meanwhile is ignored,
        // and text equal to the stored value makes no undo step.
        connect(field, &QLineEdit::editingFinished, this, [this, name, field] {
            MOClient *owner = client();
            if (!owner || owner->valueForAttributeName(name).toString() == field->text())
                return;
            // The change object spans the set, which groups it under "Typing".
            const INEntryChange change(*managedObjectContext(), QStringLiteral("Typing"));
            owner->setValueForAttributeName(field->text(), name);
        });
    }
    // E.g. a client whose only defined fields start with "@" gets the label, because both were
    // filtered out.
    m_emptyLabel->setVisible(shown && m_fields.isEmpty());
}

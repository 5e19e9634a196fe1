/*
 * Shows an entity's user attributes as a form of line edits whose entries match m_fields by index.
 * setRepresentedObject resolves the entity, follows its context's objectsDidChange and rebuilds;
 * reloadAttributeFields rebuilds m_fields, then, once the view is loaded, the form rows and
 * editors, and showValues fills them. contextDidChange rebuilds everything when an attribute
 * definition changes and only refills values when a value record changes. Each editor writes back
 * on editingFinished, found by field name, naming the undo step when a value changed.
 */
#include "Workbench/CustomFields/INAttributesViewController.h"

#include "Model/Base/MOAttributedEntity.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "Workbench/Settings/INPreferenceCustomFieldsViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_AttributesView.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

INAttributesViewController::INAttributesViewController(QObject *parent)
    : INViewController(parent)
{ }

INAttributesViewController::~INAttributesViewController()
{
    // Disconnected first so no context change reaches this controller while its view is being torn
    // down.
    disconnect(m_changes);
    // An editor being typed in commits as the view goes, while this controller is whole.
    if (isViewLoaded())
        delete view();
}

void INAttributesViewController::setWorkbench(INWorkbench *workbench)
{
    m_workbench = workbench;
    showConfigureButton();
}

void INAttributesViewController::placeInto(QWidget *host)
{
    if (!host)
        return;
    // Reuses the host's layout when it has one, else gives it a vertical one.
    auto *layout = host->layout() ? host->layout() : new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view());
}

MOAttributedEntity *INAttributesViewController::attributedEntity() const
{
    auto *object = dynamic_cast<MOAttributedEntity *>(KeyValue::object(representedObject()));
    // A deleted object counts as none, so its fields disappear.
    return object && !object->isDeleted() ? object : nullptr;
}

void INAttributesViewController::setRepresentedObject(const QVariant &object)
{
    INViewController::setRepresentedObject(object);
    MOAttributedEntity *entity = attributedEntity();
    ManagedObjectContext *context = entity ? entity->managedObjectContext() : nullptr;
    // Reconnects only when the context differs, so one context is never connected twice.
    if (context != m_context) {
        disconnect(m_changes);
        m_context = context;
        if (context)
            m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this,
                                &INAttributesViewController::contextDidChange);
    }
    reloadAttributeFields();
}

QLineEdit *INAttributesViewController::editorForField(const QString &name) const
{
    // Bounded by both lists, since m_editors stays empty until the view is loaded.
    for (qsizetype i = 0; i < m_fields.size() && i < m_editors.size(); ++i)
        if (m_fields.at(i).name() == name)
            return m_editors.at(i);
    return nullptr;
}

void INAttributesViewController::reloadAttributeFields()
{
    m_fields.clear();
    MOAttributedEntity *entity = attributedEntity();
    const QString attributeContext = entity ? entity->attributeContext() : QString();
    // Only an entity with a non-empty attribute context in a known context gets fields.
    if (entity && m_context && !attributeContext.isEmpty()) {
        for (MOAttribute *attribute : MOAttribute::userAttributes(*m_context, attributeContext))
            m_fields.append(INAttributeField(attribute, entity));
    }
    // m_fields is built even before the view loads, so fields() answers without a view.
    if (!m_ui)
        return;
    showConfigureButton();
    QFormLayout *form = m_ui->fieldsLayout;
    while (form->rowCount() > 0)
        form->removeRow(0);
    m_editors.clear();
    for (const INAttributeField &field : std::as_const(m_fields)) {
        auto *editor = new QLineEdit;
        editor->setPlaceholderText(field.placeholder());
        const QString name = field.name();
        // The field is found by name when editing ends, not by a captured index or reference,
        // because m_fields is rebuilt on every reload.
        connect(editor, &QLineEdit::editingFinished, this, [this, editor, name] {
            // isModified is only set by user edits, so leaving an editor without typing writes
            // nothing.
            if (!editor->isModified())
                return;
            // Cleared so a later focus loss does not write the same text again.
            editor->setModified(false);
            for (INAttributeField &shown : m_fields) {
                if (shown.name() != name)
                    continue;
                // The undo step is named only when setValue reports a change.
                if (shown.setValue(editor->text()) && m_context && m_context->undoManager())
                    m_context->undoManager()->setActionName(QStringLiteral("Typing"));
                break;
            }
        });
        m_editors.append(editor);
        form->addRow(new QLabel(QStringLiteral("%1:").arg(name)), editor);
    }
    showValues();
}

void INAttributesViewController::configureAttributes()
{
    MOAttributedEntity *entity = attributedEntity();
    // Nothing happens without a workbench, a context, an entity and an attribute context, matching
    // when showConfigureButton shows the button.
    if (!m_workbench || !m_context || !entity || entity->attributeContext().isEmpty())
        return;
    // The page works on the window's database, as the settings pane's does.
    if (!m_settings)
        m_settings = new INPreferenceCustomFieldsViewController(m_workbench, QStringLiteral("PreferencesCustomFields"), this);
    // Titled with what the object is called, so the way back names it.
    QString title;
    // Tries "name", "title", then "label", keeping the first non-empty value.
    for (const char *key : { "name", "title", "label" }) {
        title = entity->valueForKey(QString::fromLatin1(key)).toString();
        if (!title.isEmpty())
            break;
    }
    m_settings->setTitle(title.isEmpty() ? localizedAppString(QStringLiteral("Back")) : title);
    m_workbench->pushDetailViewController(m_settings);
    // The kind is chosen only after the page has been pushed.
    m_settings->setSelectedContext(entity->attributeContext());
}

void INAttributesViewController::showConfigureButton()
{
    if (!m_ui)
        return;
    MOAttributedEntity *entity = attributedEntity();
    // Shown only with a workbench and an entity with an attribute context.
    m_ui->configureButton->setVisible(m_workbench && entity && !entity->attributeContext().isEmpty());
}

void INAttributesViewController::showValues()
{
    // Walks fields and editors in step; a deleted editor is skipped through its null QPointer.
    for (qsizetype i = 0; i < m_fields.size() && i < m_editors.size(); ++i) {
        QLineEdit *editor = m_editors.at(i);
        // The field being typed in keeps what the user typed.
        if (editor && !editor->hasFocus())
            editor->setText(m_fields.at(i).value());
    }
}

QWidget *INAttributesViewController::loadView()
{
    auto *view = new QWidget;
    // m_ui is set before reloadAttributeFields so that call builds the rows instead of returning
    // early.
    m_ui = std::make_unique<Ui::AttributesView>();
    m_ui->setupUi(view);
    m_ui->configureButton->setIcon(Icons::icon(QStringLiteral("configure")));
    connect(m_ui->configureButton, &QToolButton::clicked, this, &INAttributesViewController::configureAttributes);
    reloadAttributeFields();
    return view;
}

void INAttributesViewController::contextDidChange(const ObjectsChange &change)
{
    // Matches a change list by entity name.
    const auto ofEntity = [](const QList<ManagedObject *> &objects, const char *entity) {
        return std::any_of(objects.cbegin(), objects.cend(), [entity](const ManagedObject *object) {
            return object->entity().name() == QLatin1String(entity);
        });
    };
    // With the object gone, rows are cleared once; an already empty list is not rebuilt on every
    // later change.
    if (!attributedEntity()) {
        if (!m_fields.isEmpty())
            reloadAttributeFields();
        return;
    }
    // Definition changes are checked first, because the rebuild also refills the values.
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        if (ofEntity(*objects, MOAttribute::kEntityName)) {
            reloadAttributeFields();
            return;
        }
    }
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        if (ofEntity(*objects, MOAttributeValue::kEntityName)) {
            showValues();
            return;
        }
    }
}

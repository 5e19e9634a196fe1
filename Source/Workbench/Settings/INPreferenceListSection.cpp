/*
 * Runs one editable list of the settings. An ArrayController fetches the configured entity with
 * its predicate and sort order, and the widget, built on first request, shows it in a table with
 * add, remove and move controls chosen by the configuration. Below the table, each configured
 * field gets one editor, and the editors are rebound to the selected object whenever the selection
 * changes. Moving rows renumbers the order key of the whole list from 0. Deletion goes through
 * INPreferenceDeletion, and its refusal shows in the message label and as an alert. m_fieldWidgets
 * and m_fieldRows run parallel to configuration.fields, index for index.
 */
#include "Workbench/Settings/INPreferenceListSection.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Tokens/VQTokenParser.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"
#include "Workbench/Settings/INPreferenceDeletion.h"
#include "Workbench/Settings/INPreferenceTokenMenu.h"
#include "Workbench/Settings/INTableSizing.h"

#include "ui_PreferenceListSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <limits>

INPreferenceListSection::INPreferenceListSection(INPreferenceListConfiguration configuration,
                                                 ManagedObjectContext *context, AlertPresenter *alerts, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_context(context)
    , m_alerts(alerts)
    , m_arrayController(new ArrayController(this))
{
    m_arrayController->setColumns(m_configuration.columns);
    QList<SortDescriptor> order = m_configuration.sortDescriptors;
    // The manual order comes first, and the configured descriptors only break ties between equal
    // order values.
    if (!m_configuration.orderKey.isEmpty())
        order.prepend(SortDescriptor(m_configuration.orderKey));
    m_arrayController->setSortDescriptors(order);
    // Without a context nothing is fetched and the list stays empty.
    if (m_context)
        m_arrayController->setFetch(m_context, m_configuration.entityName, m_configuration.predicate);
    connect(m_arrayController, &ArrayController::selectedObjectsChanged, this,
            &INPreferenceListSection::selectionDidChange);
    // Moves, insertions and deletions change which of the move and remove buttons apply.
    connect(m_arrayController, &ArrayController::arrangedObjectsChanged, this, &INPreferenceListSection::updateButtons);
}

INPreferenceListSection::~INPreferenceListSection() = default;

QWidget *INPreferenceListSection::widget()
{
    // Built once; later calls return the same widget.
    if (m_widget)
        return m_widget;
    m_widget = new QWidget;
    Ui::PreferenceListSection form;
    form.setupUi(m_widget);
    form.titleLabel->setText(m_configuration.title);
    form.titleLabel->setHidden(m_configuration.title.isEmpty());
    InterfaceLocalizer().localize(m_widget);

    m_arrayController->attachView(form.tableView);
    INTableSizing::fitColumnsToContents(form.tableView);
    // Header clicks would sort the table away from the controller's order, which moves and drops
    // depend on.
    form.tableView->setSortingEnabled(false);

    form.addButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    form.removeButton->setIcon(Icons::icon(QStringLiteral("list-remove")));
    form.moveUpButton->setIcon(Icons::icon(QStringLiteral("go-up")));
    form.moveDownButton->setIcon(Icons::icon(QStringLiteral("go-down")));
    form.addButton->setHidden(!m_configuration.insert);
    form.removeButton->setHidden(!m_configuration.deletable);
    // Moving only makes sense with an order key to store the position in.
    form.moveUpButton->setHidden(m_configuration.orderKey.isEmpty());
    form.moveDownButton->setHidden(m_configuration.orderKey.isEmpty());
    connect(form.addButton, &QToolButton::clicked, this, [this] { add(); });
    connect(form.removeButton, &QToolButton::clicked, this, [this] { removeSelected(); });
    connect(form.moveUpButton, &QToolButton::clicked, this, [this] { moveSelected(-1); });
    connect(form.moveDownButton, &QToolButton::clicked, this, [this] { moveSelected(1); });
    if (!m_configuration.orderKey.isEmpty()) {
        // Widget shortcuts act only while the table has focus, so Alt+arrows in the editors below
        // are unaffected.
        auto *up
            = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), form.tableView, nullptr, nullptr, Qt::WidgetShortcut);
        auto *down
            = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), form.tableView, nullptr, nullptr, Qt::WidgetShortcut);
        connect(up, &QShortcut::activated, this, [this] { moveSelected(-1); });
        connect(down, &QShortcut::activated, this, [this] { moveSelected(1); });
    }
    // A drop is handed to dropObject with the dragged row and the row it lands above.
    if (!m_configuration.orderKey.isEmpty() && !m_configuration.dragType.isEmpty()) {
        m_arrayController->setDragsObjects(true);
        form.tableView->setMover(m_configuration.dragType, [this](int from, int above) { return dropObject(from, above); });
    }
    if (m_configuration.deletable) {
        auto *remove = new QShortcut(QKeySequence::Delete, form.tableView, nullptr, nullptr, Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this] { removeSelected(); });
    }
    form.messageLabel->hide();

    for (const INPreferenceField &field : std::as_const(m_configuration.fields)) {
        QWidget *editor = nullptr;
        // What the form shows, when the editor comes with more than itself.
        QWidget *editorRow = nullptr;
        switch (field.kind) {
        case INPreferenceField::Kind::Text:
            editor = new QLineEdit;
            break;
        case INPreferenceField::Kind::MultiLineText: {
            auto *text = new QPlainTextEdit;
            text->setTabChangesFocus(true);
            text->setMinimumHeight(60);
            editor = text;
            break;
        }
        case INPreferenceField::Kind::Integer: {
            auto *number = new QSpinBox;
            number->setRange(0, std::numeric_limits<int>::max());
            editor = number;
            break;
        }
        case INPreferenceField::Kind::Check:
            editor = new QCheckBox;
            break;
        case INPreferenceField::Kind::Choice: {
            auto *choice = new QComboBox;
            for (const QString &title : field.choices)
                choice->addItem(localizedAppString(title));
            editor = choice;
            break;
        }
        case INPreferenceField::Kind::Tokens: {
            auto *tokens = new VQTokenField;
            // One line: Return ends the edit.
            tokens->setFixedHeight(VQTokenField::kMultiLineHeight - 1);
            auto *offered = new QToolButton;
            offered->setObjectName(field.keyPath + QStringLiteral("TokensButton"));
            offered->setText(localizedAppString(QStringLiteral("Insert")));
            offered->setToolTip(localizedAppString(QStringLiteral("Insert a placeholder")));
            // Taken before this field's editor is appended, so it equals the field's index in
            // configuration.fields. The lambda looks the field up at call time instead of copying
            // it.
            const qsizetype fieldIndex = m_fieldWidgets.size();
            // The offered tokens come from the selected object each time the menu opens. With no
            // selection, no provider or an unparsable string the menu is empty, and text between
            // the tokens is dropped.
            INPreferenceTokenMenu::attach(offered, tokens, [this, fieldIndex] {
                const INPreferenceField &field = m_configuration.fields.at(fieldIndex);
                const ManagedObject *object = selectedObject();
                QList<VQToken> tokensOffered;
                if (!object || !field.offeredTokens)
                    return tokensOffered;
                for (const QVariant &part : VQTokenParser().tokenize(field.offeredTokens(object)).value_or(QVariantList())) {
                    if (VQToken::isToken(part))
                        tokensOffered.append(part.value<VQToken>());
                }
                return tokensOffered;
            });
            auto *row = new QWidget;
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->addWidget(tokens, 1);
            rowLayout->addWidget(offered);
            editor = tokens;
            editorRow = row;
            break;
        }
        // A to-one field gets no Binder: showToOne fills and selects the menu, and this handler
        // writes the chosen object, or null for "None", under the field's label as the undo name.
        case INPreferenceField::Kind::ToOne: {
            auto *choice = new QComboBox;
            const qsizetype fieldIndex = m_fieldWidgets.size();
            // Does nothing when no object is selected.
            connect(choice, &QComboBox::activated, this, [this, fieldIndex, choice](int index) {
                ManagedObject *object = selectedObject();
                if (!object)
                    return;
                const INPreferenceField &field = m_configuration.fields.at(fieldIndex);
                Binder::writeEdit(object, field.keyPath, choice->itemData(index), localizedAppString(field.label));
            });
            editor = choice;
            break;
        }
        }
        editor->setObjectName(field.keyPath + QStringLiteral("Field"));
        auto *label = new QLabel(localizedAppString(field.label) + QLatin1Char(':'));
        label->setBuddy(editor);
        form.editorForm->addRow(label, editorRow ? editorRow : editor);
        m_fieldWidgets.append(editor);
        // The whole row, including the Insert button of a token field, is what gets enabled or
        // disabled with the selection.
        m_fieldRows.append(editorRow ? editorRow : editor);
    }
    form.editorBox->setHidden(m_configuration.fields.isEmpty());
    // Binds the editors to the current selection and sets the buttons before the widget is first
    // shown.
    bindFields();
    updateButtons();
    return m_widget;
}

void INPreferenceListSection::insertEditorRow(int row, const QString &label, QWidget *editor)
{
    // Calls widget(), so the section is built if it is not yet. The inserted editor is not in
    // m_fieldWidgets, so bindFields neither binds nor enables it.
    auto *form = widget()->findChild<QFormLayout *>(QStringLiteral("editorForm"));
    auto *title = new QLabel(localizedAppString(label) + QLatin1Char(':'));
    title->setBuddy(editor);
    QLayoutItem *above = row > 0 ? form->itemAt(row - 1, QFormLayout::FieldRole) : nullptr;
    form->insertRow(row, title, editor);
    // Tab reaches the fields in the order the form shows them.
    QWidget *before = above ? above->widget() : (m_fieldWidgets.isEmpty() ? nullptr : m_fieldWidgets.first()->previousInFocusChain());
    if (before)
        QWidget::setTabOrder(before, editor);
    // Shown even when the configuration has no fields, because there is now an editor to show.
    widget()->findChild<QWidget *>(QStringLiteral("editorBox"))->show();
}

void INPreferenceListSection::setPredicate(PredicatePtr predicate)
{
    m_configuration.predicate = std::move(predicate);
    // Refetches at once, so the list and the selection follow the new filter.
    if (m_context)
        m_arrayController->setFetch(m_context, m_configuration.entityName, m_configuration.predicate);
}

ManagedObject *INPreferenceListSection::selectedObject() const
{
    const QVariantList selected = m_arrayController->selectedObjects();
    // With several rows selected, the last one counts; null when none is selected.
    return selected.isEmpty() ? nullptr : dynamic_cast<ManagedObject *>(KeyValue::object(selected.last()));
}

ManagedObject *INPreferenceListSection::add()
{
    // Needs both an insert function and a context; if the function returns null, nothing is
    // selected or changed.
    if (!m_configuration.insert || !m_context)
        return nullptr;
    ManagedObject *object = m_configuration.insert(*m_context);
    if (!object)
        return nullptr;
    if (!m_configuration.orderKey.isEmpty()) {
        // A new object goes to the end of the list.
        const QVariantList arranged = m_arrayController->arrangedObjects();
        int highest = -1;
        // The new object is skipped because it may already be among the arranged objects. For
        // orders 0, 3 and 5 it gets 6, and in an empty list it gets 0.
        for (const QVariant &other : arranged) {
            if (KeyValue::object(other) != object)
                highest = qMax(highest, KeyValue::object(other)->valueForKey(m_configuration.orderKey).toInt());
        }
        object->setValueForKey(highest + 1, m_configuration.orderKey);
    }
    // Lets the controller see the new object before it is selected.
    m_context->processPendingChanges();
    m_arrayController->selectObject(KeyValue::fromObject(object));
    showMessage({});
    // Focus is deferred to the event loop, and the QPointer drops the request if the editor is
    // destroyed before then.
    if (!m_fieldWidgets.isEmpty() && m_widget)
        QTimer::singleShot(0, m_fieldWidgets.first(), [field = QPointer<QWidget>(m_fieldWidgets.first())] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    return object;
}

bool INPreferenceListSection::removeSelected(QString *why)
{
    ManagedObject *object = selectedObject();
    if (!object || !m_context || !m_configuration.deletable)
        return false;
    QString reason;
    // A refusal's reason goes to the message label, to an alert when a presenter is set, and to
    // *why.
    if (INPreferenceDeletion::deleteObject(*m_context, object, &reason)) {
        showMessage({});
        return true;
    }
    showMessage(reason);
    if (m_alerts) {
        Alert alert;
        alert.messageText = localizedAppString(QStringLiteral("Could not delete"));
        alert.informativeText = reason;
        m_alerts->present(alert, m_widget ? m_widget->window() : nullptr);
    }
    if (why)
        *why = reason;
    return false;
}

bool INPreferenceListSection::moveSelected(int delta)
{
    // With no selection the index is -1, so nothing moves; moveObject rejects moves past either
    // end.
    const qsizetype from = m_arrayController->indexOfObject(KeyValue::fromObject(selectedObject()));
    return from >= 0 && moveObject(from, from + delta);
}

// For example, row 1 dropped above row 4 goes to index 3, and row 2 dropped above row 0 goes to
// index 0.
bool INPreferenceListSection::dropObject(qsizetype from, qsizetype above)
{
    // Past the dragged row the place is one less once the row is taken out.
    return moveObject(from, above > from ? above - 1 : above);
}

bool INPreferenceListSection::moveObject(qsizetype from, qsizetype to)
{
    QVariantList arranged = m_arrayController->arrangedObjects();
    // Without an order key, with an index out of range, or when the row stays in place, nothing is
    // written.
    if (m_configuration.orderKey.isEmpty() || from < 0 || from >= arranged.size() || to < 0 || to >= arranged.size()
        || from == to)
        return false;
    const QVariant moved = arranged.takeAt(from);
    arranged.insert(to, moved);
    // Every row is renumbered by its new position. Moving the last of four rows to the top gives
    // it 0 and the others 1, 2 and 3; gaps such as 0, 3, 5 close to 0, 1, 2.
    updateOrders(arranged, m_configuration.orderKey);
    if (m_context)
        m_context->processPendingChanges();
    // The moved row stays selected, so repeated moves carry on with it.
    m_arrayController->selectObject(moved);
    return true;
}

void INPreferenceListSection::updateOrders(const QVariantList &objects, const QString &orderKey)
{
    for (qsizetype index = 0; index < objects.size(); ++index) {
        KeyValueCoding *object = KeyValue::object(objects.at(index));
        // Only changed values are written, so rows that keep their place record no edit.
        if (object && object->valueForKey(orderKey) != QVariant(int(index)))
            object->setValueForKey(int(index), orderKey);
    }
}

void INPreferenceListSection::selectionDidChange()
{
    // A refusal belongs to the object it was about.
    showMessage({});
    bindFields();
    updateButtons();
    // Sent after the editors are rebound, so listeners find them showing the new object.
    emit selectedObjectChanged();
}

void INPreferenceListSection::bindFields()
{
    for (Binder *binder : std::as_const(m_binders)) {
        // An edit in progress belongs to the object it was made on, unless that one is gone.
        const auto *edited = dynamic_cast<ManagedObject *>(binder->object());
        // The edit is committed before the binder is deleted, so it is not lost when the selection
        // moves.
        if (edited && !edited->isDeleted() && edited->isValid())
            binder->commitEditing();
        delete binder;
    }
    m_binders.clear();
    ManagedObject *object = selectedObject();
    for (qsizetype index = 0; index < m_fieldWidgets.size(); ++index) {
        QWidget *editor = m_fieldWidgets.at(index);
        m_fieldRows.at(index)->setEnabled(object != nullptr);
        // Token fields keep their own binding rather than a Binder in m_binders, so they are
        // committed and unbound here separately.
        if (auto *tokens = qobject_cast<VQTokenField *>(editor)) {
            const QList<KeyValueCoding *> bound = tokens->valueBinding().objects();
            const auto *edited = bound.isEmpty() ? nullptr : dynamic_cast<ManagedObject *>(bound.first());
            if (edited && !edited->isDeleted() && edited->isValid())
                tokens->commitBinding();
            tokens->valueBinding().unbind();
            tokens->setObjectValue({});
        }
        // Without a selection the rows stay disabled and empty.
        if (!object)
            continue;
        const INPreferenceField &field = m_configuration.fields.at(index);
        if (field.kind == INPreferenceField::Kind::ToOne) {
            showToOne(index, object);
            continue;
        }
        if (auto *tokens = qobject_cast<VQTokenField *>(editor)) {
            tokens->bindValue(object, field.keyPath);
            continue;
        }
        BinderOptions options;
        options.formatter = field.formatter;
        options.valueTransformer = field.transformer;
        const QByteArray property
            = field.kind == INPreferenceField::Kind::Choice ? QByteArray("currentIndex") : QByteArray();
        auto *binder = new Binder(editor, object, field.keyPath, options, property);
        // A value the binder refuses shows its reason in the message label.
        connect(binder, &Binder::editRefused, this, &INPreferenceListSection::showMessage);
        m_binders.append(binder);
    }
}

void INPreferenceListSection::showToOne(qsizetype fieldIndex, ManagedObject *object)
{
    // The objects offered are few (layouts, payment types, tax groups): the menu is filled anew each time.
    const INPreferenceField &field = m_configuration.fields.at(fieldIndex);
    auto *choice = qobject_cast<QComboBox *>(m_fieldWidgets.at(fieldIndex));
    if (!choice || !m_context)
        return;
    choice->clear();
    // Index 0 is "None" with null data, and it stays current when the object's value is null or
    // not among the offered objects.
    choice->addItem(localizedAppString(QStringLiteral("None")), QVariant());
    const QList<ManagedObject *> offered = m_context->executeFetchRequest(
        FetchRequest(field.choiceEntity, {}, { SortDescriptor(field.choiceTitleKey) }));
    const QVariant current = object->valueForKey(field.keyPath);
    int currentIndex = 0;
    for (ManagedObject *candidate : offered) {
        const QVariant value = KeyValue::fromObject(candidate);
        if (KeyValue::object(current) == candidate)
            currentIndex = choice->count();
        choice->addItem(candidate->valueForKey(field.choiceTitleKey).toString(), value);
    }
    choice->setCurrentIndex(currentIndex);
}

void INPreferenceListSection::showMessage(const QString &message)
{
    // Kept even before the widget exists.
    m_message = message;
    if (!m_widget)
        return;
    if (auto *label = m_widget->findChild<QLabel *>(QStringLiteral("messageLabel"))) {
        label->setText(message);
        // An empty message hides the label.
        label->setHidden(message.isEmpty());
    }
}

void INPreferenceListSection::updateButtons()
{
    if (!m_widget)
        return;
    const qsizetype at = m_arrayController->indexOfObject(KeyValue::fromObject(selectedObject()));
    const qsizetype count = m_arrayController->arrangedObjects().size();
    if (auto *remove = m_widget->findChild<QToolButton *>(QStringLiteral("removeButton")))
        remove->setEnabled(at >= 0);
    if (auto *up = m_widget->findChild<QToolButton *>(QStringLiteral("moveUpButton")))
        up->setEnabled(at > 0);
    if (auto *down = m_widget->findChild<QToolButton *>(QStringLiteral("moveDownButton")))
        down->setEnabled(at >= 0 && at + 1 < count);
}

/*
 * Builds the editor's line widgets from its controller's rows and turns user edits into controller
 * calls. Each row becomes one line widget, recorded with its row path in m_lineWidgets and
 * inserted above the trailing stretch of m_lines. Each control captures its row's path and calls a
 * controller setter. The controller's rowsChanged schedules a full rebuild for the next event-loop
 * pass. Its objectValueChanged writes the archived predicate to the binding unless the change came
 * from showing the bound value. m_showing guards that round trip, and m_rebuildPending folds
 * several rebuild requests into one.
 */
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Controls/Icons.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using RowPath = PredicateEditorController::RowPath;

// Indentation per level of nesting.
constexpr int kIndent = 20;

QToolButton *makeButton(const QString &iconName, const QString &toolTip, QWidget *parent)
{
    // Parented to the line, so it is deleted with that line.
    auto *button = new QToolButton(parent);
    button->setIcon(Icons::icon(iconName));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

VQPredicateEditor::VQPredicateEditor(QWidget *parent)
    : QWidget(parent)
    , m_controller(new PredicateEditorController(this))
    , m_lines(new QVBoxLayout(this))
{
    m_lines->setContentsMargins(4, 4, 4, 4);
    m_lines->setSpacing(2);
    // This stretch stays last: every line is inserted at count() - 1, above it, so lines stay
    // packed at the top.
    m_lines->addStretch();
    connect(m_controller, &PredicateEditorController::rowsChanged, this, &VQPredicateEditor::scheduleRebuild);
    // The binding is written before the widget's own signal goes out, so listeners see the stored
    // data already updated.
    connect(m_controller, &PredicateEditorController::objectValueChanged, this, [this] {
        writeBoundValue();
        emit objectValueChanged();
    });
    // A change of the bound value from elsewhere is shown anew as rows.
    m_binding.setChangedHandler([this] { showBoundValue(); });
    // The controller starts without rows and editable, so this builds the "No conditions" line
    // with its add button.
    rebuild();
}

VQPredicateEditor::~VQPredicateEditor() = default;

void VQPredicateEditor::bindPredicateData(KeyValueCoding *object, const QString &keyPath)
{
    m_binding.bind(object, keyPath);
    showBoundValue();
}

void VQPredicateEditor::showBoundValue()
{
    m_showing = true;
    // Empty data clears the rows. m_showing stops writeBoundValue from writing back what is being
    // shown, should the controller signal a change while it is set.
    const QByteArray data = m_binding.value().toByteArray();
    m_controller->setObjectValue(data.isEmpty() ? nullptr : Predicate::fromArchivedData(data));
    m_showing = false;
}

void VQPredicateEditor::writeBoundValue()
{
    // No write while the controller keeps an unshowable predicate, so the stored data stays
    // exactly as it was.
    if (m_showing || !m_binding.isBound() || !m_controller->isEditable())
        return;
    const PredicatePtr predicate = m_controller->objectValue();
    // With no rows the predicate is null and an invalid QVariant is written.
    m_binding.propagateValue(predicate ? QVariant(predicate->archivedData()) : QVariant());
}

QWidget *VQPredicateEditor::lineForRow(const RowPath &path) const
{
    // Linear search by whole path; the note line is stored as {-1}, which matches no row, and the
    // empty editor's line as {}.
    for (const auto &[linePath, line] : m_lineWidgets) {
        if (linePath == path)
            return line;
    }
    return nullptr;
}

void VQPredicateEditor::scheduleRebuild()
{
    // Built on the next pass, so that the pop-up whose choice changed the rows is not destroyed while it
    // still delivers its signal; several changes in one pass build once.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, &VQPredicateEditor::rebuild);
}

void VQPredicateEditor::rebuild()
{
    // Cleared first, so a change made while building can schedule another rebuild.
    m_rebuildPending = false;
    // New lines join the end of their window's focus chain; Tab walks them where the editor stands in it,
    // in their order on screen. The chain is ordered only from a widget that takes focus, and the editor
    // takes none of its own (its controls do): it takes Tab focus while its controls are put after it.
    // Without that, lines built once the editor stands in a window (a filter shown, then loaded) stayed
    // at the end of the window's chain.
    const auto chainFocus = qScopeGuard([this] {
        // The guard runs on every return below, including the early ones, so the note and the "No
        // conditions" line are chained too; the editor's own focus policy is put back afterwards.
        const Qt::FocusPolicy ownPolicy = focusPolicy();
        setFocusPolicy(Qt::TabFocus);
        QWidget *previous = this;
        for (const auto &entry : std::as_const(m_lineWidgets)) {
            // Within a line, its descendants that take Tab focus are chained in the order
            // findChildren returns them.
            for (QWidget *control : entry.second->findChildren<QWidget *>()) {
                if (control->focusPolicy() & Qt::TabFocus) {
                    QWidget::setTabOrder(previous, control);
                    previous = control;
                }
            }
        }
        setFocusPolicy(ownPolicy);
        emit linesRebuilt();
    });
    for (const auto &entry : std::as_const(m_lineWidgets)) {
        m_lines->removeWidget(entry.second);
        entry.second->hide();
        // Deleted later, not at once, because rebuild can be called directly from a slot of one of
        // these controls; hide takes the line off screen now.
        entry.second->deleteLater();
    }
    m_lineWidgets.clear();
    // A not-editable editor is disabled as a whole and shows only the note.
    setEnabled(m_controller->isEditable());
    if (!m_controller->isEditable()) {
        auto *note = new QLabel(localizedAppString(QStringLiteral("This filter cannot be edited here.")), this);
        m_lines->insertWidget(m_lines->count() - 1, note);
        m_lineWidgets.append({RowPath{-1}, note});
        return;
    }
    if (!m_controller->hasRows()) {
        auto *line = new QWidget(this);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(localizedAppString(QStringLiteral("No conditions")), line));
        layout->addStretch();
        // With no rows, addButtons adds only the add button, which adds to the root path {}.
        addButtons(line, {});
        m_lines->insertWidget(m_lines->count() - 1, line);
        m_lineWidgets.append({RowPath{}, line});
        return;
    }
    addLines(m_controller->root(), {}, 0);
}

void VQPredicateEditor::addLines(const PredicateEditorController::Row &row, const RowPath &path, int depth)
{
    // A single condition that was not stored as a group shows without its group line.
    const bool showRootLine = !(path.isEmpty() && m_controller->objectValue()
                                && !dynamic_cast<const CompoundPredicate *>(m_controller->objectValue().get()));
    // Children indent one level only under a group line that is actually shown. A stored single
    // comparison has no root line, so its row {0} sits at depth 0. A stored "All" of two rows
    // shows the root line at depth 0 and rows {0} and {1} at depth 1.
    int childDepth = depth;
    if (row.isCompound && (showRootLine || !path.isEmpty())) {
        QWidget *line = makeCompoundLine(path, depth);
        m_lines->insertWidget(m_lines->count() - 1, line);
        m_lineWidgets.append({path, line});
        childDepth = depth + 1;
    } else if (!row.isCompound) {
        QWidget *line = makeSimpleLine(path, depth);
        m_lines->insertWidget(m_lines->count() - 1, line);
        m_lineWidgets.append({path, line});
    }
    // Preorder recursion: lines enter the layout and m_lineWidgets in screen order, which the
    // focus chain in rebuild relies on.
    for (qsizetype i = 0; i < row.children.size(); ++i) {
        RowPath childPath = path;
        childPath.append(int(i));
        addLines(row.children.at(i), childPath, childDepth);
    }
}

QWidget *VQPredicateEditor::makeCompoundLine(const RowPath &path, int depth)
{
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(depth * kIndent, 0, 0, 0);
    auto *kind = new QComboBox(line);
    kind->addItems({localizedAppString(QStringLiteral("All")), localizedAppString(QStringLiteral("Any")),
                    localizedAppString(QStringLiteral("None"))});
    // The combo index is the CompoundKind value (All 0, Any 1, None 2), so the items must stay in
    // enum order.
    kind->setCurrentIndex(int(m_controller->rowAt(path)->compoundKind));
    // activated fires only on a user's choice, not on setCurrentIndex, so building a line never
    // edits the controller.
    connect(kind, &QComboBox::activated, this, [this, path](int index) {
        m_controller->setCompoundKind(path, static_cast<PredicateEditorController::CompoundKind>(index));
    });
    layout->addWidget(kind);
    layout->addWidget(new QLabel(localizedAppString(QStringLiteral("of the following are true")), line));
    layout->addStretch();
    addButtons(line, path);
    return line;
}

QWidget *VQPredicateEditor::makeSimpleLine(const RowPath &path, int depth)
{
    auto *line = new QWidget(this);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(depth * kIndent, 0, 0, 0);

    auto *left = new QComboBox(line);
    const QStringList keyPaths = m_controller->leftKeyPaths();
    left->addItems(m_controller->leftTitles());
    // indexOf gives -1 when the row's key path is not offered, leaving the pop-up with no
    // selection.
    left->setCurrentIndex(int(keyPaths.indexOf(m_controller->keyPathOfRow(path))));
    connect(left, &QComboBox::activated, this, [this, path, keyPaths](int index) {
        m_controller->setRowKeyPath(path, keyPaths.value(index));
        // The operator pop-up and the right editor depend on the key path, so the lines are
        // rebuilt; this folds into a rebuild already pending.
        scheduleRebuild();
    });
    layout->addWidget(left);

    auto *operators = new QComboBox(line);
    for (const auto &choice : m_controller->operatorChoices(m_controller->keyPathOfRow(path)))
        operators->addItem(choice.title);
    // Entries are counted across every template with this key path, in the order operatorChoices
    // gives them.
    operators->setCurrentIndex(m_controller->operatorChoiceOfRow(path));
    connect(operators, &QComboBox::activated, this, [this, path](int index) {
        m_controller->setRowOperatorChoice(path, index);
        // The choice may belong to another template, whose right editor is of another kind.
        scheduleRebuild();
    });
    layout->addWidget(operators);

    // Pop-ups and date pickers are as wide as their content; text and number fields take the room left.
    if (QWidget *right = makeRightEditor(path, line))
        layout->addWidget(right, qobject_cast<QLineEdit *>(right) ? 1 : 0);
    layout->addStretch();
    addButtons(line, path);
    return line;
}

QWidget *VQPredicateEditor::makeRightEditor(const RowPath &path, QWidget *parent)
{
    const PredicateRowTemplate *rowTemplate = m_controller->templateOfRow(path);
    if (!rowTemplate)
        return nullptr;
    const QVariant value = m_controller->rowAt(path)->values.rightValue;
    switch (rowTemplate->rightKind()) {
    case PredicateRowTemplate::RightKind::Constants: {
        auto *constants = new QComboBox(parent);
        constants->addItems(rowTemplate->constantTitles());
        constants->setCurrentIndex(value.toInt());
        connect(constants, &QComboBox::activated, this, [this, path](int index) { m_controller->setRowRightValue(path, index); });
        return constants;
    }
    case PredicateRowTemplate::RightKind::Text:
    case PredicateRowTemplate::RightKind::Number: {
        auto *field = new QLineEdit(parent);
        field->setMinimumWidth(160);
        const bool number = rowTemplate->rightKind() == PredicateRowTemplate::RightKind::Number;
        if (number) {
            field->setValidator(new QDoubleValidator(field));
            // Shown and read in the widget's locale, so 2.5 may appear as "2,5".
            field->setText(locale().toString(value.toDouble()));
        } else {
            field->setText(value.toString());
        }
        // With the validator set, editingFinished is emitted only for text the validator accepts.
        connect(field, &QLineEdit::editingFinished, this, [this, path, field, number] {
            if (!number) {
                m_controller->setRowRightValue(path, field->text());
                return;
            }
            bool ok = false;
            const double read = locale().toDouble(field->text(), &ok);
            if (ok)
                m_controller->setRowRightValue(path, read == double(qint64(read)) ? QVariant(qint64(read)) : QVariant(read));
        });
        return field;
    }
    case PredicateRowTemplate::RightKind::Date: {
        auto *date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        // The stored UTC midnight goes back to local time before the date is taken, so the day
        // shown is the day chosen. The date is set before connecting, so this does not emit an
        // edit.
        date->setDate(value.toDateTime().toLocalTime().date());
        connect(date, &QDateEdit::dateChanged, this, [this, path](const QDate &day) {
            // The chosen day at local midnight, stored in UTC, in the form defaultRightValue
            // makes.
            m_controller->setRowRightValue(path, QDateTime(day, QTime(0, 0)).toUTC());
        });
        return date;
    }
    }
    return nullptr;
}

void VQPredicateEditor::addButtons(QWidget *line, const RowPath &path)
{
    auto *layout = static_cast<QHBoxLayout *>(line->layout());
    // No Remove button while there are no rows, since the "No conditions" line has nothing to
    // remove.
    if (m_controller->hasRows()) {
        QToolButton *remove = makeButton(QStringLiteral("list-remove"), localizedAppString(QStringLiteral("Remove")), line);
        connect(remove, &QToolButton::clicked, this, [this, path] { m_controller->removeRow(path); });
        layout->addWidget(remove);
    }
    QToolButton *add = makeButton(QStringLiteral("list-add"), localizedAppString(QStringLiteral("Add Condition")), line);
    // MenuButtonPopup: a click on the button adds a condition at once, and its arrow opens the
    // menu that also offers a group.
    add->setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(add);
    menu->addAction(localizedAppString(QStringLiteral("Add Condition")), this, [this, path] { m_controller->addRow(path); });
    menu->addAction(localizedAppString(QStringLiteral("Add Group")), this, [this, path] { m_controller->addCompoundRow(path); });
    add->setMenu(menu);
    connect(add, &QToolButton::clicked, this, [this, path] { m_controller->addRow(path); });
    layout->addWidget(add);
}

/*
 * Runs the popover that edits one line. It covers the date of service, the figures of item lines
 * (quantities, units, price, discount, tax group, the second-quantity switch and the description)
 * and one form row per custom field of the line's attribute context. Every change goes through the
 * shared INEntryLineItemsEditor, and after each one showLineItem refills every field from the
 * line. While it refills, m_showing is set so the fields' own signals are ignored. Typed figures
 * are parsed by INLineItemFigures first, and a refused text or edit restores the field and puts
 * the reason in the refusal label.
 */
#include "Workbench/Documents/INLineItemPopoverViewController.h"

#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Popover/VQDateButton.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INLineItemFigures.h"
#include "Workbench/Documents/INPastedTextEdit.h"

#include "ui_LineItemPopover.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// A custom field's line edit; its row is INLineItemPopoverViewController::kFieldRowHeight high.
constexpr int kFieldHeight = 24;

// Whether the focused field has typing of its own to undo (or redo) before the document's changes.
bool fieldCanUndo(QObject *field, bool undo)
{
    // Line edits and plain text edits keep their own undo stacks. Any other widget has none, so
    // Undo and Redo go to the document.
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return undo ? edit->isUndoAvailable() : edit->isRedoAvailable();
    if (auto *text = qobject_cast<QPlainTextEdit *>(field))
        return undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    return false;
}

} // namespace

INLineItemPopoverViewController::INLineItemPopoverViewController(INEntryLineItemsEditor &editor, QObject *parent)
    : INViewController(parent)
    , m_editor(editor)
{ }

INLineItemPopoverViewController::~INLineItemPopoverViewController()
{
    // A field being typed in commits as it goes, while this controller is whole.
    if (isViewLoaded())
        delete view();
}

MOLineItem *INLineItemPopoverViewController::lineItem() const
{
    // Null when nothing, or something other than a line, is represented. Handlers either check for
    // this or pass the pointer on to the editor.
    return dynamic_cast<MOLineItem *>(KeyValue::object(representedObject()));
}

void INLineItemPopoverViewController::setRepresentedObject(const QVariant &object)
{
    INViewController::setRepresentedObject(object);
    showLineItem();
}

QList<MOAttribute *> INLineItemPopoverViewController::fields() const
{
    MOLineItem *line = lineItem();
    ManagedObjectContext *context = line ? line->managedObjectContext() : nullptr;
    // With no line or no context there are no custom fields, so contentHeight and the form count
    // none.
    return context ? MOAttribute::userAttributes(*context, line->attributeContext()) : QList<MOAttribute *>();
}

QWidget *INLineItemPopoverViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::LineItemPopover>();
    m_ui->setupUi(view);
    // Its title reads "-" while the line has no date.
    m_ui->dateButton->setAccessibleName(localizedAppString(QStringLiteral("Date of service")));
    // Ignored while showLineItem sets the date, so showing a line never writes its date back as an
    // edit.
    connect(m_ui->dateButton, &VQDateButton::dateChanged, this, [this](const QDateTime &date) {
        if (!m_showing)
            m_editor.setLineItemValue(lineItem(), date, QStringLiteral("actionDate"));
    });
    connectItemFields();
    // Every focusable widget of the form gets the undo filter here. The custom-field edits made
    // later get it in showLineItem.
    for (QWidget *field : view->findChildren<QWidget *>())
        if (field->focusPolicy() != Qt::NoFocus)
            field->installEventFilter(this);
    showLineItem();
    return view;
}

bool INLineItemPopoverViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The popover is a window of its own, and a line edit takes Ctrl+Z for itself even with nothing to
    // undo: without this, the key did nothing there, and the tax chosen before a refused price stayed.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return INViewController::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    // If the key is neither Undo nor Redo, or the field has typing of its own to undo, returning
    // false lets the field handle it normally.
    if ((!undo && !key->matches(QKeySequence::Redo)) || fieldCanUndo(watched, undo))
        return false;
    MOLineItem *line = lineItem();
    ManagedObjectContext *context = line ? line->managedObjectContext() : nullptr;
    UndoManager *manager = context ? context->undoManager() : nullptr;
    // Without an undo manager, the key is left to the field.
    if (!manager)
        return false;
    // Accepting the ShortcutOverride claims the key for this widget, so the KeyPress that follows
    // reaches this filter and performs the step.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    // Having nothing to undo or redo still consumes the key and refills the fields.
    if (undo && manager->canUndo())
        manager->undo();
    else if (!undo && manager->canRedo())
        manager->redo();
    // Undoing the line's own making takes the line away.
    if (line->isDeleted())
        INViewController::setRepresentedObject({});
    // Refilled after either step, so the fields show the line's restored values.
    showLineItem();
    return true;
}

int INLineItemPopoverViewController::contentHeight()
{
    // With three custom fields the base is kFixedHeight plus three kFieldRowHeight. That is the
    // whole height before the view loads or for a line that is not an item.
    const int fixed = kFixedHeight + int(fields().size()) * kFieldRowHeight;
    if (!m_ui || m_ui->itemFields->isHidden())
        return fixed;
    // When the item fields are visible, the layout's minimum may exceed the fixed sum, and the
    // larger value wins.
    return std::max(fixed, view()->minimumSizeHint().height());
}

void INLineItemPopoverViewController::showLineItem()
{
    if (!m_ui)
        return;
    // Held for the whole refill, so the date button's and the checkbox's change signals raised by
    // setting them are not taken as user edits.
    m_showing = true;
    MOLineItem *line = lineItem();
    // Fields are editable only with a line and when the editor's canEdit allows it; otherwise
    // every field is disabled or read-only.
    const bool editable = line && m_editor.canEdit();
    m_ui->titleLabel->setText(line ? line->title() : QString());
    m_ui->dateButton->setDate(line ? line->actionDate() : QDateTime());
    m_ui->dateButton->setEnabled(editable);
    showItemFields(line, editable);

    QFormLayout *form = m_ui->fieldsLayout;
    // The custom-field rows are rebuilt on every show; removeRow also deletes the old labels and
    // edits.
    while (form->rowCount() > 0)
        form->removeRow(0);
    // The spacing is the row height minus the edit height, so each custom row occupies exactly
    // kFieldRowHeight.
    form->setVerticalSpacing(kFieldRowHeight - kFieldHeight);
    const QList<MOAttribute *> shown = fields();
    for (MOAttribute *field : shown) {
        // line is non-null here, because fields() returns nothing without a line.
        auto *edit = new QLineEdit(line->valueForAttributeName(field->name()).toString());
        edit->setReadOnly(!editable);
        edit->setFixedHeight(kFieldHeight);
        edit->installEventFilter(this);
        const QString name = field->name();
        // Only modified text is committed, and the flag is reset before the write. A field left by
        // Return and then by a focus change is therefore written once, and an untouched field is
        // not written at all.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
            MOLineItem *shownLine = lineItem();
            if (!shownLine || !edit->isModified())
                return;
            edit->setModified(false);
            m_editor.setLineItemAttributeValue(shownLine, edit->text(), name);
        });
        auto *label = new QLabel(QStringLiteral("%1:").arg(name));
        // Aligned with the date's label above, which stands in a form of its own.
        label->setMinimumWidth(m_ui->dateLabel->sizeHint().width());
        form->addRow(label, edit);
    }
    // The host is sized to exactly the rows it holds; with no fields it is zero high.
    m_ui->fieldsHost->setFixedHeight(int(shown.size()) * kFieldRowHeight);
    m_showing = false;
}

void INLineItemPopoverViewController::connectItemFields()
{
    using namespace INLineItemFigures;
    const std::pair<QLineEdit *, QString> figures[] = { { m_ui->quantityField1, kQuantity1 },
                                                        { m_ui->quantityField2, kQuantity2 },
                                                        { m_ui->priceField, kPrice },
                                                        { m_ui->discountField, kDiscountRate } };
    for (const auto &[field, key] : figures)
        connect(field, &QLineEdit::editingFinished, this, [this, field = field, key = key] {
            if (!m_showing && field->isModified())
                typeFigure(field, key);
        });
    // A unit chosen re-formats its quantity at once (the fields are shown again after every change).
    const std::pair<QComboBox *, QString> choices[] = { { m_ui->unitPopUp1, QStringLiteral("unit1") },
                                                        { m_ui->unitPopUp2, QStringLiteral("unit2") },
                                                        { m_ui->unitPopUp3, QStringLiteral("unit3") },
                                                        { m_ui->taxPopUp, QStringLiteral("itemGroup") } };
    for (const auto &[popUp, key] : choices)
        connect(popUp, &QComboBox::activated, this, [this, popUp = popUp, key = key] {
            if (!m_showing)
                setLineItemValue(popUp->currentData(), key);
        });
    connect(m_ui->secondQuantityCheckBox, &QCheckBox::toggled, this, [this] {
        // toggled also fires from setChecked in showItemFields; m_showing keeps that from
        // switching the line back.
        if (m_showing || !lineItem())
            return;
        m_editor.toggleUsesSecondQuantity(lineItem());
        // Shown again because the second-quantity fields are enabled according to the switch.
        showLineItem();
    });
    connect(m_ui->descriptionEdit, &INPastedTextEdit::editingFinished, this, [this] {
        if (!m_showing)
            setLineItemValue(m_ui->descriptionEdit->toPlainText(), QStringLiteral("desc"));
    });
    // The description is made shorter by the form's row spacing, so the heights add up to
    // kDescriptionHeight.
    m_ui->descriptionEdit->setFixedHeight(kDescriptionHeight - (kFieldRowHeight - kFieldHeight));
    m_ui->itemFields->setFixedHeight(kItemFieldsHeight);
}

void INLineItemPopoverViewController::showItemFields(MOLineItem *line, bool editable)
{
    // Only kItem lines have figures. Other lines hide the whole block and return once the refusal
    // is cleared.
    const bool item = line && line->type() == MOLineItem::kItem;
    m_ui->itemFields->setVisible(item);
    // Cleared on every show, so a refusal stays visible only until the next refill. Callers that
    // report one set it after showing the line.
    m_ui->refusalLabel->clear();
    if (!item)
        return;
    using namespace INLineItemFigures;
    m_ui->quantityField1->setText(text(*line, kQuantity1));
    m_ui->quantityField2->setText(text(*line, kQuantity2));
    m_ui->quantityField3->setText(text(*line, QStringLiteral("quantity")));
    m_ui->priceField->setText(text(*line, kPrice));
    m_ui->discountField->setText(text(*line, kDiscountRate));
    // Replaced only when it differs from the line, so a refill leaves matching text and its cursor
    // alone.
    if (m_ui->descriptionEdit->toPlainText() != line->desc())
        m_ui->descriptionEdit->setPlainText(line->desc());
    m_ui->descriptionEdit->document()->setModified(false);
    const bool second = line->usesSecondQuantity();
    m_ui->secondQuantityCheckBox->setChecked(second);
    ManagedObjectContext *context = line->managedObjectContext();
    // Each pop-up starts with a data-less "none" entry at index 0. The entry whose object is the
    // line's current one becomes current; otherwise index 0 stays current.
    const auto fill = [](QComboBox *popUp, const QString &none, const QList<std::pair<QString, QVariant>> &entries,
                         const KeyValueCoding *current) {
        popUp->clear();
        popUp->addItem(none);
        for (const auto &[title, value] : entries) {
            popUp->addItem(title, value);
            if (KeyValue::object(value) == current)
                popUp->setCurrentIndex(popUp->count() - 1);
        }
    };
    QList<std::pair<QString, QVariant>> units;
    for (MOUnit *unit : INLineItemFigures::units(*context))
        units.append({ unit->displayString(), KeyValue::fromObject(unit) });
    const QString noUnit = localizedAppString(QStringLiteral("No Unit"));
    fill(m_ui->unitPopUp1, noUnit, units, line->unit1());
    fill(m_ui->unitPopUp2, noUnit, units, line->unit2());
    fill(m_ui->unitPopUp3, noUnit, units, line->unit3());
    QList<std::pair<QString, QVariant>> groups;
    for (MOItemGroup *group : INLineItemFigures::itemGroups(*context))
        groups.append({ itemGroupTitle(*group, line->entry()), KeyValue::fromObject(group) });
    fill(m_ui->taxPopUp, localizedAppString(QStringLiteral("Not Taxable")), groups, line->itemGroup());
    // The first quantity, its unit, price, discount, tax and the switch depend only on whether the
    // line is editable.
    for (QWidget *field : { static_cast<QWidget *>(m_ui->quantityField1), static_cast<QWidget *>(m_ui->unitPopUp1),
                            static_cast<QWidget *>(m_ui->priceField), static_cast<QWidget *>(m_ui->discountField),
                            static_cast<QWidget *>(m_ui->taxPopUp), static_cast<QWidget *>(m_ui->secondQuantityCheckBox) })
        field->setEnabled(editable);
    m_ui->descriptionEdit->setReadOnly(!editable);
    // The second and combined quantity fields additionally need the line to use a second quantity.
    for (QWidget *field : { static_cast<QWidget *>(m_ui->quantityField2), static_cast<QWidget *>(m_ui->unitPopUp2),
                            static_cast<QWidget *>(m_ui->unitPopUp3), static_cast<QWidget *>(m_ui->quantityLabel2),
                            static_cast<QWidget *>(m_ui->quantityLabel3), static_cast<QWidget *>(m_ui->quantityField3) })
        field->setEnabled(editable && second);
}

void INLineItemPopoverViewController::typeFigure(QLineEdit *field, const QString &key)
{
    MOLineItem *line = lineItem();
    if (!line)
        return;
    QVariant value;
    QString reason;
    // For refused text, the field is reset to the stored figure under m_showing and the reason is
    // shown; nothing is written to the line.
    if (!INLineItemFigures::read(*line, key, field->text(), &value, &reason)) {
        m_showing = true;
        field->setText(INLineItemFigures::text(*line, key));
        m_showing = false;
        m_ui->refusalLabel->setText(reason);
        return;
    }
    // The parsed value, which is null for empty text, goes on to the editor.
    setLineItemValue(value, key);
}

void INLineItemPopoverViewController::setLineItemValue(const QVariant &value, const QString &key)
{
    Error error;
    // When the editor refuses, the fields are refilled so the refused value disappears. The
    // editor's reason is then set in the label that showLineItem has just cleared.
    if (!m_editor.setLineItemValue(lineItem(), value, key, &error)) {
        showLineItem();
        m_ui->refusalLabel->setText(error.localizedDescription());
        return;
    }
    // On success the fields are refilled, because one change can alter other figures shown, such
    // as the combined quantity.
    showLineItem();
}

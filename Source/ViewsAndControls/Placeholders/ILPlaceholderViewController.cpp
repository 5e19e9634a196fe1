/*
 * Builds the placeholder inspector from the designer form and keeps its controls and the
 * placeholder in step in both directions. The constructor stacks the form's sections in a viewlet
 * container and wires each control that names a key to writeValue. setPlaceholder registers an
 * observer and shows every value. The observer's placeholderDidChange refreshes the matching
 * controls and the visibility of the sections. m_showing stops those refreshes from being written
 * back through the controls' change signals.
 */
#include "ViewsAndControls/Placeholders/ILPlaceholderViewController.h"

#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"
#include "ViewsAndControls/Views/VQViewletContainer.h"
#include "ui_Placeholder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// These are dynamic property names, read from the form's widgets.
const char *const kBindingKeyPath = "bindingKeyPath";
const char *const kBindingValues = "bindingValues";
const char *const kVisibilityKeyPath = "visibilityKeyPath";

// Gives an empty string when the property is absent. Such controls are neither bound nor written.
QString keyOf(const QWidget *control)
{
    return control->property(kBindingKeyPath).toString();
}

// The values a pop-up's items stand for: its "bindingValues", else the item indexes.
QList<qint64> popUpValues(const QComboBox *popUp)
{
    // With "bindingValues" of "0, 2, 5", item 1 stands for 2. Without the property, item 1 stands
    // for 1. A part that is not a number reads as 0.
    QList<qint64> values;
    const QString listed = popUp->property(kBindingValues).toString();
    if (listed.isEmpty()) {
        for (int i = 0; i < popUp->count(); ++i)
            values.append(i);
    } else {
        for (const QString &value : listed.split(QLatin1Char(',')))
            values.append(value.trimmed().toLongLong());
    }
    return values;
}

} // namespace

ILPlaceholderViewController::ILPlaceholderViewController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::Placeholder>())
    , m_container(nullptr)
{
    // The form's sections, top to bottom, become viewlets of one container.
    QWidget form;
    // The form is set up in a local widget. Its labels and title are read from it here, before the
    // sections are handed to the container.
    m_ui->setupUi(&form);
    // Only layout items that are widgets become sections; spacers are skipped.
    for (int i = 0; i < m_ui->sections->count(); ++i) {
        if (QWidget *section = m_ui->sections->itemAt(i)->widget())
            m_sections.append(section);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_container = new VQViewletContainer(this);
    m_container->setAdjustsViewletWidths(true);
    layout->addWidget(m_container);
    m_container->resize(320, 0);
    // Each section is its own form: its labels share one width so the fields line up across them.
    int labelWidth = 0;
    // Worked example: labels 60 and 85 wide both get a minimum width of 85, so every field starts
    // at the same x.
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel *label : labels)
        label->setMinimumWidth(labelWidth);
    for (QWidget *section : std::as_const(m_sections)) {
        // Each section gets its own fitted size before it is added.
        section->adjustSize();
        m_container->addView(section);
    }

    // This runs after the sections are added, because findChildren sees only this widget's
    // descendants. Token fields are recorded but not connected here; they bind in setPlaceholder.
    // Pop-ups use activated, which fires only on a user's choice. Toggled and valueChanged also
    // fire on programmatic changes, which is why m_showing is needed.
    for (QWidget *control : findChildren<QWidget *>()) {
        if (keyOf(control).isEmpty())
            continue;
        m_controls.append(control);
        if (auto *popUp = qobject_cast<QComboBox *>(control))
            connect(popUp, &QComboBox::activated, this, [this, control] { writeValue(control); });
        else if (auto *check = qobject_cast<QCheckBox *>(control))
            connect(check, &QCheckBox::toggled, this, [this, control] { writeValue(control); });
        else if (auto *spin = qobject_cast<QSpinBox *>(control))
            connect(spin, &QSpinBox::valueChanged, this, [this, control] { writeValue(control); });
        else if (auto *field = qobject_cast<QLineEdit *>(control))
            connect(field, &QLineEdit::editingFinished, this, [this, control] { writeValue(control); });
    }
    // The title is copied while the local form still exists.
    setWindowTitle(form.windowTitle());
}

ILPlaceholderViewController::~ILPlaceholderViewController()
{
    // The observer lambda captures this, so it must be removed before this is destroyed.
    if (m_placeholder && m_observerToken >= 0)
        m_placeholder->removeObserver(m_observerToken);
}

QList<QWidget *> ILPlaceholderViewController::sections() const
{
    return m_sections;
}

void ILPlaceholderViewController::setPlaceholder(std::shared_ptr<ILPlaceholder> placeholder)
{
    // Drops the observer from the old placeholder so it no longer calls into this inspector.
    if (m_placeholder && m_observerToken >= 0)
        m_placeholder->removeObserver(m_observerToken);
    m_placeholder = std::move(placeholder);
    // A token of -1 means no observer is registered.
    m_observerToken = -1;
    if (!m_placeholder)
        return;
    m_observerToken = m_placeholder->addObserver([this](const QString &key) { placeholderDidChange(key); });
    for (QWidget *control : std::as_const(m_controls)) {
        // Token fields bind to the placeholder by key themselves. showValue and
        // placeholderDidChange skip them.
        if (auto *tokens = qobject_cast<VQTokenField *>(control))
            tokens->bindValue(m_placeholder.get(), keyOf(control));
        else
            showValue(control);
    }
    showSections();
}

void ILPlaceholderViewController::showValue(QWidget *control)
{
    // Precondition: m_placeholder is set. Callers reach this only after setPlaceholder has stored
    // a non-null one.
    const QVariant value = m_placeholder->valueForKey(keyOf(control));
    // While this flag is set, the change signals that the setters below emit make writeValue
    // return early.
    m_showing = true;
    if (auto *popUp = qobject_cast<QComboBox *>(control))
        popUp->setCurrentIndex(int(popUpValues(popUp).indexOf(value.toLongLong())));
    else if (auto *check = qobject_cast<QCheckBox *>(control))
        check->setChecked(value.toBool());
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value.toInt());
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        field->setText(value.toString());
    m_showing = false;
}

void ILPlaceholderViewController::writeValue(QWidget *control)
{
    if (m_showing || !m_placeholder)
        return;
    QVariant value;
    if (auto *popUp = qobject_cast<QComboBox *>(control))
        value = popUpValues(popUp).value(popUp->currentIndex());
    else if (auto *check = qobject_cast<QCheckBox *>(control))
        value = check->isChecked();
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        value = spin->value();
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        value = field->text();
    // Only a change is written: an untouched empty field leaves a missing text missing.
    const QVariant current = m_placeholder->valueForKey(keyOf(control));
    // Texts are compared as strings and everything else as integers, with booleans as 0 or 1. A
    // missing value reads as "", so an empty field equals it and nothing is written.
    const bool unchanged = value.typeId() == QMetaType::QString ? value.toString() == current.toString()
                                                                : value.toLongLong() == current.toLongLong();
    if (!unchanged)
        m_placeholder->setValueForKey(value, keyOf(control));
}

void ILPlaceholderViewController::commitEditing()
{
    // Line edits write only on editingFinished. A field still being edited would otherwise lose
    // its text; the other controls have already written.
    for (QWidget *control : std::as_const(m_controls)) {
        if (auto *tokens = qobject_cast<VQTokenField *>(control))
            tokens->commitBinding();
        else if (qobject_cast<QLineEdit *>(control))
            writeValue(control);
    }
}

void ILPlaceholderViewController::showSections()
{
    for (QWidget *section : std::as_const(m_sections)) {
        const QString predicate = section->property(kVisibilityKeyPath).toString();
        // A section without a predicate is always shown. Otherwise it shows while the
        // placeholder's value for that key is true.
        section->setVisible(predicate.isEmpty() || m_placeholder->valueForKey(predicate).toBool());
    }
    // The stack and this widget's size follow the visibility just set.
    m_container->repositionViewlets();
    adjustSize();
}

void ILPlaceholderViewController::placeholderDidChange(const QString &key)
{
    for (QWidget *control : std::as_const(m_controls)) {
        // Any key change refreshes the section visibility, since a predicate may name that key.
        if (keyOf(control) == key && !qobject_cast<VQTokenField *>(control))
            showValue(control);
    }
    showSections();
}

VQPopover *ILPlaceholderViewController::showPopoverForAttachment(ILPlaceholderTextView *view, int position,
                                                                 const QRect &bounds)
{
    const std::shared_ptr<ILPlaceholder> placeholder = view->placeholderAt(position);
    // When the position holds no placeholder, no popover is opened.
    if (!placeholder)
        return nullptr;
    auto *popover = new VQPopover(view);
    popover->setBehavior(VQPopover::Behavior::SemiTransient);
    auto *inspector = new ILPlaceholderViewController;
    inspector->setPlaceholder(placeholder);
    popover->setContentWidget(inspector);
    // Guarded pointers let the close handler skip a text view or inspector that is already gone.
    QPointer<ILPlaceholderTextView> text(view);
    QPointer<ILPlaceholderViewController> editor(inspector);
    // The handler holds the placeholder itself, so the write-back works even if the inspector is
    // gone. commitEditing runs first so that text still pending in a field is included.
    // deleteLater is used because the handler runs inside the popover's own close.
    popover->showRelativeToRect(bounds, view, VQPopover::Edge::MaxY, [text, editor, position, placeholder, popover] {
        // Edits reach the text once, when the inspector closes, as one undoable change.
        if (editor)
            editor->commitEditing();
        if (text)
            text->setPlaceholderAt(position, *placeholder);
        popover->deleteLater();
    });
    return popover;
}

#include "Workbench/Documents/INLineItemPopoverViewController.h"

#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Popover/VQDateButton.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"

#include "ui_LineItemPopover.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// A custom field's line edit; its row is INLineItemPopoverViewController::kFieldRowHeight high.
constexpr int kFieldHeight = 24;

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
    return context ? MOAttribute::userAttributes(*context, line->attributeContext()) : QList<MOAttribute *>();
}

QWidget *INLineItemPopoverViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::LineItemPopover>();
    m_ui->setupUi(view);
    connect(m_ui->dateButton, &VQDateButton::dateChanged, this, [this](const QDateTime &date) {
        if (!m_showing)
            m_editor.setLineItemValue(lineItem(), date, QStringLiteral("actionDate"));
    });
    showLineItem();
    return view;
}

void INLineItemPopoverViewController::showLineItem()
{
    if (!m_ui)
        return;
    m_showing = true;
    MOLineItem *line = lineItem();
    const bool editable = line && m_editor.canEdit();
    m_ui->titleLabel->setText(line ? line->title() : QString());
    m_ui->dateButton->setDate(line ? line->actionDate() : QDateTime());
    m_ui->dateButton->setEnabled(editable);

    QFormLayout *form = m_ui->fieldsLayout;
    while (form->rowCount() > 0)
        form->removeRow(0);
    form->setVerticalSpacing(kFieldRowHeight - kFieldHeight);
    const QList<MOAttribute *> shown = fields();
    for (MOAttribute *field : shown) {
        auto *edit = new QLineEdit(line->valueForAttributeName(field->name()).toString());
        edit->setReadOnly(!editable);
        edit->setFixedHeight(kFieldHeight);
        const QString name = field->name();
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
    m_ui->fieldsHost->setFixedHeight(int(shown.size()) * kFieldRowHeight);
    m_showing = false;
}

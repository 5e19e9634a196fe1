/*
 * Shows a table row's ID, bottom inset and hidden flag, and writes edits of the spin box and check
 * box straight back to the row. showValues fills the controls with their signals blocked, so
 * loading a row does not write the row's own values back to it. The handlers also skip the write
 * when the value is already equal.
 */
#include "LayoutDesigner/Inspector/ILLayoutDesignerRowInfoViewController.h"

#include "Layout/Pages/ILTableRowGraphic.h"

#include "ui_RowInfo.h"

#include <QSignalBlocker>

ILLayoutDesignerRowInfoViewController::ILLayoutDesignerRowInfoViewController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RowInfo>())
{
    m_ui->setupUi(this);
    connect(m_ui->bottomInsetSpin, &QDoubleSpinBox::valueChanged, this, [this](double inset) {
        if (m_row && m_row->bottomInset() != inset)
            m_row->setBottomInset(inset);
    });
    connect(m_ui->hiddenCheck, &QCheckBox::toggled, this, [this](bool hidden) {
        if (m_row && m_row->isHidden() != hidden)
            m_row->setHidden(hidden);
    });
    showValues();
}

ILLayoutDesignerRowInfoViewController::~ILLayoutDesignerRowInfoViewController() = default;

void ILLayoutDesignerRowInfoViewController::setRepresentedObject(std::shared_ptr<ILTableRowGraphic> row)
{
    m_row = std::move(row);
    showValues();
}

void ILLayoutDesignerRowInfoViewController::showValues()
{
    // With no row the whole form is disabled and shows an empty ID, an inset of -1 (limited to the
    // spin box's own range) and an unchecked box.
    setEnabled(m_row != nullptr);
    const QSignalBlocker insetBlocker(m_ui->bottomInsetSpin);
    const QSignalBlocker hiddenBlocker(m_ui->hiddenCheck);
    m_ui->rowIDValue->setText(m_row ? m_row->rowID() : QString());
    m_ui->bottomInsetSpin->setValue(m_row ? m_row->bottomInset() : -1);
    m_ui->hiddenCheck->setChecked(m_row && m_row->isHidden());
}

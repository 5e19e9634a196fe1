/*
 * Wires the sync-decisions view to its controller. The table uses the controller as its model. The
 * restore button is enabled only while the controller says the selected row can be restored, and
 * this is rechecked on selection changes, model resets and data changes. Clicking the button or
 * activating a row restores the selected row and shows any error in a warning box.
 */
#include "Workbench/SyncDecisions/SPSyncDecisionsView.h"

#include "Sync/Decisions/SPSyncDecisionsController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ui_SyncDecisionsView.h"

#include <QHeaderView>
#include <QMessageBox>

SPSyncDecisionsView::SPSyncDecisionsView(SPSyncDecisionsController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_ui(std::make_unique<Ui::SyncDecisionsView>())
{
    m_ui->setupUi(this);
    // Runs after setupUi so the generated widgets exist to be localized.
    InterfaceLocalizer().localize(this);
    // The view only borrows the controller; the table holds a pointer to it, hence the rule that
    // it outlive the view.
    m_ui->decisionsTable->setModel(&m_controller);
    m_ui->decisionsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->decisionsTable->horizontalHeader()->setStretchLastSection(true);
    // selectionModel() is the one setModel created, so this connection must come after the
    // setModel call above or it would follow a discarded model.
    connect(m_ui->decisionsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateButton(); });
    connect(&m_controller, &QAbstractItemModel::modelReset, this, [this] { updateButton(); });
    connect(&m_controller, &QAbstractItemModel::dataChanged, this, [this] { updateButton(); });
    connect(m_ui->restoreButton, &QPushButton::clicked, this, [this] { restoreSelected(); });
    connect(m_ui->decisionsTable, &QAbstractItemView::activated, this, [this] { restoreSelected(); });
}

SPSyncDecisionsView::~SPSyncDecisionsView() = default;

int SPSyncDecisionsView::selectedRow() const
{
    const QModelIndexList rows = m_ui->decisionsTable->selectionModel()->selectedRows();
    // With several rows selected only the first counts; with none, -1 is passed on to the
    // controller's canRestore.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SPSyncDecisionsView::updateButton()
{
    m_ui->restoreButton->setEnabled(m_controller.canRestore(selectedRow()));
}

void SPSyncDecisionsView::restoreSelected()
{
    Error error;
    // Activation (double-click or Enter) bypasses the disabled button, so the row is checked again
    // here before restoring.
    if (!m_controller.canRestore(selectedRow()))
        return;
    if (!m_controller.restore(selectedRow(), &error))
        QMessageBox::warning(this, windowTitle(), error.localizedDescription());
    // A restored row may no longer be restorable, so the button is rechecked even when no
    // dataChanged arrives.
    updateButton();
}

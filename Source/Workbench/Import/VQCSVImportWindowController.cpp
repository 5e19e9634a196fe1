/*
 * Drives the column-mapping sheet. The constructor builds the dialog through INWindowController,
 * connects the record arrows and the first-row checkbox to CSVImportMapping, and rebuilds the
 * table whenever the mapping's record or its assignments change. reloadTable fills one row per
 * cell of the current record with the cell text and a field pop-up. refreshState then sets the
 * record label, arrows, checkbox, required-field note and Import button from the mapping. A choice
 * in a pop-up reaches the mapping through fieldChosen, and the table is rebuilt on a later pass.
 * Once the sheet has ended, takeRecords turns the records into value maps or reports why none can
 * be taken.
 */
#include "Workbench/Import/VQCSVImportWindowController.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Import/CSVRecordImport.h"

#include "ui_CSVImportWindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPalette>
#include <QPushButton>

VQCSVImportWindowController::VQCSVImportWindowController(QObject *parent)
    : QObject(parent)
    , m_ui(std::make_unique<Ui::CSVImportWindow>())
{
    // The form is set up on the dialog that the sheet controller makes, and the lines below reach
    // its widgets through m_ui.
    m_sheet = std::make_unique<INWindowController>([this](QDialog *dialog) { m_ui->setupUi(dialog); });
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(localizedAppString(QStringLiteral("Import")));
    // Both columns stretch, so the cell text and the pop-up share the table's width equally.
    m_ui->fieldsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->fieldsTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_ui->previousButton->setIcon(Icons::icon(QStringLiteral("go-previous")));
    m_ui->nextButton->setIcon(Icons::icon(QStringLiteral("go-next")));
    // Alt with the left and right arrows steps through the records just as the two buttons do.
    m_ui->previousButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_ui->nextButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    connect(m_ui->previousButton, &QToolButton::clicked, this, [this] { m_mapping.previousRecord(); });
    connect(m_ui->nextButton, &QToolButton::clicked, this, [this] { m_mapping.nextRecord(); });
    connect(m_ui->skipFirstRowCheckBox, &QCheckBox::toggled, this, [this](bool skip) { m_mapping.setSkipFirstRow(skip); });
    // Both signals rebuild the table. A new record changes the cells shown, and a new assignment
    // changes the choices in every pop-up.
    connect(&m_mapping, &CSVImportMapping::contentIndexChanged, this, &VQCSVImportWindowController::reloadTable);
    connect(&m_mapping, &CSVImportMapping::mappingChanged, this, &VQCSVImportWindowController::reloadTable);
    // This first build uses whatever the mapping holds now; beginSheet builds it again once the
    // importer has given its fields and its file.
    reloadTable();
}

VQCSVImportWindowController::~VQCSVImportWindowController() = default;

QDialog *VQCSVImportWindowController::window() const
{
    return m_sheet->window();
}

QComboBox *VQCSVImportWindowController::fieldPopUp(int column) const
{
    return qobject_cast<QComboBox *>(m_ui->fieldsTable->cellWidget(column, 1));
}

void VQCSVImportWindowController::beginSheet(QWidget *parent, SheetRunner &runner, SheetRunner::DidEnd didEnd)
{
    // Rebuilt before the sheet shows, so the table reflects the fields and the file the importer
    // put into the mapping after construction.
    reloadTable();
    m_sheet->beginSheet(parent, runner, std::move(didEnd));
}

void VQCSVImportWindowController::reloadTable()
{
    // A pop-up's own change of the mapping rebuilds the table once it has returned.
    if (m_reloading)
        return;
    // While the flag is set, every call that comes in through the mapping's signals returns at the
    // top. That covers calls made during the rebuild itself and the mapping's change made in
    // fieldChosen.
    m_reloading = true;
    const QStringList cells = m_mapping.currentContent();
    const QList<CSVImportField> &fields = m_mapping.fieldInfos();
    const QList<int> unassigned = m_mapping.unassignedFieldInfos();
    QTableWidget *table = m_ui->fieldsTable;
    // The selected row is remembered so the selection can be put back on the same row after the
    // rebuild, if that row still exists.
    const int currentRow = table->currentRow();
    // Cell n of the current record is shown in table row n. A record of 5 cells gives 5 rows; a
    // following record of 3 cells drops rows 3 and 4.
    table->setRowCount(int(cells.size()));
    const QColor missing(0xc0, 0x1c, 0x28);
    const QColor covered = table->palette().color(QPalette::Disabled, QPalette::Text);
    for (int column = 0; column < cells.size(); ++column) {
        auto *value = new QTableWidgetItem(cells.at(column));
        value->setToolTip(cells.at(column));
        table->setItem(column, 0, value);
        // Pop-ups are reused row by row. Each one is made only once, because its connection
        // captures the column of the row it was made for.
        auto *popUp = fieldPopUp(column);
        if (!popUp) {
            popUp = new QComboBox(table);
            popUp->setAccessibleName(localizedAppString(QStringLiteral("Import As")));
            table->setCellWidget(column, 1, popUp);
            // Only activated is connected, which fires on a user's choice and not on the
            // setCurrentIndex below, so the rebuild does not feed back into the mapping.
            connect(popUp, &QComboBox::activated, this, [this, column, popUp] { fieldChosen(column, popUp); });
        }
        popUp->clear();
        // The field on this column, then "Do not import" and the fields without a column.
        QList<int> choices = unassigned;
        // This is -1 when no field is on this column, and then only the unassigned fields are
        // offered.
        const int assigned = m_mapping.fieldIndexForColumn(column);
        if (assigned >= 0)
            choices.prepend(assigned);
        for (int index : std::as_const(choices)) {
            popUp->addItem(fields.at(index).localizedDisplayName);
            const CSVImportMapping::FieldState state = m_mapping.stateOfField(index);
            // Plain fields keep the default text colour. Missing fields take the `missing` colour,
            // and any other state takes the disabled text colour.
            if (state != CSVImportMapping::FieldState::Plain)
                popUp->setItemData(popUp->count() - 1, state == CSVImportMapping::FieldState::Missing ? missing : covered,
                                   Qt::ForegroundRole);
        }
        // An assigned field is first in the list and selected. Otherwise the entry for field index
        // 0 is selected: with no field on the column and unassigned = [0, 3, 5], the list is [0,
        // 3, 5] and index 0 is selected. If field 0 is absent, indexOf gives -1 and the pop-up
        // shows no choice.
        popUp->setCurrentIndex(assigned >= 0 ? 0 : int(choices.indexOf(0)));
    }
    // The selection returns to the field column of the remembered row; a shorter record whose rows
    // no longer reach it leaves nothing selected.
    if (currentRow >= 0 && currentRow < table->rowCount())
        table->setCurrentCell(currentRow, 1);
    refreshState();
    m_reloading = false;
}

void VQCSVImportWindowController::refreshState()
{
    const qsizetype rows = m_mapping.rows().size();
    // The label counts from one, so contentIndex 0 of 12 records reads "Record 1 of 12". A file
    // with no records gets its own message instead.
    m_ui->recordLabel->setText(rows == 0 ? localizedAppString(QStringLiteral("The file holds no records."))
                                         : localizedAppString(QStringLiteral("Record %1 of %2"))
                                               .arg(m_mapping.contentIndex() + 1)
                                               .arg(rows));
    m_ui->previousButton->setEnabled(m_mapping.hasPreviousRecord());
    m_ui->nextButton->setEnabled(m_mapping.hasNextRecord());
    {
        // The signal is blocked so that mirroring the mapping's value does not send toggled back
        // into setSkipFirstRow.
        const QSignalBlocker blocker(m_ui->skipFirstRowCheckBox);
        m_ui->skipFirstRowCheckBox->setChecked(m_mapping.skipFirstRow());
    }
    QStringList missing;
    for (int index : m_mapping.orphanRequiredFieldInfos())
        missing.append(m_mapping.fieldInfos().at(index).localizedDisplayName);
    // The note lists required fields that have no column, by display name, and hides itself when
    // there are none.
    m_ui->requiredLabel->setText(missing.isEmpty() ? QString()
                                                   : localizedAppString(QStringLiteral("Still to be assigned: %1"))
                                                         .arg(missing.join(QStringLiteral(", "))));
    m_ui->requiredLabel->setVisible(!missing.isEmpty());
    // Import is enabled only when the mapping is fulfilled and at least one record map would
    // result.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(m_mapping.isMappingFulfilled() && m_mapping.numberOfDictionaries() > 0);
}

void VQCSVImportWindowController::fieldChosen(int column, QComboBox *popUp)
{
    // assignColumn takes the display name, so the pop-up's text is what identifies the chosen
    // field.
    const QString chosen = popUp->currentText();
    // The guard keeps the mapping's change signal from rebuilding the table, which would clear
    // this pop-up while its activated signal is still being handled.
    m_reloading = true;
    m_mapping.assignColumn(column, chosen);
    m_reloading = false;
    // Other pop-ups offer the freed field and no longer the chosen one; this pop-up is rebuilt after it
    // has finished handling the choice.
    QMetaObject::invokeMethod(this, &VQCSVImportWindowController::reloadTable, Qt::QueuedConnection);
}

std::optional<QList<QVariantMap>> VQCSVImportWindowController::takeRecords(AlertPresenter &alerts, QWidget *window) const
{
    QList<CSVCellProblem> problems;
    // Problems are gathered per cell while every record is converted.
    QList<QVariantMap> records = m_mapping.allDictionaries(&problems);
    // These are the issues from reading the file itself, apart from the cell conversions.
    const QList<CSVIssue> &issues = m_mapping.content().issues;
    // Records are returned only when neither the cells nor the file reading raised anything. One
    // problem anywhere withholds every record.
    if (problems.isEmpty() && issues.isEmpty())
        return records;
    // The file's issues go along as extra messages, so a single alert reports them together with
    // the cell problems.
    QStringList said;
    for (const CSVIssue &issue : issues)
        said.append(issue.message);
    CSVRecordImport::reportProblems(alerts, problems, window, said);
    return std::nullopt;
}

/*
 * Holds the export choices (the fields with their order and ticks, the separator, the encoding and
 * the header line) in m_fieldInfos and m_options, and mirrors them into a dialog built on first
 * use. showChoices copies that state into the widgets and tags each list item with its field's
 * index. Once the sheet is accepted, takeChoices reads the widgets back in the list's order.
 * askForFileAndSave then asks for a path, and saveRows turns each ticked field into a
 * CSVExport::Field. Callbacks hold the controller through a QPointer, so a controller destroyed
 * while a sheet or panel is open ends with didEnd(false).
 */
#include "Workbench/Export/VQCSVExportWindowController.h"

#include "Interchange/CSV/CSVFieldInfo.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"
#include "Workbench/WorkbenchLog.h"

#include "ui_CSVExportWindow.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QPushButton>

#include <algorithm>

namespace {

const QString kCSVExtension = QStringLiteral("csv");

} // namespace

VQCSVExportWindowController::VQCSVExportWindowController(InterfaceServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{ }

VQCSVExportWindowController::~VQCSVExportWindowController()
{
    // The dialog is made without a parent in window(), so the controller deletes it; if it is
    // already gone, the QPointer is null and the delete does nothing.
    delete m_window;
}

const QList<VQCSVExportWindowController::Delimiter> &VQCSVExportWindowController::delimiters()
{
    // Titles stay English here and are localised only when window() fills the pop-up; the
    // characters become the items' data, which showChoices matches against m_options.delimiter.
    static const QList<Delimiter> all{ { "Comma", QStringLiteral(",") },
                                       { "Semicolon", QStringLiteral(";") },
                                       { "Tab", QStringLiteral("\t") } };
    return all;
}

const QList<QByteArray> &VQCSVExportWindowController::encodings()
{
    // These names are the encoding pop-up's item data; showChoices looks m_options.encoding up
    // among them.
    static const QList<QByteArray> all{ "UTF-8", "UTF-16LE", "UTF-16BE", "windows-1252", "ISO-8859-15", "macintosh" };
    return all;
}

bool VQCSVExportWindowController::loadFieldInfosFromFile(const QString &path, Error *error)
{
    // Cleared before reading, so a file that fails to load leaves the controller with no fields at
    // all.
    m_fieldInfos.clear();
    Error loadError;
    const std::optional<QList<CSVFieldInfo>> fields = CSVFieldInfo::loadList(path, &loadError);
    if (!fields) {
        WorkbenchLog::error(loadError.localizedDescription());
        return Error::set(error, loadError);
    }
    for (const CSVFieldInfo &field : *fields) {
        // Excluded fields are dropped rather than unticked, so they never reach the window or the
        // file.
        if (field.excludeFromExport)
            continue;
        FieldInfo info;
        info.keyPath = field.keyPath;
        info.displayName = field.displayName;
        info.localizedDisplayName = localizedAppString(field.displayName);
        m_fieldInfos.append(info);
    }
    showChoices();
    return true;
}

void VQCSVExportWindowController::setFieldInfos(const QList<FieldInfo> &fields)
{
    m_fieldInfos = fields;
    for (FieldInfo &field : m_fieldInfos) {
        // Only empty localised names are filled in, so a caller's own localised title is kept.
        if (field.localizedDisplayName.isEmpty())
            field.localizedDisplayName = localizedAppString(field.displayName);
    }
    showChoices();
}

void VQCSVExportWindowController::setShouldExport(int field, bool shouldExport)
{
    // Out-of-range indices are ignored; like moveField, this changes only the controller, and the
    // window shows it at the next window() call.
    if (field >= 0 && field < m_fieldInfos.size())
        m_fieldInfos[field].shouldExport = shouldExport;
}

void VQCSVExportWindowController::moveField(int from, int to)
{
    if (from < 0 || from >= m_fieldInfos.size() || to < 0 || to >= m_fieldInfos.size())
        return;
    // QList::move shifts the fields in between, e.g. move(0, 2) on [A, B, C] gives [B, C, A].
    m_fieldInfos.move(from, to);
}

bool VQCSVExportWindowController::saveRows(const QVariantList &rows, const QString &path, Error *error)
{
    QList<CSVExport::Field> fields;
    for (const FieldInfo &info : std::as_const(m_fieldInfos)) {
        if (!info.shouldExport)
            continue;
        CSVExport::Field field;
        // The column title falls back to the English name when no localised one exists.
        field.title = info.localizedDisplayName.isEmpty() ? info.displayName : info.localizedDisplayName;
        field.formatter = info.formatter;
        // A field's own value function wins over its key path, and the key path wins over the
        // nil-key-path delegate.
        if (info.value) {
            field.value = info.value;
        } else if (!info.keyPath.isEmpty()) {
            // The key path is copied into the lambda, so the value function does not point into
            // m_fieldInfos.
            const QString keyPath = info.keyPath;
            field.value = [keyPath](const QVariant &row) { return KeyValue::valueForKeyPath(row, keyPath); };
        } else if (m_valueForNilKeyPath) {
            const auto delegate = m_valueForNilKeyPath;
            // The delegate and the field are captured by value for the same reason.
            field.value = [delegate, info](const QVariant &row) { return delegate(info, row); };
        }
        fields.append(field);
    }
    return CSVExport::writeRows(rows, fields, path, m_options, error);
}

// --- The window -------------------------------------------------------------------------------------------

QDialog *VQCSVExportWindowController::window()
{
    // Built only once; later calls just refresh the widgets through showChoices.
    if (!m_window) {
        m_window = new QDialog;
        m_ui = std::make_unique<Ui::CSVExportWindow>();
        m_ui->setupUi(m_window);
        InterfaceLocalizer().localize(m_window);
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(localizedAppString(QStringLiteral("Export…")));
        for (const Delimiter &delimiter : delimiters())
            m_ui->delimiterPopUp->addItem(localizedAppString(QString::fromLatin1(delimiter.title)), delimiter.character);
        for (const QByteArray &encoding : encodings())
            m_ui->encodingPopUp->addItem(QString::fromLatin1(encoding), encoding);
        connect(m_ui->buttonBox, &QDialogButtonBox::accepted, m_window, &QDialog::accept);
        connect(m_ui->buttonBox, &QDialogButtonBox::rejected, m_window, &QDialog::reject);
        // Changing the check states emits itemChanged, so Select All and Select None also update
        // the Export button.
        const auto tickAll = [this](bool ticked) {
            for (int row = 0; row < m_ui->fieldList->count(); ++row)
                m_ui->fieldList->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        };
        connect(m_ui->selectAllButton, &QPushButton::clicked, m_window, [tickAll] { tickAll(true); });
        connect(m_ui->selectNoneButton, &QPushButton::clicked, m_window, [tickAll] { tickAll(false); });
        // The order of the fields by keyboard as by dragging: Ctrl+Up and Ctrl+Down on the list (as lines
        // move in a document), or the buttons, move the current field.
        const auto mover = [this](QPushButton *button, const char *icon, Qt::Key key, int step) {
            const QKeySequence keys(Qt::CTRL | key);
            button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
            button->setToolTip(keys.toString(QKeySequence::NativeText));
            connect(button, &QPushButton::clicked, m_window, [this, step] { moveCurrentField(step); });
            auto *action = new QAction(m_ui->fieldList);
            action->setShortcut(keys);
            // WidgetShortcut limits Ctrl+Up and Ctrl+Down to when the field list has the focus.
            action->setShortcutContext(Qt::WidgetShortcut);
            connect(action, &QAction::triggered, m_window, [this, step] { moveCurrentField(step); });
            m_ui->fieldList->addAction(action);
        };
        mover(m_ui->moveUpButton, "go-up", Qt::Key_Up, -1);
        mover(m_ui->moveDownButton, "go-down", Qt::Key_Down, +1);
        connect(m_ui->fieldList, &QListWidget::currentRowChanged, m_window, [this] { updateMoveButtons(); });
        // Nothing to export, nothing to save.
        connect(m_ui->fieldList, &QListWidget::itemChanged, m_window, [this] {
            // Export stays disabled while no field is ticked.
            bool any = false;
            for (int row = 0; row < m_ui->fieldList->count(); ++row)
                any = any || m_ui->fieldList->item(row)->checkState() == Qt::Checked;
            m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(any);
        });
    }
    // Runs on every call, so reopening after a cancelled sheet shows the controller's state and
    // drops the ticks and order left unaccepted.
    showChoices();
    return m_window;
}

void VQCSVExportWindowController::showChoices()
{
    if (!m_window)
        return;
    m_ui->fieldList->clear();
    for (int index = 0; index < m_fieldInfos.size(); ++index) {
        const FieldInfo &info = m_fieldInfos.at(index);
        auto *item = new QListWidgetItem(info.localizedDisplayName.isEmpty() ? info.displayName : info.localizedDisplayName);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(info.shouldExport ? Qt::Checked : Qt::Unchecked);
        // Which field the item stands for, as the user may reorder the list.
        item->setData(Qt::UserRole, index);
        m_ui->fieldList->addItem(item);
    }
    if (m_ui->fieldList->count() > 0)
        m_ui->fieldList->setCurrentRow(0);
    updateMoveButtons();
    // findData gives -1 for a value not offered; std::max turns that into the first entry, which
    // takeChoices then stores if the sheet is accepted.
    m_ui->delimiterPopUp->setCurrentIndex(std::max(0, m_ui->delimiterPopUp->findData(m_options.delimiter)));
    m_ui->encodingPopUp->setCurrentIndex(std::max(0, m_ui->encodingPopUp->findData(m_options.encoding)));
    m_ui->exportsHeaderCheckBox->setChecked(m_options.exportsHeader);
}

void VQCSVExportWindowController::moveCurrentField(int step)
{
    QListWidget *list = m_ui->fieldList;
    const int from = list->currentRow();
    const int to = from + step;
    // E.g. the top row with step -1 gives to = -1, and nothing moves.
    if (from < 0 || to < 0 || to >= list->count())
        return;
    // Moving row 1 down in [a, b, c, d]: takeItem(1) leaves [a, c, d], and insertItem(2) gives [a,
    // c, b, d].
    list->insertItem(to, list->takeItem(from));
    // Keeping the moved item current emits currentRowChanged, which refreshes the move buttons.
    list->setCurrentRow(to);
}

void VQCSVExportWindowController::updateMoveButtons()
{
    const int row = m_ui->fieldList->currentRow();
    m_ui->moveUpButton->setEnabled(row > 0);
    // With three fields, row 2 enables only Up and row 0 only Down; no current row disables both.
    m_ui->moveDownButton->setEnabled(row >= 0 && row + 1 < m_ui->fieldList->count());
}

void VQCSVExportWindowController::takeChoices()
{
    if (!m_window)
        return;
    QList<FieldInfo> ordered;
    for (int row = 0; row < m_ui->fieldList->count(); ++row) {
        const QListWidgetItem *item = m_ui->fieldList->item(row);
        // QList::value gives a default FieldInfo for an index out of range instead of failing.
        FieldInfo info = m_fieldInfos.value(item->data(Qt::UserRole).toInt());
        info.shouldExport = item->checkState() == Qt::Checked;
        ordered.append(info);
    }
    // The replaced list's order becomes the order of the columns written.
    m_fieldInfos = ordered;
    m_options.delimiter = m_ui->delimiterPopUp->currentData().toString();
    m_options.encoding = m_ui->encodingPopUp->currentData().toByteArray();
    m_options.exportsHeader = m_ui->exportsHeaderCheckBox->isChecked();
}

void VQCSVExportWindowController::beginSheet(QWidget *parent, const QVariantList &rows, const QString &fileName,
                                             std::function<void(bool)> didEnd)
{
    QDialog *sheet = window();
    QPointer<VQCSVExportWindowController> self(this);
    m_services.sheets->beginSheet(parent, sheet, [self, parent, rows, fileName, didEnd](int returnCode) {
        // Only return code 1 goes on to the save panel; any other code, or a destroyed controller,
        // ends at once with didEnd(false).
        if (!self || returnCode != 1) {
            if (didEnd)
                didEnd(false);
            return;
        }
        // The choices are taken before the panel opens, so the file is written with what the sheet
        // showed when accepted.
        self->takeChoices();
        self->askForFileAndSave(parent, rows, fileName, didEnd);
    });
}

void VQCSVExportWindowController::askForFileAndSave(QWidget *parent, const QVariantList &rows, const QString &fileName,
                                                    const std::function<void(bool)> &didEnd)
{
    FilePanelOptions options;
    options.allowedTypes = { kCSVExtension };
    options.prompt = localizedAppString(QStringLiteral("Export"));
    // E.g. "Invoices" is proposed as "Invoices.csv"; an empty name leaves the panel's field empty.
    options.nameFieldValue = fileName.isEmpty() ? QString() : fileName + QLatin1Char('.') + kCSVExtension;
    QPointer<VQCSVExportWindowController> self(this);
    m_services.fileDialogs->runSavePanel(parent, options, [self, parent, rows, didEnd](int returnCode, const QUrl &url) {
        bool written = false;
        // A non-local URL writes nothing and shows no alert, so didEnd just hears false.
        if (self && returnCode == 1 && url.isLocalFile()) {
            Error error;
            written = self->saveRows(rows, url.toLocalFile(), &error);
            if (!written)
                self->m_services.alerts->present(Alert::fromError(error), parent);
        }
        // Reached on every path, so didEnd hears the outcome exactly once per save panel.
        if (didEnd)
            didEnd(written);
    });
}

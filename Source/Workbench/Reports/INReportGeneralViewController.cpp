/*
 * Shows one report collection: a filter editor bound to the collection's stored predicate data, a
 * table of the kind's target entity filtered by that predicate, a summary label and CSV export.
 * The ArrayController holds the rows and columns, and applyFilter gives it the collection's
 * predicate and a fetch. Every change of the arranged objects or of the context marks the summary
 * stale and restarts a single-shot timer, so updateSummary runs once per burst unless summary()
 * asks first. The columns come from INReportColumns, while m_shownColumns keeps which are shown
 * and in what order, saved in the user defaults per target entity. Widgets are found in
 * viewDidLoad, and methods that need them return early while they are null.
 */
#include "Workbench/Reports/INReportGeneralViewController.h"

#include "Interchange/CSV/CSVExport.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/PredicateEditor/INPredicateEditorRowTemplates.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"
#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Export/VQCSVExportWindowController.h"
#include "Workbench/Reports/INReportDateFormatter.h"
#include "Workbench/WorkbenchLog.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_ReportGeneralView.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

namespace {

// A burst of changes (a sync, an import) adds up once.
constexpr int kSummaryDelayMilliseconds = 150;

using Op = ComparisonPredicate::Operator;

// The widest text a column usually shows: a date with its time, an amount in the millions, or a name
// of some length.
QString widestUsualText(const ArrangedColumn &column)
{
    // The sample goes through the column's own formatter, so the width fits the locale's short
    // date and time.
    if (std::dynamic_pointer_cast<const INReportDateFormatter>(column.formatter))
        return column.displayText(QDateTime(QDate(2024, 12, 28), QTime(23, 59)));
    // Right alignment marks the decimal columns; a negative amount with two decimals in the
    // locale's grouping is the sample.
    if (column.alignment & Qt::AlignRight)
        return QLocale().toString(-9999999.99, 'f', 2);
    // Sixteen letters stand in for a name of some length.
    return QString(16, QLatin1Char('n'));
}

} // namespace

INReportGeneralViewController::INReportGeneralViewController(INWorkbench *workbench, const INReportKind &kind,
                                                             QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_kind(kind)
    , m_arrayController(new ArrayController(this))
{
    // The kind's title is localized at build time, so the page title does not follow a later
    // change of language.
    setTitle(localizedAppString(QString::fromLatin1(kind.title)));
    m_summaryTimer.setSingleShot(true);
    m_summaryTimer.setInterval(kSummaryDelayMilliseconds);
    connect(&m_summaryTimer, &QTimer::timeout, this, &INReportGeneralViewController::updateSummary);
    // Any change of the listed rows makes the summary stale, and the timer folds these changes
    // into one update.
    connect(m_arrayController, &ArrayController::arrangedObjectsChanged, this, [this] {
        m_summaryCurrent = false;
        m_summaryTimer.start();
    });
    // Observation starts before the view exists, so filter and column changes are followed even
    // while the page is not shown.
    startObservingContext();
    // The columns exist from the start, so exports and visibility work before the view loads;
    // viewDidLoad applies them to the table.
    rebuildColumns();
}

INReportGeneralViewController::~INReportGeneralViewController()
{
    // The context connection goes first, so no change callback arrives during teardown; the model
    // is then taken off the table while both still exist.
    disconnect(m_contextChanges);
    if (m_tableView)
        m_tableView->setModel(nullptr);
}

// Builds only the filter rows the kind's key paths allow: text comparisons that ignore case and
// diacritics, three date rows and a yes/no row. A kind with none of these key paths gets no
// templates.
QList<std::shared_ptr<const PredicateRowTemplate>> INReportGeneralViewController::rowTemplates(const INReportKind &kind)
{
    QList<std::shared_ptr<const PredicateRowTemplate>> templates;
    if (!kind.textKeyPaths.isEmpty()) {
        templates.append(std::make_shared<PredicateRowTemplate>(
            kind.textKeyPaths,
            QList<PredicateRowTemplate::Operator>{ { Op::Contains, QStringLiteral("contains") },
                                                   { Op::BeginsWith, QStringLiteral("begins with") },
                                                   { Op::EndsWith, QStringLiteral("ends with") },
                                                   { Op::EqualTo, QStringLiteral("is") } },
            PredicateRowTemplate::RightKind::Text, QVariantList{}, QStringList{},
            ValueComparison::CaseInsensitive | ValueComparison::DiacriticInsensitive));
    }
    if (!kind.dateKeyPaths.isEmpty()) {
        templates.append(std::make_shared<INPredicateEditorDateRangeRowTemplate>(kind.dateKeyPaths));
        templates.append(std::make_shared<INPredicateEditorExactDateRowTemplate>(kind.dateKeyPaths));
        templates.append(std::make_shared<INPredicateEditorCompareDateRowTemplate>(kind.dateKeyPaths));
    }
    if (!kind.boolKeyPaths.isEmpty())
        templates.append(std::make_shared<INPredicateEditorBoolRowTemplate>(kind.boolKeyPaths));
    return templates;
}

MOSmartCollection *INReportGeneralViewController::collection() const
{
    // Null when nothing is shown or the represented object is not a smart collection; most methods
    // check this first.
    return dynamic_cast<MOSmartCollection *>(KeyValue::object(representedObject()));
}

void INReportGeneralViewController::setRepresentedObject(const QVariant &object)
{
    // The editor is unbound before the object changes, so its edits are not written into the
    // collection being left.
    if (m_predicateEditor)
        m_predicateEditor->predicateBinding().unbind();
    INWorkbenchDetailViewController::setRepresentedObject(object);
    MOSmartCollection *shown = collection();
    // A non-collection leaves the editor unbound and the checkbox disabled and unticked.
    if (m_predicateEditor && shown)
        m_predicateEditor->bindPredicateData(shown, QStringLiteral("predicateData"));
    if (m_showsInSidebarCheckBox) {
        m_showsInSidebarCheckBox->setEnabled(shown != nullptr);
        m_showsInSidebarCheckBox->setChecked(shown && shown->showsInSidebar());
    }
    // The list always follows the new object; a null object empties it.
    applyFilter();
}

// --- Listing --------------------------------------------------------------------------------------------

void INReportGeneralViewController::startObservingContext()
{
    ManagedObjectContext *context = managedObjectContext();
    // Without a context nothing is observed, and m_contextChanges stays an empty connection.
    if (!context)
        return;
    m_contextChanges = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &change) {
        // Columns are checked on every change, whether or not a collection is shown.
        if (INReportColumns::changeTouchesColumns(m_kind, change))
            rebuildColumns();
        MOSmartCollection *shown = collection();
        if (!shown)
            return;
        // The filter was edited (here or by undo): the list follows it.
        if (change.changedKeys.value(shown).contains(QStringLiteral("predicateData")))
            applyFilter();
        // The checkbox follows the collection, for instance after an undo; its toggled handler
        // sees no difference and writes nothing back.
        if (m_showsInSidebarCheckBox)
            m_showsInSidebarCheckBox->setChecked(shown->showsInSidebar());
        // The sums read values the list does not show (the kept amounts): any change may move them.
        m_summaryCurrent = false;
        m_summaryTimer.start();
    });
}

void INReportGeneralViewController::applyFilter()
{
    ManagedObjectContext *context = managedObjectContext();
    MOSmartCollection *shown = collection();
    // The last attempt's error is cleared, so updateSummary sees only this attempt's failure.
    m_listError = Error();
    if (!context || !shown) {
        m_arrayController->setContent({});
    } else {
        Error error;
        const PredicatePtr filter = shown->predicate(&error);
        // A filter that cannot be read lists nothing: a report must never show everything because its
        // filter was lost.
        if (!error.isNull()) {
            m_listError = error;
            m_arrayController->setContent({});
        } else {
            // The filter is set on every call, but the fetch only when none is running yet, so
            // later calls change only the filter.
            m_arrayController->setFilterPredicate(filter);
            if (!m_arrayController->isFetching() && !m_arrayController->setFetch(context, m_kind.targetEntityName, {}, &error))
                m_listError = error;
        }
    }
    // An emptied list restarts the timer too, so the label matches what is shown.
    m_summaryCurrent = false;
    m_summaryTimer.start();
}

const INReportSummary &INReportGeneralViewController::summary()
{
    // A caller that needs the numbers now gets them at once: the pending timer is stopped and the
    // sums are computed on the spot; otherwise the cached summary is returned.
    if (!m_summaryCurrent) {
        m_summaryTimer.stop();
        updateSummary();
    }
    return m_summary;
}

void INReportGeneralViewController::updateSummary()
{
    // Marked current before computing, so summary() returns this result until the next change
    // marks it stale.
    m_summaryCurrent = true;
    ManagedObjectContext *context = managedObjectContext();
    // No context, no collection, a filter or fetch error, or no fetch gives an empty summary
    // carrying the list's error, so the label can say why nothing is listed.
    if (!context || !collection() || !m_listError.isNull() || !m_arrayController->isFetching()) {
        m_summary = INReportSummary();
        m_summary.error = m_listError;
    } else {
        // The store adds up what the list shows: the same entity and filter.
        m_summary = INReportSummary::compute(*context, m_kind.targetEntityName, m_arrayController->filterPredicate());
        if (!m_summary.error.isNull())
            WorkbenchLog::error(m_summary.error.localizedDescription());
    }
    // Before the view loads, only m_summary is updated.
    if (!m_summaryLabel)
        return;
    if (!m_summary.error.isNull())
        m_summaryLabel->setText(m_summary.error.localizedDescription());
    else if (m_summary.groups.isEmpty())
        m_summaryLabel->setText(collection() ? localizedAppString(QStringLiteral("Nothing matches the filter.")) : QString());
    else
        m_summaryLabel->setText(m_summary.text(m_kind.targetEntityName));
}

// --- Columns --------------------------------------------------------------------------------------------

QString INReportGeneralViewController::columnDefaultsKey() const
{
    // Keyed by the target entity, so every report of that entity shares one column layout;
    // documents ("Entry") use "ReportEntryTable".
    return QStringLiteral("Report%1Table").arg(m_kind.targetEntityName);
}

void INReportGeneralViewController::rebuildColumns()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    Error error;
    // A read error is logged, but the columns that were built are used anyway, so the table keeps
    // at least its field-list columns.
    m_columns = INReportColumns::columns(m_kind, *context, &error);
    if (!error.isNull())
        WorkbenchLog::error(error.localizedDescription());
    QList<ArrangedColumn> arranged;
    for (const INReportColumn &column : std::as_const(m_columns))
        arranged.append(column.column);
    // The array controller's column indexes equal the indexes in m_columns, since both come from
    // the same list; the header code below relies on this.
    m_arrayController->setColumns(arranged);

    // The shown columns: as the user left them, else those the field list shows.
    const QVariant stored = workbench() ? workbench()->userDefaults().value(columnDefaultsKey()) : QVariant();
    QStringList shown;
    // Stored identifiers whose column no longer exists, such as a deleted custom field, are
    // dropped; the stored order is kept.
    if (stored.isValid()) {
        const QStringList kept = stored.toStringList();
        for (const QString &identifier : kept) {
            if (m_arrayController->columnWithIdentifier(identifier) >= 0)
                shown.append(identifier);
        }
    } else {
        // With nothing stored, the field list's visibility applies, in list order.
        for (const INReportColumn &column : std::as_const(m_columns)) {
            if (column.initiallyVisible)
                shown.append(column.column.name());
        }
    }
    m_shownColumns = shown;
    applyColumnVisibility();
    fitColumnWidths();
}

void INReportGeneralViewController::fitColumnWidths()
{
    if (!m_tableView)
        return;
    QHeaderView *header = m_tableView->horizontalHeader();
    // Each column gets the width its widest usual text needs; indexes beyond the header's count
    // are skipped while the model and m_columns differ in size.
    for (int logical = 0; logical < m_columns.size() && logical < header->count(); ++logical)
        header->resizeSection(logical, ListColumnWidths::fitting(*m_tableView, logical, widestUsualText(m_columns.at(logical).column)));
}

void INReportGeneralViewController::applyColumnVisibility()
{
    if (!m_tableView)
        return;
    // Set while the header is rearranged, so saveColumnState, reached through sectionMoved, does
    // not read the half-restored header back into m_shownColumns.
    m_restoringColumns = true;
    QHeaderView *header = m_tableView->horizontalHeader();
    for (int logical = 0; logical < m_columns.size(); ++logical)
        header->setSectionHidden(logical, !m_shownColumns.contains(m_columns.at(logical).column.name()));
    // The shown columns in the kept order, at the front.
    for (int place = 0; place < m_shownColumns.size(); ++place) {
        // Each shown identifier is moved in turn to visual place 0, 1, 2 and so on; shown [b, a]
        // puts b first and then a second, and hidden columns end up after them.
        const int logical = m_arrayController->columnWithIdentifier(m_shownColumns.at(place));
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), place);
    }
    m_restoringColumns = false;
}

bool INReportGeneralViewController::isColumnVisible(const QString &identifier) const
{
    return m_shownColumns.contains(identifier);
}

void INReportGeneralViewController::setColumnVisible(const QString &identifier, bool visible)
{
    // An unknown identifier or a change to the state the column already has returns without
    // saving.
    if (m_arrayController->columnWithIdentifier(identifier) < 0 || isColumnVisible(identifier) == visible)
        return;
    // A newly shown column goes to the end of the shown order.
    if (visible)
        m_shownColumns.append(identifier);
    else
        m_shownColumns.removeAll(identifier);
    applyColumnVisibility();
    // Saved at once; saveColumnState reads the order back from the header that
    // applyColumnVisibility has just arranged.
    saveColumnState();
}

QStringList INReportGeneralViewController::shownColumnIdentifiers() const
{
    return m_shownColumns;
}

void INReportGeneralViewController::saveColumnState()
{
    // While restoring, the header is not read, and m_shownColumns as it stands is what gets
    // stored.
    if (m_tableView && !m_restoringColumns) {
        // The order the user dragged the headers into.
        QHeaderView *header = m_tableView->horizontalHeader();
        QStringList ordered;
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            // Hidden sections are left out, so the stored list holds only the shown columns, in
            // their visual order.
            if (logical >= 0 && logical < m_columns.size() && !header->isSectionHidden(logical))
                ordered.append(m_columns.at(logical).column.name());
        }
        m_shownColumns = ordered;
    }
    if (workbench())
        workbench()->userDefaults().setValue(m_shownColumns, columnDefaultsKey());
}

void INReportGeneralViewController::showColumnMenu(const QPoint &position)
{
    QMenu menu;
    for (const INReportColumn &column : std::as_const(m_columns)) {
        // One checkable entry per column, in list order rather than visual order; toggling an
        // entry calls setColumnVisible, which saves.
        QAction *action = menu.addAction(localizedAppString(column.column.title));
        action->setCheckable(true);
        const QString identifier = column.column.name();
        action->setChecked(isColumnVisible(identifier));
        connect(action, &QAction::toggled, this, [this, identifier](bool on) { setColumnVisible(identifier, on); });
    }
    // exec runs the menu until it closes; its actions belong to the local menu and go with it.
    menu.exec(m_tableView->horizontalHeader()->mapToGlobal(position));
}

// --- Export ---------------------------------------------------------------------------------------------

bool INReportGeneralViewController::exportObjects(const QVariantList &objects, const QString &path, Error *error)
{
    QList<CSVExport::Field> fields;
    // Only the shown columns are written, in shown order, each with its localized title and the
    // column's formatter, so dates come out as the table shows them.
    for (const QString &identifier : std::as_const(m_shownColumns)) {
        const int index = m_arrayController->columnWithIdentifier(identifier);
        // An identifier without a column is skipped.
        if (index < 0)
            continue;
        const ArrangedColumn column = m_columns.at(index).column;
        fields.append({ localizedAppString(column.title),
                        [column](const QVariant &row) { return column.valueOf(row); }, column.formatter });
    }
    return CSVExport::writeRows(objects, fields, path, CSVExport::Options(), error);
}

VQCSVExportWindowController *INReportGeneralViewController::exportWindowController()
{
    // The sheet controller is made once and reused; without interface services no export is
    // offered.
    if (!m_exportWindowController) {
        InterfaceServices *services = workbench() ? workbench()->services().interface : nullptr;
        if (!services)
            return nullptr;
        m_exportWindowController = new VQCSVExportWindowController(*services, this);
    }
    // The field list is rebuilt on every call: shown columns first and ticked, in shown order,
    // then hidden ones unticked, so the sheet matches the table.
    QList<VQCSVExportWindowController::FieldInfo> fields;
    const auto fieldOf = [](const ArrangedColumn &column, bool ticked) {
        VQCSVExportWindowController::FieldInfo field;
        field.displayName = column.title;
        field.shouldExport = ticked;
        // The column is captured by value, so the field keeps working after m_columns is rebuilt.
        field.value = [column](const QVariant &row) { return column.valueOf(row); };
        field.formatter = column.formatter;
        return field;
    };
    for (const QString &identifier : std::as_const(m_shownColumns)) {
        const int index = m_arrayController->columnWithIdentifier(identifier);
        if (index >= 0)
            fields.append(fieldOf(m_columns.at(index).column, true));
    }
    for (const INReportColumn &column : std::as_const(m_columns)) {
        if (!m_shownColumns.contains(column.column.name()))
            fields.append(fieldOf(column.column, false));
    }
    m_exportWindowController->setFieldInfos(fields);
    return m_exportWindowController;
}

void INReportGeneralViewController::exportCSV()
{
    VQCSVExportWindowController *controller = exportWindowController();
    MOSmartCollection *shown = collection();
    if (!controller || !shown)
        return;
    QWidget *window = m_tableView ? m_tableView->window() : nullptr;
    // The rows are the arranged objects, which is the filtered list the table shows, and the
    // collection's title is passed along with them.
    controller->beginSheet(window, m_arrayController->arrangedObjects(), shown->title());
}

// --- Showing an object ------------------------------------------------------------------------------------

void INReportGeneralViewController::showEntity(const QVariant &object)
{
    INWorkbench *shownIn = workbench();
    KeyValueCoding *target = KeyValue::object(object);
    if (!shownIn || !target)
        return;
    // Documents are selected through a workbench action, catalog items in the catalog pane under
    // their category, and clients in the clients pane; other rows do nothing.
    if (auto *entry = dynamic_cast<MOEntry *>(target)) {
        shownIn->performAction(INWorkbenchAction::selectActionForEntry(entry));
    } else if (auto *item = dynamic_cast<MOItem *>(target)) {
        // An item without a category passes an invalid QVariant.
        shownIn->selectObjectWithRepresentedObject(object, QStringLiteral("INWorkbenchCatalogController"),
                                                   item->category() ? item->category()->toVariant() : QVariant());
    } else if (dynamic_cast<MOClient *>(target)) {
        shownIn->selectObject(object, QStringLiteral("INWorkbenchClientController"), QStringLiteral("INSidebarClients"));
    }
}

// --- View -----------------------------------------------------------------------------------------------

QWidget *INReportGeneralViewController::loadView()
{
    auto *view = new QWidget;
    Ui::ReportGeneralView form;
    form.setupUi(view);
    // Localized after setupUi, so the form's texts exist to be translated.
    InterfaceLocalizer().localize(view);
    return view;
}

void INReportGeneralViewController::viewDidLoad()
{
    QWidget *shown = view();
    // These lookups depend on the object names given in the form.
    m_tableView = shown->findChild<QTableView *>(QStringLiteral("tableView"));
    m_summaryLabel = shown->findChild<QLabel *>(QStringLiteral("summaryLabel"));
    m_showsInSidebarCheckBox = shown->findChild<QCheckBox *>(QStringLiteral("showsInSidebarCheckBox"));
    auto *host = shown->findChild<QScrollArea *>(QStringLiteral("predicateEditorHostView"));
    auto *exportButton = shown->findChild<QPushButton *>(QStringLiteral("exportButton"));

    // Made without a parent; setWidget makes the scroll area its owner.
    m_predicateEditor = new VQPredicateEditor;
    m_predicateEditor->controller().setRowTemplates(rowTemplates(m_kind));
    host->setWidget(m_predicateEditor);
    // Tab goes from the filter's controls (however many lines it has) to the table and the buttons; the
    // area around the controls is no stop of its own.
    host->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(host, m_predicateEditor);
    connect(m_predicateEditor, &VQPredicateEditor::linesRebuilt, this, [this, exportButton] {
        // The last control after the editor: lines let go of wait there too until they are deleted, and
        // the chain goes on only from a widget that takes focus.
        QWidget *last = m_predicateEditor;
        // Walks the focus chain while it stays inside the editor and keeps the last widget that
        // takes Tab, so the table comes right after the editor's final control.
        for (QWidget *next = last->nextInFocusChain(); m_predicateEditor->isAncestorOf(next); next = next->nextInFocusChain()) {
            if (next->focusPolicy() & Qt::TabFocus)
                last = next;
        }
        QWidget::setTabOrder(last, m_tableView);
        QWidget::setTabOrder(m_tableView, m_showsInSidebarCheckBox);
        QWidget::setTabOrder(m_showsInSidebarCheckBox, exportButton);
    });
    // The lines are built only after the templates are set and the tab-order handler is connected.
    m_predicateEditor->rebuild();
    if (MOSmartCollection *collectionShown = collection())
        m_predicateEditor->bindPredicateData(collectionShown, QStringLiteral("predicateData"));

    m_arrayController->attachView(m_tableView);
    m_tableView->verticalHeader()->hide();
    // The arrow keys move through the rows; Tab goes on to the buttons.
    m_tableView->setTabKeyNavigation(false);
    QHeaderView *header = m_tableView->horizontalHeader();
    // Headers can be dragged; each move reaches saveColumnState through sectionMoved.
    header->setSectionsMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    connect(header, &QWidget::customContextMenuRequested, this, &INReportGeneralViewController::showColumnMenu);
    connect(header, &QHeaderView::sectionMoved, this, [this] { saveColumnState(); });
    // A double-click maps the view row to its arranged object and shows that object in its own
    // pane.
    connect(m_tableView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            showEntity(m_arrayController->objectAt(index.row()));
    });
    // The columns built in the constructor are applied now that the table exists.
    applyColumnVisibility();
    fitColumnWidths();

    // The checkbox is hidden for kinds that may not appear in the sidebar.
    m_showsInSidebarCheckBox->setVisible(m_kind.allowsSidebarRepresentation);
    connect(m_showsInSidebarCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        MOSmartCollection *shownCollection = collection();
        // Writes only on a real change, so the checkbox update made by the context observer does
        // not write back.
        if (shownCollection && shownCollection->showsInSidebar() != on)
            shownCollection->setShowsInSidebar(on);
    });
    connect(exportButton, &QPushButton::clicked, this, &INReportGeneralViewController::exportCSV);
    // Setting the same object again binds the editor and sets the checkbox, which could not be
    // done before the widgets existed.
    setRepresentedObject(representedObject());
    // The label gets its first text at once rather than after the timer fires.
    updateSummary();
}

void INReportGeneralViewController::workbenchWillClose(const Notification &notification)
{
    // Stops every reaction to the context before the workbench closes: no more change callbacks,
    // no pending summary, the editor no longer writes to the collection, and the list lets go of
    // its objects.
    Q_UNUSED(notification);
    disconnect(m_contextChanges);
    m_summaryTimer.stop();
    if (m_predicateEditor)
        m_predicateEditor->predicateBinding().unbind();
    m_arrayController->setContent({});
}

/*
 * Carries out what the CSV importers share once records are read. run wraps a per-record callback
 * in one undo group and undoes that group on a stop or a failure. setValues and applyValues write
 * a record's values onto an object and turn refused keys into problems. cellProblem finds the
 * column and field behind a key. ProgressSheet supplies run's progress callback from a modal
 * window. reportProblems turns the collected problems into one alert. An importer passes run an
 * importRecord closure built on applyValues and cellProblem, together with
 * ProgressSheet::progress().
 */
#include "Workbench/Import/CSVRecordImport.h"

#include "Additions/ContextAdditions.h"
#include "Model/Base/MOAttributedEntity.h"
#include "Model/Entities/MOAttribute.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "Workbench/Windows/INProgressWindowController.h"
#include "Workbench/WorkbenchLog.h"

#include <QLocale>

namespace CSVRecordImport {

namespace {

// At most this many problems are named in the alert; the rest are counted.
constexpr int kProblemsShown = 10;

// An import taken back leaves its step on the redo stack, where Edit > Redo would bring back the part
// imported before the failure or the stop. A registration outside undo clears the redo stack; this one
// is taken out again at once, so no step is added.
void dropRedoSteps(UndoManager &undo)
{
    if (!undo.canRedo())
        return;
    // The address of this local is an undo target nothing else shares, so removeAllActions takes
    // out only this registration.
    const char marker = 0;
    undo.beginUndoGrouping();
    undo.registerUndo(&marker, [] {});
    undo.removeAllActions(&marker);
    undo.endUndoGrouping();
}

} // namespace

Outcome run(ManagedObjectContext &context, int count, const std::function<QString(int index)> &titleOf,
            const std::function<bool(int index, QList<CSVCellProblem> *problems)> &importRecord,
            const Progress &progress, QList<CSVCellProblem> *problems)
{
    // Taking the import back needs an undo manager; a context without one lends one for the import.
    UndoManager lent;
    // The lent manager lives in this stack frame, so it is detached again before returning and the
    // context keeps no pointer to it.
    const bool lends = !context.undoManager();
    if (lends)
        context.setUndoManager(&lent);
    UndoManager &undo = *context.undoManager();
    // Pending changes are flushed before the group opens, so earlier edits stay out of the
    // import's step. They are flushed again after the loop, so the import's own changes are
    // recorded inside the step.
    context.processPendingChanges();
    undo.beginUndoGrouping();
    undo.setActionName(localizedAppString(QStringLiteral("Import from CSV")));
    Outcome outcome = Outcome::Imported;
    QList<CSVCellProblem> found;
    for (int index = 0; index < count; ++index) {
        // The title is computed only when a progress is given. A refusal stops the loop before
        // that record is imported.
        if (progress && !progress(index, count, titleOf(index))) {
            outcome = Outcome::Stopped;
            break;
        }
        if (!importRecord(index, &found)) {
            outcome = Outcome::Failed;
            break;
        }
    }
    context.processPendingChanges();
    undo.endUndoGrouping();
    // The group is closed before undo, so one undo takes back everything: the records already
    // imported and whatever the failing record had set.
    if (outcome != Outcome::Imported) {
        undo.undo();
        context.processPendingChanges();
        dropRedoSteps(undo);
    }
    if (lends)
        context.setUndoManager(nullptr);
    // Problems are handed back whatever the outcome, so a Failed run carries the failing record's
    // problems to the caller.
    if (problems)
        *problems = found;
    return outcome;
}

void addCustomFields(CSVImportMapping &mapping, ManagedObjectContext &context, const QString &attributeContext)
{
    // The fetch leaves out attributes whose names begin with "@", and empty names are skipped. For
    // example, an attribute "Colour" becomes key "@Colour", displayed as "Colour" and not
    // required.
    const QList<MOAttribute *> attributes = ContextAdditions::fetchObjectsForEntityName<MOAttribute>(
        context, QString::fromLatin1(MOAttribute::kEntityName), QStringLiteral("context == %@ and not name beginswith %@"),
        { attributeContext, QStringLiteral("@") });
    for (const MOAttribute *attribute : attributes)
        if (!attribute->name().isEmpty())
            mapping.addKeyPath(QLatin1Char('@') + attribute->name(), attribute->name(), false);
}

QStringList setValues(MOAttributedEntity &object, const QVariantMap &values)
{
    QStringList refused;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        const QString &key = value.key();
        try {
            // The "@" is stripped to reach the custom field by name, so "@Colour" sets the
            // attribute "Colour". A refusal arrives as a thrown std::exception, and the loop goes
            // on with the next key.
            if (key.startsWith(QLatin1Char('@')))
                object.setValueForAttributeName(value.value(), key.mid(1));
            else
                object.setValueForKeyPath(value.value(), key);
        } catch (const std::exception &exception) {
            WorkbenchLog::warning(QStringLiteral("Import: %1").arg(QString::fromUtf8(exception.what())));
            refused.append(key);
        }
    }
    return refused;
}

bool applyValues(MOAttributedEntity &object, const QVariantMap &values, int index, const CSVImportMapping &mapping,
                 QList<CSVCellProblem> *problems)
{
    const QStringList refused = setValues(object, values);
    if (problems) {
        for (const QString &key : refused)
            problems->append(cellProblem(mapping, index, key, values.value(key).toString(),
                                         QStringLiteral("a value this field takes")));
    }
    return refused.isEmpty();
}

CSVCellProblem cellProblem(const CSVImportMapping &mapping, int index, const QString &key, const QString &cell,
                           const QString &expected)
{
    CSVCellProblem problem;
    // Records and columns are shown 1-based: index 4 with field row 2 gives record 5, column 3.
    problem.record = index + 1;
    problem.cell = cell;
    problem.expected = expected;
    // Only fields mapped to a column (row 0 or more) count, and when several fields match, the
    // last one wins. With no match, column and field keep their default values.
    for (const CSVImportField &field : mapping.fieldInfos()) {
        if (field.row >= 0 && field.info.importKey() == key) {
            problem.column = field.row + 1;
            problem.field = field.localizedDisplayName;
        }
    }
    return problem;
}

ProgressSheet::ProgressSheet(QWidget *window, const QString &title, int total)
    : m_window(std::make_unique<INProgressWindowController>(window))
    , m_title(title)
{
    m_window->setTitle(title);
    m_window->setMaxValue(double(total));
    // The handler is empty because a Cancel is read back through isCancelled in progress().
    m_window->setCancelHandler([] {});
    m_window->showModalFor(window);
}

ProgressSheet::~ProgressSheet()
{
    m_window->close();
}

Progress ProgressSheet::progress()
{
    // The lambda captures this, so it must not be called once the sheet is destroyed. The total is
    // ignored because the constructor already set the maximum from it.
    return [this](int done, int, const QString &title) {
        // done counts the records before this one, so the bar shows the record being imported:
        // done 0 of 3 shows 1 of 3.
        m_window->setCurrentValue(done + 1);
        // A blank or whitespace-only record title falls back to the sheet's own title.
        m_window->setTitle(title.trimmed().isEmpty() ? m_title : title);
        // The window's events are handled here, inside the import loop, which is how a Cancel
        // click is noticed while records are imported.
        m_window->processOwnEvents();
        return !m_window->isCancelled();
    };
}

void reportProblems(AlertPresenter &alerts, const QList<CSVCellProblem> &problems, QWidget *window,
                    const QStringList &issues)
{
    QStringList lines = issues;
    // With 13 problems, ten are listed and a closing line reads "… and 3 more.", the count
    // formatted for the locale.
    for (const CSVCellProblem &problem : problems.mid(0, kProblemsShown))
        lines.append(problem.description());
    if (problems.size() > kProblemsShown)
        lines.append(localizedAppString(QStringLiteral("… and %1 more."))
                         .arg(QLocale().toString(problems.size() - kProblemsShown)));
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Nothing was imported: some cells do not read as their fields."));
    alert.informativeText = lines.join(QLatin1Char('\n'));
    alerts.present(alert, window);
}

} // namespace CSVRecordImport

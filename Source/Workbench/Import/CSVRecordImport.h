// What the CSV importers (clients, items, lines) share once the records are read: they are imported one
// by one as a single undo step ("Import from CSV"), a record that cannot be imported or a stop asked for
// through the progress takes back everything the import changed (the database and its undo history are
// as they were; Redo cannot bring the taken-back part back), and a problem names the record, the column
// and the field of the cell. Main thread only.
#pragma once

#include "Interchange/CSV/CSVImportMapping.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AlertPresenter;
class INProgressWindowController;
class ManagedObjectContext;
class MOAttributedEntity;
class QWidget;

namespace CSVRecordImport {

// Told before each record (done so far, the total, the record's title); false stops the import.
using Progress = std::function<bool(int done, int total, const QString &title)>;

enum class Outcome {
    Imported,
    Stopped, // by the progress; nothing stays
    Failed, // a record reported problems; nothing stays
};

// Imports record 0 .. count - 1 through `importRecord`, which answers false (with its problems added to
// `problems`) when the record cannot be imported; the first such record ends the import.
Outcome run(ManagedObjectContext &context, int count, const std::function<QString(int index)> &titleOf,
            const std::function<bool(int index, QList<CSVCellProblem> *problems)> &importRecord,
            const Progress &progress, QList<CSVCellProblem> *problems);

// The custom fields of the attribute context ("Item", "LineItem") whose names do not begin with "@", as
// fields keyed "@<name>", not required.
void addCustomFields(CSVImportMapping &mapping, ManagedObjectContext &context, const QString &attributeContext);

// Sets the values on the object: "@<name>" the custom field of that name, any other key the key path.
// The keys of the values the object refused (each is logged); the others are set.
QStringList setValues(MOAttributedEntity &object, const QVariantMap &values);

// setValues, where a value the object refuses is a problem of record `index`; false when there was one.
bool applyValues(MOAttributedEntity &object, const QVariantMap &values, int index, const CSVImportMapping &mapping,
                 QList<CSVCellProblem> *problems);

// A problem of the cell that fed the value stored under `key` in record `index` (0-based, as
// allDictionaries counts), named after the field and its column.
CSVCellProblem cellProblem(const CSVImportMapping &mapping, int index, const QString &key, const QString &cell,
                           const QString &expected);

// A progress window modal on `window` for `total` records, with Cancel; `progress()` tells it.
class ProgressSheet
{
public:
    ProgressSheet(QWidget *window, const QString &title, int total);
    ~ProgressSheet();
    ProgressSheet(const ProgressSheet &) = delete;
    ProgressSheet &operator=(const ProgressSheet &) = delete;

    Progress progress();

private:
    std::unique_ptr<INProgressWindowController> m_window;
    QString m_title;
};

// The alert that says nothing was imported: the file's `issues` (a quote left open...) first, then the
// first problems (record, column, field, cell).
void reportProblems(AlertPresenter &alerts, const QList<CSVCellProblem> &problems, QWidget *window,
                    const QStringList &issues = {});

} // namespace CSVRecordImport

// What the CSV import tests share: custom fields for the importers to offer, and an import run as the user
// runs it (the open panel answered with the file, the mapping sheet ended with Import).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CSVImportMapping;
class ManagedObjectContext;
class RecordingFileDialogs;
class RecordingSheetRunner;
class VQCSVImportWindowController;

namespace CSVImportTest {

// Custom fields named `names` in the attribute context ("Client", "Item", "LineItem").
void addCustomFields(ManagedObjectContext &context, const QString &attributeContext, const QStringList &names);

// The panel answered with `path`, `command` run; the mapping window `window` answers then gets the
// column titles skipped and `assign`'s columns, and its sheet ends with Import.
void importThroughSheet(RecordingFileDialogs &fileDialogs, RecordingSheetRunner &sheets, const QString &path,
                        const std::function<void()> &command, const std::function<VQCSVImportWindowController *()> &window,
                        const std::function<void(CSVImportMapping &)> &assign = {});

} // namespace CSVImportTest

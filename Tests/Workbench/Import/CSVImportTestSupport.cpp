/*
 * Inserts attribute objects into a context, and drives a CSV import through recording services.
 * The open-panel answer is set before the command runs. The event loop is settled so the mapping
 * sheet exists. The mapping is adjusted, then the sheet is ended with its OK button and settled
 * again so the import completes.
 */
#include "Workbench/Import/CSVImportTestSupport.h"

#include "Interchange/CSV/CSVImportMapping.h"
#include "Model/Entities/MOAttribute.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Sheets/Sheets.h"
#include "ViewsAndControls/Support/RecordingServices.h"
#include "Workbench/Import/VQCSVImportWindowController.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace CSVImportTest {

void addCustomFields(ManagedObjectContext &context, const QString &attributeContext, const QStringList &names)
{
    for (const QString &name : names) {
        // Nothing is saved here: the fields live in the context until the caller saves it.
        auto *field = context.insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
        field->setContext(attributeContext);
        field->setName(name);
    }
}

void importThroughSheet(RecordingFileDialogs &fileDialogs, RecordingSheetRunner &sheets, const QString &path,
                        const std::function<void()> &command, const std::function<VQCSVImportWindowController *()> &window,
                        const std::function<void(CSVImportMapping &)> &assign)
{
    fileDialogs.openAnswer = { QUrl::fromLocalFile(path) };
    // Counted before the command, so a sheet it opens is told apart from sheets recorded earlier.
    const qsizetype sheetsBefore = sheets.sheets.size();
    command();
    WorkbenchTest::settle();
    VQCSVImportWindowController *mapping = window();
    ASSERT_TRUE(mapping) << "no mapping window";
    ASSERT_EQ(sheets.sheets.size(), sheetsBefore + 1) << "the mapping window is not a sheet";
    // Set before `assign` runs, so a caller's mapping can turn skipping the title row off again.
    mapping->mapping().setSkipFirstRow(true);
    if (assign)
        assign(mapping->mapping());
    ASSERT_TRUE(Sheets::endSheetWithOKButton(sheets.sheets.last()));
    WorkbenchTest::settle();
}

} // namespace CSVImportTest

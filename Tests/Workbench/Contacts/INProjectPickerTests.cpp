/*
 * Tests the project picker at three levels: the store search behind it, the popover on its own,
 * and the project chooser of the new-document sheet. projectsMatching is checked against saved
 * projects with a table of search texts and limits. The popover tests open it on a preset project
 * and follow search, Cancel, Return and Escape through selectedProject and a counter that the
 * close block bumps. The sheet test is driven by keyboard alone and reads the made entry back from
 * the store. The helpers insert projects into the fixture's context, and the tests save before
 * searching.
 */
#include "Workbench/Contacts/PickerTestSupport.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOProject.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Contacts/INClientChooser.h"
#include "Workbench/Contacts/INProjectChooser.h"
#include "Workbench/Contacts/INProjectPicker.h"
#include "Workbench/Documents/INMakeDocumentAction.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>

using namespace WorkbenchWindowTest;

namespace {

class INProjectPickerTest : public PickerTest
{
protected:
    // The number defaults to empty and the client to null; the project is only inserted, and the
    // caller saves.
    MOProject *makeProject(const QString &name, const QString &nr = {}, MOClient *client = nullptr)
    {
        auto *project = context->insertNewObject<MOProject>(QString::fromLatin1(MOProject::kEntityName));
        project->setName(name);
        project->setNr(nr);
        project->setClient(client);
        return project;
    }

    // Titles come from titleOfProject, so an unnamed project is listed by its number.
    static QStringList names(const QList<MOProject *> &projects)
    {
        QStringList result;
        for (const MOProject *project : projects)
            result.append(INProjectPicker::titleOfProject(*project));
        return result;
    }

    // The picker's list as the user sees it.
    static QStringList rows(INProjectPicker &picker)
    {
        QStringList result;
        auto *list = picker.view()->findChild<QListWidget *>(QStringLiteral("projectList"));
        for (int row = 0; row < list->count(); ++row)
            result.append(list->item(row)->text() + (row == list->currentRow() ? QStringLiteral(" *") : QString()));
        return result;
    }
};

// The store is asked for a page of projects by name (anywhere, without regard to case and accents) or
// number (from its start), ordered by name.
TEST_F(INProjectPickerTest, ProjectsMatching_AsksTheStoreForAPageByNameAndNumber)
{
    // Zero-padded to two digits, so name order is index order. The empty case expects exactly
    // kResultLimit results, so these 63 projects must number at least that many.
    for (int index = 0; index < 60; ++index)
        makeProject(QStringLiteral("Stand %1").arg(index, 2, 10, QLatin1Char('0')));
    makeProject(QStringLiteral("Café fit-out"), QStringLiteral("P-2024-7"));
    makeProject(QStringLiteral("cafeteria"), QStringLiteral("P-2023-1"));
    makeProject(QString(), QStringLiteral("P-2025-3"));
    ASSERT_TRUE(save(workbench));

    // Each case gives a search text, the page size passed and the titles expected, in order.
    // "stand 1" matches Stand 10 to 19 but not Stand 01, and the limit of 3 keeps the first three
    // by name. "2024" finds nothing because P-2024-7 holds it only past the number's start. "
    // p-2025 " expects a match, so the surrounding spaces are not counted.
    const struct {
        const char *text;
        int limit;
        QStringList expected;
    } cases[] = {
        { "", INProjectPicker::kResultLimit, {} }, // checked by count below
        { "CAFE", INProjectPicker::kResultLimit, { "cafeteria", "Café fit-out" } }, // "é" after "e", as every list orders
        { "fit", INProjectPicker::kResultLimit, { "Café fit-out" } },
        { "p-2023", INProjectPicker::kResultLimit, { "cafeteria" } },
        { "2024", INProjectPicker::kResultLimit, {} }, // numbers match from their start only
        { "  p-2025 ", INProjectPicker::kResultLimit, { "P-2025-3" } }, // unnamed: titled by its number
        { "stand 1", 3, { "Stand 10", "Stand 11", "Stand 12" } },
        { "nothing like it", INProjectPicker::kResultLimit, {} },
    };
    for (const auto &test : cases) {
        const QList<MOProject *> found = INProjectPicker::projectsMatching(*context, QString::fromUtf8(test.text), test.limit);
        // For the unfiltered page only its size is checked, not which projects fill it.
        if (QByteArray(test.text).isEmpty())
            EXPECT_EQ(found.size(), INProjectPicker::kResultLimit);
        else
            EXPECT_EQ(names(found), test.expected) << test.text;
    }
}

// The picker opens on its preset project; typing chooses the first match after the pause; Cancel (or
// Escape) keeps the preset one, "No Project" chooses none; the block hears of each close once.
TEST_F(INProjectPickerTest, Picker_OpensOnThePresetAndCallsItsBlockOncePerClose)
{
    MOProject *fair = makeProject(QStringLiteral("Autumn fair"));
    MOProject *catalogue = makeProject(QStringLiteral("Spring catalogue"));
    ASSERT_TRUE(save(workbench));
    QMainWindow *window = shownWindow();
    ASSERT_NE(window, nullptr);

    INProjectPicker picker(*context);
    int closes = 0;
    // Set before showing, so the list opens with it as the current row.
    picker.setSelectedProject(fair);
    picker.showOnView(window->centralWidget(), [&] { ++closes; });
    EXPECT_EQ(rows(picker), (QStringList { "No Project", "Autumn fair *", "Spring catalogue" }));
    const QString folder = WorkbenchTest::screenshotFolder();
    if (!folder.isEmpty() && picker.popover()) {
        QTest::qWait(200);
        picker.popover()->grab().save(QDir(folder).filePath(QStringLiteral("ProjectPicker.png")));
    }
    picker.setSearchText(QStringLiteral("spr"));
    // The search runs only after a pause, so the selection is unchanged right after typing; the
    // wait below allows it 5 seconds.
    EXPECT_EQ(picker.selectedProject(), fair) << "not before the pause";
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker.results().size() == 1; }, 5000));
    EXPECT_EQ(rows(picker), (QStringList { "No Project", "Spring catalogue *" }));
    EXPECT_EQ(picker.selectedProject(), catalogue);
    // cancel already closes, so closePopover is a second close; the block must still have run only
    // once, and the preset project is restored.
    picker.cancel();
    picker.closePopover();
    settle();
    EXPECT_EQ(closes, 1) << "closing twice calls the block once";
    EXPECT_EQ(picker.selectedProject(), fair) << "cancel keeps the preset project";

    picker.showOnView(window->centralWidget(), [&] { ++closes; });
    EXPECT_EQ(picker.searchText(), QString()) << "each opening starts with every project";
    auto *list = picker.view()->findChild<QListWidget *>(QStringLiteral("projectList"));
    list->setFocus();
    // Row 0 is "No Project"; Return on it chooses no project and closes.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(picker.selectedProject(), nullptr) << "\"No Project\" chooses none";

    picker.showOnView(window->centralWidget(), [&] { ++closes; });
    // Row 2 is only highlighted. Escape closes without choosing, so the project stays null, as it
    // was when this opening began.
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Escape);
    settle();
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(picker.selectedProject(), nullptr) << "Escape keeps what the picker opened on";
}

// By keyboard alone: a new invoice's project chosen in the picker (Down, a part of its name, Return)
// brings the project's client, and the invoice is made with both.
TEST_F(INProjectPickerTest, NewInvoice_TakesTheProjectChosenByKeyboardWithItsClient)
{
    MOClient *acme = makeClient(*context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"));
    makeProject(QStringLiteral("Autumn fair"));
    MOProject *catalogue = makeProject(QStringLiteral("Spring catalogue"), QStringLiteral("P-1"), acme);
    ASSERT_TRUE(save(workbench));
    QMainWindow *window = shownWindow(QSize(1180, 760));
    ASSERT_NE(window, nullptr);
    // No client selected in the pane: the new document's client comes from its project.
    INWorkbenchClientController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->arrayController()->setSelectedObjects({});
    settle();

    // The shortcut opens the new-document sheet, which then appears in m_sheets.
    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    settle();
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    auto *chooser = sheet->findChild<INProjectChooser *>(QStringLiteral("projectChooser"));
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("No Project"));
    chooser->setFocus();
    // Down on the chooser opens its picker, whose search field takes the typing. Return there
    // chooses the first match, Spring catalogue, and its client fills the client chooser.
    QTest::keyClick(chooser, Qt::Key_Down);
    ASSERT_NE(chooser->picker(), nullptr);
    auto *search = chooser->picker()->view()->findChild<QLineEdit *>(QStringLiteral("searchField"));
    QTest::keyClicks(search, QStringLiteral("catal"));
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(chooser->project(), catalogue);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Spring catalogue"));
    EXPECT_EQ(sheet->findChild<INClientChooser *>(QStringLiteral("clientChooser"))->client(), acme);
    // Return on the sheet makes the document.
    QTest::keyClick(sheet, Qt::Key_Return);
    settle();

    // The invoice is found in the store by its project; exactly one must exist, and its client
    // must be acme.
    const QList<ManagedObject *> made = context->executeFetchRequest(
        FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("project == %@"), { KeyValue::fromObject(catalogue) })));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(static_cast<MOEntry *>(made.first())->client(), acme);
}

} // namespace

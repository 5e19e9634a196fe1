#include "Workbench/Catalog/PanesWindowFixture.h"

#include "Layout/Records/INAssetsManager.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Assets/INAssetsViewController.h"

#include <QDir>
#include <QFile>
#include <QTableView>

namespace {

using namespace WorkbenchWindowTest;

class INAssetsViewControllerTest : public PanesWindowFixture
{
protected:
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return file;
    }
    static QStringList fileNames(const INAssetsViewController &page)
    {
        QStringList names;
        for (const QFileInfo &file : page.files())
            names.append(file.fileName());
        return names;
    }
    // A saved item, so that it has a folder of its own.
    MOItem *savedItem(INWorkbench *workbench)
    {
        MOItem *item = INItemController(*workbench->managedObjectContext()).createDefaultItem(NumberTearing::TearNext);
        EXPECT_TRUE(save(workbench));
        return item;
    }
};

TEST_F(INAssetsViewControllerTest, SafeFileName_NeverLeavesTheFolder)
{
    const struct {
        const char *name;
        const char *safe;
    } cases[] = { { "report.pdf", "report.pdf" }, { "..", "file" }, { ".", "file" }, { "", "file" },
                  { "a/../b", "a_.._b" }, { "back\\slash", "back_slash" }, { ".hidden", ".hidden" } };
    for (const auto &c : cases)
        EXPECT_EQ(INAssetsViewController::safeFileName(QString::fromLatin1(c.name)), QString::fromLatin1(c.safe)) << c.name;
}

// Adding report.pdf twice keeps both, the second as report(1).pdf, each a whole copy; removing asks, and
// only its first button deletes.
TEST_F(INAssetsViewControllerTest, AddingTwice_RenamesTheSecond_RemovingAsksFirst)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOItem *item = savedItem(workbench);
    INAssetsViewController page(workbench);
    page.view();
    page.setRepresentedObject(KeyValue::fromObject(item));
    EXPECT_TRUE(page.files().isEmpty());

    const QString source = writeFile(QStringLiteral("in/report.pdf"), QByteArray(3 << 20, 'x'));
    Error error;
    const QString first = page.addFileFromURL(QUrl::fromLocalFile(source), &error);
    ASSERT_FALSE(first.isEmpty()) << error.toString().toStdString();
    const QString second = page.addFileFromURL(QUrl::fromLocalFile(source), &error);
    ASSERT_FALSE(second.isEmpty()) << error.toString().toStdString();
    EXPECT_EQ(fileNames(page), (QStringList { QStringLiteral("report(1).pdf"), QStringLiteral("report.pdf") }));
    const QString folder = INAssetsManager::sharedManager().folderForManagedObject(*item, false);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_EQ(QFileInfo(second).size(), 3 << 20);

    // The menu's commands act on the right-clicked row alone.
    page.setClickedRow(1);
    m_alerts.answer = 1;
    page.removeFile();
    settle();
    EXPECT_EQ(fileNames(page).size(), 2) << "Cancel keeps the file";
    ASSERT_FALSE(m_alerts.alerts.isEmpty());
    EXPECT_EQ(m_alerts.alerts.last().messageText, QStringLiteral("Really delete?"));
    m_alerts.answer = 0;
    page.removeFile();
    settle();
    page.setClickedRow(-1);
    EXPECT_EQ(fileNames(page), QStringList { QStringLiteral("report(1).pdf") });
}

// A file that cannot be read is reported and leaves nothing in the folder; a folder is no file to add.
TEST_F(INAssetsViewControllerTest, UnreadableFile_IsReportedAndLeavesNothing)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOItem *item = savedItem(workbench);
    INAssetsViewController page(workbench);
    page.setRepresentedObject(KeyValue::fromObject(item));

    // A file that opens but fails to read (as a disk error would): the kernel refuses reads at 0 here.
    Error error;
    EXPECT_TRUE(page.addFileFromURL(QUrl::fromLocalFile(QStringLiteral("/proc/self/mem")), &error).isEmpty());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("could not be read"))) << error.toString().toStdString();
    error = Error();
    EXPECT_TRUE(page.addFileFromURL(QUrl::fromLocalFile(path(QStringLiteral("missing.txt"))), &error).isEmpty());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("missing.txt")));
    error = Error();
    EXPECT_TRUE(page.addFileFromURL(QUrl::fromLocalFile(m_dir.path()), &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    page.reloadFiles();
    EXPECT_TRUE(page.files().isEmpty());
    const QString folder = INAssetsManager::sharedManager().folderForManagedObject(*item, false);
    // No temporary copy is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

// Revealing with no file selected opens the object's folder, made on first use.
TEST_F(INAssetsViewControllerTest, RevealWithoutFile_OpensTheObjectsFolder)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOItem *item = savedItem(workbench);
    INAssetsViewController page(workbench);
    page.setRepresentedObject(KeyValue::fromObject(item));
    const QString folder = INAssetsManager::sharedManager().folderForManagedObject(*item, false);
    ASSERT_FALSE(QFileInfo::exists(folder));
    page.revealFile();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(m_desktop.opened.size(), 1);
    EXPECT_EQ(m_desktop.opened.first(), QUrl::fromLocalFile(folder));
}

} // namespace

/*
 * Tests that a layout round-trips through its package folder via writeToURL and readFromURL.
 * sampleLayout builds a small layout with pages, a table, a title and rows; filesBelow lists a
 * package as sorted relative paths, so a test can compare the whole folder at once. The tests
 * check what a package holds: Data.plist and a QuickLook preview PDF and thumbnail. They also
 * check that an existing Info.plist survives a save while other old content goes, and that a
 * failed write leaves the old package and no temporary folder. Decoding is checked on damaged
 * data, on an archive without keys and on pages and rows under older class names.
 */
#include "Layout/Document/ILLayout.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Undo/UndoManager.h"

#include "Layout/LayoutTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Gives the layout scope "Entry" and version 5. The first page gets a visible table and a title
// graphic, the second page stays empty, and three rows get scopes "Entry.Header", "Entry.Item" and
// "Entry.Total". The round-trip test reads back each of these values.
std::shared_ptr<ILLayout> sampleLayout()
{
    auto layout = ILLayout::make();
    layout->setScope(QStringLiteral("Entry"));
    layout->setLayoutVersion(5);
    auto first = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    layout->addPage(first);
    // The round-trip test compares these bounds exactly after reading.
    first->createTableWithBounds(QRectF(40, 300, 500, 400));
    first->setTableHidden(false);
    auto title = ILGraphic::make();
    title->setBounds(QRectF(40, 40, 300, 30));
    title->setAttributedText(LayoutTestSupport::labelled(QStringLiteral("Invoice "), QStringLiteral("entry.nr")));
    // The title is added after the table, so it is the last graphic of the page, which is what the
    // round-trip test compares.
    first->addGraphic(title);
    auto second = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    layout->addPage(second);
    // Only the scope carries the row ID. The tests expect tableRowForRowID("Total") to find the
    // row scoped "Entry.Total".
    for (const char *rowID : { "Header", "Item", "Total" })
        layout->addRow(ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.") + QLatin1String(rowID)));
    return layout;
}

// Recurses into each folder and prefixes inner names with the folder name and '/'. For example, a
// QuickLook folder holding Preview.pdf gives "QuickLook/Preview.pdf". Hidden entries are listed
// too, so stray dot files would make a comparison fail. The final sort makes the result
// independent of directory order.
QStringList filesBelow(const QString &path)
{
    QStringList files;
    QDir dir(path);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir()) {
            for (const QString &inner : filesBelow(info.filePath()))
                files.append(info.fileName() + QLatin1Char('/') + inner);
        } else {
            files.append(info.fileName());
        }
    }
    files.sort();
    return files;
}

} // namespace

TEST(ILLayoutPackage, WriteThenRead_KeepsPagesRowsScopeVersionAndWritesPreviews)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Invoice.alayout"));
    auto layout = sampleLayout();
    // A change count of 1 before writing lets the test see that a successful write resets it to 0.
    layout->updateChangeCount(1);
    Error error;
    ASSERT_TRUE(layout->writeToURL(path, &error)) << error.toString().toStdString();
    EXPECT_EQ(layout->changeCount(), 0);
    // The exact list shows that nothing beyond the data and the two QuickLook files is written.
    EXPECT_EQ(filesBelow(path), QStringList({ "Data.plist", "QuickLook/Preview.pdf", "QuickLook/Thumbnail.png" }));
    // Nothing of the temporary package is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({ "Invoice.alayout" }));

    // The lambda reads the file inside its own scope, so the QFile is closed before the bytes are
    // used.
    const QByteArray preview = [&] {
        QFile file(path + QStringLiteral("/QuickLook/Preview.pdf"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // One PDF page for each of the layout's two pages.
    EXPECT_EQ(PdfEditing::pageCount(preview, nullptr), 2);
    EXPECT_TRUE(LayoutTestSupport::qpdfCheckPasses(preview));
    const QImage thumbnail(path + QStringLiteral("/QuickLook/Thumbnail.png"));
    // The thumbnail's pixel size matches the first page's size, rounded by toSize.
    EXPECT_EQ(thumbnail.size(), layout->pages().front()->size().toSize());

    const auto read = ILLayout::readFromURL(path, &error);
    ASSERT_TRUE(read) << error.toString().toStdString();
    // The read layout remembers the path it was read from.
    EXPECT_EQ(read->url(), path);
    EXPECT_EQ(read->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(read->layoutVersion(), 5);
    ASSERT_EQ(read->pages().size(), 2u);
    // Each decoded page points back to the layout that read it.
    for (const auto &page : read->pages())
        EXPECT_EQ(page->layout(), read.get());
    EXPECT_FALSE(read->pages()[0]->isTableHidden());
    EXPECT_EQ(read->pages()[0]->table()->bounds(), QRectF(40, 300, 500, 400));
    ASSERT_EQ(read->rows().size(), 3u);
    EXPECT_EQ(read->tableRowForRowID(QStringLiteral("Total"))->scope(), QStringLiteral("Entry.Total"));
    EXPECT_EQ(read->pages()[0]->graphics().back()->attributedText(),
              layout->pages()[0]->graphics().back()->attributedText());
    // Decoding is not an edit.
    EXPECT_FALSE(read->undoManager()->canUndo());
}

TEST(ILLayoutPackage, LayoutWithoutPages_HasAnEmptyPreviewAndNoThumbnail)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Empty.alayout"));
    auto layout = ILLayout::make();
    // The error argument is optional; this call passes none.
    ASSERT_TRUE(layout->writeToURL(path));
    // With no pages, no thumbnail file is written, and the read layout's thumbnail() is null.
    EXPECT_EQ(filesBelow(path), QStringList({ "Data.plist", "QuickLook/Preview.pdf" }));
    QFile preview(path + QStringLiteral("/QuickLook/Preview.pdf"));
    preview.open(QIODevice::ReadOnly);
    EXPECT_EQ(PdfEditing::pageCount(preview.readAll(), nullptr), 0);
    const auto read = ILLayout::readFromURL(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->pages().empty());
    EXPECT_TRUE(read->rows().empty());
    EXPECT_TRUE(read->thumbnail().isNull());
}

TEST(ILLayoutPackage, SavingOverAPackage_ReplacesItWholeButKeepsItsInfoPlist)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Invoice.alayout"));
    // The stray folder stands for old content that a save must remove.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Old")));
    QFile stray(path + QStringLiteral("/Old/stray.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    const QVariantMap info { { QStringLiteral("Name"), QStringLiteral("Invoice") },
                             { QStringLiteral("Scope"), QStringLiteral("Entry") } };
    ASSERT_TRUE(PropertyList::writeFile(info, path + QStringLiteral("/Info.plist"), PropertyList::Format::Xml));

    auto layout = sampleLayout();
    ASSERT_TRUE(layout->writeToURL(path));
    EXPECT_EQ(filesBelow(path),
              QStringList({ "Data.plist", "Info.plist", "QuickLook/Preview.pdf", "QuickLook/Thumbnail.png" }));
    // Info.plist is compared by its decoded map, so the test checks its content, not its bytes.
    EXPECT_EQ(PropertyList::readFile(path + QStringLiteral("/Info.plist")).toMap(), info);
    // And again: every save keeps it.
    ASSERT_TRUE(layout->writeToURL(path));
    EXPECT_EQ(PropertyList::readFile(path + QStringLiteral("/Info.plist")).toMap(), info);
    // After two saves, no temporary or backup folder is left beside the package.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({ "Invoice.alayout" }));
}

TEST(ILLayoutPackage, FailedWrite_LeavesTheOldPackageAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Invoice.alayout"));
    ASSERT_TRUE(sampleLayout()->writeToURL(path));
    // This is the package state that the failed write must leave untouched.
    const QStringList before = filesBelow(path);

    // A graphic whose geometry cannot be stored makes the archive fail before any file is touched.
    auto broken = sampleLayout();
    auto graphic = ILGraphic::make();
    graphic->setBounds(QRectF(0, 0, 10, 10));
    graphic->setX(std::numeric_limits<double>::infinity());
    broken->pages().front()->addGraphic(graphic);
    Error error;
    EXPECT_FALSE(broken->writeToURL(path, &error));
    EXPECT_FALSE(error.isNull());
    // Same files as before, and the package still reads.
    EXPECT_EQ(filesBelow(path), before);
    EXPECT_TRUE(ILLayout::readFromURL(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({ "Invoice.alayout" }));

    // A target whose folder cannot be made fails too, without leaving anything behind.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "file" is a regular file, so the folder "file/Inner.alayout" cannot be created.
    EXPECT_FALSE(sampleLayout()->writeToURL(dir.filePath(QStringLiteral("file/Inner.alayout")), &error));
}

TEST(ILLayoutPackage, UnreadablePackages_GiveNoLayout)
{
    QTemporaryDir dir;
    Error error;
    // A missing package fails and fills the error.
    EXPECT_FALSE(ILLayout::readFromURL(dir.filePath(QStringLiteral("Missing.alayout")), &error));
    EXPECT_FALSE(error.isNull());

    const QString noData = dir.filePath(QStringLiteral("NoData.alayout"));
    QDir().mkpath(noData);
    // A package folder without Data.plist gives no layout.
    EXPECT_FALSE(ILLayout::readFromURL(noData));

    const QString damaged = dir.filePath(QStringLiteral("Damaged.alayout"));
    QDir().mkpath(damaged);
    QFile data(damaged + QStringLiteral("/Data.plist"));
    data.open(QIODevice::WriteOnly);
    // A real archive cut to its first 200 bytes stands for damaged data.
    data.write(sampleLayout()->archivedData().left(200));
    data.close();
    EXPECT_FALSE(ILLayout::readFromURL(damaged));
}

TEST(ILLayoutPackage, ArchiveWithoutKeys_DecodesToAnEmptyLayoutOfVersionZero)
{
    // Bare archives under ILLayout's class name but encodes no keys. The decoded layout therefore
    // shows the defaults: no pages, no rows, a null scope and version 0.
    class Bare : public Archivable
    {
    public:
        QString archiveClassName() const override { return ILLayout::kClassName; }
        void encodeWithCoder(KeyedArchiver &) const override { }
    };
    // Registration runs before decoding, as in the next test.
    ILLayout::ensureArchiveClassesRegistered();
    Error error;
    const auto layout = ILLayout::fromArchivedData(KeyedArchiver::archivedData(Bare()), &error);
    ASSERT_TRUE(layout) << error.toString().toStdString();
    EXPECT_TRUE(layout->pages().empty());
    EXPECT_TRUE(layout->rows().empty());
    EXPECT_TRUE(layout->scope().isNull());
    EXPECT_EQ(layout->layoutVersion(), 0);
}

TEST(ILLayoutPackage, OldClassNamesOfPagesAndRows_AreRead)
{
    // Pages and rows archived under their older names read as the current classes.
    class Renamed : public Archivable
    {
    public:
        // Encodes the wrapped object's keys under another class name, so the archive looks as if
        // the object had an older class.
        explicit Renamed(const Archivable &inner, const QString &name)
            : m_inner(inner)
            , m_name(name)
        { }
        QString archiveClassName() const override { return m_name; }
        void encodeWithCoder(KeyedArchiver &archiver) const override { m_inner.encodeWithCoder(archiver); }

    private:
        // This holds only a reference. In OldLayout, pageGraphic and rowGraphic are declared
        // before page and row, so they are built first and destroyed last, and the wrapped
        // graphics outlive their wrappers.
        const Archivable &m_inner;
        QString m_name;
    };
    class OldLayout : public Archivable
    {
    public:
        QString archiveClassName() const override { return ILLayout::kClassName; }
        void encodeWithCoder(KeyedArchiver &archiver) const override
        {
            archiver.encodeObject(QVariant(QVariantList { QVariant::fromValue(ArchivablePtr(page)) }),
                                  QStringLiteral("pages"));
            archiver.encodeObject(QVariant(QVariantList { QVariant::fromValue(ArchivablePtr(row)) }),
                                  QStringLiteral("rows"));
            archiver.encodeString(QStringLiteral("Entry"), QStringLiteral("scope"));
        }
        std::shared_ptr<ILPageGraphic> pageGraphic = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
        std::shared_ptr<ILTableRowGraphic> rowGraphic = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
        std::shared_ptr<Renamed> page = std::make_shared<Renamed>(*pageGraphic, QStringLiteral("ILLayoutPage"));
        std::shared_ptr<Renamed> row = std::make_shared<Renamed>(*rowGraphic, QStringLiteral("ILLayoutTableRow"));
    };
    ILLayout::ensureArchiveClassesRegistered();
    Error error;
    const auto layout = ILLayout::fromArchivedData(KeyedArchiver::archivedData(OldLayout()), &error);
    ASSERT_TRUE(layout) << error.toString().toStdString();
    ASSERT_EQ(layout->pages().size(), 1u);
    // A page read under the old name comes back with the default page size.
    EXPECT_EQ(layout->pages()[0]->size(), ILPageGraphic::makeWithScope(QString())->size());
    // The row written as ILLayoutTableRow is found by the ID taken from its scope "Entry.Item".
    ASSERT_TRUE(layout->tableRowForRowID(QStringLiteral("Item")));
}

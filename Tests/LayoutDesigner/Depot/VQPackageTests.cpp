/*
 * Checks VQPackage: files added by name are written as a zlib-deflated property list and read back
 * with the same names and bytes, unpacked into a folder, and refused from bad bytes or bad names
 * with an error in VQPackage::kErrorDomain and a non-empty description. packageBytes builds
 * package bytes by hand, so the parameterised cases can feed fromData roots, values and names that
 * addFileWithContents would refuse to produce.
 */
#include "LayoutDesigner/Depot/VQPackage.h"

#include "Additions/DataZLib.h"
#include "Platform/Archive/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Any root variant can be serialised, not only a map of names to bytes, so malformed packages can
// be made.
QByteArray packageBytes(const QVariant &root, PropertyList::Format format = PropertyList::Format::Binary)
{
    return *DataZLib::zlibDeflate(PropertyList::toData(root, format));
}

TEST(VQPackage, WrittenAndReadBack_SameNamesAndContents)
{
    QTemporaryDir dir;
    VQPackage package;
    ASSERT_TRUE(package.addFileWithContents("layout data", QStringLiteral("Data.plist")));
    ASSERT_TRUE(package.addFileWithContents(QByteArray("\x00\x01\x02", 3), QStringLiteral("Thumbnail.png")));
    // A null QByteArray under an existing name takes that file away, while the empty but non-null
    // one on the next line adds a file named Empty; so the keys checked below are Data.plist and
    // Empty.
    ASSERT_TRUE(package.addFileWithContents(QByteArray(), QStringLiteral("Thumbnail.png")));
    ASSERT_TRUE(package.addFileWithContents(QByteArray("", 0), QStringLiteral("Empty")));
    const QString path = dir.filePath(QStringLiteral("Layout.zlayouts"));
    ASSERT_TRUE(package.writeToFile(path));

    Error error;
    const std::optional<VQPackage> read = VQPackage::readFromFile(path, &error);
    ASSERT_TRUE(read) << error.toString().toStdString();
    EXPECT_EQ(read->files(), package.files());
    EXPECT_EQ(read->files().keys(), (QStringList { QStringLiteral("Data.plist"), QStringLiteral("Empty") }));
    // The package read remembers the file it came from.
    EXPECT_EQ(read->path(), path);

    // Unpacked, each file stands in the folder under its name.
    const QString out = dir.filePath(QStringLiteral("out"));
    // unpackInto is given a folder that already exists.
    ASSERT_TRUE(QDir().mkdir(out));
    ASSERT_TRUE(read->unpackInto(out));
    QFile data(QDir(out).filePath(QStringLiteral("Data.plist")));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(data.readAll(), "layout data");
}

struct HostileCase
{
    const char *name;
    QByteArray bytes;
    // The VQPackage error code the bytes are expected to produce.
    int code;
};

class VQPackageHostile : public testing::TestWithParam<HostileCase>
{ };

TEST_P(VQPackageHostile, IsRefusedWithAReason)
{
    Error error;
    EXPECT_FALSE(VQPackage::fromData(GetParam().bytes, &error));
    EXPECT_EQ(error.domain(), VQPackage::kErrorDomain);
    EXPECT_EQ(error.code(), GetParam().code);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// One file of one byte under the given name.
QVariantMap named(const QString &name)
{
    return { { name, QByteArray("x") } };
}

// The first six cases cannot be read as a package at all, including a non-map root, a non-data
// value and a 12-byte prefix; the last six read but carry a refused name: a slash, an absolute
// path, "..", dots inside a name, a backslash, or an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, VQPackageHostile,
    testing::Values(
        HostileCase { "Empty", QByteArray(), VQPackage::NotAPackage },
        HostileCase { "NotZlib", QByteArray("just some text"), VQPackage::NotAPackage },
        HostileCase { "ZlibOfNoPropertyList", *DataZLib::zlibDeflate("hello"), VQPackage::NotAPackage },
        HostileCase { "RootAnArray", packageBytes(QVariantList { QByteArray("x") }), VQPackage::NotAPackage },
        HostileCase { "ValueNotData", packageBytes(QVariantMap { { QStringLiteral("a"), 5 } }), VQPackage::NotAPackage },
        HostileCase { "Truncated", packageBytes(named(QStringLiteral("a"))).left(12), VQPackage::NotAPackage },
        HostileCase { "NameWithSlash", packageBytes(named(QStringLiteral("sub/evil"))), VQPackage::RefusedName },
        HostileCase { "AbsoluteName", packageBytes(named(QStringLiteral("/etc/passwd"))), VQPackage::RefusedName },
        HostileCase { "ParentFolder", packageBytes(named(QStringLiteral(".."))), VQPackage::RefusedName },
        HostileCase { "DotsInside", packageBytes(named(QStringLiteral("a..b"))), VQPackage::RefusedName },
        HostileCase { "Backslash", packageBytes(named(QStringLiteral("..\\evil"))), VQPackage::RefusedName },
        HostileCase { "EmptyName", packageBytes(named(QString(""))), VQPackage::RefusedName }),
    [](const testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST(VQPackage, RefusedNames_CannotBeAddedEither)
{
    VQPackage package;
    // Adding applies the same name rule as reading, and a refused add leaves the package empty.
    EXPECT_FALSE(package.addFileWithContents("x", QStringLiteral("../escape")));
    EXPECT_FALSE(package.addFileWithContents("x", QStringLiteral("a/b")));
    EXPECT_TRUE(package.files().isEmpty());
}

TEST(VQPackage, MissingFile_IsNoPackage)
{
    Error error;
    EXPECT_FALSE(VQPackage::readFromFile(QStringLiteral("/nonexistent/Layout.zlayouts"), &error));
    // A file that cannot be read gives Unreadable, not NotAPackage.
    EXPECT_EQ(error.code(), VQPackage::Unreadable);
}

} // namespace

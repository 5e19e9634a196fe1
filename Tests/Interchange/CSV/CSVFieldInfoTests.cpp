/*
 * Checks the loader of JSON field lists. Each shipped list must load, be non-empty, have distinct
 * import keys and contain at least one required field. Malformed files are refused with an Error
 * that names the path both in its description and under kFilePathKey, and a complete entry loads
 * each of its properties.
 */
#include "Interchange/CSV/CSVFieldInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CSVFieldInfo, ShippedLists_LoadWithKnownTypesAndAtLeastOneRequiredField)
{
    for (const QString &path : { CSVFieldInfo::kClientFields, CSVFieldInfo::kLineItemFields, CSVFieldInfo::kItemFields }) {
        Error error;
        const std::optional<QList<CSVFieldInfo>> fields = CSVFieldInfo::loadList(path, &error);
        ASSERT_TRUE(fields) << error.toString().toStdString();
        ASSERT_FALSE(fields->isEmpty()) << path.toStdString();
        QStringList keys;
        bool required = false;
        for (const CSVFieldInfo &field : *fields) {
            required |= field.required;
            // Two entries with the same import key would be indistinguishable when a column is
            // matched to a field.
            EXPECT_FALSE(keys.contains(field.importKey())) << path.toStdString() << ": " << field.importKey().toStdString();
            keys.append(field.importKey());
        }
        EXPECT_TRUE(required) << path.toStdString();
    }
}

TEST(CSVFieldInfo, FileThatIsNoFieldList_IsRefusedNamingIt)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray contents; // null: no file
        const char *reason;
    };
    // An empty reason matches any description, so for the missing and non-JSON files only the path
    // is checked; entries are counted from 1 in the reasons.
    const Case cases[] = {
        { "missing", QByteArray(), "" },
        { "not JSON", "[{\"keyPath\": ", "" },
        { "an object", "{\"keyPath\": \"name\"}", "not a list of fields" },
        { "no display name", "[{\"keyPath\": \"name\", \"displayName\": \"Name\"}, {\"keyPath\": \"city\"}]",
          "entry 2 has no key path or display name" },
        { "an entry that is no object", "[\"name\"]", "entry 1 has no key path or display name" },
        { "unknown type", "[{\"keyPath\": \"total\", \"displayName\": \"Total\", \"type\": \"money\"}]",
          "entry 1 has the unknown type “money”" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The file name comes from the case name, spaces included, so the path in the message is
        // checked as written.
        const QString path = dir.filePath(QString::fromLatin1(test.name) + ".json");
        if (!test.contents.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test.contents);
        }
        Error error;
        EXPECT_FALSE(CSVFieldInfo::loadList(path, &error));
        EXPECT_TRUE(error.localizedDescription().contains(path)) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(test.reason))) << error.toString().toStdString();
        EXPECT_EQ(error.userInfo().value(Error::kFilePathKey).toString(), path);
    }

    const QString good = dir.filePath("good.json");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The entry gives keyPathSetter, which importKey prefers over keyPath, and leaves
    // excludeFromImport out.
    file.write(R"([{"keyPath": "net", "keyPathSetter": "netPrice", "displayName": "Net", "type": "decimal",
                   "required": true, "group": "price", "excludeFromExport": true}])");
    file.close();
    const std::optional<QList<CSVFieldInfo>> fields = CSVFieldInfo::loadList(good);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 1);
    const CSVFieldInfo &field = fields->first();
    EXPECT_EQ(field.importKey(), "netPrice");
    EXPECT_EQ(field.type, "decimal");
    EXPECT_TRUE(field.required);
    EXPECT_EQ(field.group, "price");
    // An absent excludeFromImport reads as false.
    EXPECT_FALSE(field.excludeFromImport);
    EXPECT_TRUE(field.excludeFromExport);
}

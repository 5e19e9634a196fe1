/*
 * Checks reading and writing a sort descriptor as a record under a defaults key, with the values
 * kept in an INI file in a temporary directory.
 */
#include "Additions/UserDefaultsAdditions.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using UserDefaultsAdditions::sortDescriptorForKey;

TEST(UserDefaultsAdditions, SortDescriptorForKey_ReadsStoredRecords)
{
    QTemporaryDir dir;
    UserDefaults defaults(std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat));
    defaults.setValue(QVariantMap{{"keyPath", "nr"}, {"ascending", false}}, QStringLiteral("SortingStatement"));
    defaults.setValue(QVariantMap{{"keyPath", "client.name"}}, QStringLiteral("SortingReportEntries"));
    defaults.setValue(QVariantMap{{"ascending", true}}, QStringLiteral("NoKeyPath"));
    defaults.setValue(QStringLiteral("nr"), QStringLiteral("NotARecord"));
    // The values are written out and then read through a second defaults object on the same file,
    // so the records must survive the INI round trip.
    defaults.synchronize();

    UserDefaults reopened(std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat));
    EXPECT_EQ(sortDescriptorForKey(reopened, QStringLiteral("SortingStatement")),
              SortDescriptor(QStringLiteral("nr"), false, SortDescriptor::Comparison::Natural));
    // A record without ascending reads as ascending. The comparison differs by key path: Natural
    // for nr and Compare for client.name.
    EXPECT_EQ(sortDescriptorForKey(reopened, QStringLiteral("SortingReportEntries")),
              SortDescriptor(QStringLiteral("client.name"), true, SortDescriptor::Comparison::Compare));
    // A record without a key path, a value that is not a record, a missing key and an empty key
    // all give no descriptor.
    EXPECT_EQ(sortDescriptorForKey(reopened, QStringLiteral("NoKeyPath")), std::nullopt);
    EXPECT_EQ(sortDescriptorForKey(reopened, QStringLiteral("NotARecord")), std::nullopt);
    EXPECT_EQ(sortDescriptorForKey(reopened, QStringLiteral("Missing")), std::nullopt);
    EXPECT_EQ(sortDescriptorForKey(reopened, QString()), std::nullopt);
}

TEST(UserDefaultsAdditions, SetSortDescriptor_StoresTheRecordThatReadsBack)
{
    QTemporaryDir dir;
    UserDefaults defaults(std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat));
    UserDefaultsAdditions::setSortDescriptor(defaults, SortDescriptor(QStringLiteral("nr"), false), QStringLiteral("Sorting"));
    // Storing no descriptor writes nothing under the key.
    UserDefaultsAdditions::setSortDescriptor(defaults, std::nullopt, QStringLiteral("Nothing"));
    EXPECT_EQ(UserDefaultsAdditions::sortDescriptorForKey(defaults, QStringLiteral("Sorting")),
              SortDescriptor(QStringLiteral("nr"), false, SortDescriptor::Comparison::Natural));
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("Nothing")));
}

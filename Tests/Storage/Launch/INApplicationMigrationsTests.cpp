/*
 * Checks the launch-time fix-ups of stored user defaults. Each test works on a private INI file in
 * a temporary folder, so real settings are never touched. A test stores raw values, runs
 * INApplicationMigrations::fix and reads the values back.
 */
#include "Storage/Launch/INApplicationMigrations.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class INApplicationMigrationsTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    UserDefaults m_defaults { std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat) };
};

} // namespace

TEST_F(INApplicationMigrationsTest, ClientSortKeys_MoveUnderTheDefaultContactOnlyForNameFields)
{
    // Each case stores the same value under both sort-key names, then expects the same fixed value
    // under both. For example "lastName" becomes "defaultContact.lastName", while "company" and a
    // key that is already moved stay as they are.
    const struct {
        QVariant stored;
        QVariant fixed;
    } cases[] = {
        { "firstName", "defaultContact.firstName" },
        { "lastName", "defaultContact.lastName" },
        { "defaultContact.lastName", "defaultContact.lastName" },
        { "company", "company" },
        { QVariant(), QVariant() },
    };
    for (const auto &entry : cases) {
        for (const QString key : { "ClientListSortKey", "PaymentClientListSortKey" }) {
            // An invalid QVariant stands for a key that was never stored, so the key is removed
            // instead of being set.
            if (entry.stored.isValid())
                m_defaults.setValue(entry.stored, key);
            else
                m_defaults.removeValue(key);
        }
        INApplicationMigrations::fix(m_defaults);
        INApplicationMigrations::fix(m_defaults); // a second launch changes nothing more
        EXPECT_EQ(m_defaults.value("ClientListSortKey"), entry.fixed) << entry.stored.toString().toStdString();
        EXPECT_EQ(m_defaults.value("PaymentClientListSortKey"), entry.fixed) << entry.stored.toString().toStdString();
    }
}

// The migration sets INClearRecentDocuments but must leave the RecentDocuments list itself intact,
// here one package path.
TEST_F(INApplicationMigrationsTest, ClearingRecentDocuments_KeepsTheStartWindowsDatabases)
{
    m_defaults.setValue(QStringList { "/home/me/Shop.ambreldb3" }, "RecentDocuments");
    INApplicationMigrations::fix(m_defaults);
    EXPECT_TRUE(m_defaults.boolValue("INClearRecentDocuments"));
    EXPECT_EQ(m_defaults.arrayValue("RecentDocuments"), (QVariantList { "/home/me/Shop.ambreldb3" }));
}

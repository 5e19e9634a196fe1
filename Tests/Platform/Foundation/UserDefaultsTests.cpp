/*
 * Tests a settings store that puts values stored in an INI file, through QSettings, over defaults
 * registered from a file or a map, plus named volatile domains that never reach the file. Each
 * test builds a fresh store on the same temporary file. A second make() therefore reads what the
 * first one wrote, which is how surviving a reopen is checked. The tests cover lookup order, list
 * round trips, skipped writes for unchanged values, writes that happen without synchronize(), and
 * errors from bad default files.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "TestData.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    // Every call opens a new store on the same settings.ini in the test's temporary folder, and
    // the store takes ownership of the QSettings.
    std::unique_ptr<UserDefaults> make()
    {
        return std::make_unique<UserDefaults>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    }
    // Removed with its contents when the test ends, so each test starts with no stored settings.
    QTemporaryDir m_dir;
};

QString fixture(const char *name)
{
    return testDataPath(QStringLiteral("Platform/Foundation/data/")) + QLatin1String(name);
}

} // namespace

TEST_F(UserDefaultsTest, StoredValuesOverrideRegisteredOnes_AndSurviveReopening)
{
    auto defaults = make();
    // Registered values answer until something is stored. hasStoredValue stays false because
    // nothing has been written yet.
    ASSERT_TRUE(defaults->registerDefaultsFromFile(fixture("DefaultsFixture.json")));
    EXPECT_EQ(defaults->integerValue(QStringLiteral("a")), 1);
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("flag")));
    EXPECT_EQ(defaults->arrayValue(QStringLiteral("list")).size(), 2);
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("a")));

    defaults->setValue(7, QStringLiteral("a"));
    defaults->setValue(false, QStringLiteral("flag"));
    defaults->setValue(QVariantMap{{QStringLiteral("keyPath"), QStringLiteral("nr")}}, QStringLiteral("Sorting"));
    // Writes the pending changes so the store opened next reads them from the file.
    ASSERT_TRUE(defaults->synchronize());

    auto reopened = make();
    // Registration is repeated on the new store, and the stored 7 and false then win over the
    // registered 1 and true.
    reopened->registerDefaultsFromFile(fixture("DefaultsFixture.json"));
    EXPECT_EQ(reopened->integerValue(QStringLiteral("a")), 7);
    EXPECT_FALSE(reopened->boolValue(QStringLiteral("flag")));
    EXPECT_EQ(reopened->dictionaryValue(QStringLiteral("Sorting")).value(QStringLiteral("keyPath")),
              QStringLiteral("nr"));

    reopened->removeValue(QStringLiteral("a"));
    // Removing the stored value uncovers the registered 1 again.
    EXPECT_EQ(reopened->integerValue(QStringLiteral("a")), 1);
    EXPECT_FALSE(reopened->value(QStringLiteral("missing")).isValid());
}

TEST_F(UserDefaultsTest, ListsOfAnyLength_ReadBackAsListsAfterReopening)
{
    // Three lengths, 0, 1 and 2 elements, stored under list0, list1 and list2, so an empty list
    // and a single element must also come back as lists.
    const QList<QVariantList> cases { {}, { QStringLiteral("/home/a/Shop.ambreldb3") },
                                      { QStringLiteral("one"), QStringLiteral("two") } };
    auto defaults = make();
    for (int index = 0; index < cases.size(); ++index)
        defaults->setValue(cases[index], QStringLiteral("list%1").arg(index));
    // A QStringList reads back as a QVariantList of the same strings.
    defaults->setValue(QStringList { QStringLiteral("only") }, QStringLiteral("strings"));
    ASSERT_TRUE(defaults->synchronize());

    auto reopened = make();
    for (int index = 0; index < cases.size(); ++index)
        EXPECT_EQ(reopened->arrayValue(QStringLiteral("list%1").arg(index)), cases[index]) << index;
    EXPECT_EQ(reopened->arrayValue(QStringLiteral("strings")), QVariantList { QStringLiteral("only") });
    // A key never stored is no list, and neither is a registered value that is not one.
    reopened->registerDefaults({ { QStringLiteral("name"), QStringLiteral("Shop") } });
    // A registered string is not a list, so arrayValue gives an empty list rather than converting
    // it.
    EXPECT_TRUE(reopened->arrayValue(QStringLiteral("name")).isEmpty());
    EXPECT_TRUE(reopened->arrayValue(QStringLiteral("missing")).isEmpty());
}

TEST_F(UserDefaultsTest, StoringAValueAsItStands_WritesNothing)
{
    const QString file = m_dir.filePath(QStringLiteral("settings.ini"));
    auto defaults = make();
    const QVariantList list { QStringLiteral("a"), QStringLiteral("b") };
    defaults->setValue(QStringLiteral("Invoice"), QStringLiteral("selection"));
    defaults->setValue(list, QStringLiteral("expanded"));
    ASSERT_TRUE(defaults->synchronize());
    // With the file deleted, any later write shows up as the file appearing again.
    ASSERT_TRUE(QFile::remove(file));

    // The same values again, and the removal of a value never stored: the file is not written.
    defaults->setValue(QStringLiteral("Invoice"), QStringLiteral("selection"));
    defaults->setValue(list, QStringLiteral("expanded"));
    defaults->removeValue(QStringLiteral("missing"));
    ASSERT_TRUE(defaults->synchronize());
    // Storing equal values and removing an absent key made no write, so the file is still missing.
    EXPECT_FALSE(QFile::exists(file));

    // A changed value is, with every other; a removed one goes.
    defaults->setValue(QStringLiteral("Offer"), QStringLiteral("selection"));
    defaults->removeValue(QStringLiteral("expanded"));
    ASSERT_TRUE(defaults->synchronize());
    auto reopened = make();
    EXPECT_EQ(reopened->stringValue(QStringLiteral("selection")), QStringLiteral("Offer"));
    // The removed key is gone from the rewritten file, not just hidden.
    EXPECT_FALSE(reopened->hasStoredValue(QStringLiteral("expanded")));
}

// Changes reach the file without synchronize(), written on the writer's own thread while the event loop
// goes on: none is lost when changes come while a write is under way, and what is left at the end is
// written when the defaults go.
TEST_F(UserDefaultsTest, Changes_ReachTheFileByThemselves_TheLastOneWinning)
{
    const QString file = m_dir.filePath(QStringLiteral("settings.ini"));
    // Polls the file for up to 10 seconds and turns the event loop between reads so queued writes
    // can finish. Returns whether a read ever holds the given line.
    const auto fileHolds = [&file](const QByteArray &line) {
        QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired()) {
            QFile read(file);
            if (read.open(QIODevice::ReadOnly) && read.readAll().contains(line))
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return false;
    };
    auto defaults = make();
    defaults->setValue(1, QStringLiteral("single"));
    EXPECT_TRUE(fileHolds("single=1"));

    // 200 changes to one key, with the loop turned at every 7th value (7, 14, … 196), so some
    // changes come while a write is under way. Only the last one, 200, must end up in the file.
    for (int value = 1; value <= 200; ++value) {
        defaults->setValue(value, QStringLiteral("counted"));
        if (value % 7 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(fileHolds("counted=200"));

    defaults->setValue(QStringLiteral("at the end"), QStringLiteral("last"));
    // Destroying the store must write the change still pending, since the file is read right after
    // with no turn of the event loop.
    defaults.reset();
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray text = read.readAll();
    EXPECT_TRUE(text.contains("last=at the end")) << text.toStdString();
    EXPECT_TRUE(text.contains("counted=200")) << text.toStdString();
}

TEST_F(UserDefaultsTest, DamagedOrMissingDefaults_AreAnErrorAndRegisterNothing)
{
    auto defaults = make();
    // A malformed file and a missing file both fail and both fill in the error.
    for (const char *name : {"DefaultsDamaged.json", "NoSuchFile.json"}) {
        Error error;
        EXPECT_FALSE(defaults->registerDefaultsFromFile(fixture(name), &error)) << name;
        EXPECT_FALSE(error.isNull());
    }
    // A failed registration leaves no defaults that were partly read.
    EXPECT_TRUE(defaults->registeredDefaults().isEmpty());
}

TEST_F(UserDefaultsTest, VolatileDomain_IsReplacedWholeAndNeverReachesTheSettingsFile)
{
    auto defaults = make();
    // A domain name that was never set gives an empty map.
    EXPECT_TRUE(defaults->volatileDomainForName(QStringLiteral("Ambrel")).isEmpty());
    defaults->setVolatileDomain({ { QStringLiteral("switch"), true }, { QStringLiteral("other"), 1 } },
                                QStringLiteral("Ambrel"));
    // The second call replaces the whole domain, so "other" is gone rather than merged with the
    // new map.
    defaults->setVolatileDomain({ { QStringLiteral("switch"), false } }, QStringLiteral("Ambrel"));
    EXPECT_EQ(defaults->volatileDomainForName(QStringLiteral("Ambrel")),
              (QVariantMap { { QStringLiteral("switch"), false } }));
    // value() does not look into volatile domains.
    EXPECT_FALSE(defaults->value(QStringLiteral("switch")).isValid());
    ASSERT_TRUE(defaults->synchronize());
    // A fresh store on the same file has no such domain, so synchronize() did not write it.
    EXPECT_TRUE(make()->volatileDomainForName(QStringLiteral("Ambrel")).isEmpty());
}

TEST(UserDefaults, DefaultSettingsResource_IsReadable)
{
    // The settings path points into a missing folder. Only the built-in defaults resource is read
    // here.
    UserDefaults defaults(std::make_unique<QSettings>(QStringLiteral("/nonexistent/x.ini"), QSettings::IniFormat));
    Error error;
    // The resource name is a Latin-1 C string. On failure the error's text is printed with the
    // test output.
    EXPECT_TRUE(defaults.registerDefaultsFromFile(QString::fromLatin1(UserDefaults::kDefaultSettingsResource), &error))
        << error.toString().toStdString();
}

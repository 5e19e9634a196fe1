#include "Workbench/Settings/VQBonjourBrowser.h"
#include "Workbench/Settings/VQPluginLoader.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A service that goes away leaves the list; observers hear of each change before and after; a service
// told twice is listed once.
TEST(VQBonjourBrowser, FoundAndRemovedServices)
{
    VQBonjourBrowser browser;
    QSignalSpy before(&browser, &VQBonjourBrowser::servicesWillChange);
    QSignalSpy after(&browser, &VQBonjourBrowser::servicesDidChange);
    const VQBonjourBrowser::Service office { QStringLiteral("Office"),
                                             QString::fromLatin1(VQBonjourBrowser::kServiceType),
                                             QStringLiteral("local") };
    const VQBonjourBrowser::Service laptop { QStringLiteral("Laptop"), office.type, office.domain };
    browser.didFindService(office);
    browser.didFindService(laptop);
    browser.didFindService(office);
    EXPECT_EQ(browser.services(), (QList<VQBonjourBrowser::Service> { office, laptop }));
    browser.didRemoveService(office);
    EXPECT_EQ(browser.services(), QList<VQBonjourBrowser::Service> { laptop });
    EXPECT_EQ(before.count(), 3);
    EXPECT_EQ(after.count(), 3);
    // Without a daemon (or with one) starting never fails loudly.
    browser.start();
}

// Plug-ins are found at any depth below the folder by their extension; a file that is no loadable
// plug-in is found but not listed.
TEST(VQPluginLoader, FindsPluginsInSubfoldersAndSkipsWhatDoesNotLoad)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("rates/extra")));
    for (const char *name : { "rates/extra/ecb.currencyplugin", "top.currencyplugin", "readme.txt" }) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    }
    VQPluginLoader loader(QStringLiteral("currencyplugin"), folder.path());
    QSignalSpy finished(&loader, &VQPluginLoader::finished);
    loader.waitForFinished();
    EXPECT_TRUE(loader.isFinished());
    EXPECT_EQ(loader.foundPaths(),
              (QStringList { QDir(folder.path()).filePath(QStringLiteral("rates/extra/ecb.currencyplugin")),
                             QDir(folder.path()).filePath(QStringLiteral("top.currencyplugin")) }));
    EXPECT_TRUE(loader.plugins().isEmpty());
    EXPECT_TRUE(finished.wait(5000) || finished.count() == 1);
}

} // namespace

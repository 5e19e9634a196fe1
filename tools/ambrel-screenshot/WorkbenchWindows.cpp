// The workbench window as the application opens it: through the application's documents with its
// standard services, on a database made on the spot ("Workbench") or on a copy of a given one
// ("WorkbenchLarge": the package named by AMBREL_SCREENSHOT_PACKAGE, for instance a copy of the large
// database of the benchmarks). Run it with a HOME of its own: the windows keep their frames in the
// user defaults.
#include "Windows.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Document/INDBCreator.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Application/INApplicationSetup.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The databases' documents, with the folder of the new database when there is one.
class OpenedDatabase : public QObject
{
public:
    OpenedDatabase()
        : m_documents(INApplicationServices::standard())
    { }

    QWidget *open(const QString &packagePath)
    {
        Error error;
        INWorkbench *workbench = m_documents.openDocument(packagePath, nullptr, &error);
        if (!workbench) {
            std::fprintf(stderr, "ambrel-screenshot: %s\n", qPrintable(error.toString()));
            return nullptr;
        }
        return workbench->window();
    }

    QTemporaryDir folder;

private:
    INApplicationDocuments m_documents;
};

std::unique_ptr<QObject> openNewDatabase(QWidget **window)
{
    INApplicationSetup::initialize(UserDefaults::standard());
    auto opened = std::make_unique<OpenedDatabase>();
    const QString path = opened->folder.filePath(QStringLiteral("Schreinerei Hartmann.ambreldb3"));
    Error error;
    if (!INDBCreator::createDatabaseAtPath(path, {}, &error)) {
        std::fprintf(stderr, "ambrel-screenshot: %s\n", qPrintable(error.toString()));
        return nullptr;
    }
    *window = opened->open(path);
    return opened;
}

std::unique_ptr<QObject> openGivenDatabase(QWidget **window)
{
    const QString path = qEnvironmentVariable("AMBREL_SCREENSHOT_PACKAGE");
    if (path.isEmpty()) {
        std::fprintf(stderr, "ambrel-screenshot: set AMBREL_SCREENSHOT_PACKAGE to a database package (a copy)\n");
        return nullptr;
    }
    INApplicationSetup::initialize(UserDefaults::standard());
    auto opened = std::make_unique<OpenedDatabase>();
    *window = opened->open(QDir(path).absolutePath());
    return opened;
}

} // namespace

QList<ScreenshotWindow> workbenchScreenshotWindows()
{
    return {
        {QStringLiteral("Workbench"), QStringLiteral("The workbench window of a new database"), {}, openNewDatabase},
        {QStringLiteral("WorkbenchLarge"),
         QStringLiteral("The workbench window of the database AMBREL_SCREENSHOT_PACKAGE names"), {}, openGivenDatabase},
    };
}

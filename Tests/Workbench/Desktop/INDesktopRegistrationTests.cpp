/*
 * Checks the desktop registration on a freedesktop-style system. The generated desktop entry must
 * pass desktop-file-validate and name every file type and URL scheme. Registering for a user
 * writes its files into a given data directory and builds the MIME database there, and a later run
 * writes only what changed. Each test stops at once if the external tool it needs is missing.
 */
#include "Workbench/Desktop/INDesktopRegistration.h"

#include "Workbench/WorkbenchTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace WorkbenchTest;

namespace {

// Returns the whole file as UTF-8, or an empty string if it cannot be opened, so a missing file
// fails the contains checks.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(INDesktopRegistration, TheEntry_PassesTheDesktopsValidatorAndNamesEveryTypeAndScheme)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        << "desktop-file-utils is in tools/debian-packages.txt";
    QTemporaryDir dir;
    // The program path holds a space and double quotes, so the Exec line must quote the path and
    // escape its inner quotes.
    const QString program = dir.filePath("My Apps/Ambrel \"dev\"");
    const QString entry = dir.filePath(INDesktopRegistration::kDesktopFileName);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(INDesktopRegistration::desktopEntry(program));
    file.close();

    QProcess validate;
    validate.start("desktop-file-validate", { entry });
    // Waits up to 30 seconds; on failure the validator's output is printed.
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    const QString text = readFile(entry);
    // The expected Exec value is the path in double quotes with each inner quote as \", followed
    // by the %U field code for the URLs passed in.
    EXPECT_TRUE(text.contains("Exec=\"" + dir.filePath("My Apps/Ambrel \\\"dev\\\"") + "\" %U")) << text.toStdString();
    // Each type must appear followed by a semicolon, the list separator of the entry.
    for (const QString type : { "application/x-ambreldb3", "application/x-ambrel3backup", "application/x-ambreldb",
                                "application/x-ambrelsyncdb", "application/x-ambrellayout",
                                "x-scheme-handler/ambrellayout", "x-scheme-handler/ambrel-js" })
        EXPECT_TRUE(text.contains(type + ";")) << type.toStdString();
}

TEST(INDesktopRegistration, RegisteringForTheUser_WritesOnceAndTheFileTypesReachTheMimeDatabase)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("update-mime-database").isEmpty())
        << "shared-mime-info is in tools/debian-packages.txt";
    QTemporaryDir data;
    QStringList written;
    Error error;
    ASSERT_TRUE(INDesktopRegistration::registerForUser("/opt/ambrel/Ambrel", data.path(), &written, &error))
        << error.toString().toStdString();
    // The first registration writes three files, two of which are the entry and the icon checked
    // next.
    EXPECT_EQ(written.size(), 3);
    EXPECT_TRUE(readFile(data.filePath("applications/com.morvanta.Ambrel.desktop")).contains("Exec=\"/opt/ambrel/Ambrel\" %U"));
    EXPECT_TRUE(QFileInfo(data.filePath("icons/hicolor/scalable/apps/com.morvanta.Ambrel.svg")).isFile());
    // update-mime-database built the user's MIME database from the package.
    const QString globs = readFile(data.filePath("mime/globs2"));
    for (const QString pattern : { "*.ambreldb3", "*.ambrel3backup", "*.ambreldb", "*.ambrelsyncdb", "*.ambrellayout" })
        EXPECT_TRUE(globs.contains(pattern)) << pattern.toStdString();

    // Registering again with the same program path writes nothing.
    ASSERT_TRUE(INDesktopRegistration::registerForUser("/opt/ambrel/Ambrel", data.path(), &written, &error));
    EXPECT_TRUE(written.isEmpty());
    // Another place of the program rewrites the entry only.
    ASSERT_TRUE(INDesktopRegistration::registerForUser("/home/me/build/Ambrel", data.path(), &written, &error));
    EXPECT_EQ(written, QStringList { data.filePath("applications/com.morvanta.Ambrel.desktop") });
}

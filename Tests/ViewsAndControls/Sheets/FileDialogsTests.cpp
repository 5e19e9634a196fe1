/*
 * Tests PackageFileDialog, a QFileDialog that treats folders with a package extension as single
 * files, and QtFileDialogs, which runs such a dialog and reports the result through a callback.
 * FilePanelOptions supply the allowed and package types, the start directory, the name, the prompt
 * and the title. The tests check that entering or naming a package accepts it whole, and that the
 * callback comes from the event loop after the dialog has finished and been deleted. The last test
 * checks that the options set the labels, modes, filters and suffix.
 */
#include "ViewsAndControls/Sheets/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PackageFileDialog, OpeningAPackage_ChoosesItWholeInsteadOfEnteringIt)
{
    QTemporaryDir dir;
    // A folder with the package extension and content inside, next to a plain folder, so the two
    // kinds can be told apart.
    QDir(dir.path()).mkpath(QStringLiteral("Shop.ambreldb3/Database"));
    QDir(dir.path()).mkpath(QStringLiteral("Plain folder"));
    FilePanelOptions options;
    options.allowedTypes = {QStringLiteral("ambreldb3")};
    options.packageTypes = {QStringLiteral("ambreldb3")};
    options.directory = dir.path();
    PackageFileDialog dialog(nullptr, PackageFileDialog::Kind::Open, options);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();

    EXPECT_TRUE(dialog.isPackage(dir.filePath(QStringLiteral("Shop.ambreldb3"))));
    EXPECT_FALSE(dialog.isPackage(dir.filePath(QStringLiteral("Plain folder"))));

    dialog.setDirectory(dir.filePath(QStringLiteral("Plain folder")));
    // Entering an ordinary folder only navigates, and the dialog stays open.
    emit dialog.directoryEntered(dir.filePath(QStringLiteral("Plain folder")));
    EXPECT_EQ(finished.count(), 0);

    // Entering the package instead finishes the dialog as accepted, with the package itself
    // chosen.
    emit dialog.directoryEntered(dir.filePath(QStringLiteral("Shop.ambreldb3")));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    EXPECT_EQ(dialog.chosenUrls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("Shop.ambreldb3")))});
}

TEST(PackageFileDialog, APackageNamedInTheNameField_IsChosenWholeByTheAcceptButton)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Shop.ambreldb3/Database"));
    FilePanelOptions options;
    options.allowedTypes = {QStringLiteral("ambreldb3")};
    options.packageTypes = {QStringLiteral("ambreldb3")};
    options.directory = dir.path();
    for (const auto kind : {PackageFileDialog::Kind::Open, PackageFileDialog::Kind::Save}) {
        PackageFileDialog dialog(nullptr, kind, options);
        // Stops the Save pass from asking whether to overwrite the existing package.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        // Naming the package and accepting chooses it whole for both Open and Save, instead of
        // opening it as a folder.
        dialog.selectFile(QStringLiteral("Shop.ambreldb3"));
        dialog.accept();
        ASSERT_EQ(finished.count(), 1) << int(kind);
        EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        EXPECT_EQ(dialog.chosenUrls(), QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("Shop.ambreldb3")))});
    }
}

TEST(QtFileDialogs, TheEndOfAPanel_IsToldFromTheEventLoopAfterThePanelHasFinished)
{
    QTemporaryDir dir;
    FilePanelOptions options;
    options.directory = dir.path();
    options.nameFieldValue = QStringLiteral("Shop.xml");
    QtFileDialogs dialogs;
    QList<int> codes;
    QList<QUrl> chosen;
    dialogs.runSavePanel(nullptr, options, [&](int code, const QUrl &url) {
        codes << code;
        chosen << url;
    });
    // The save panel is the active modal widget, and the ASSERT fails if it is not a
    // PackageFileDialog.
    auto *dialog = qobject_cast<PackageFileDialog *>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    QPointer<PackageFileDialog> panel(dialog);
    dialog->accept();
    // Work done at the end (which may run event loops of its own) never runs under the panel's handler.
    EXPECT_TRUE(codes.isEmpty());
    // QTRY_COMPARE runs the event loop until the callback arrives, which reports code 1 and the
    // file named in the name field.
    QTRY_COMPARE(codes.size(), 1);
    EXPECT_EQ(codes.first(), 1);
    EXPECT_EQ(chosen.first().fileName(), QStringLiteral("Shop.xml"));
    // The panel is deleted after it has reported.
    QTRY_VERIFY(panel.isNull());
}

TEST(PackageFileDialog, Options_ShapeThePanel)
{
    FilePanelOptions options;
    options.prompt = QStringLiteral("Import");
    options.title = QStringLiteral("Import XML");
    options.allowedTypes = {QStringLiteral("xml")};
    PackageFileDialog open(nullptr, PackageFileDialog::Kind::Open, options);
    EXPECT_EQ(open.labelText(QFileDialog::Accept), QStringLiteral("Import"));
    EXPECT_EQ(open.windowTitle(), QStringLiteral("Import XML"));
    // An Open panel picks one existing file, and the allowed types become its name filter.
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(open.nameFilters().first().contains(QStringLiteral("*.xml")));

    PackageFileDialog save(nullptr, PackageFileDialog::Kind::Save, options);
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    // The Save panel takes xml, the allowed type, as its default suffix.
    EXPECT_EQ(save.defaultSuffix(), QStringLiteral("xml"));
}

// The "Files" page of a pane: the files attached to the represented object (a document, client, item or
// project), kept in the object's own folder inside the database package and read again from there after
// every change. Adding copies a file in under its own name, "name(1).ext" when the name is taken, never
// outside the folder and never half: a file that cannot be read is reported and leaves nothing behind.
// Removing asks first. Files open with their default application or are shown in the file manager.
// Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QFileInfoList>
#include <QUrl>

#include <memory>

class MOBase;
class QStandardItemModel;
namespace Ui {
class AssetsView;
}

class INAssetsViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INAssetsViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INAssetsViewController() override;

    void setRepresentedObject(const QVariant &object) override;

    // The attached files, in the order the folder lists them (by name).
    const QFileInfoList &files() const { return m_files; }
    void reloadFiles();

    // What the file commands act on: the right-clicked row alone when it lies outside the selection,
    // else the selected files.
    QFileInfoList selectedFilesByRecognizingTableRowClick() const;
    void setClickedRow(int row) { m_clickedRow = row; }

    // Asks for a file and copies it in.
    void addFile();
    // Copies the file into the object's folder; the path it was copied to, or empty with *error.
    QString addFileFromURL(const QUrl &url, Error *error = nullptr);
    // Asks "Really delete?" and removes the applicable file on the first button.
    void removeFile();
    bool removeFileAtPath(const QString &path, Error *error = nullptr);
    void openFile();
    // Shows the applicable file in the file manager; without one, the object's folder (made if missing).
    void revealFile();

    // The name a file is copied in under: its last path component, with separators and the names "." and
    // ".." (which would leave the folder) replaced, "file" when nothing is left.
    static QString safeFileName(const QString &name);

protected:
    QWidget *loadView() override;

private:
    MOBase *object() const;
    void presentError(const Error &error);
    void updateButtons();

    QFileInfoList m_files;
    QStandardItemModel *m_model;
    std::unique_ptr<Ui::AssetsView> m_ui;
    int m_clickedRow = -1;
};

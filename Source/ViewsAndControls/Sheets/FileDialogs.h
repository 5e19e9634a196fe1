// Open and save panels, run as sheets on a window. A database or a layout is a package: a folder with
// an extension (".ambreldb3", ".alayout") that the user picks as a whole, like a file, never entering
// it. The application shows Qt's file dialog; tests stand a recording one in its place. Main thread only.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

struct FilePanelOptions
{
    QString title;
    QString prompt; // the text of the accept button ("Import", "Export"); the dialog's own when empty
    QString directory; // where the panel opens; the last place the user was when empty
    QString nameFieldValue; // save panels: the name proposed
    // Extensions without the dot ("xml", "csv", "ambreldb3"); empty: every file.
    QStringList allowedTypes;
    // Extensions of package folders among the allowed types, chosen as a whole.
    QStringList packageTypes;
    bool canChooseDirectories = false; // open panels: plain folders
    bool allowsMultipleSelection = false; // open panels
};

class FileDialogs
{
public:
    // 1 with the chosen locations, or 0 (cancelled) with none.
    using OpenDidEnd = std::function<void(int returnCode, const QList<QUrl> &urls)>;
    using SaveDidEnd = std::function<void(int returnCode, const QUrl &url)>;

    virtual ~FileDialogs() = default;

    // Both return at once and call `didEnd` once the panel has closed (from the event loop, never from
    // within the panel's own handling of a key or click).
    virtual void runOpenPanel(QWidget *window, const FilePanelOptions &options, OpenDidEnd didEnd) = 0;
    virtual void runSavePanel(QWidget *window, const FilePanelOptions &options, SaveDidEnd didEnd) = 0;
};

// Qt's file dialog (its own, not the platform's, so packages can be chosen as a whole) as a sheet.
class PackageFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class Kind { Open, Save };

    PackageFileDialog(QWidget *parent, Kind kind, const FilePanelOptions &options);

    // What the user chose: files, folders or whole packages.
    QList<QUrl> chosenUrls() const;
    // Whether `path` is a package of one of the panel's package types.
    bool isPackage(const QString &path) const;
    // A package named in the name field or selected in the list is chosen, not entered; a save panel
    // asks before it replaces one (unless told not to confirm).
    void accept() override;

private:
    void directoryWasEntered(const QString &path);

    Kind m_kind;
    QStringList m_packageTypes;
    QString m_chosenPackage;
};

class QtFileDialogs : public FileDialogs
{
public:
    void runOpenPanel(QWidget *window, const FilePanelOptions &options, OpenDidEnd didEnd) override;
    void runSavePanel(QWidget *window, const FilePanelOptions &options, SaveDidEnd didEnd) override;
};

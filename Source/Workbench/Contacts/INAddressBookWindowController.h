// The sheet in which the user picks people of the address book ("AddressBookWindow"): the book chosen
// (a vCard file or a folder of them, kept in the user defaults), the people in it by name, and problems
// reading it. Import is enabled while someone is picked. Made for one run; main thread only.
#pragma once

#include "ViewsAndControls/Sheets/SheetRunner.h"
#include "Workbench/Contacts/INAddressBook.h"

#include <QObject>

#include <memory>

class FileDialogs;
class INWindowController;
class QDialog;
class UserDefaults;
namespace Ui {
class AddressBookWindow;
}

class INAddressBookWindowController : public QObject
{
    Q_OBJECT

public:
    INAddressBookWindowController(UserDefaults &defaults, FileDialogs *fileDialogs, QObject *parent = nullptr);
    ~INAddressBookWindowController() override;

    QDialog *window() const;
    // Reads the book at the path (off the main thread, under a progress window), keeps it as the chosen
    // one and lists its people.
    void chooseBook(const QString &path);
    const INAddressBook &book() const { return m_book; }
    // Picks the people at these positions of the book.
    void setSelectedIndexes(const QList<int> &indexes);
    QList<ABPerson> selectedRecords() const;

    // Shows the sheet and reads the book chosen last time, if any.
    void beginSheet(QWidget *parent, SheetRunner &runner, SheetRunner::DidEnd didEnd);

private:
    void runPanel(bool folder);
    void refreshState();

    UserDefaults &m_defaults;
    FileDialogs *m_fileDialogs;
    std::unique_ptr<Ui::AddressBookWindow> m_ui;
    std::unique_ptr<INWindowController> m_sheet;
    INAddressBook m_book;
};

/*
 * Runs the sheet that imports people from an address book. Choosing a file or a folder opens the
 * file dialogs, and the chosen book is read off the main thread under a progress window. Its
 * people fill the list in book order, and Import is enabled only while a row is selected.
 * selectedRecords maps rows back to people by position, which holds because chooseBook refills the
 * list from m_book entry for entry. beginSheet reopens the last book that yielded people.
 */
#include "Workbench/Contacts/INAddressBookWindowController.h"

#include "Platform/Foundation/OffMainThread.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Windows/INProgressWindowController.h"

#include "ui_AddressBookWindow.h"

#include <QDir>
#include <QPushButton>
#include <QUrl>

INAddressBookWindowController::INAddressBookWindowController(UserDefaults &defaults, FileDialogs *fileDialogs, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_fileDialogs(fileDialogs)
    , m_ui(std::make_unique<Ui::AddressBookWindow>())
{
    m_sheet = std::make_unique<INWindowController>([this](QDialog *dialog) { m_ui->setupUi(dialog); });
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(localizedAppString(QStringLiteral("Import")));
    connect(m_ui->chooseFileButton, &QPushButton::clicked, this, [this] { runPanel(false); });
    connect(m_ui->chooseFolderButton, &QPushButton::clicked, this, [this] { runPanel(true); });
    connect(m_ui->peopleList, &QListWidget::itemSelectionChanged, this, &INAddressBookWindowController::refreshState);
    // Sets the placeholder text and disables Import before any book is chosen.
    refreshState();
}

INAddressBookWindowController::~INAddressBookWindowController() = default;

QDialog *INAddressBookWindowController::window() const
{
    return m_sheet->window();
}

void INAddressBookWindowController::runPanel(bool folder)
{
    if (!m_fileDialogs)
        return;
    FilePanelOptions options;
    options.title = localizedAppString(QStringLiteral("Choose Address Book"));
    options.prompt = localizedAppString(QStringLiteral("Choose"));
    options.canChooseDirectories = folder;
    // Only file mode limits the panel to "vcf"; folder mode accepts any folder.
    if (!folder)
        options.allowedTypes = { QStringLiteral("vcf") };
    // The guarded pointer lets the panel end safely after this controller is gone. Only return
    // code 1 with at least one URL chooses a book, and then only the first URL.
    QPointer<INAddressBookWindowController> self(this);
    m_fileDialogs->runOpenPanel(window(), options, [self](int returnCode, const QList<QUrl> &urls) {
        if (self && returnCode == 1 && !urls.isEmpty())
            self->chooseBook(urls.first().toLocalFile());
    });
}

void INAddressBookWindowController::chooseBook(const QString &path)
{
    // A large book, or one on a slow mount, takes a while: its cards are read off the main thread, which
    // keeps the windows drawn under the progress window meanwhile.
    INProgressWindowController progress(window());
    progress.setTitle(localizedAppString(QStringLiteral("Reading the address book...")));
    progress.showModalFor(window());
    Error error;
    INAddressBook book;
    OffMainThread::run([&] {
        // The progress callback sets the maximum on every file, since the total is known only
        // inside read.
        book = INAddressBook::read(path, &error, [&progress](qsizetype done, qsizetype total) {
            progress.setMaxValue(double(total));
            progress.setCurrentValue(double(done));
        });
    });
    progress.close();
    // m_book is replaced even when reading failed, so a failed choice empties the list. The path
    // is stored only when people were read, so a bad pick keeps the remembered book.
    m_book = std::move(book);
    if (!m_book.people().isEmpty())
        INAddressBook::setChosenPath(m_defaults, path);
    m_ui->bookLabel->setText(QDir::toNativeSeparators(path));
    m_ui->problemLabel->setText(error.isNull() ? QString() : error.localizedDescription());
    m_ui->problemLabel->setVisible(!error.isNull());
    m_ui->peopleList->clear();
    for (const ABPerson &person : m_book.people()) {
        const QString name = INAddressBook::displayName(person);
        // Nameless people still get a row ("No Name"), keeping rows and m_book entries one to one.
        m_ui->peopleList->addItem(name.isEmpty() ? localizedAppString(QStringLiteral("No Name")) : name);
    }
    refreshState();
}

void INAddressBookWindowController::setSelectedIndexes(const QList<int> &indexes)
{
    m_ui->peopleList->clearSelection();
    for (int index : indexes)
        if (QListWidgetItem *item = m_ui->peopleList->item(index))
            item->setSelected(true);
}

QList<ABPerson> INAddressBookWindowController::selectedRecords() const
{
    QList<ABPerson> people;
    for (int row = 0; row < m_ui->peopleList->count(); ++row)
        if (m_ui->peopleList->item(row)->isSelected() && row < m_book.people().size())
            people.append(m_book.people().at(row));
    return people;
}

void INAddressBookWindowController::refreshState()
{
    // The placeholder appears only while no book path has been shown.
    if (m_ui->bookLabel->text().isEmpty())
        m_ui->bookLabel->setText(localizedAppString(QStringLiteral("Choose a vCard file or a folder of them.")));
    m_ui->problemLabel->setVisible(!m_ui->problemLabel->text().isEmpty());
    // Import stays enabled only while at least one person is selected.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!m_ui->peopleList->selectedItems().isEmpty());
}

void INAddressBookWindowController::beginSheet(QWidget *parent, SheetRunner &runner, SheetRunner::DidEnd didEnd)
{
    m_sheet->beginSheet(parent, runner, std::move(didEnd));
    // The book chosen last time, read once the sheet shows, so that its progress shows over it.
    if (const QString chosen = INAddressBook::chosenPath(m_defaults); !chosen.isEmpty())
        chooseBook(chosen);
    m_ui->peopleList->setFocus();
}

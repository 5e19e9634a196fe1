// The client picker: a popover that lists clients or suppliers as the user types (the store asked for
// at most kResultLimit matches a short pause after the last key, so a database of any size opens it at
// once), chooses one with Return or a double click, and can make a new client in place from a short
// form. When the popover closes, chosen or not, the picker tells its target (`onClose`), which reads
// `doneButtonClicked` and `selectedClient`. Used by a document's head, the new-document window and
// projects. Owned by its popover while it shows; main thread only.
#pragma once

#include "ViewsAndControls/Popover/VQPopover.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class ManagedObjectContext;
class MOClient;
class QWidget;
namespace Ui {
class ClientPicker;
}

class INClientPicker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kResultLimit = 50;
    // The pause after the last key before the store is asked.
    static constexpr int kSearchDelayMilliseconds = 150;
    enum Segment { ClientsSegment = 0, SuppliersSegment = 1 };

    explicit INClientPicker(ManagedObjectContext &context, QObject *parent = nullptr);
    ~INClientPicker() override;

    // Clients (segment 0) or suppliers whose company, a contact's name or e-mail or an address's city
    // contain the text, or whose number begins with it, without regard to case and accents; all of the
    // role for no text. At most `limit` (the first by company and number), ordered by their titles.
    static QList<MOClient *> clientsMatching(ManagedObjectContext &context, const QString &text, Segment segment,
                                            int limit = kResultLimit);

    // How a client is named in the picker and the fields that open it: its primary name, else the other
    // name (a client not marked as a company may have only a company name), else "Unnamed Client".
    static QString titleOfClient(const MOClient &client);

    QWidget *view();
    // Opens the picker in a transient popover below `view`; `onClose` hears of the close once.
    void runOnView(QWidget *view, std::function<void(INClientPicker &)> onClose);
    VQPopover *popover() const { return m_popover; }

    // --- What the user does ---------------------------------------------------------------------------
    Segment segment() const { return m_segment; }
    void setSegment(Segment segment);
    QString searchText() const;
    void setSearchText(const QString &text);
    // Asks the store now (the search field asks after its pause).
    void refresh();
    const QList<MOClient *> &results() const { return m_results; }
    MOClient *selectedClient() const;
    void setSelectedClient(MOClient *client);
    bool doneButtonClicked() const { return m_doneButtonClicked; }
    // Chooses the selected client and closes.
    void closePopoverWithSuccess();
    void closePopoverWithCancel();

    // The new-client form's values ("company", "isCompany", "isClient", "isSupplier", "contact"
    // {"salutation", "firstName", "lastName", "email"}, "address" {"streetNr", "zip", "city", "state",
    // "country"}), reset on each run.
    QVariantMap &clientDict() { return m_clientDict; }
    void showNewClientView();
    void closeNewClientView();
    // Makes the client of the form (numbered, as one undo step), chooses it and closes.
    MOClient *doneNewClient();

protected:
    // Down in the search field goes on to the list.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readClientDict();
    void resetClientDict();
    void showResults();
    void popoverDidClose();

    QPointer<ManagedObjectContext> m_context;
    QPointer<QWidget> m_view;
    std::unique_ptr<Ui::ClientPicker> m_ui;
    QPointer<VQPopover> m_popover;
    QTimer m_searchTimer;
    Segment m_segment = ClientsSegment;
    QList<MOClient *> m_results;
    // The listed clients stay while they are listed.
    std::vector<ManagedObjectHold> m_resultHolds;
    ManagedObjectHold m_selected;
    bool m_doneButtonClicked = false;
    QVariantMap m_clientDict;
    std::function<void(INClientPicker &)> m_onClose;
};

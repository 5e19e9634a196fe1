// The client field of a form (a document's head, the new-document window): shows the chosen client's
// name like a pop-up button, and opens the client picker in its place (a click, Space, Up or Down), so
// no form ever lists every client. Tells `clientChosen` when the user picked one. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QComboBox>
#include <QPointer>

class INClientPicker;
class ManagedObjectContext;
class MOClient;

class INClientChooser : public QComboBox
{
    Q_OBJECT

public:
    explicit INClientChooser(QWidget *parent = nullptr);
    ~INClientChooser() override;

    void setManagedObjectContext(ManagedObjectContext *context);
    MOClient *client() const;
    // Shows the client (null: "No Client"); tells nobody.
    void setClient(MOClient *client);
    // Lets go of the client and the picker's results: the database is closing, and nothing of it may be
    // held beyond its context.
    void releaseObjects();
    // The picker while it is open (made on first use).
    INClientPicker *picker() const { return m_picker; }

    // Opens the picker below the field.
    void showPopup() override;

protected:
    // Up and Down open the picker too: there is no other client to step to here.
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

signals:
    void clientChosen(MOClient *client);

private:
    QPointer<ManagedObjectContext> m_context;
    ManagedObjectHold m_client;
    INClientPicker *m_picker = nullptr;
};

// The client field of a form (a document's head, the new-document window): opens the client picker, so
// no form ever lists every client, and tells `clientChosen` when the user picked one. Main thread only.
#pragma once

#include "Workbench/Contacts/INObjectChooser.h"

class INClientPicker;
class MOClient;

class INClientChooser : public INObjectChooser
{
    Q_OBJECT

public:
    explicit INClientChooser(QWidget *parent = nullptr);
    ~INClientChooser() override;

    MOClient *client() const;
    // Shows the client (null: "No Client"); tells nobody.
    void setClient(MOClient *client);
    // The picker while it is open (made on first use).
    INClientPicker *picker() const { return m_picker; }

    // Opens the picker below the field.
    void showPopup() override;

signals:
    void clientChosen(MOClient *client);

protected:
    void discardPicker() override;

private:
    INClientPicker *m_picker = nullptr;
};

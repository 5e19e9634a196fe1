/*
 * Shows the chosen client's title in the chooser field. On popup it runs an INClientPicker, made
 * on first use and kept until discardPicker; the picker's completion sets the client and emits
 * clientChosen.
 */
#include "Workbench/Contacts/INClientChooser.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/Contacts/INClientPicker.h"

INClientChooser::INClientChooser(QWidget *parent)
    : INObjectChooser(parent)
{
    // The chooser starts out showing the "No Client" title.
    setClient(nullptr);
}

INClientChooser::~INClientChooser() = default;

MOClient *INClientChooser::client() const
{
    return dynamic_cast<MOClient *>(object());
}

void INClientChooser::setClient(MOClient *client)
{
    setObject(client, client ? INClientPicker::titleOfClient(*client) : localizedAppString(QStringLiteral("No Client")));
}

void INClientChooser::discardPicker()
{
    delete m_picker;
    // Clearing the pointer makes the next showPopup build a new picker.
    m_picker = nullptr;
}

void INClientChooser::showPopup()
{
    if (!managedObjectContext() || !isEnabled())
        return;
    if (!m_picker)
        m_picker = new INClientPicker(*managedObjectContext(), this);
    m_picker->setSelectedClient(client());
    // The guard lets the completion do nothing if the chooser was destroyed while the picker ran.
    QPointer<INClientChooser> self(this);
    m_picker->runOnView(this, [self](INClientPicker &picker) {
        // Cancelling, or finishing with no client, leaves both the field and the signal untouched.
        if (!self || !picker.doneButtonClicked() || !picker.selectedClient())
            return;
        self->setClient(picker.selectedClient());
        emit self->clientChosen(picker.selectedClient());
        self->setFocus();
    });
}

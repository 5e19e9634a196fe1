#include "Workbench/Contacts/INClientChooser.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Contacts/INClientPicker.h"

#include <QKeyEvent>
#include <QWheelEvent>

INClientChooser::INClientChooser(QWidget *parent)
    : QComboBox(parent)
{
    setClient(nullptr);
}

INClientChooser::~INClientChooser() = default;

void INClientChooser::setManagedObjectContext(ManagedObjectContext *context)
{
    if (m_context == context)
        return;
    m_context = context;
    delete m_picker;
    m_picker = nullptr;
}

MOClient *INClientChooser::client() const
{
    auto *client = dynamic_cast<MOClient *>(m_client.get());
    return client && !client->isDeleted() ? client : nullptr;
}

void INClientChooser::setClient(MOClient *client)
{
    m_client = ManagedObjectHold(client);
    const QString title = client ? INClientPicker::titleOfClient(*client) : localizedAppString(QStringLiteral("No Client"));
    if (count() != 1)
        addItem(title);
    setItemText(0, title);
    setCurrentIndex(0);
}

void INClientChooser::releaseObjects()
{
    m_client = {};
    delete m_picker;
    m_picker = nullptr;
    m_context = nullptr;
}

void INClientChooser::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        showPopup();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void INClientChooser::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

void INClientChooser::showPopup()
{
    if (!m_context || !isEnabled())
        return;
    if (!m_picker)
        m_picker = new INClientPicker(*m_context, this);
    m_picker->setSelectedClient(client());
    QPointer<INClientChooser> self(this);
    m_picker->runOnView(this, [self](INClientPicker &picker) {
        if (!self || !picker.doneButtonClicked() || !picker.selectedClient())
            return;
        self->setClient(picker.selectedClient());
        emit self->clientChosen(picker.selectedClient());
        self->setFocus();
    });
}

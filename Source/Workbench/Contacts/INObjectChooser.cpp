/*
 * A combo box that always shows one item: the chosen object's title. It holds the context weakly
 * and the shown object by a hold. Any change or loss of the context discards the subclass's
 * picker.
 */
#include "Workbench/Contacts/INObjectChooser.h"

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QKeyEvent>
#include <QWheelEvent>

INObjectChooser::INObjectChooser(QWidget *parent)
    : QComboBox(parent)
{ }

ManagedObjectContext *INObjectChooser::managedObjectContext() const
{
    return m_context;
}

void INObjectChooser::setManagedObjectContext(ManagedObjectContext *context)
{
    // Setting the same context again keeps the existing picker.
    if (m_context == context)
        return;
    m_context = context;
    discardPicker();
}

void INObjectChooser::releaseObjects()
{
    m_object = {};
    discardPicker();
    // The context is cleared only after discardPicker, so that call still sees the old context.
    m_context = nullptr;
}

ManagedObject *INObjectChooser::object() const
{
    ManagedObject *object = m_object.get();
    return object && !object->isDeleted() ? object : nullptr;
}

void INObjectChooser::setObject(ManagedObject *object, const QString &title)
{
    m_object = ManagedObjectHold(object);
    // The box keeps exactly one item; any other count is rebuilt to one before its text is set.
    if (count() != 1) {
        clear();
        addItem(title);
    }
    setItemText(0, title);
    setCurrentIndex(0);
}

void INObjectChooser::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        showPopup();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void INObjectChooser::wheelEvent(QWheelEvent *event)
{
    // Ignoring the wheel event keeps scrolling from changing the field and passes the event on to
    // the parent.
    event->ignore();
}

/*
 * Base view controller that creates its widget lazily through loadView and then viewDidLoad, emits
 * signals on title and represented-object changes, and holds a represented ManagedObject.
 */
#include "Workbench/View/INViewController.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObject.h"

#include <QWidget>

INViewController::INViewController(QObject *parent)
    : QObject(parent)
{
}

INViewController::~INViewController()
{
    // QPointer turns null if a window already deleted the view, which makes this delete a no-op.
    delete m_view.data();
}

QWidget *INViewController::view()
{
    if (!m_viewLoaded) {
        // The flag is set before loading so a view() call made from loadView or viewDidLoad does
        // not load again.
        m_viewLoaded = true;
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget *INViewController::loadView()
{
    return new QWidget;
}

void INViewController::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void INViewController::setRepresentedObject(const QVariant &object)
{
    m_representedObject = object;
    // Objects that are not ManagedObjects give a null hold.
    m_representedHold = ManagedObjectHold(dynamic_cast<ManagedObject *>(KeyValue::object(object)));
    emit representedObjectChanged();
}

// The base of the workbench's view controllers: a controller that owns the logic of one piece of a window
// and the widget that shows it, made on first use. It carries a title and the object it is about (its
// represented object); a stored object it represents is held, so the window's context keeps it while
// the controller shows it. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;

class INViewController : public QObject
{
    Q_OBJECT

public:
    explicit INViewController(QObject *parent = nullptr);
    // Deletes the view unless a window took it and deleted it already.
    ~INViewController() override;

    // The view, made by loadView() on first use.
    QWidget *view();
    bool isViewLoaded() const { return m_viewLoaded; }

    const QString &title() const { return m_title; }
    void setTitle(const QString &title);

    const QVariant &representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const QVariant &object);

signals:
    void titleChanged();
    void representedObjectChanged();

protected:
    // Makes the view; the base makes an empty widget.
    virtual QWidget *loadView();
    // After the view was made.
    virtual void viewDidLoad() { }

private:
    QPointer<QWidget> m_view;
    bool m_viewLoaded = false;
    QString m_title;
    QVariant m_representedObject;
    ManagedObjectHold m_representedHold;
};

// The field of a form for one object chosen in a picker (a document's client or project): shows the
// chosen object's name like a pop-up button and opens the subclass's picker in its place (a click, Space,
// Up or Down), so no form ever lists a whole entity. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QComboBox>
#include <QPointer>

class ManagedObjectContext;

class INObjectChooser : public QComboBox
{
    Q_OBJECT

public:
    explicit INObjectChooser(QWidget *parent = nullptr);

    ManagedObjectContext *managedObjectContext() const;
    void setManagedObjectContext(ManagedObjectContext *context);
    // Lets go of the object and the picker's results: the database is closing, and nothing of it may be
    // held beyond its context.
    void releaseObjects();

protected:
    // The object shown (null when none, or deleted since).
    ManagedObject *object() const;
    // Shows the object under the title; tells nobody.
    void setObject(ManagedObject *object, const QString &title);
    // The picker goes with the context it was made for.
    virtual void discardPicker() = 0;

    // Up and Down open the picker too: there is no other object to step to here.
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QPointer<ManagedObjectContext> m_context;
    ManagedObjectHold m_object;
};

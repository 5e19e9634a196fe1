// Fills a form's pop-ups with stored objects and holds them while the form shows them. An item's data
// is its object, so the window's context must keep every listed object through its releases
// (ManagedObjectContext::releaseUnusedObjects), not only the chosen one. The holds go with the filler
// (the form closes), by release(), and before the context of a workbench goes (its will-close
// notification): the pop-ups are emptied then, so no item names an object that is gone and no hold
// outlives its context. The owner of a form that names objects elsewhere (a list's rows and menus)
// holds them here too. Main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class ManagedObject;
class ManagedObjectContext;
class QComboBox;

class INObjectPopUpFiller
{
public:
    using Title = std::function<QString(ManagedObject *)>;

    INObjectPopUpFiller() = default;
    ~INObjectPopUpFiller();
    INObjectPopUpFiller(const INObjectPopUpFiller &) = delete;
    INObjectPopUpFiller &operator=(const INObjectPopUpFiller &) = delete;

    // Fills the pop-up with the objects titled by `title`, after an item `noneTitle` without object when
    // one is given, and chooses `chosen` (put first when it is not among the objects; the none item, or
    // no item, for null). What the pop-up listed before is let go.
    void fill(QComboBox *popUp, QList<ManagedObject *> objects, ManagedObject *chosen, const Title &title,
              const QString &noneTitle = {});
    // Holds the objects the form names outside its pop-ups, in place of those held so before.
    void hold(const QList<ManagedObject *> &objects);
    // Empties the pop-ups filled and lets go of every object.
    void release();

    // Heard before the holds go because the context goes, so the owner lets go of what names them.
    std::function<void()> contextWillGo;

private:
    struct PopUp
    {
        QPointer<QComboBox> popUp;
        std::vector<ManagedObjectHold> holds;
    };

    void follow(const ManagedObjectContext *context);

    std::vector<PopUp> m_popUps;
    std::vector<ManagedObjectHold> m_held;
    const ManagedObjectContext *m_context = nullptr;
    NotificationCenter::Observation m_contextGoes;
};

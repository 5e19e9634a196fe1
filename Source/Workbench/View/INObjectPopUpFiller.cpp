/*
 * Fills combo boxes with managed objects and keeps a hold on each listed object while its combo
 * box shows it, plus a separate list of holds from hold(). It follows the context of the objects
 * it lists. When that context's workbench announces it will close, contextWillGo is called and
 * everything is released, clearing each filled combo box.
 */
#include "Workbench/View/INObjectPopUpFiller.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QComboBox>

#include <algorithm>

INObjectPopUpFiller::~INObjectPopUpFiller()
{
    release();
}

void INObjectPopUpFiller::fill(QComboBox *popUp, QList<ManagedObject *> objects, ManagedObject *chosen,
                               const Title &title, const QString &noneTitle)
{
    if (!popUp)
        return;
    // Each combo box has one record, so filling it again replaces that box's holds instead of
    // adding to them.
    auto found = std::find_if(m_popUps.begin(), m_popUps.end(), [popUp](const PopUp &filled) { return filled.popUp == popUp; });
    if (found == m_popUps.end()) {
        m_popUps.push_back({ popUp, {} });
        found = m_popUps.end() - 1;
    }
    // A chosen object missing from the list is put first, so it can still be selected.
    if (chosen && !objects.contains(chosen))
        objects.prepend(chosen);
    // The new objects are held before the old ones go: a context release in between keeps both.
    std::vector<ManagedObjectHold> holds(objects.cbegin(), objects.cend());
    popUp->clear();
    found->holds = std::move(holds);
    const bool hasNone = !noneTitle.isEmpty();
    if (hasNone)
        popUp->addItem(noneTitle);
    for (ManagedObject *object : std::as_const(objects)) {
        follow(object->managedObjectContext());
        popUp->addItem(title(object), KeyValue::fromObject(object));
    }
    // With a none title and the second object chosen, the index is 1 + 1 = 2. With no choice, the
    // none row (0) is selected, or nothing (-1) when there is no none title.
    const int chosenIndex = chosen ? int(objects.indexOf(chosen)) + (hasNone ? 1 : 0) : (hasNone ? 0 : -1);
    popUp->setCurrentIndex(chosenIndex);
}

void INObjectPopUpFiller::hold(const QList<ManagedObject *> &objects)
{
    std::vector<ManagedObjectHold> holds;
    holds.reserve(std::size_t(objects.size()));
    for (ManagedObject *object : objects) {
        if (!object)
            continue;
        follow(object->managedObjectContext());
        holds.emplace_back(object);
    }
    // Replaces any holds made by an earlier call.
    m_held = std::move(holds);
}

void INObjectPopUpFiller::release()
{
    for (const PopUp &filled : m_popUps) {
        if (filled.popUp)
            filled.popUp->clear();
    }
    m_popUps.clear();
    m_held.clear();
    m_contextGoes.reset();
    m_context = nullptr;
}

void INObjectPopUpFiller::follow(const ManagedObjectContext *context)
{
    // Only one context is followed at a time; switching to a new one drops the observer for the
    // old one.
    if (!context || context == m_context)
        return;
    m_context = context;
    m_contextGoes.reset();
    INWorkbench *workbench = INWorkbench::workbenchForManagedObjectContext(context);
    // Without a workbench for the context, nothing is observed and the holds stay until release.
    if (!workbench)
        return;
    m_contextGoes = workbench->notificationCenter().observe(INWorkbench::kWillCloseNotification, workbench,
                                                            [this](const Notification &) {
                                                                if (contextWillGo)
                                                                    contextWillGo();
                                                                release();
                                                            });
}

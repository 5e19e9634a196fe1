/*
 * Implements the workbench action base and its two generic kinds. The base stores a title, an icon
 * and a guarded delegate. The factory functions wrap a member-function call or a block in a new
 * shared action. selectActionForEntry builds a block that, when the workbench runs it, first
 * settles the sidebar selection for the entry. It then points the entry controller at the entry's
 * type and selects the entry there.
 */
#include "Workbench/Actions/INWorkbenchAction.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Predicates/Predicate.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

void INWorkbenchAction::setImageNamed(const QString &name)
{
    m_image = Icons::icon(name);
}

INWorkbenchActionDelegate *INWorkbenchAction::delegate() const
{
    // The delegate is kept as a plain QObject, and dynamic_cast gives null in two cases: when that
    // object is gone, and when it does not implement INWorkbenchActionDelegate. Callers see null
    // either way.
    return dynamic_cast<INWorkbenchActionDelegate *>(m_delegate.data());
}

void INWorkbenchAction::setDelegate(QObject *delegate)
{
    m_delegate = delegate;
}

void INWorkbenchAction::performWithWorkbench(INWorkbench &workbench)
{
    Q_UNUSED(workbench);
}

INWorkbenchActionPtr INWorkbenchAction::actionWithBlock(std::function<void(INWorkbench &)> block)
{
    return std::make_shared<INWorkbenchBlockAction>(std::move(block));
}

INWorkbenchActionPtr INWorkbenchAction::selectActionForEntry(MOEntry *entry)
{
    // The block captures a ManagedObjectHold of the entry, not the raw pointer, and reads it back
    // only when it runs. A null result at that point makes the block do nothing.
    const ManagedObjectHold held(entry);
    return actionWithBlock([held](INWorkbench &workbench) {
        auto *document = static_cast<MOEntry *>(held.get());
        if (!document)
            return;
        const QString key = QString::fromLatin1(INWorkbench::kEntryControllerKey);
        MOEntryType *type = document->entryType();
        const QVariant object = KeyValue::fromObject(document);
        const QVariant typeObject = KeyValue::fromObject(type);
        // The sidebar is settled first. A type with its own node selects that node. A draft
        // selects the drafts node. Otherwise the sidebar's selection, if there is a sidebar, is
        // cleared. In every branch the content part below still runs.
        if (type && type->showsInSidebar())
            workbench.selectObjectWithRepresentedObject(object, key, typeObject);
        else if (document->isDraft())
            workbench.selectObject(object, key, INSidebarRootItem::kDraftsIdentifier);
        else if (INWorkbenchSidebarViewController *sidebar = workbench.sidebarViewController())
            sidebar->deselectNode(); // the list of a type no node stands for
        INWorkbenchContentController *controller = workbench.contentControllerForKey(key);
        if (!controller)
            return;
        // The pane is first filtered to documents of the entry's type and made to represent that
        // type. Only then is it brought to front and the entry selected in it.
        controller->setContentPredicate(Predicate::parse(QStringLiteral("entryType == %@"), { typeObject }));
        controller->setRepresentedObject(typeObject);
        workbench.selectContentControllerWithKey(key);
        controller->selectObject(object);
    });
}

void INWorkbenchTargetSelectorAction::performWithWorkbench(INWorkbench &workbench)
{
    Q_UNUSED(workbench);
    // An action built without a call does nothing when run.
    if (m_call)
        m_call(this);
}

void INWorkbenchBlockAction::performWithWorkbench(INWorkbench &workbench)
{
    if (m_block)
        m_block(workbench);
}

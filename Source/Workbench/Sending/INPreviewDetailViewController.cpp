#include "Workbench/Sending/INPreviewDetailViewController.h"

#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Workbench/Sending/INPreviewDelegate.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QEvent>
#include <QMenu>
#include <QToolButton>

INPreviewDetailViewController::INPreviewDetailViewController(INWorkbench *workbench,
                                                             std::unique_ptr<INPreviewDelegate> delegate, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_delegate(std::move(delegate))
{
    AMBREL_ASSERT(m_delegate, "Preview delegate expected");
    setTitle(localizedAppString(QStringLiteral("Preview")));
}

INPreviewDetailViewController::~INPreviewDetailViewController()
{
    // The widget renders through the delegate, which goes with this controller.
    delete m_preview.data();
}

INPreviewViewController *INPreviewDetailViewController::previewController()
{
    view();
    return m_preview;
}

void INPreviewDetailViewController::setSendMenu(QMenu *menu)
{
    m_sendMenu = menu;
    if (m_preview)
        m_preview->sendButton()->setMenu(menu);
}

QWidget *INPreviewDetailViewController::loadView()
{
    m_preview = new INPreviewViewController;
    m_preview->setDelegate(m_delegate.get());
    // The delegates' data sources read the sorting from the workbench's defaults.
    if (workbench())
        m_preview->setSortingDefaults(&workbench()->userDefaults());
    // A detail pane is narrower than a page at 100 %: the page fits its width until the user zooms.
    m_preview->setFitsWidth(true);
    m_preview->sendButton()->setMenu(m_sendMenu);
    m_preview->installEventFilter(this);
    return m_preview;
}

UndoManager *INPreviewDetailViewController::undoManager() const
{
    return m_preview ? m_preview->undoManager() : nullptr;
}

void INPreviewDetailViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    showRepresentedObject();
}

bool INPreviewDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A widget being destroyed is hidden too, when it is no preview any more: qobject_cast sees that.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide)
        && qobject_cast<INPreviewViewController *>(watched)) {
        m_onScreen = event->type() == QEvent::Show;
        showRepresentedObject();
    }
    return INWorkbenchDetailViewController::eventFilter(watched, event);
}

void INPreviewDetailViewController::showRepresentedObject()
{
    if (!m_preview)
        return;
    // Off screen the preview lets go of the object, so its edits cost no rendering until it shows again.
    ManagedObject *object = m_onScreen ? dynamic_cast<ManagedObject *>(KeyValue::object(representedObject())) : nullptr;
    if (object != m_preview->representedObject())
        m_preview->setRepresentedObject(object);
}

void INPreviewDetailViewController::workbenchWillClose(const Notification &notification)
{
    if (m_preview)
        m_preview->workbenchWillClose();
    INWorkbenchDetailViewController::workbenchWillClose(notification);
}

/*
 * Shows one layout record on the layouts pane's detail page. setRepresentedObject loads the
 * record's layout content, passes it to the designer when one exists, and titles the page.
 * viewDidLoad fills the host view with either the designer's view or a scroll area holding a
 * picture label. The designer factory is a function-local static shared by all pages, so a page
 * gets a designer only if the factory was set before that page was constructed. The undo manager
 * comes from the loaded content and is null while none is loaded.
 */
#include "Workbench/Layouts/INLayoutEditViewController.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/WorkbenchLog.h"

#include "ui_LayoutEditView.h"

#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QScrollArea>

namespace {

INLayoutEditViewController::DesignerFactory &sharedFactory()
{
    // This stays empty until setDesignerFactory assigns it, and it is created on first use.
    static INLayoutEditViewController::DesignerFactory factory;
    return factory;
}

} // namespace

void INLayoutEditViewController::setDesignerFactory(DesignerFactory factory)
{
    sharedFactory() = std::move(factory);
}

INLayoutEditViewController::INLayoutEditViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    // Without a factory, m_designer stays null for the page's whole life, and the page uses the
    // picture view.
    if (sharedFactory())
        m_designer = sharedFactory()(*workbench);
}

INLayoutEditViewController::~INLayoutEditViewController() = default;

MOLayout *INLayoutEditViewController::layout() const
{
    return dynamic_cast<MOLayout *>(KeyValue::object(representedObject()));
}

void INLayoutEditViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    MOLayout *shown = layout();
    // Cleared first, so that a non-layout object or a failed load leaves none of the previous
    // layout's content; the designer is then given null.
    m_content.reset();
    if (shown) {
        Error error;
        m_content = MOLayoutContent::content(*shown, &error);
        if (!m_content)
            WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.localizedDescription()));
    }
    if (m_designer) {
        ManagedObjectContext *context = shown ? shown->managedObjectContext() : nullptr;
        // The placeholder catalog is built only once, from the context of the first shown layout
        // that has one.
        if (!m_designer->hasPlaceholderCatalog() && context)
            m_designer->setPlaceholderCatalog(ILPlaceholderCatalog::catalogWithManagedObjectContext(*context));
        m_designer->setLayout(m_content);
    }
    setTitle(shown ? shown->name() : QString());
    // showLayout does something only on a page that uses the picture view.
    showLayout();
}

UndoManager *INLayoutEditViewController::undoManager() const
{
    return m_content ? m_content->undoManager() : nullptr;
}

void INLayoutEditViewController::showDesignerView(QWidget *view)
{
    if (!m_hostView || !view)
        return;
    QLayout *host = m_hostView->layout();
    // Every item is taken out of the host layout. Widgets other than `view` are deleted later, so
    // passing the current view again keeps it and simply adds it back.
    while (QLayoutItem *item = host->takeAt(0)) {
        if (item->widget() && item->widget() != view)
            item->widget()->deleteLater();
        delete item;
    }
    host->addWidget(view);
}

QWidget *INLayoutEditViewController::loadView()
{
    auto *view = new QWidget;
    Ui::LayoutEditView form;
    form.setupUi(view);
    InterfaceLocalizer().localize(view);
    return view;
}

void INLayoutEditViewController::viewDidLoad()
{
    // The host view is looked up by its object name in the form. If it is not found,
    // showDesignerView does nothing.
    m_hostView = view()->findChild<QWidget *>(QStringLiteral("layoutDesignerHostView"));
    if (m_designer) {
        showDesignerView(m_designer->view());
        return;
    }
    // Without a designer the layout is shown as a picture of its first page.
    m_pictureView = new QScrollArea;
    m_pictureView->setAlignment(Qt::AlignCenter);
    m_pictureView->setBackgroundRole(QPalette::Dark);
    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    m_pictureView->setWidget(m_picture);
    m_pictureView->setWidgetResizable(true);
    showDesignerView(m_pictureView);
    // Called here as well, because setRepresentedObject may have run before the view was loaded,
    // when there was no label yet.
    showLayout();
}

void INLayoutEditViewController::showLayout()
{
    if (!m_picture)
        return;
    // No content, or content without a thumbnail, gives a null image. Text is then set only when a
    // layout record is shown, so an empty page stays blank.
    const QImage image = m_content ? m_content->thumbnail() : QImage();
    if (image.isNull())
        m_picture->setText(layout() ? localizedAppString(QStringLiteral("This layout has no pages to show.")) : QString());
    else
        m_picture->setPixmap(QPixmap::fromImage(image));
}

/*
 * Builds a sheet from a form. The constructor lays the form out in a SheetDialog, localises it,
 * loads the form's property list into the attributes if it names one, and then binds each widget
 * that carries a binding key path. beginSheet lends the owned dialog to a SheetRunner, and the
 * destructor destroys the dialog before the attributes.
 */
#include "ViewsAndControls/Sheets/INWindowController.h"

#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"

#include <QAbstractButton>

const char *const INWindowController::kBindingKeyPathProperty = "bindingKeyPath";
const char *const INWindowController::kIBPlistFileNameProperty = "IBPlistFileName";

INWindowController::INWindowController(const std::function<void(QDialog *)> &setupUi, QObject *parent)
    : QObject(parent)
    , m_window(std::make_unique<SheetDialog>())
{
    // The dynamic properties read below exist only after setupUi. Binding comes last, after any
    // plist has filled the attributes.
    setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    // A form may serve its fields a fixed property list of the application's resources.
    const QString plist = m_window->property(kIBPlistFileNameProperty).toString();
    if (!plist.isEmpty()) {
        Error error;
        const bool read = m_attributes.setIBPlistFileName(plist, &error);
        // A form that names a plist which cannot be read stops at this assertion, showing the read
        // error's description.
        AMBREL_ASSERT(read, qPrintable(error.localizedDescription()));
    }
    bindFields();
}

INWindowController::~INWindowController()
{
    // The binders go with the window's widgets, before the attributes they observe.
    m_window.reset();
}

QAbstractButton *INWindowController::promptButton() const
{
    return m_window->findChild<QAbstractButton *>(QStringLiteral("promptButton"));
}

void INWindowController::bindFields()
{
    // findChildren searches recursively, so fields inside nested group boxes and pages are bound
    // too.
    const QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QString keyPath = widget->property(kBindingKeyPathProperty).toString();
        if (!keyPath.isEmpty())
            new Binder(widget, &m_attributes, keyPath);
    }
}

// The runner only borrows the dialog; this controller keeps owning it.
void INWindowController::beginSheet(QWidget *parent, SheetRunner &runner, SheetRunner::DidEnd didEnd)
{
    runner.beginSheet(parent, m_window.get(), std::move(didEnd));
}

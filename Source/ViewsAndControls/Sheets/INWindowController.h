// A sheet built from a form alone: the fields of the form bind to the controller's `attributes` through
// the dynamic property "bindingKeyPath" set on them in Designer ("entry.nr", "name"), and the sheet's
// OK and Cancel end it as every sheet ends (Sheets). Callers put the values the sheet edits into the
// attributes, begin the sheet, and read the attributes back in the block when it ended with 1.
// Owned by its caller until the sheet's block has run; main thread only.
//
//     INWindowController sheet([](QDialog *d) { static Ui::RenameSheet ui; ui.setupUi(d); });
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractButton;
class SheetDialog;
class QWidget;

class INWindowController : public QObject
{
    Q_OBJECT

public:
    static const char *const kBindingKeyPathProperty; // "bindingKeyPath"
    // On the form itself: the property-list resource the attributes start from (setIBPlistFileName).
    static const char *const kIBPlistFileNameProperty; // "IBPlistFileName"

    // `setupUi` lays the form out in the dialog; its texts are localised and its fields bound afterwards.
    explicit INWindowController(const std::function<void(QDialog *)> &setupUi, QObject *parent = nullptr);
    ~INWindowController() override;

    SheetDialog *window() const { return m_window.get(); }
    // The values the sheet edits; the same dictionary on every call, empty at first.
    ObservableDictionary &attributes() { return m_attributes; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(ManagedObjectContext *context) { m_context = context; }
    // The form's button named "promptButton", or null.
    QAbstractButton *promptButton() const;

    void beginSheet(QWidget *parent, SheetRunner &runner, SheetRunner::DidEnd didEnd);

private:
    void bindFields();

    std::unique_ptr<SheetDialog> m_window;
    ObservableDictionary m_attributes;
    QPointer<ManagedObjectContext> m_context;
};

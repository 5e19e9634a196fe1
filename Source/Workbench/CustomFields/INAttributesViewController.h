// The custom fields of one object as a grid of labelled editors, dropped into a detail page's host
// widget: the visible fields of the object's attribute context in their order, never the application's
// own "@" fields. Showing a field makes no value record; the first value typed does (one undo step). The
// rows follow the field definitions at once (a field hidden, renamed or added elsewhere), and an object
// without an attribute context shows none. Given a workbench, its "Custom Fields…" button pushes the
// custom-field settings with the object's kind chosen, titled with the object's name. Owned by the page that
// hosts it; main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/CustomFields/INAttributeField.h"
#include "Workbench/View/INViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class INPreferenceCustomFieldsViewController;
class INWorkbench;
class ManagedObjectContext;
class MOAttributedEntity;
class QLineEdit;
struct ObjectsChange;
namespace Ui {
class AttributesView;
}

class INAttributesViewController : public INViewController
{
    Q_OBJECT

public:
    explicit INAttributesViewController(QObject *parent = nullptr);
    // The window the settings are pushed in; without one the button stays hidden.
    void setWorkbench(INWorkbench *workbench);
    ~INAttributesViewController() override;

    // Places the view into `host` as its only content, filling it.
    void placeInto(QWidget *host);

    void setRepresentedObject(const QVariant &object) override;
    MOAttributedEntity *attributedEntity() const;
    // The rows shown, in order.
    const QList<INAttributeField> &fields() const { return m_fields; }
    // The editor of a row (by field name), or null.
    QLineEdit *editorForField(const QString &name) const;
    void reloadAttributeFields();
    // Pushes the custom-field settings of the object's kind (made on first use); nothing without a
    // workbench or an object that has custom fields.
    void configureAttributes();
    INPreferenceCustomFieldsViewController *settingViewController() const { return m_settings; }

protected:
    QWidget *loadView() override;

private:
    void contextDidChange(const ObjectsChange &change);
    void showValues();
    void showConfigureButton();

    QList<INAttributeField> m_fields;
    QList<QPointer<QLineEdit>> m_editors;
    QPointer<ManagedObjectContext> m_context;
    QPointer<INWorkbench> m_workbench;
    INPreferenceCustomFieldsViewController *m_settings = nullptr;
    QMetaObject::Connection m_changes;
    std::unique_ptr<Ui::AttributesView> m_ui;
};

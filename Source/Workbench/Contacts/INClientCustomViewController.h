// The "Custom" detail view of a client: one field per custom field defined for clients (in their
// order), showing the client's value or the field's default, and storing what the user types as one
// undo step. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

class MOClient;
class QFormLayout;
class QLabel;
class QLineEdit;

class INClientCustomViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INClientCustomViewController(INWorkbench *workbench, QObject *parent = nullptr);

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;
    MOClient *client() const;
    // The names of the custom fields shown, in order.
    QStringList fieldNames() const;
    QLineEdit *fieldForName(const QString &name) const;

protected:
    QWidget *loadView() override;

private:
    void reloadFields();

    QFormLayout *m_form = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QList<std::pair<QString, QLineEdit *>> m_fields;
};

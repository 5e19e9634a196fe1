// The settings page of custom fields: a context (clients, catalogue items, projects, line items, or one
// document type) is chosen, and its fields are added, named, given a default, shown or hidden, reordered
// and deleted. System fields (names beginning with "@") show only while the user default
// "INDisplaySystemCustomFields" is on. Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

#include <QPointer>

class QComboBox;

class INPreferenceCustomFieldsViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferenceCustomFieldsViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    // The contexts offered: the fixed ones, then the document types' (records with "label" and
    // "attributeContext").
    QVariantList attributeContexts() const;
    const QString &selectedContext() const { return m_selectedContext; }
    void setSelectedContext(const QString &context);
    // Which fields the list shows: those of the selected context (system fields only when the user
    // default says so); none without a context.
    PredicatePtr attributesPredicate() const;
    // Shows the system fields or hides them again (the user default "INDisplaySystemCustomFields").
    void setDisplaysSystemFields(bool displays);
    bool displaysSystemFields() const;

protected:
    void setupHeader(QFormLayout *form) override;

private:
    void refreshContextPopUp();

    QString m_selectedContext;
    QPointer<QComboBox> m_contextPopUp;
};

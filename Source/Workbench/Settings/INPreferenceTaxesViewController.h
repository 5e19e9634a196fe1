// The settings page of taxes: tax groups (what is sold), the rule of the selected tax group for each
// client group (up to three named taxes, each with its rate and what it is computed on), client
// groups and item groups (each item group belongs to a tax group), and the default tax group. New
// groups get their rules from the model. Deleting a group in use, or the default one, is refused.
// Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

#include <QPointer>

class MOTaxGroup;
class QComboBox;

class INPreferenceTaxesViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferenceTaxesViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    INPreferenceListSection *taxGroups() const { return section(0); }
    INPreferenceListSection *taxRules() const { return section(1); }
    INPreferenceListSection *clientGroups() const { return section(2); }
    INPreferenceListSection *itemGroups() const { return section(3); }

    MOTaxGroup *defaultTaxGroup() const;
    // Makes the group the default (its makeDefault).
    void setDefaultTaxGroup(MOTaxGroup *group);

protected:
    void setupHeader(QFormLayout *form) override;

private:
    void showTaxRulesOfSelectedGroup();
    void refreshDefaultPopUp();

    QPointer<QComboBox> m_defaultPopUp;
};

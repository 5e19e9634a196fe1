// The settings page of number formats and counters: each document type's format and next number, and
// the formats and last numbers of clients, items and projects (database parameters). A format is
// checked as it is entered: one that could not make a number is refused here, with the reason.
// Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

#include <QPointer>

#include <memory>
#include <vector>

class Binder;
class INPreferenceFormatterItemProxy;
class INProxyParams;

class INPreferenceNrFormatterViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferenceNrFormatterViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
    ~INPreferenceNrFormatterViewController() override;

    // The rows of clients, items and projects, in the order "Item", "Client", "Project".
    const std::vector<std::unique_ptr<INPreferenceFormatterItemProxy>> &formatItems() const { return m_items; }
    // The binders of those rows' fields (format, then counter, per row), once the view is made.
    QList<Binder *> itemBinders() const;

protected:
    void setupFooter(QVBoxLayout *layout) override;

private:
    std::unique_ptr<INProxyParams> m_params;
    std::vector<std::unique_ptr<INPreferenceFormatterItemProxy>> m_items;
    QList<QPointer<Binder>> m_binders; // children of their fields
};

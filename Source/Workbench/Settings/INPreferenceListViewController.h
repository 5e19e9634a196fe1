// The base of the settings pages made of lists (payment types, units, taxes, document types, number
// formats, custom fields): a scrolling page with a short description, an optional form of settings of
// the page itself, and one INPreferenceListSection per list, each over the database's context.
// Subclasses give the lists in their constructor (addSection) and may fill the header form. Main
// thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListSection.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

class QFormLayout;
class QVBoxLayout;

class INPreferenceListViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    INPreferenceListViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
    ~INPreferenceListViewController() override;

    // The interface name the settings list made the page with.
    const QString &nibName() const { return m_nibName; }
    const QList<INPreferenceListSection *> &sections() const { return m_sections; }
    INPreferenceListSection *section(qsizetype index) const { return m_sections.value(index); }
    UndoManager *undoManager() const override;

protected:
    INPreferenceListSection *addSection(INPreferenceListConfiguration configuration);
    void setDescription(const QString &description) { m_description = description; }
    // After the page's form was made: a place for the page's own settings above the lists.
    virtual void setupHeader(QFormLayout *form) { Q_UNUSED(form); }
    // After the lists were placed: a place for more of the page below them.
    virtual void setupFooter(QVBoxLayout *layout) { Q_UNUSED(layout); }
    // Where alerts of the page are shown; the workbench's presenter.
    AlertPresenter *alerts() const;

    QWidget *loadView() override;

private:
    QString m_nibName;
    QString m_description;
    QList<INPreferenceListSection *> m_sections;
};

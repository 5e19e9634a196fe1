/*
 * Builds a settings page out of list sections. Each section is made over the page's context and
 * the workbench's alert presenter. loadView stacks the section widgets under the description and
 * the header form, then the footer and a closing stretch. The page's undo manager is its
 * context's, so edits made in the sections undo from the page.
 */
#include "Workbench/Settings/INPreferenceListViewController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_PreferencesList.h"

INPreferenceListViewController::INPreferenceListViewController(INWorkbench *workbench, const QString &nibName,
                                                               QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_nibName(nibName)
{ }

INPreferenceListViewController::~INPreferenceListViewController() = default;

UndoManager *INPreferenceListViewController::undoManager() const
{
    // Null without a context, so a page over no database offers no undo.
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

AlertPresenter *INPreferenceListViewController::alerts() const
{
    // Null when there is no workbench or it has no interface services; sections then get no
    // presenter.
    return workbench() && workbench()->services().interface ? workbench()->services().interface->alerts : nullptr;
}

INPreferenceListSection *INPreferenceListViewController::addSection(INPreferenceListConfiguration configuration)
{
    // The section is a child of the page and goes with it; it takes the context the page has now.
    auto *section = new INPreferenceListSection(std::move(configuration), managedObjectContext(), alerts(), this);
    m_sections.append(section);
    return section;
}

QWidget *INPreferenceListViewController::loadView()
{
    auto *view = new QWidget;
    Ui::PreferencesList form;
    form.setupUi(view);
    form.descriptionLabel->setText(m_description);
    form.descriptionLabel->setHidden(m_description.isEmpty());
    setupHeader(form.headerForm);
    InterfaceLocalizer().localize(view);
    // Only sections added before the view loads are placed; one added later gets no place on the
    // page.
    for (INPreferenceListSection *section : std::as_const(m_sections))
        form.sectionsLayout->addWidget(section->widget());
    setupFooter(form.sectionsLayout);
    // The stretch comes last, so the lists stay at the top of a taller page.
    form.sectionsLayout->addStretch(1);
    return view;
}

/*
 * Shows a pane's title and its action groups as rows of centred push buttons, inside the view
 * loaded from the ActionButtonsView form. setActions stores the groups and rebuilds the rows, but
 * rebuilding does nothing until loadView has created the form. loadView then builds the rows
 * itself. Title changes reach the label through the titleChanged connection once the view exists.
 */
#include "Workbench/Actions/INWorkbenchActionButtonsViewController.h"

#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_ActionButtonsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

INWorkbenchActionButtonsViewController::INWorkbenchActionButtonsViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    // Before loadView there is no label to update; loadView reads the title again when it builds
    // the view.
    connect(this, &INViewController::titleChanged, this, [this] {
        if (m_ui)
            m_ui->titleLabel->setText(title());
    });
}

INWorkbenchActionButtonsViewController::~INWorkbenchActionButtonsViewController() = default;

void INWorkbenchActionButtonsViewController::setActions(const INWorkbenchActionGroups &actions)
{
    m_actions = actions;
    rebuildButtons();
}

QWidget *INWorkbenchActionButtonsViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ActionButtonsView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    QFont font = m_ui->titleLabel->font();
    // The title is drawn at 1.4 times the form's font size, so 10 pt becomes 14 pt.
    font.setPointSizeF(font.pointSizeF() * 1.4);
    m_ui->titleLabel->setFont(font);
    m_ui->titleLabel->setText(title());
    rebuildButtons();
    return view;
}

void INWorkbenchActionButtonsViewController::rebuildButtons()
{
    if (!m_ui)
        return;
    QLayout *groups = m_ui->groupsLayout;
    // Rows from an earlier build are emptied first. Each button is deleted with its layout item
    // (stretch items have no widget, so that delete is of null). Then the row layout itself is
    // deleted through its item.
    while (QLayoutItem *item = groups->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    for (const QList<INWorkbenchActionPtr> &group : std::as_const(m_actions)) {
        auto *row = new QHBoxLayout;
        // A stretch on both sides of each row centres the row's buttons.
        row->addStretch();
        for (const INWorkbenchActionPtr &action : group) {
            auto *button = new QPushButton(action->image(), action->title());
            button->setObjectName(QStringLiteral("actionButton"));
            // The lambda keeps its own share of the action. At click time it asks workbench() for
            // the target and runs the action through performAction. It does nothing when
            // workbench() returns null.
            connect(button, &QPushButton::clicked, this, [this, action] {
                if (INWorkbench *target = workbench())
                    target->performAction(action);
            });
            row->addWidget(button);
        }
        row->addStretch();
        m_ui->groupsLayout->addLayout(row);
    }
}

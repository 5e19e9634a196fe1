/*
 * Adds a remove-page button to the inherited image setup form, in its setupLayout, and passes
 * clicks to the callback the designer sets.
 */
#include "LayoutDesigner/Inspector/ILLayoutDesignerPageSetupViewController.h"

#include "ui_ImageSetup.h"

#include <QPushButton>

ILLayoutDesignerPageSetupViewController::ILLayoutDesignerPageSetupViewController(QWidget *parent)
    : ILLayoutDesignerImageSetupViewController(parent)
    , m_removePageButton(new QPushButton(tr("Remove &Page"), this))
{
    m_removePageButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete")));
    form().setupLayout->addWidget(m_removePageButton);
    connect(m_removePageButton, &QPushButton::clicked, this, [this] { removePage(); });
}

void ILLayoutDesignerPageSetupViewController::removePage()
{
    // Without a represented page or a callback, the click does nothing.
    if (representedObject() && m_removePage)
        m_removePage(*representedObject());
}

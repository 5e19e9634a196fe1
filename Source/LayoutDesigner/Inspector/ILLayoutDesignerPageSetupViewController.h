// The content of a page's setup popover, opened by the button beside the page: its background image
// (as the image setup) and the removal of the page from its layout. Main thread only.
#pragma once

#include "LayoutDesigner/Inspector/ILLayoutDesignerImageSetupViewController.h"

class QPushButton;

class ILLayoutDesignerPageSetupViewController : public ILLayoutDesignerImageSetupViewController
{
    Q_OBJECT

public:
    explicit ILLayoutDesignerPageSetupViewController(QWidget *parent = nullptr);

    // Removes the represented page from its layout (one undo step), through the designer's answer.
    void setRemovePage(std::function<void(ILGraphic &page)> remove) { m_removePage = std::move(remove); }
    void removePage();

private:
    QPushButton *m_removePageButton;
    std::function<void(ILGraphic &)> m_removePage;
};

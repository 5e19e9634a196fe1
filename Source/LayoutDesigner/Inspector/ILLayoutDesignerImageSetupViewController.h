// The content of the popover that sets a graphic's background image (a PDF or EPS file) or removes it.
// Its represented graphic is the one being set up (a page). Each change is one undo step of the
// layout. Main thread only.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ImageSetup;
}

class ILLayoutDesignerImageSetupViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ILLayoutDesignerImageSetupViewController(QWidget *parent = nullptr);
    ~ILLayoutDesignerImageSetupViewController() override;

    const ILGraphic::Ptr &representedObject() const { return m_represented; }
    virtual void setRepresentedObject(ILGraphic::Ptr graphic);

    // Asks for a file (title, filter) and answers its path, empty when cancelled; the desktop's open
    // panel unless a caller (a test) gives another.
    using OpenPanel = std::function<QString(const QString &title, const QString &filter)>;
    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }

    // Makes the chosen file the represented graphic's image; a file that is no image changes nothing
    // (false).
    bool chooseBackground();
    void removeBackground();

protected:
    Ui::ImageSetup &form() { return *m_ui; }

private:
    void updateButtons();

    std::unique_ptr<Ui::ImageSetup> m_ui;
    ILGraphic::Ptr m_represented;
    OpenPanel m_openPanel;
};

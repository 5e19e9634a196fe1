/*
 * Lets the popover replace or remove the represented graphic's image. Both buttons act on
 * whichever graphic is held when clicked, and after each change updateButtons works out again
 * which buttons are enabled. Choosing needs a represented graphic, a non-empty path, a readable
 * file and data that LayoutImage accepts. Any failure returns false and leaves the graphic as it
 * was.
 */
#include "LayoutDesigner/Inspector/ILLayoutDesignerImageSetupViewController.h"

#include "Platform/Graphics/LayoutImage.h"

#include "ui_ImageSetup.h"

#include <QFile>
#include <QFileDialog>

ILLayoutDesignerImageSetupViewController::ILLayoutDesignerImageSetupViewController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ImageSetup>())
{
    m_ui->setupUi(this);
    connect(m_ui->chooseBackgroundButton, &QPushButton::clicked, this, [this] { chooseBackground(); });
    connect(m_ui->removeBackgroundButton, &QPushButton::clicked, this, [this] { removeBackground(); });
    // Runs before any graphic is set, so both buttons start disabled.
    updateButtons();
}

ILLayoutDesignerImageSetupViewController::~ILLayoutDesignerImageSetupViewController() = default;

void ILLayoutDesignerImageSetupViewController::setRepresentedObject(ILGraphic::Ptr graphic)
{
    m_represented = std::move(graphic);
    updateButtons();
}

void ILLayoutDesignerImageSetupViewController::updateButtons()
{
    m_ui->chooseBackgroundButton->setEnabled(m_represented != nullptr);
    // Remove needs an image to remove; choose needs only a graphic.
    m_ui->removeBackgroundButton->setEnabled(m_represented && !m_represented->image().isNull());
}

bool ILLayoutDesignerImageSetupViewController::chooseBackground()
{
    if (!m_represented)
        return false;
    const QString title = tr("Choose Background");
    const QString filter = tr("PDF and EPS files (*.pdf *.eps)");
    // A panel given through setOpenPanel replaces the file dialog, which opens over this widget's
    // window.
    const QString path = m_openPanel ? m_openPanel(title, filter) : QFileDialog::getOpenFileName(window(), title, {}, filter);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const LayoutImage image = LayoutImage::fromData(file.readAll(), nullptr);
    if (image.isNull())
        return false;
    m_represented->setImage(image);
    updateButtons();
    return true;
}

void ILLayoutDesignerImageSetupViewController::removeBackground()
{
    if (!m_represented)
        return;
    m_represented->setImage(LayoutImage());
    updateButtons();
}

/*
 * Keeps the inspector's panels in step with a selection of graphics and writes the user's edits
 * back to them. setSelection takes shared references to the graphics and calls refresh, which
 * loads the last graphic's values into the widgets with m_updating set, so change signals fired
 * while showing are ignored by applyToSelection and applyBounds. Each edit signal runs a lambda
 * through applyToSelection, which changes every held graphic and then refreshes; bounds go to the
 * last graphic only. The image, script and font controls call callbacks the caller installs, with
 * the desktop font dialog as the fallback for fonts.
 */
#include "LayoutDesigner/Inspector/ILLayoutDesignerViewletController.h"

#include "Layout/Graphics/ILResolvableGraphic.h"
#include "LayoutDesigner/Inspector/ILDesignerGraphicProperties.h"
#include "LayoutDesigner/Tiles/ILGraphicDragView.h"

#include "ui_LayoutDesignerInspector.h"

#include <QCoreApplication>
#include <QFontDialog>
#include <QLayout>
#include <QLocale>
#include <QSignalBlocker>

#include <optional>

namespace Properties = ILDesignerGraphicProperties;

namespace {

// The font button's text: the family and size the selected texts share, else that they differ.
QString fontDescription(const std::vector<ILGraphic::Ptr> &graphics)
{
    // The first graphic with text sets the reference font, and any later one that differs ends the
    // scan; graphics with empty text are skipped, so a selection without text leaves shared empty.
    std::optional<QFont> shared;
    for (const ILGraphic::Ptr &graphic : graphics) {
        if (graphic->attributedText().isEmpty())
            continue;
        const QFont font = graphic->font();
        // Only family and point size are compared, so a bold and a regular face of one family at
        // 12 pt still count as shared. Texts at 12 and 14 pt give the differing-fonts label.
        if (shared && (shared->family() != font.family() || shared->pointSizeF() != font.pointSizeF()))
            return QCoreApplication::translate("ILLayoutDesignerViewletController", "Multiple Fonts");
        shared = font;
    }
    if (!shared)
        return QCoreApplication::translate("ILLayoutDesignerViewletController", "No Text");
    // QLocale writes the size with the user's decimal separator, so 10.5 appears as "10,5" in a
    // German locale.
    return QCoreApplication::translate("ILLayoutDesignerViewletController", "%1 %2 pt")
        .arg(shared->family(), QLocale().toString(shared->pointSizeF()));
}

} // namespace

ILLayoutDesignerViewletController::ILLayoutDesignerViewletController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::LayoutDesignerInspector>())
{
    // setupUi has to run first, because every m_ui widget used below is created by it.
    m_ui->setupUi(this);
    // This order (text, box, line) is the order tiles() hands out.
    m_tiles = { m_ui->textTile, m_ui->boxTile, m_ui->lineTile };
    m_ui->textTile->setDestGraphic(ILGraphicDragView::textTileGraphic());
    m_ui->boxTile->setDestGraphic(ILGraphicDragView::defaultGraphic());
    m_ui->lineTile->setDestGraphic(ILGraphicDragView::lineTileGraphic());

    // All four spin boxes feed one applyBounds, which reads all four values together, so changing
    // x alone rebuilds the rectangle from the current y, width and height as well.
    for (QDoubleSpinBox *spin : { m_ui->xSpin, m_ui->ySpin, m_ui->widthSpin, m_ui->heightSpin })
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { applyBounds(); });
    connect(m_ui->firstColorWell, &VQColorWell::colorChanged, this, [this](const QColor &colour) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setFirstColor(graphic, colour); });
    });
    connect(m_ui->secondColorWell, &VQColorWell::colorChanged, this, [this](const QColor &colour) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setSecondColor(graphic, colour); });
    });
    connect(m_ui->lineColorWell, &VQColorWell::colorChanged, this, [this](const QColor &colour) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setDesignerLineColor(graphic, colour); });
    });
    // Each check box is paired with its side's exclusion constant, which is copied into its lambda
    // so every connection keeps its own side after the loop ends.
    const std::pair<QCheckBox *, int> sides[] = { { m_ui->leftBorderCheck, ILGraphic::ExcludeLeft },
                                                  { m_ui->rightBorderCheck, ILGraphic::ExcludeRight },
                                                  { m_ui->topBorderCheck, ILGraphic::ExcludeTop },
                                                  { m_ui->bottomBorderCheck, ILGraphic::ExcludeBottom } };
    for (const auto &[box, side] : sides) {
        connect(box, &QCheckBox::toggled, this, [this, side = side](bool draw) {
            applyToSelection([&](ILGraphic &graphic) { Properties::setShouldDrawBorder(graphic, side, draw); });
        });
    }
    // activated is emitted only for the user's choices, not for refresh's setCurrentIndex. The
    // item index itself is passed as the alignment, so the items must stay in the order
    // displayedTextAlignment returns.
    connect(m_ui->alignmentCombo, &QComboBox::activated, this, [this](int alignment) {
        applyToSelection([&](ILGraphic &graphic) { graphic.setTextAlignment(alignment); });
    });
    connect(m_ui->fontButton, &QPushButton::clicked, this, [this] { chooseFont(); });
    connect(m_ui->textColorWell, &VQColorWell::colorChanged, this, [this](const QColor &colour) {
        applyToSelection([&](ILGraphic &graphic) { graphic.setTextColor(colour); });
    });
    connect(m_ui->bottomInsetSpin, &QDoubleSpinBox::valueChanged, this, [this](double inset) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setTableRowBottomInset(graphic, inset); });
    });
    connect(m_ui->rowHiddenCheck, &QCheckBox::toggled, this, [this](bool hidden) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setTableRowHidden(graphic, hidden); });
    });
    connect(m_ui->pageWidthSpin, &QDoubleSpinBox::valueChanged, this, [this](double width) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setPageWidth(graphic, width); });
    });
    connect(m_ui->pageHeightSpin, &QDoubleSpinBox::valueChanged, this, [this](double height) {
        applyToSelection([&](ILGraphic &graphic) { Properties::setPageHeight(graphic, height); });
    });
    // Choosing an image only calls the callback; removing one also refreshes, so the remove
    // button's enabled state follows the image.
    connect(m_ui->chooseImageButton, &QPushButton::clicked, this, [this] {
        if (m_chooseImage)
            m_chooseImage();
    });
    connect(m_ui->removeImageButton, &QPushButton::clicked, this, [this] {
        if (m_removeImage)
            m_removeImage();
        refresh();
    });
    // The script editor is opened for the last graphic, the same one the panels show.
    connect(m_ui->scriptButton, &QPushButton::clicked, this, [this] {
        if (m_editScript && !m_graphics.empty())
            m_editScript(*m_graphics.back());
    });
    // With the selection still empty, this shows only the empty label and hides every panel.
    refresh();
}

ILLayoutDesignerViewletController::~ILLayoutDesignerViewletController() = default;

// Starts from the layout's own hint, then widens it to each panel's minimum width plus the left
// and right margins. The loop visits every layout item, hidden ones included. With margins of 8
// and a widest panel of 240, the result is at least 256 wide.
QSize ILLayoutDesignerViewletController::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    const QMargins margins = layout()->contentsMargins();
    for (int index = 0; index < layout()->count(); ++index) {
        if (const QWidget *panel = layout()->itemAt(index)->widget()) {
            // expandedTo keeps the larger of the size hint and any explicit minimum size, per
            // dimension.
            const int width = panel->minimumSizeHint().expandedTo(panel->minimumSize()).width();
            size.setWidth(std::max(size.width(), width + margins.left() + margins.right()));
        }
    }
    return size;
}

// Each pointer must be non-null and already owned by a shared_ptr, or shared_from_this fails. The
// held shared pointers keep the graphics alive while they are shown.
void ILLayoutDesignerViewletController::setSelection(std::vector<ILGraphic *> graphics)
{
    m_graphics.clear();
    for (ILGraphic *graphic : graphics)
        m_graphics.push_back(graphic->shared_from_this());
    refresh();
}

void ILLayoutDesignerViewletController::applyToSelection(const std::function<void(ILGraphic &)> &change)
{
    // While refresh is writing values into widgets, their change signals land here and are
    // dropped, so showing a selection never writes it back.
    if (m_updating)
        return;
    for (const ILGraphic::Ptr &graphic : m_graphics)
        change(*graphic);
    // Refreshing afterwards shows what the graphics now hold and recomputes which panels are
    // shown.
    refresh();
}

void ILLayoutDesignerViewletController::applyBounds()
{
    // Bounds go only to the last graphic. refresh leaves the spin boxes enabled only for a single
    // unlocked graphic.
    if (m_updating || m_graphics.empty())
        return;
    m_graphics.back()->setBounds(
        QRectF(m_ui->xSpin->value(), m_ui->ySpin->value(), m_ui->widthSpin->value(), m_ui->heightSpin->value()));
    refresh();
}

void ILLayoutDesignerViewletController::refresh()
{
    // The flag stays set for the whole body. Nothing returns between here and the reset at the
    // end, so it cannot be left set.
    m_updating = true;
    const ILGraphic *graphic = m_graphics.empty() ? nullptr : m_graphics.back().get();
    m_ui->emptyLabel->setVisible(!graphic);
    m_ui->boundsBox->setVisible(graphic && Properties::shouldDisplayBoundsViewlet(*graphic));
    m_ui->fillBox->setVisible(graphic && Properties::shouldDisplayFillViewlet(*graphic));
    m_ui->strokeBox->setVisible(graphic && Properties::shouldDisplayStrokeViewlet(*graphic));
    m_ui->textBox->setVisible(graphic && Properties::shouldDisplayTextViewlet(*graphic));
    m_ui->rowBox->setVisible(graphic && Properties::shouldDisplayRowViewlet(*graphic));
    m_ui->pageBox->setVisible(graphic && Properties::shouldDisplayPaperFormatViewlet(*graphic));
    m_ui->imageBox->setVisible(graphic
                               && (Properties::shouldDisplayImageViewlet(*graphic)
                                   || Properties::shouldDisplayPageBackgroundViewlet(*graphic)));
    // The script panel appears only for graphics of the resolvable type.
    m_ui->developerBox->setVisible(graphic && dynamic_cast<const ILResolvableGraphic *>(graphic));
    if (graphic) {
        // With several graphics, or a locked one, the spin boxes still show the last graphic's
        // bounds but cannot be edited.
        const bool one = m_graphics.size() == 1;
        for (QDoubleSpinBox *spin : { m_ui->xSpin, m_ui->ySpin, m_ui->widthSpin, m_ui->heightSpin })
            spin->setEnabled(one && !graphic->isLocked());
        m_ui->xSpin->setValue(graphic->x());
        m_ui->ySpin->setValue(graphic->y());
        m_ui->widthSpin->setValue(graphic->width());
        m_ui->heightSpin->setValue(graphic->height());
        // With no fill, the second colour has nothing to apply to, so its well is disabled.
        m_ui->secondColorWell->setEnabled(!Properties::isNoneFill(*graphic));
        m_ui->firstColorWell->setColor(Properties::firstColor(*graphic));
        m_ui->secondColorWell->setColor(Properties::secondColor(*graphic));
        m_ui->lineColorWell->setColor(Properties::designerLineColor(*graphic));
        m_ui->leftBorderCheck->setChecked(Properties::shouldDrawBorder(*graphic, ILGraphic::ExcludeLeft));
        m_ui->rightBorderCheck->setChecked(Properties::shouldDrawBorder(*graphic, ILGraphic::ExcludeRight));
        m_ui->topBorderCheck->setChecked(Properties::shouldDrawBorder(*graphic, ILGraphic::ExcludeTop));
        m_ui->bottomBorderCheck->setChecked(Properties::shouldDrawBorder(*graphic, ILGraphic::ExcludeBottom));
        m_ui->alignmentCombo->setCurrentIndex(Properties::displayedTextAlignment(*graphic));
        // While unbound, the well stays disabled across refreshes.
        m_ui->textColorWell->setEnabled(m_textColorBound);
        m_ui->textColorWell->setColor(graphic->textColor());
        // Unlike the other controls, the font label looks at all selected graphics, not just the
        // last one.
        m_ui->fontButton->setText(fontDescription(m_graphics));
        m_ui->bottomInsetSpin->setValue(Properties::tableRowBottomInset(*graphic));
        m_ui->rowHiddenCheck->setChecked(Properties::isTableRowHidden(*graphic));
        const QString paper = Properties::paperID(*graphic);
        // An empty paper ID is shown as Custom.
        m_ui->paperValue->setText(paper.isEmpty() ? tr("Custom") : paper);
        // Page width and height can be edited only under a custom paper format.
        m_ui->pageWidthSpin->setEnabled(Properties::usesCustomPaperFormat(*graphic));
        m_ui->pageHeightSpin->setEnabled(Properties::usesCustomPaperFormat(*graphic));
        m_ui->pageWidthSpin->setValue(Properties::pageWidth(*graphic));
        m_ui->pageHeightSpin->setValue(Properties::pageHeight(*graphic));
        // Removal is offered only when the graphic has an image.
        m_ui->removeImageButton->setEnabled(!graphic->image().isNull());
    }
    m_updating = false;
}

void ILLayoutDesignerViewletController::setTextColorBound(bool bound)
{
    // Refresh runs only when binding, to reload the selection's text colour; unbinding just
    // disables the well and leaves the last colour shown.
    m_textColorBound = bound;
    m_ui->textColorWell->setEnabled(bound);
    if (bound)
        refresh();
}

void ILLayoutDesignerViewletController::chooseFont()
{
    if (m_graphics.empty())
        return;
    // The last graphic's font is both what the panel starts with and the reference for conversion.
    // Each graphic's new font comes from convertedFont, given its own font, this one and the
    // chosen one.
    const QFont from = m_graphics.back()->font();
    QFont chosen = from;
    bool ok = false;
    // An installed chooser edits chosen in place and returns whether it was accepted; otherwise
    // QFontDialog reports acceptance through ok.
    if (m_chooseFont)
        ok = m_chooseFont(chosen);
    else
        chosen = QFontDialog::getFont(&ok, from, window(), tr("Fonts"));
    // A cancelled panel leaves every graphic unchanged.
    if (!ok)
        return;
    applyToSelection([&](ILGraphic &graphic) { graphic.setFont(Properties::convertedFont(graphic.font(), from, chosen)); });
}

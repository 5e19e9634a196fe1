#include "Layout/Pages/ILPageGraphic.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Paper/PaperFormat.h"

#include <QPainter>

namespace {

// The page's shadow on screen: black at this opacity, moved right and down.
constexpr double kShadowAlpha = 0.3;
constexpr double kShadowOffset = 2.0;

} // namespace

std::shared_ptr<ILPageGraphic> ILPageGraphic::makeWithScope(const QString &scope)
{
    auto page = std::make_shared<ILPageGraphic>();
    page->setScope(scope);
    page->setPaperID(PrinterPaperFormat::defaultPaperID());
    page->setSolidColor(Qt::white);
    page->setFillType(SolidFill);
    page->setLocked(true);
    page->setScaleType(Centred);
    page->setFlowStyle(1);
    return page;
}

std::shared_ptr<ILPageGraphic> ILPageGraphic::makeWithImage(const LayoutImage &image)
{
    auto page = std::make_shared<ILPageGraphic>();
    page->setScaleType(Centred);
    page->setImage(image);
    int orientation = PrinterPaperFormat::Portrait;
    if (const auto format = PrinterPaperFormat::paperFormatForPaperSize(image.size(), &orientation)) {
        page->setPaperOrientation(orientation);
        page->setPaperID(format->paperID);
    }
    return page;
}

std::shared_ptr<ILPageGraphic> ILPageGraphic::makeWithPDFPage(const QByteArray &pdfPage)
{
    const LayoutImage image = LayoutImage::fromData(pdfPage, nullptr);
    if (image.isNull() || image.kind() != LayoutImage::Kind::Pdf)
        return nullptr;
    return makeWithImage(image);
}

void ILPageGraphic::setPaperID(const QString &paperID)
{
    const QString old = m_paperID;
    registerUndoAs<ILPageGraphic>([old](ILPageGraphic &self) { self.setPaperID(old); });
    m_paperID = paperID;
    if (!paperID.isNull())
        adjustSizeToPaperID();
}

void ILPageGraphic::setPaperOrientation(qint64 orientation)
{
    if (orientation == m_paperOrientation)
        return;
    const qint64 old = m_paperOrientation;
    registerUndoAs<ILPageGraphic>([old](ILPageGraphic &self) { self.setPaperOrientation(old); });
    m_paperOrientation = orientation;
    adjustSizeToPaperID();
}

void ILPageGraphic::adjustSizeToPaperID()
{
    const auto format = PrinterPaperFormat::paperFormatForPaperID(m_paperID);
    if (!format)
        return;
    QSizeF size = format->paperSize;
    if (m_paperOrientation != 0)
        size.transpose();
    setSize(size);
}

void ILPageGraphic::createTableWithBounds(const QRectF &bounds)
{
    if (m_table)
        return;
    m_table = ILTableGraphic::makeWithScope(scope());
    m_table->setBounds(bounds);
}

bool ILPageGraphic::isTableHidden() const
{
    return !m_table || m_table->parent() == nullptr;
}

void ILPageGraphic::setTableHidden(bool hidden)
{
    if (hidden) {
        const int index = m_table ? indexOfGraphic(m_table.get()) : -1;
        if (index < 0)
            return;
        m_table->removeFromParent();
        m_tableIndex = quint64(index);
        return;
    }
    if (!m_table) {
        createTableWithBounds(preferredTableBounds());
        m_tableIndex = graphics().size();
    }
    if (m_tableIndex > graphics().size())
        m_tableIndex = graphics().size();
    insertObjectInGraphicsAtIndex(m_table, int(m_tableIndex));
}

QRectF ILPageGraphic::preferredTableBounds() const
{
    if (m_layout) {
        for (const auto &page : m_layout->pages()) {
            if (page->table() && !page->table()->bounds().isEmpty())
                return page->table()->bounds();
        }
    }
    return kDefaultTableBounds;
}

UndoManager *ILPageGraphic::undoManager() const
{
    return m_layout ? m_layout->undoManager() : ILGraphic::undoManager();
}

void ILPageGraphic::fill(ILDrawingContext &context, const QPainterPath &path)
{
    if (context.isScreen) {
        QColor shadow(Qt::black);
        shadow.setAlphaF(kShadowAlpha);
        context.painter.fillPath(path.translated(kShadowOffset, kShadowOffset), shadow);
    }
    ILGraphic::fill(context, path);
}

/*
 * Builds and maintains the root graphic of a sheet of paper. The factories set up a page for a
 * scope or for an image, and the paper ID and orientation then drive the page size through the
 * paper-format list. The page keeps at most one table, which is either among its children (shown)
 * or held aside (hidden). Setters register undo with the layout's undo manager. Encoding stores a
 * hidden table apart from the children. Decoding and copying both take the table from the children
 * first, then from the stored hidden table, and put the page at the origin.
 */
#include "Layout/Pages/ILPageGraphic.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILGraphicCoding.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Paper/PaperFormat.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

#include <QPainter>

#include <limits>

namespace {

// The page's shadow on screen: black at this opacity, moved right and down.
constexpr double kShadowAlpha = 0.3;
constexpr double kShadowOffset = 2.0;

const QString kPaperID = QStringLiteral("paperID");
const QString kPaperOrientation = QStringLiteral("paperOrientation");
const QString kTable = QStringLiteral("table");
const QString kTableIndex = QStringLiteral("tableIndex");

} // namespace

std::shared_ptr<ILPageGraphic> ILPageGraphic::makeWithScope(const QString &scope)
{
    auto page = std::make_shared<ILPageGraphic>();
    page->setScope(scope);
    // setPaperID resizes the page to the format's portrait size, because the orientation is still
    // 0.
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
    // Portrait is the default; paperFormatForPaperSize overwrites it only when some format matches
    // the image size.
    int orientation = PrinterPaperFormat::Portrait;
    if (const auto format = PrinterPaperFormat::paperFormatForPaperSize(image.size(), &orientation)) {
        page->setPaperOrientation(orientation);
        page->setPaperID(format->paperID);
    } else {
        // Paper of no known format: the page is as large as its picture, not the 10-point minimum.
        page->setSize(image.size());
    }
    return page;
}

std::shared_ptr<ILPageGraphic> ILPageGraphic::makeWithPDFPage(const QByteArray &pdfPage)
{
    const LayoutImage image = LayoutImage::fromData(pdfPage, nullptr);
    // Data that decodes to some other kind of image is refused as well, not only unreadable data.
    if (image.isNull() || image.kind() != LayoutImage::Kind::Pdf)
        return nullptr;
    return makeWithImage(image);
}

void ILPageGraphic::setPaperID(const QString &paperID)
{
    const QString old = m_paperID;
    // Unlike setPaperOrientation, this records an undo step and resizes even when the ID is
    // unchanged. A null ID keeps the current size, and so does an ID with no known format
    // (adjustSizeToPaperID returns early).
    registerUndoAs<ILPageGraphic>([old](ILPageGraphic &self) { self.setPaperID(old); });
    m_paperID = paperID;
    if (!paperID.isNull())
        adjustSizeToPaperID();
}

void ILPageGraphic::setPaperOrientation(qint64 orientation)
{
    // Setting the same orientation again records no undo step and does not resize.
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
    // Any nonzero orientation swaps the sides of the portrait size: 595 x 842 points becomes 842 x
    // 595.
    if (m_paperOrientation != 0)
        size.transpose();
    setSize(size);
}

void ILPageGraphic::createTableWithBounds(const QRectF &bounds)
{
    // A page has at most one table: a second call keeps the first table and its bounds and ignores
    // `bounds`.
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
        // A table that is not among the children (already hidden, or never shown) is left alone.
        // The index it had among the children is remembered so that showing it again puts it back
        // in the same place.
        const int index = m_table ? indexOfGraphic(m_table.get()) : -1;
        if (index < 0)
            return;
        m_table->removeFromParent();
        m_tableIndex = quint64(index);
        return;
    }
    if (!m_table) {
        createTableWithBounds(preferredTableBounds());
        // A newly created table goes after all existing children.
        m_tableIndex = graphics().size();
    }
    // Children may have been removed while the table was hidden. For example, a remembered index
    // of 4 with only 2 children left becomes 2, so the table is appended.
    if (m_tableIndex > graphics().size())
        m_tableIndex = graphics().size();
    insertObjectInGraphicsAtIndex(m_table, int(m_tableIndex));
}

QRectF ILPageGraphic::preferredTableBounds() const
{
    if (m_layout) {
        // The first page, in the layout's order, whose table has non-empty bounds sets the bounds,
        // so a new table lines up with the existing ones.
        for (const auto &page : m_layout->pages()) {
            if (page->table() && !page->table()->bounds().isEmpty())
                return page->table()->bounds();
        }
    }
    return kDefaultTableBounds;
}

UndoManager *ILPageGraphic::undoManager() const
{
    // A page that is not in a layout falls back to the base graphic's own manager.
    return m_layout ? m_layout->undoManager() : ILGraphic::undoManager();
}

void ILPageGraphic::fill(ILDrawingContext &context, const QPainterPath &path)
{
    // The shadow is filled before the page so the page covers all of it except the offset strip.
    // It is drawn only on screen, never in printed output.
    if (context.isScreen) {
        QColor shadow(Qt::black);
        shadow.setAlphaF(kShadowAlpha);
        context.painter.fillPath(path.translated(kShadowOffset, kShadowOffset), shadow);
    }
    ILGraphic::fill(context, path);
}

qint32 ILPageGraphic::storedPaperOrientation() const
{
    // Any orientation but 0 is landscape; one that does not fit the stored 32 bits is written as 1.
    const bool fits = m_paperOrientation >= std::numeric_limits<qint32>::min()
        && m_paperOrientation <= std::numeric_limits<qint32>::max();
    // For example, an orientation of 2^40 is written as 1, so it reads back as landscape rather
    // than as a truncated value.
    return fits ? qint32(m_paperOrientation) : 1;
}

bool ILPageGraphic::storesHiddenTable() const
{
    // True for a table that exists but is not one of the children. Only such a table is written
    // under "table".
    return m_table && indexOfGraphic(m_table.get()) < 0;
}

void ILPageGraphic::takeTableFromChildren()
{
    // Walks the children backwards so the last table child wins. The loop stops as soon as a table
    // is found, and does nothing when m_table is already set.
    for (auto it = graphics().rbegin(); it != graphics().rend() && !m_table; ++it)
        m_table = std::dynamic_pointer_cast<ILTableGraphic>(*it);
}

void ILPageGraphic::encodeWithCoder(KeyedArchiver &archiver) const
{
    ILResolvableGraphic::encodeWithCoder(archiver);
    archiver.encodeString(m_paperID, kPaperID);
    archiver.encodeInt32(storedPaperOrientation(), kPaperOrientation);
    if (storesHiddenTable())
        archiver.encodeObject(m_table, kTable);
    archiver.encodeInt64(qint64(m_tableIndex), kTableIndex);
}

void ILPageGraphic::decodeWithCoder(KeyedUnarchiver &unarchiver)
{
    ILResolvableGraphic::decodeWithCoder(unarchiver);
    m_paperID = unarchiver.decodeString(kPaperID);
    // Only the stored size is kept here: the size is not recomputed from the paper ID and
    // orientation.
    m_paperOrientation = unarchiver.decodeInt32(kPaperOrientation);
    takeTableFromChildren();
    if (!m_table) {
        m_table = unarchiver.decodeObject<ILTableGraphic>(kTable);
        // A hidden table has no parent; one that is some graphic's child is not this page's to hide.
        if (m_table && m_table->parent()) {
            unarchiver.failWithError(QStringLiteral("the hidden table of a page is also another graphic's child."));
            m_table.reset();
        }
    }
    // A negative stored index is read as 0.
    m_tableIndex = tableIndexFromStored(unarchiver.decodeInt64(kTableIndex));
    storeDecodedBounds(QRectF(QPointF(0, 0), size()));
}

ILPageGraphic::ILPageGraphic(const ILPageGraphic &original, Copying copying)
    : ILResolvableGraphic(original, copying)
    , m_paperID(original.m_paperID)
    , m_paperOrientation(original.storedPaperOrientation())
    , m_tableIndex(tableIndexFromStored(qint64(original.m_tableIndex)))
{
    takeTableFromChildren();
    // The base copy brings copies of the children only, so a hidden table, which has no parent, is
    // copied separately here.
    if (!m_table && original.storesHiddenTable())
        m_table = std::static_pointer_cast<ILTableGraphic>(original.m_table->copy());
    storeDecodedBounds(QRectF(QPointF(0, 0), size()));
}

ILGraphic::Ptr ILPageGraphic::makeCopy() const
{
    return ILGraphicCoding::copy(*this);
}

// ILGraphic: keyed archiving, copies and the pasteboard.
//
// Keys of a graphic (missing keys read as 0, no or nothing):
//   "bounds" rect · "lineStyle" int32 · "lineColor" NSColor · "lineWidth" float · "fillType" int32 ·
//   "solidColor", "beginColor", "endColor" NSColor · "gradientAngle" float · "attributedText",
//   "attributedHyperlink" data (RtfCodec, attachments inside) · "strokeType", "excludedRectLineMask"
//   int32 · "shouldAdjustSizeToText", "shouldDrawEditingFrame" bool · "shrinksTextToFit" bool (written
//   only when set) · "flowStyle", "scaleType" int32 ·
//   "imageData" data (only with an image) · "hidden", "locked", "scalesGraphics", "selectable" bool ·
//   "bottomInset" int32 · "graphics" array of graphics (left out with excludesEncodingGraphics).
// Subclasses add theirs after these (ILResolvableGraphic, ILPageGraphic).
#include "Layout/Graphics/ILGraphicCoding.h"

#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Core/Assert.h"
#include "Platform/Graphics/ColorCoding.h"
#include "Platform/Text/RtfCodec.h"

#include <QMimeData>

#include <cmath>
#include <limits>
#include <mutex>
#include <typeinfo>

// Format under which writeToPasteboard stores one graphic's keyed archive; it is the only format
// that readFromPasteboard and readableTypesForPasteboard accept.
const QString ILGraphic::kPasteboardType = QStringLiteral("com.morvanta.zurav.ILGraphicPboardType");
const QString ILGraphic::kArrayPasteboardType = QStringLiteral("ILGraphicArrayPboardType");

namespace {

// The archive keys, one per stored field. Renaming one makes every existing archive read that
// field as missing, that is as 0, no or nothing.
const QString kBounds = QStringLiteral("bounds");
const QString kLineStyle = QStringLiteral("lineStyle");
const QString kLineColor = QStringLiteral("lineColor");
const QString kLineWidth = QStringLiteral("lineWidth");
const QString kFillType = QStringLiteral("fillType");
const QString kSolidColor = QStringLiteral("solidColor");
const QString kBeginColor = QStringLiteral("beginColor");
const QString kEndColor = QStringLiteral("endColor");
const QString kGradientAngle = QStringLiteral("gradientAngle");
const QString kAttributedText = QStringLiteral("attributedText");
const QString kAttributedHyperlink = QStringLiteral("attributedHyperlink");
const QString kStrokeType = QStringLiteral("strokeType");
const QString kExcludedRectLineMask = QStringLiteral("excludedRectLineMask");
const QString kShouldAdjustSizeToText = QStringLiteral("shouldAdjustSizeToText");
const QString kShouldDrawEditingFrame = QStringLiteral("shouldDrawEditingFrame");
const QString kShrinksTextToFit = QStringLiteral("shrinksTextToFit");
const QString kFlowStyle = QStringLiteral("flowStyle");
const QString kScaleType = QStringLiteral("scaleType");
const QString kImageData = QStringLiteral("imageData");
const QString kHidden = QStringLiteral("hidden");
const QString kLocked = QStringLiteral("locked");
const QString kScalesGraphics = QStringLiteral("scalesGraphics");
const QString kSelectable = QStringLiteral("selectable");
const QString kBottomInset = QStringLiteral("bottomInset");
const QString kGraphics = QStringLiteral("graphics");

// An invalid colour writes no key. It therefore comes back invalid, because decodeColor turns a
// missing key into a default QColor, which is invalid.
void encodeColor(KeyedArchiver &archiver, const QColor &colour, const QString &key)
{
    if (colour.isValid())
        archiver.encodeObject(QVariant::fromValue(colour), key);
}

// Only values of the class ColorCoding registers are accepted; a missing key gives a default,
// invalid QColor.
QColor decodeColor(KeyedUnarchiver &unarchiver, const QString &key)
{
    return unarchiver.decodeObjectOfClasses(key, { ColorCoding::kClassName }).value<QColor>();
}

// A float that must be a finite number (a line width, an angle).
double decodeFinite(KeyedUnarchiver &unarchiver, const QString &key)
{
    // The float is widened to double on return. NaN and infinities fail the whole unarchive, and
    // the 0 returned only fills the field until ILGraphicCoding::decode discards the graphic.
    const float value = unarchiver.decodeFloat(key);
    if (std::isfinite(value))
        return value;
    unarchiver.failWithError(QStringLiteral("the value under “%1” is not a finite number.").arg(key));
    return 0;
}

AttributedString decodeText(KeyedUnarchiver &unarchiver, const QString &key)
{
    const QByteArray data = unarchiver.decodeData(key);
    AttributedString text;
    // Null data means the key is missing (the hyperlink is written only when non-empty), so the
    // field becomes empty text and no error is raised.
    if (data.isNull())
        return text;
    Error error;
    // Unreadable RTF fails the unarchiver. The partly read text is still returned, but
    // ILGraphicCoding::decode drops the graphic once hasError is set.
    if (!RtfCodec::read(data, &text, &error))
        unarchiver.failWithError(
            QStringLiteral("the text under “%1” is damaged: %2").arg(key, error.localizedDescription()));
    return text;
}

void ensureRegistered()
{
    // call_once fills the shared registry exactly once, even when the first archiving and
    // unarchiving calls race on different threads. archivedData and graphicFromArchivedData call
    // this before the registry is used.
    static std::once_flag once;
    std::call_once(once, [] { ILGraphic::registerArchiveClasses(ArchiveClassRegistry::shared()); });
}

} // namespace

void ILGraphicCoding::registerArchiveClasses(ArchiveClassRegistry &registry)
{
    // The colour value class is registered alongside the graphics, since decodeColor accepts only
    // that class.
    ColorCoding::registerValueClass(registry);
    // Each class name maps to a factory that builds a blank object of that class and runs its
    // decodeWithCoder, as ILGraphicCoding::decode does.
    registry.registerClass(QStringLiteral("ILGraphic"), &decode<ILGraphic>);
    registry.registerClass(QStringLiteral("ILResolvableGraphic"), &decode<ILResolvableGraphic>);
    registry.registerClass(QStringLiteral("ILPageGraphic"), &decode<ILPageGraphic>);
    registry.registerClass(QStringLiteral("ILTableGraphic"), &decode<ILTableGraphic>);
    registry.registerClass(QStringLiteral("ILTableRowGraphic"), &decode<ILTableRowGraphic>);
    // Entries archived under the ILLayout… names are built by the factories of the classes on the
    // right, so such archives read as pages, table rows, tables and resolvable graphics.
    registry.setClassNameForArchivedName(QStringLiteral("ILLayoutPage"), QStringLiteral("ILPageGraphic"));
    registry.setClassNameForArchivedName(QStringLiteral("ILLayoutTableRow"), QStringLiteral("ILTableRowGraphic"));
    registry.setClassNameForArchivedName(QStringLiteral("ILLayoutTable"), QStringLiteral("ILTableGraphic"));
    registry.setClassNameForArchivedName(QStringLiteral("ILLayoutGraphic"), QStringLiteral("ILResolvableGraphic"));
}

void ILGraphic::registerArchiveClasses(ArchiveClassRegistry &registry)
{
    // Only forwards; ILGraphicCoding does the registering.
    ILGraphicCoding::registerArchiveClasses(registry);
}

qint32 ILGraphic::archivedBottomInset(double inset)
{
    // The inset is written as the archive's int32. Negative insets and NaN, which fails every
    // comparison, become -1.
    if (!(inset >= 0))
        return -1;
    // Rounded to the nearest point and capped: 12.6 gives 13, 12.4 gives 12 and 3e9 gives
    // 2147483647. The copying constructor uses this too, so copies hold the same rounded value.
    const double rounded = std::round(inset);
    return rounded >= double(std::numeric_limits<qint32>::max()) ? std::numeric_limits<qint32>::max() : qint32(rounded);
}

void ILGraphic::encodeWithCoder(KeyedArchiver &archiver) const
{
    // Subclasses write their own keys after these, calling this first.
    archiver.encodeRect(m_bounds, kBounds);
    archiver.encodeInt32(m_lineStyle, kLineStyle);
    encodeColor(archiver, m_lineColor, kLineColor);
    // Widths and angles are stored as float, so the double loses precision here. The copying
    // constructor narrows them the same way.
    archiver.encodeFloat(float(m_lineWidth), kLineWidth);
    archiver.encodeInt32(m_fillType, kFillType);
    encodeColor(archiver, m_solidColor, kSolidColor);
    encodeColor(archiver, m_beginColor, kBeginColor);
    encodeColor(archiver, m_endColor, kEndColor);
    archiver.encodeFloat(float(m_gradientAngle), kGradientAngle);
    // The text is always written, even when empty. The hyperlink is written only when it has
    // content, and a missing one reads back as empty.
    archiver.encodeData(RtfCodec::write(m_attributedText), kAttributedText);
    if (!m_attributedHyperlink.isEmpty())
        archiver.encodeData(RtfCodec::write(m_attributedHyperlink), kAttributedHyperlink);
    archiver.encodeInt32(m_strokeType, kStrokeType);
    archiver.encodeInt32(m_excludedRectLineMask, kExcludedRectLineMask);
    archiver.encodeBool(m_shouldAdjustSizeToText, kShouldAdjustSizeToText);
    archiver.encodeBool(m_shouldDrawEditingFrame, kShouldDrawEditingFrame);
    // Written only when set: archives of graphics without it stay as they were.
    if (m_shrinksTextToFit)
        archiver.encodeBool(true, kShrinksTextToFit);
    archiver.encodeInt32(m_flowStyle, kFlowStyle);
    archiver.encodeInt32(m_scaleType, kScaleType);
    // A graphic without an image writes no key, and decoding then leaves m_image null.
    if (!m_image.isNull())
        archiver.encodeData(m_image.dataWithBestRepresentation(), kImageData);
    archiver.encodeBool(m_hidden, kHidden);
    archiver.encodeBool(m_locked, kLocked);
    archiver.encodeBool(m_scalesGraphics, kScalesGraphics);
    archiver.encodeBool(m_selectable, kSelectable);
    archiver.encodeInt32(archivedBottomInset(m_bottomInset), kBottomInset);
    // With m_excludesEncodingGraphics set, the key is left out entirely, so a decoded graphic,
    // like a copy, has no children.
    if (!m_excludesEncodingGraphics) {
        QVariantList children;
        children.reserve(qsizetype(m_graphics.size()));
        // Children are stored in m_graphics order, which decodeWithCoder keeps when it appends
        // them.
        for (const Ptr &child : m_graphics)
            children.append(QVariant::fromValue(ArchivablePtr(child)));
        archiver.encodeObject(QVariant(children), kGraphics);
    }
}

void ILGraphic::decodeWithCoder(KeyedUnarchiver &unarchiver)
{
    // The object is blank, so any missing key leaves its field at 0, no or nothing. A damaged
    // value sets the unarchiver's error without stopping the reads that follow.
    m_bounds = unarchiver.decodeRect(kBounds);
    m_lineStyle = unarchiver.decodeInt32(kLineStyle);
    m_lineColor = decodeColor(unarchiver, kLineColor);
    m_lineWidth = decodeFinite(unarchiver, kLineWidth);
    m_fillType = unarchiver.decodeInt32(kFillType);
    m_solidColor = decodeColor(unarchiver, kSolidColor);
    m_beginColor = decodeColor(unarchiver, kBeginColor);
    m_endColor = decodeColor(unarchiver, kEndColor);
    m_gradientAngle = decodeFinite(unarchiver, kGradientAngle);
    m_attributedText = decodeText(unarchiver, kAttributedText);
    m_attributedHyperlink = decodeText(unarchiver, kAttributedHyperlink);
    m_strokeType = unarchiver.decodeInt32(kStrokeType);
    m_excludedRectLineMask = unarchiver.decodeInt32(kExcludedRectLineMask);
    m_shouldAdjustSizeToText = unarchiver.decodeBool(kShouldAdjustSizeToText);
    m_shouldDrawEditingFrame = unarchiver.decodeBool(kShouldDrawEditingFrame);
    m_shrinksTextToFit = unarchiver.decodeBool(kShrinksTextToFit);
    m_flowStyle = unarchiver.decodeInt32(kFlowStyle);
    m_scaleType = unarchiver.decodeInt32(kScaleType);
    const QByteArray imageData = unarchiver.decodeData(kImageData);
    // The image is not decoded once an earlier value has failed, since the graphic will be dropped
    // anyway. A missing key gives null data and leaves the image null.
    if (!imageData.isNull() && !unarchiver.hasError()) {
        Error error;
        m_image = LayoutImage::fromData(imageData, &error);
        // A null image from non-empty data means the bytes could not be read; the error text comes
        // from LayoutImage.
        if (m_image.isNull())
            unarchiver.failWithError(
                QStringLiteral("the image of a graphic is damaged: %1").arg(error.localizedDescription()));
    }
    m_hidden = unarchiver.decodeBool(kHidden);
    m_locked = unarchiver.decodeBool(kLocked);
    m_scalesGraphics = unarchiver.decodeBool(kScalesGraphics);
    m_selectable = unarchiver.decodeBool(kSelectable);
    // The inset was stored rounded to whole points, or as -1 for a negative inset; it is taken
    // back as written.
    m_bottomInset = unarchiver.decodeInt32(kBottomInset);
    for (const Ptr &child : unarchiver.decodeArrayOfObjects<ILGraphic>(kGraphics)) {
        // One graphic belongs to one parent: an archive naming it twice is damaged, not a tree.
        if (child->m_parent || child.get() == this) {
            unarchiver.failWithError(QStringLiteral("a graphic is the child of more than one graphic."));
            // Returning leaves the children read so far attached, but the error set here makes
            // decode drop the whole graphic.
            return;
        }
        // The parent is a raw back pointer to the graphic that holds the child in m_graphics.
        child->m_parent = this;
        m_graphics.push_back(child);
    }
}

QByteArray ILGraphic::archivedData(Error *error) const
{
    // Registration must come first, because the registry maps the archived class names to
    // factories.
    ensureRegistered();
    return KeyedArchiver::archivedData(*this, error);
}

ILGraphic::Ptr ILGraphic::graphicFromArchivedData(const QByteArray &data, Error *error)
{
    ensureRegistered();
    // Any failed value makes decode return null, so a damaged archive yields null here.
    return KeyedUnarchiver::unarchivedObject<ILGraphic>(data, error);
}

// A copy holds what the archive would carry, taken from memory: the fields that are never stored start
// as a decoded graphic's do, and the values the archive narrows are narrowed the same way.
ILGraphic::ILGraphic(const ILGraphic &original, Copying)
    : m_shouldAdjustSizeToText(original.m_shouldAdjustSizeToText)
    , m_shrinksTextToFit(original.m_shrinksTextToFit)
    , m_locked(original.m_locked)
    , m_selectable(original.m_selectable)
    , m_shouldDrawEditingFrame(original.m_shouldDrawEditingFrame)
    , m_hidden(original.m_hidden)
    , m_scalesGraphics(original.m_scalesGraphics)
    , m_scaleType(original.m_scaleType)
    , m_lineStyle(original.m_lineStyle)
    , m_fillType(original.m_fillType)
    , m_strokeType(original.m_strokeType)
    , m_flowStyle(original.m_flowStyle)
    , m_excludedRectLineMask(original.m_excludedRectLineMask)
    , m_solidColor(original.m_solidColor)
    , m_beginColor(original.m_beginColor)
    , m_endColor(original.m_endColor)
    , m_gradientAngle(float(original.m_gradientAngle))
    , m_lineColor(original.m_lineColor)
    , m_lineWidth(float(original.m_lineWidth))
    , m_attributedText(original.m_attributedText)
    , m_attributedHyperlink(original.m_attributedHyperlink)
    , m_image(original.m_image)
    , m_bottomInset(archivedBottomInset(original.m_bottomInset))
    , m_bounds(original.m_bounds)
    // The same text at the same interior width has the same height.
    , m_textCacheWidth(original.m_textCacheWidth)
    , m_textCacheHeight(original.m_textCacheHeight)
{
    // A graphic whose children are not archived gets none in its copy either, matching an archive
    // round trip.
    if (original.m_excludesEncodingGraphics)
        return;
    m_graphics.reserve(original.m_graphics.size());
    for (const Ptr &child : original.m_graphics) {
        // copy() is used rather than the copying constructor, so each child is copied as its own
        // class and checked by the assertion in copy.
        Ptr copy = child->copy();
        // The copy's children point back at the copy. The copy itself gets no parent, because
        // m_parent is not copied.
        copy->m_parent = this;
        m_graphics.push_back(std::move(copy));
    }
}

ILGraphic::Ptr ILGraphic::makeCopy() const
{
    // This is ILGraphic's own answer; each subclass answers with ILGraphicCoding::copy(*this) so
    // that its own constructor runs.
    return ILGraphicCoding::copy(*this);
}

ILGraphic::Ptr ILGraphic::copy() const
{
    Ptr copy = makeCopy();
    // A class that does not answer makeCopy would come back as its base class, its own fields lost.
    AMBREL_ASSERT(typeid(*copy) == typeid(*this), "a graphic class does not make its own copies");
    return copy;
}

bool ILGraphic::writeToPasteboard(QMimeData &pasteboard, Error *error) const
{
    const QByteArray data = archivedData(error);
    // Empty data is taken as failure, and error is left as archivedData set it.
    if (data.isEmpty())
        return false;
    // Only the single-graphic format is written.
    pasteboard.setData(kPasteboardType, data);
    return true;
}

ILGraphic::Ptr ILGraphic::readFromPasteboard(const QMimeData &pasteboard, const QString &type, Error *error)
{
    // Any other requested type, or a pasteboard lacking this one, yields null without touching
    // error.
    if (type != kPasteboardType || !pasteboard.hasFormat(type))
        return nullptr;
    return graphicFromArchivedData(pasteboard.data(type), error);
}

QStringList ILGraphic::readableTypesForPasteboard()
{
    // Lists only the format that readFromPasteboard accepts.
    return { kPasteboardType };
}

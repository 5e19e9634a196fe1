// One node of a layout page: a rectangle with an appearance (outline, fill, text, hyperlink, image) and
// ordered children, in points in a flipped space (y downwards). Every change registers its inverse with
// the undo manager found up the parent chain and reports itself through the dirty notification.
// Graphics are made with ILGraphic::make / std::make_shared (undo actions hold them weakly); a parent
// owns its children. One thread at a time (the editor's main thread).
#pragma once

#include "Platform/Archive/Archivable.h"
#include "Platform/Graphics/LayoutImage.h"
#include "Platform/Text/AttributedString.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ArchiveClassRegistry;
class KeyedArchiver;
class KeyedUnarchiver;
class PdfWriter;
class QMimeData;
class QPainter;
class UndoManager;

// Where and how a graphic is painted.
struct ILDrawingContext
{
    QPainter &painter;
    // The editor's screen: hidden graphics are shown veiled and editing frames are drawn.
    bool isScreen = false;
    // Set while writing PDF: hyperlinks become link annotations.
    PdfWriter *pdf = nullptr;
    // Set by the editor's screen: draws a graphic's text into its interior bounds in place of the
    // printed drawing (there placeholders show as tokens, which print as their values).
    std::function<void(const AttributedString &text, const QRectF &interior, QPainter &painter)> drawScreenText;
};

class ILGraphic : public Archivable, public std::enable_shared_from_this<ILGraphic>
{
public:
    using Ptr = std::shared_ptr<ILGraphic>;

    // "No limit" of the size constraints: the largest single-precision number.
    static constexpr double kNoLimit = 3.4028234663852886e38;
    static const QString kDidBecomeDirtyNotification; // "ILGraphicBecomeDirtyNotification"
    static const QString kGraphicKey; // "graphic"

    enum StrokeType { Rectangle = 0, Oval = 1, VerticalLine = 2, HorizontalLine = 3 };
    enum FillType { NoFill = 0, SolidFill = 1, GradientFill = 2 };
    enum ScaleType { NaturalSize = 0, Stretched = 1, Proportional = 2, Centred = 3 };
    enum ExcludedSide { ExcludeLeft = 1, ExcludeRight = 2, ExcludeTop = 4, ExcludeBottom = 8 };
    static constexpr int kAllHandles = 0xff;

    ILGraphic();
    virtual ~ILGraphic();
    ILGraphic(const ILGraphic &) = delete;
    ILGraphic &operator=(const ILGraphic &) = delete;

    static Ptr make() { return std::make_shared<ILGraphic>(); }
    // The stored class name of this graphic's class.
    virtual QString className() const { return QStringLiteral("ILGraphic"); }

    // Archiving ----------------------------------------------------------------------------------------
    // The pasteboard type of one archived graphic, and that of the editor's lists of graphics.
    static const QString kPasteboardType; // "com.morvanta.zurav.ILGraphicPboardType"
    static const QString kArrayPasteboardType; // "ILGraphicArrayPboardType"

    // Registers the graphic classes and the older names they are read under ("ILLayoutPage",
    // "ILLayoutTableRow", "ILLayoutTable", "ILLayoutGraphic"), and colours. The helpers below do it
    // once for the shared registry; start-up may call it earlier.
    static void registerArchiveClasses(ArchiveClassRegistry &registry);
    QString archiveClassName() const override { return className(); }
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    QByteArray archivedData(Error *error = nullptr) const;
    // The graphic archived in `data`; null and *error when the archive is damaged or holds no graphic.
    static Ptr graphicFromArchivedData(const QByteArray &data, Error *error = nullptr);
    // A deep copy made in memory, the graphic that archiving and reading back would give: no parent, no
    // undo manager, no children when excludesEncodingGraphics is set; line width and gradient angle pass
    // through single precision, the bottom inset as it is stored. Texts and images are shared rather
    // than encoded and decoded again, so whatever is cached per attachment serves every copy.
    Ptr copy() const;
    [[nodiscard]] bool writeToPasteboard(QMimeData &pasteboard, Error *error = nullptr) const;
    // The graphic on the pasteboard under `type`; null for any type but kPasteboardType.
    static Ptr readFromPasteboard(const QMimeData &pasteboard, const QString &type, Error *error = nullptr);
    static QStringList readableTypesForPasteboard();
    // The stored bottom inset: rounded to the nearest point; every negative inset (the tie to the
    // children switched off) is -1, so that no small negative value turns the tie on when read.
    static qint32 archivedBottomInset(double inset);

    // Tree ---------------------------------------------------------------------------------------------
    ILGraphic *parent() const { return m_parent; }
    void setParent(ILGraphic *parent);
    ILGraphic *root();
    bool isChildOf(const ILGraphic *graphic) const;
    const std::vector<Ptr> &graphics() const { return m_graphics; }
    int indexOfGraphic(const ILGraphic *graphic) const;
    virtual void insertObjectInGraphicsAtIndex(const Ptr &graphic, int index);
    virtual void removeObjectFromGraphicsAtIndex(int index);
    void addGraphic(const Ptr &graphic);
    void removeGraphic(const ILGraphic *graphic);
    void removeFromParent();
    void removeAllGraphics();
    void setGraphics(const std::vector<Ptr> &graphics);
    void moveGraphicFromIndex(int from, int to);
    void sendGraphicBackward(const ILGraphic *graphic);
    void bringGraphicForward(const ILGraphic *graphic);
    void sendGraphicToBack(const ILGraphic *graphic);
    void bringGraphicToFront(const ILGraphic *graphic);
    void sendBackward();
    void bringForward();
    void sendToBack();
    void bringToFront();
    // Pre-order walk; the block answers whether to descend into the graphic's children.
    using Visitor = std::function<bool(ILGraphic &graphic, const QList<int> &indexPath)>;
    void enumerateGraphics(const Visitor &visitor, const QList<int> &indexPath = { 0 });

    // Geometry -----------------------------------------------------------------------------------------
    const QRectF &bounds() const { return m_bounds; }
    virtual void setBounds(const QRectF &bounds);
    double x() const { return m_bounds.x(); }
    double y() const { return m_bounds.y(); }
    double width() const { return m_bounds.width(); }
    double height() const { return m_bounds.height(); }
    QPointF origin() const { return m_bounds.topLeft(); }
    QSizeF size() const { return m_bounds.size(); }
    void setX(double x);
    void setY(double y);
    void setWidth(double width);
    void setHeight(double height);
    void setOrigin(const QPointF &origin);
    void setSize(const QSizeF &size);
    void moveGraphicBy(double dx, double dy);

    QRectF drawingBounds() const;
    QRectF interiorBounds() const;
    QRectF textBounds() const;
    QRectF unionGraphicBounds() const;
    QRectF unionBoundsForGraphics(const std::vector<ILGraphic *> &graphics) const;

    virtual QSizeF minSize() const;
    virtual QSizeF maxSize() const;
    QRectF adjustedRectToConstraints(const QRectF &rect) const;
    void adjustBoundsToConstraints();

    virtual void boundsDidChangeWithOldBounds(const QRectF &oldBounds);
    virtual void updateGraphicsBoundsWithOldBounds(const QRectF &oldBounds);
    virtual void scaleGraphicsWithOldSize(const QSizeF &oldSize);
    virtual void boundsDidChangeForGraphic(ILGraphic &graphic, const QRectF &oldRect);
    virtual void adjustVerticalFlowForGraphic(ILGraphic &graphic, const QRectF &oldBounds);

    QPointF convertPointFromGraphic(const QPointF &point, const ILGraphic *graphic) const;
    QPointF convertPointToGraphic(const QPointF &point, const ILGraphic *graphic) const;
    QRectF convertRectFromGraphic(const QRectF &rect, const ILGraphic *graphic) const;
    QRectF convertRectToGraphic(const QRectF &rect, const ILGraphic *graphic) const;

    virtual bool hitTest(const QPointF &point) const;
    ILGraphic *graphicAtPoint(const QPointF &point);
    void getGraphicsIntersectingRect(std::vector<ILGraphic *> &graphics, const QRectF &rect);
    std::vector<ILGraphic *> graphicsIntersectingRect(const QRectF &rect);
    int handleMasks() const;

    // Flags and state ----------------------------------------------------------------------------------
    bool shouldAdjustSizeToText() const { return m_shouldAdjustSizeToText; }
    void setShouldAdjustSizeToText(bool value) { m_shouldAdjustSizeToText = value; }
    // Set on amounts: the text its placeholders resolve to is drawn smaller when it is too wide for the
    // graphic (textFittedToWidth), rather than wrapped.
    bool shrinksTextToFit() const { return m_shrinksTextToFit; }
    void setShrinksTextToFit(bool value) { m_shrinksTextToFit = value; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool value) { m_selectable = value; }
    bool shouldDrawEditingFrame() const { return m_shouldDrawEditingFrame; }
    void setShouldDrawEditingFrame(bool value) { m_shouldDrawEditingFrame = value; }
    bool isEditingText() const { return m_editingText; }
    void setEditingText(bool value) { m_editingText = value; }
    int flowStyle() const { return m_flowStyle; }
    void setFlowStyle(int value) { m_flowStyle = value; }
    bool scalesGraphics() const { return m_scalesGraphics; }
    void setScalesGraphics(bool value) { m_scalesGraphics = value; }
    bool excludesEncodingGraphics() const { return m_excludesEncodingGraphics; }
    void setExcludesEncodingGraphics(bool value) { m_excludesEncodingGraphics = value; }
    bool isAdjustingVerticalFlow() const { return m_adjustingVerticalFlow; }
    void setAdjustingVerticalFlow(bool value) { m_adjustingVerticalFlow = value; }
    bool isAutoresizeDisabled() const { return m_autoresizeDisabled; }
    void setAutoresizeDisabled(bool value) { m_autoresizeDisabled = value; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double inset);
    void willStartTextEditing();
    void didFinishTextEditing();

    // Dirty notification -------------------------------------------------------------------------------
    void postDidBecomeDirtyNotificationForGraphic(ILGraphic &graphic);
    void invalidateBounds();
    // The changed graphic in the user info of kDidBecomeDirtyNotification (whose object is the root).
    static ILGraphic *graphicFromNotification(const struct Notification &notification);

    // Undo ---------------------------------------------------------------------------------------------
    virtual UndoManager *undoManager() const;
    void setUndoManager(UndoManager *undoManager) { m_undoManager = undoManager; }

    // Dragging and scripts -----------------------------------------------------------------------------
    virtual bool acceptsDragOperationForGraphics() const { return false; }
    virtual bool acceptsDragOperationForImages() const { return !m_image.isNull(); }
    ILGraphic *containerGraphicForDrag(bool dragOffersFileNames);
    static QStringList attributeKeys();
    static QString webScriptNameForKey(const QString &key);

    // Appearance ---------------------------------------------------------------------------------------
    int scaleType() const { return m_scaleType; }
    void setScaleType(int type);
    int lineStyle() const { return m_lineStyle; }
    void setLineStyle(int style);
    int fillType() const { return m_fillType; }
    void setFillType(int type);
    int strokeType() const { return m_strokeType; }
    void setStrokeType(int type);
    int excludedRectLineMask() const { return m_excludedRectLineMask; }
    void setExcludedRectLineMask(int mask);
    const QColor &solidColor() const { return m_solidColor; }
    virtual QColor effectiveSolidColor() const { return m_solidColor; }
    void setSolidColor(const QColor &colour);
    const QColor &beginColor() const { return m_beginColor; }
    void setBeginColor(const QColor &colour);
    const QColor &endColor() const { return m_endColor; }
    void setEndColor(const QColor &colour);
    double gradientAngle() const { return m_gradientAngle; }
    void setGradientAngle(double angle);
    const QColor &lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &colour);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    const AttributedString &attributedText() const { return m_attributedText; }
    void setAttributedText(const AttributedString &text);
    const AttributedString &attributedHyperlink() const { return m_attributedHyperlink; }
    void setAttributedHyperlink(const AttributedString &hyperlink);
    bool hasHyperlink() const { return !m_attributedHyperlink.isEmpty(); }
    const LayoutImage &image() const { return m_image; }
    void setImage(const LayoutImage &image);

    QString plainText() const { return m_attributedText.string(); }
    void setPlainText(const QString &text);
    // The font at the first character; a default font for an empty text (hasFont() says which).
    bool hasFont() const { return !m_attributedText.isEmpty(); }
    QFont font() const;
    void setFont(const QFont &font);
    QColor textColor() const;
    void setTextColor(const QColor &colour);
    int textAlignment() const;
    void setTextAlignment(int alignment);
    void changeTextAttributes(const std::function<void(TextAttributes &)> &change);
    // `text` with its font sizes scaled down until no line wraps at the graphic's width, to no less than
    // kMinimumTextFitScale of each size; a text that fits, or fits at no allowed size, as it is.
    AttributedString textFittedToWidth(const AttributedString &text) const;
    static constexpr double kMinimumTextFitScale = 0.5;

    // Drawing ------------------------------------------------------------------------------------------
    virtual void drawGraphic(ILDrawingContext &context);
    virtual QPainterPath bezierPath() const;
    virtual void fill(ILDrawingContext &context, const QPainterPath &path);
    virtual void drawImage(ILDrawingContext &context);
    virtual void drawContent(ILDrawingContext &context);
    virtual void drawText(ILDrawingContext &context);
    virtual void drawHyperlink(ILDrawingContext &context);
    virtual void drawGraphics(ILDrawingContext &context);
    // Where drawing the graphic puts anything, in its parent's coordinates: its drawing bounds and the
    // lines of its text (a text taller than its graphic stands out above and below). Its children are
    // inside its bounds, clipped or not. A class that draws outside these answers more.
    virtual QRectF paintedBounds() const;
    // How far inside a graphic its children must paint for their clip to be left out: a glyph's ink may
    // reach a little past its line.
    static constexpr double kUnclippedInset = 2.0;
    virtual void stroke(ILDrawingContext &context, const QPainterPath &path);
    virtual bool shouldStrokeAntialiased() const { return m_strokeType == Oval; }
    virtual void drawEditingFrame(ILDrawingContext &context);
    QPainterPath editingFrameBezierPath() const;
    QColor editingFrameColor() const;
    // The rectangle's sides not excluded by `mask`, each side its own open segment.
    static QPainterPath bezierPathWithExcludedRectLineMask(int mask, const QRectF &rect);
    // One pixel per point, transparent; null for an empty graphic or one wider or taller than 32768 points.
    QImage bitmapRepresentation();
    // One page per graphic, each the size of the graphic's drawing bounds; empty with *error when the
    // PDF cannot be written (a page larger than PDF allows, say).
    static QByteArray PDFDataForGraphics(const std::vector<Ptr> &graphics, class Error *error = nullptr);

    // Slicing of text at a height is not offered: nothing in the system slices graphics.

protected:
    // Registers `action` (applied to this graphic, held weakly) as the undo of a change.
    void registerUndo(std::function<void(ILGraphic &)> action);
    template<typename T> void registerUndoAs(std::function<void(T &)> action)
    {
        registerUndo([action](ILGraphic &graphic) { action(static_cast<T &>(graphic)); });
    }
    QSizeF minSizeForWidth(double width) const;
    QSizeF maxSizeForWidth(double width) const;
    double textHeightForWidth(double width) const;

    // Decoding starts from blank values (every missing key gives 0, no or nothing).
    struct Blank
    {
    };
    explicit ILGraphic(Blank);
    // Reads this class's keys (after the superclass's); a damaged value fails the unarchiver.
    virtual void decodeWithCoder(KeyedUnarchiver &unarchiver);
    // Stores bounds as read, without constraints, undo or notification (decoding and copying only).
    void storeDecodedBounds(const QRectF &bounds) { m_bounds = bounds; }

    // Copying: every graphic class copies its stored fields in a constructor taking Copying (the base
    // copies the children there) and answers makeCopy with a graphic made by that constructor.
    struct Copying
    {
    };
    ILGraphic(const ILGraphic &original, Copying);
    virtual Ptr makeCopy() const;

private:
    friend class ILGraphicCoding;

    std::vector<Ptr> m_graphics;
    bool m_shouldAdjustSizeToText = false;
    bool m_shrinksTextToFit = false;
    bool m_locked = false;
    bool m_selectable = true;
    bool m_shouldDrawEditingFrame = false;
    bool m_editingText = false;
    bool m_hidden = false;
    bool m_scalesGraphics = false;
    bool m_excludesEncodingGraphics = false;
    bool m_adjustingVerticalFlow = false;
    bool m_autoresizeDisabled = false;
    int m_scaleType = Proportional;
    int m_lineStyle = 1;
    int m_fillType = NoFill;
    int m_strokeType = Rectangle;
    int m_flowStyle = 0;
    int m_excludedRectLineMask = 0;
    QColor m_solidColor;
    QColor m_beginColor;
    QColor m_endColor;
    double m_gradientAngle = 0;
    QColor m_lineColor;
    double m_lineWidth = 0;
    AttributedString m_attributedText;
    AttributedString m_attributedHyperlink;
    LayoutImage m_image;
    ILGraphic *m_parent = nullptr;
    double m_bottomInset = -1;
    UndoManager *m_undoManager = nullptr;
    QRectF m_bounds;
    // The text's used height at one width, kept until the text changes.
    mutable double m_textCacheWidth = -1;
    mutable double m_textCacheHeight = 0;
};

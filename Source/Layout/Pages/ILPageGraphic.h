// The root graphic of one sheet of paper: its size follows a paper format and orientation, and it may
// hold one table (shown as a child or kept hidden). Owned by its layout; same threading as ILGraphic.
#pragma once

#include "Layout/Graphics/ILResolvableGraphic.h"

class ILLayout;
class ILTableGraphic;

class ILPageGraphic : public ILResolvableGraphic
{
public:
    // Where a page without a preferred table gets its first table.
    static constexpr QRectF kDefaultTableBounds { 200, 400, 350, 400 };

    ILPageGraphic() = default;
    // A page of the default paper, portrait, white and locked.
    static std::shared_ptr<ILPageGraphic> makeWithScope(const QString &scope);
    // A page without scope showing `image` at its own size; paper and orientation found by its size.
    // An image of no known paper size gives a page without paper ID, as large as the image.
    static std::shared_ptr<ILPageGraphic> makeWithImage(const LayoutImage &image);
    // The same with a single-page PDF as the image; nothing when the data is not a readable PDF.
    static std::shared_ptr<ILPageGraphic> makeWithPDFPage(const QByteArray &pdfPage);

    QString className() const override { return QStringLiteral("ILPageGraphic"); }

    ILLayout *layout() const { return m_layout; }
    void setLayout(ILLayout *layout) { m_layout = layout; }
    const QString &paperID() const { return m_paperID; }
    void setPaperID(const QString &paperID);
    qint64 paperOrientation() const { return m_paperOrientation; }
    void setPaperOrientation(qint64 orientation);
    void adjustSizeToPaperID();

    const std::shared_ptr<ILTableGraphic> &table() const { return m_table; }
    void setTable(const std::shared_ptr<ILTableGraphic> &table) { m_table = table; }
    quint64 tableIndex() const { return m_tableIndex; }
    void setTableIndex(quint64 index) { m_tableIndex = index; }
    void createTableWithBounds(const QRectF &bounds);
    bool isTableHidden() const;
    void setTableHidden(bool hidden);
    QRectF preferredTableBounds() const;

    UndoManager *undoManager() const override;
    bool acceptsDragOperationForImages() const override { return false; }
    void fill(ILDrawingContext &context, const QPainterPath &path) override;

    // Adds "paperID", "paperOrientation", "tableIndex" and, for a hidden table only, "table" (a shown
    // table is stored once, among the children).
    void encodeWithCoder(KeyedArchiver &archiver) const override;

protected:
    // The table is the last child that is a table, else the hidden one under "table"; the page is
    // put at the origin.
    void decodeWithCoder(KeyedUnarchiver &unarchiver) override;

private:
    friend class ILGraphicCoding;
    explicit ILPageGraphic(Blank blank)
        : ILResolvableGraphic(blank)
    { }
    // As decoding does: the table is the copied child that is one, else a copy of the hidden table.
    ILPageGraphic(const ILPageGraphic &original, Copying copying);
    Ptr makeCopy() const override;

    // The orientation as stored (32 bits), whether the table is stored apart from the children (hidden),
    // the stored table index as read back, and the last child that is a table as the table.
    qint32 storedPaperOrientation() const;
    bool storesHiddenTable() const;
    static quint64 tableIndexFromStored(qint64 index) { return index < 0 ? 0 : quint64(index); }
    void takeTableFromChildren();

    ILLayout *m_layout = nullptr; // weak: the layout owns its pages
    QString m_paperID;
    qint64 m_paperOrientation = 0;
    std::shared_ptr<ILTableGraphic> m_table;
    quint64 m_tableIndex = 0;
};

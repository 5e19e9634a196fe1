// The area of a page into which rendering places the filled row templates; in the editor it previews
// the layout's row templates. Shown as a child of its page or kept hidden by it. Same threading as
// ILGraphic.
#pragma once

#include "Layout/Graphics/ILResolvableGraphic.h"

class ILLayout;

class ILTableGraphic : public ILResolvableGraphic
{
public:
    ILTableGraphic() = default;
    static std::shared_ptr<ILTableGraphic> makeWithScope(const QString &scope);
    QString className() const override { return QStringLiteral("ILTableGraphic"); }

    // As any graphic, then the layout gives every other table the same width.
    void setBounds(const QRectF &bounds) override;
    void drawGraphic(ILDrawingContext &context) override;
    void drawRows(ILDrawingContext &context);
    bool acceptsDragOperationForGraphics() const override { return false; }
    // The layout of the page showing the table; none while hidden.
    ILLayout *layout() const;

private:
    friend class ILGraphicCoding;
    explicit ILTableGraphic(Blank blank)
        : ILResolvableGraphic(blank)
    {
    }
    ILTableGraphic(const ILTableGraphic &original, Copying copying)
        : ILResolvableGraphic(original, copying)
    {
    }
    Ptr makeCopy() const override;
};

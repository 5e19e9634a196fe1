// The editing page that shows every row template of a layout, each under its title, stacked from the
// top. Made on demand by the layout and dropped when the row list changes; while it lives it is the
// parent of the row templates. Same threading as ILGraphic.
#pragma once

#include "Layout/Graphics/ILResolvableGraphic.h"

class ILLayout;

class ILRowsPageGraphic : public ILResolvableGraphic
{
public:
    static constexpr double kMargin = 10;
    static constexpr double kExtraWidth = 35;
    static constexpr double kLabelWidth = 250;
    static constexpr double kLabelFontSize = 9;

    ILRowsPageGraphic() = default;
    static std::shared_ptr<ILRowsPageGraphic> makeWithLayout(ILLayout &layout);
    QString className() const override { return QStringLiteral("ILRowsPageGraphic"); }

    ILLayout *layout() const { return m_layout; }
    UndoManager *undoManager() const override;
    QColor effectiveSolidColor() const override { return Qt::white; }
    void stroke(ILDrawingContext &, const QPainterPath &) override {}
    bool acceptsDragOperationForGraphics() const override { return false; }
    void drawGraphic(ILDrawingContext &context) override;

    static ILGraphic::Ptr makeTextGraphicWithTitle(const QString &title);
    void addGraphic(const ILGraphic::Ptr &graphic, const QString &title);

private:
    ILLayout *m_layout = nullptr; // weak: the layout owns this page
};

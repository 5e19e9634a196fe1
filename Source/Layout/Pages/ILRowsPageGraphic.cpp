/*
 * Builds the editing page for a layout's row templates. makeWithLayout sizes the page from the
 * last row's width and adds every row under a title label. Each addition is placed below the
 * previous child, label first and row second, so the page stacks from the top. Drawing the page
 * turns on every row's editing frame first.
 */
#include "Layout/Pages/ILRowsPageGraphic.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Platform/Foundation/StringTables.h"

std::shared_ptr<ILRowsPageGraphic> ILRowsPageGraphic::makeWithLayout(ILLayout &layout)
{
    auto page = std::make_shared<ILRowsPageGraphic>();
    page->m_layout = &layout;
    page->setScope(layout.scope());
    const auto &rows = layout.rows();
    // The width comes from the last row only, plus a fixed margin: a last row 500 wide gives a
    // page 535 wide, and no rows gives 35.
    page->setWidth((rows.empty() ? 0 : rows.back()->width()) + kExtraWidth);
    page->setBottomInset(kMargin);
    page->setSolidColor(Qt::white);
    page->setFillType(SolidFill);
    page->setLocked(true);
    page->setFlowStyle(1);
    for (const auto &row : rows) {
        // The row ID is the lookup key in the "Internal" table, and the text found is then passed
        // through localizedAppString for the title.
        const QString title = StringTables::shared().localizedString(row->rowID(), QStringLiteral("Internal"));
        page->addGraphic(row, localizedAppString(title));
    }
    return page;
}

UndoManager *ILRowsPageGraphic::undoManager() const
{
    return m_layout ? m_layout->undoManager() : ILResolvableGraphic::undoManager();
}

void ILRowsPageGraphic::drawGraphic(ILDrawingContext &context)
{
    if (m_layout) {
        // Table previews switch the frame off only while they draw a row, so it is switched on
        // again here for every frame drawn on this page.
        for (const auto &row : m_layout->rows())
            row->setShouldDrawEditingFrame(true);
    }
    ILResolvableGraphic::drawGraphic(context);
}

ILGraphic::Ptr ILRowsPageGraphic::makeTextGraphicWithTitle(const QString &title)
{
    auto label = ILGraphic::make();
    label->setShouldAdjustSizeToText(true);
    label->setSelectable(false);
    label->setLocked(true);
    label->setFillType(NoFill);
    label->setWidth(kLabelWidth);
    TextAttributes attributes;
    attributes.foregroundColor = Qt::black;
    label->setAttributedText(AttributedString(title, attributes));
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(kLabelFontSize);
    label->setFont(font);
    return label;
}

void ILRowsPageGraphic::addGraphic(const ILGraphic::Ptr &graphic, const QString &title)
{
    const ILGraphic::Ptr label = makeTextGraphicWithTitle(title);
    // A label is placed at the bottom of the last child, which is the previous row. The first
    // label sits at the top margin, 10.
    const double top = graphics().empty() ? kMargin : graphics().back()->y() + graphics().back()->height();
    label->setOrigin(QPointF(kMargin, top));
    ILGraphic::addGraphic(label);
    // The row sits directly under its label, at the same left margin.
    graphic->setOrigin(QPointF(kMargin, label->y() + label->height()));
    ILGraphic::addGraphic(graphic);
}

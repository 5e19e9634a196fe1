/*
 * Cuts a graphic at a height into a part above and a rest below, each built from copies. Text is
 * laid out in a Qt document at the graphic's interior width and cut after the last line whose
 * bottom stays within the height, dropping the spaces and line ends at the seam. A graphic with
 * children sorts each child above, below or across the cut, slicing a child across it recursively
 * at the height measured from its own top.
 */
#include "Layout/Graphics/ILGraphicSlicing.h"

#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// How many characters of `text`, laid out at `width`, fill whole lines within `height`.
int charactersFittingIn(const AttributedString &text, double width, double height)
{
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.documentLayout()->setPaintDevice(PointDevice::device());
    document.setTextWidth(std::clamp(width, 0.0, TextLayout::kContainerHeight));
    text.writeTo(document, AttributedString::DocumentState::New);
    int fitting = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        // The block's top in the document; line positions are relative to it, so both are added to
        // get a line's bottom.
        const double top = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (top + line.y() + line.height() > height)
                return fitting;
            // Absolute index just past this line's last character, counted from the document's
            // start.
            fitting = block.position() + line.textStart() + line.textLength();
        }
    }
    // Capped so that the caller can use the count as an index into the text's string.
    return std::min(fitting, text.length());
}

bool isBreak(QChar character)
{
    return character.isSpace() || character == QChar::LineSeparator || character == QChar::ParagraphSeparator;
}

ILGraphic::Ptr withText(const ILGraphic &graphic, const AttributedString &text, double height)
{
    ILGraphic::Ptr part = graphic.copy();
    part->setAttributedText(text);
    part->setHeight(height);
    return part;
}

} // namespace

namespace ILGraphicSlicing {

std::vector<ILGraphic::Ptr> slicedGraphicByPrimitives(const ILGraphic &graphic, double height)
{
    const AttributedString &text = graphic.attributedText();
    // A text of zero or one character is not cut: the whole graphic goes above when its drawn
    // height fits, otherwise all of it goes to the rest with a null first part.
    if (text.length() < 2) {
        if (graphic.drawingBounds().height() <= height)
            return { graphic.copy() };
        return { nullptr, graphic.copy() };
    }
    const int fitting = charactersFittingIn(text, graphic.interiorBounds().width(), height);
    if (fitting <= 0)
        return { nullptr, graphic.copy() };
    // The cut falls between lines: the spaces and the line end there belong to neither part, and no
    // other character is lost.
    const QString string = text.string();
    // With "ab cd" and 3 characters fitting, firstEnd backs up to 2 and restStart stays at 3,
    // giving the parts "ab" and "cd".
    int firstEnd = fitting;
    while (firstEnd > 0 && isBreak(string.at(firstEnd - 1)))
        --firstEnd;
    int restStart = fitting;
    while (restStart < string.size() && isBreak(string.at(restStart)))
        ++restStart;
    std::vector<ILGraphic::Ptr> parts { withText(graphic, text.mid(0, firstEnd), height) };
    // When only break characters follow the cut, no rest is made and a single part is returned.
    if (restStart < string.size())
        parts.push_back(withText(graphic, text.mid(restStart, int(string.size()) - restStart),
                                 std::max(0.0, graphic.height() - height)));
    return parts;
}

std::vector<ILGraphic::Ptr> slicedGraphics(const ILGraphic &graphic, double height)
{
    if (graphic.graphics().empty())
        return slicedGraphicByPrimitives(graphic, height);
    std::vector<ILGraphic::Ptr> above;
    std::vector<ILGraphic::Ptr> below;
    for (const ILGraphic::Ptr &child : graphic.graphics()) {
        const QRectF bounds = child->bounds();
        // A child that ends exactly at the height still counts as above.
        if (bounds.bottom() <= height) {
            above.push_back(child->copy());
        } else if (bounds.top() > height) {
            // Kept as far below the cut as it was, so the children of the rest do not fall onto each other.
            ILGraphic::Ptr rest = child->copy();
            rest->setY(bounds.top() - height);
            below.push_back(rest);
        } else {
            // Cut inside the child at the height measured from its own top; for example, a height
            // of 100 and a child from 80 to 130 cut at 20. The child's rest then starts the lower
            // part at y 0.
            std::vector<ILGraphic::Ptr> parts = slicedGraphics(*child, height - bounds.top());
            if (parts.front())
                above.push_back(parts.front());
            if (parts.size() > 1) {
                parts[1]->setY(0);
                below.push_back(parts[1]);
            }
        }
    }
    const auto holding = [&graphic](const std::vector<ILGraphic::Ptr> &children) {
        ILGraphic::Ptr part = graphic.copy();
        part->setGraphics({});
        for (const ILGraphic::Ptr &child : children)
            part->addGraphic(child);
        return part;
    };
    // The first slot is always present, null when no child lies even partly above the cut.
    std::vector<ILGraphic::Ptr> parts { above.empty() ? nullptr : holding(above) };
    if (!below.empty())
        parts.push_back(holding(below));
    return parts;
}

} // namespace ILGraphicSlicing

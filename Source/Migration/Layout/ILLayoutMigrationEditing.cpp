/*
 * Applies placeholder edits across a layout's graphics and rearranges its table rows.
 * editPlaceholders does the walking: forEachRoot hands each page and then each row to
 * enumerateGraphics, editOwnTexts edits the text and hyperlink of every graphic it reaches, and
 * editText writes the changed placeholders back into that text. The three replace operations are
 * editors passed to editPlaceholders, and their layout forms end with
 * adjustGraphicBoundsToConstraints. The row helpers work on the layout's row list or copy graphics
 * between rows directly.
 */
#include "Migration/Layout/ILLayoutMigrationEditing.h"

#include "Layout/Placeholders/PlaceholderAttachments.h"

#include <utility>

namespace ILLayoutMigrationEditing {

namespace {

// Edits the placeholders of one text; true when any was written back.
bool editText(AttributedString &text, const PlaceholderEditor &editor)
{
    // Edits are collected here and written back only after enumeration has ended, so the text is
    // never changed while it is being enumerated.
    std::vector<std::pair<int, std::shared_ptr<ILPlaceholder>>> changed;
    PlaceholderAttachments::enumeratePlaceholders(text, [&](int index, const std::shared_ptr<ILPlaceholder> &found, bool &) {
        // The editor works on its own copy of the pointer, so it may put a different placeholder
        // in its place. A true answer that leaves a null pointer writes nothing back.
        std::shared_ptr<ILPlaceholder> placeholder = found;
        if (editor(placeholder) && placeholder)
            changed.emplace_back(index, placeholder);
    });
    for (const auto &[index, placeholder] : changed)
        PlaceholderAttachments::setPlaceholderAt(text, index, *placeholder);
    return !changed.empty();
}

void editOwnTexts(ILGraphic &graphic, const PlaceholderEditor &editor)
{
    // Both texts are edited as copies and set on the graphic only when a placeholder in them
    // changed. A graphic with no edits is left untouched.
    AttributedString text = graphic.attributedText();
    if (editText(text, editor))
        graphic.setAttributedText(text);
    AttributedString hyperlink = graphic.attributedHyperlink();
    if (editText(hyperlink, editor))
        graphic.setAttributedHyperlink(hyperlink);
}

void forEachRoot(ILLayout &layout, const std::function<void(ILGraphic &)> &visit)
{
    // Copies: a visit may change the lists.
    const std::vector<ILLayout::PagePtr> pages = layout.pages();
    for (const ILLayout::PagePtr &page : pages)
        visit(*page);
    const std::vector<ILLayout::RowPtr> rows = layout.rows();
    for (const ILLayout::RowPtr &row : rows)
        visit(*row);
}

} // namespace

void editPlaceholders(ILGraphic &graphic, const PlaceholderEditor &editor)
{
    // enumerateGraphics reaches this graphic and every graphic below it. Answering true keeps the
    // walk going.
    graphic.enumerateGraphics([&](ILGraphic &each, const QList<int> &) {
        editOwnTexts(each, editor);
        return true;
    });
}

void editPlaceholders(ILLayout &layout, const PlaceholderEditor &editor)
{
    forEachRoot(layout, [&](ILGraphic &root) { editPlaceholders(root, editor); });
}

void replacePlaceholderObjectKeys(ILGraphic &graphic, const ObjectKeys &keys)
{
    editPlaceholders(graphic, [&](std::shared_ptr<ILPlaceholder> &placeholder) {
        const QString &objectKey = placeholder->objectKeyPath();
        const auto found = keys.constFind(objectKey);
        // A null key, a key with no entry or a key that maps onto itself answers false, so the
        // text is not rewritten when nothing changes.
        if (objectKey.isNull() || found == keys.constEnd() || *found == objectKey)
            return false;
        placeholder->setObjectKeyPath(*found);
        return true;
    });
}

void replaceKeyPaths(ILGraphic &graphic, const KeyPaths &keyPaths, const QString &objectKey)
{
    editPlaceholders(graphic, [&](std::shared_ptr<ILPlaceholder> &placeholder) {
        // Only key-path placeholders on exactly this object key path are touched. With object key
        // "entry" and the map {"totalTax": "tax"}, "entry.totalTax" becomes "entry.tax" while
        // "item.totalTax" stays as it is.
        if (placeholder->type() != ILPlaceholder::KeyPathType || placeholder->objectKeyPath() != objectKey)
            return false;
        const auto found = keyPaths.constFind(placeholder->keyPath());
        if (found == keyPaths.constEnd() || *found == placeholder->keyPath())
            return false;
        placeholder->setKeyPath(*found);
        return true;
    });
}

void replaceObjectAndKeyPaths(ILGraphic &graphic, const ObjectAndKeyPaths &paths)
{
    editPlaceholders(graphic, [&](std::shared_ptr<ILPlaceholder> &placeholder) {
        const QString path = placeholder->type() == ILPlaceholder::AttributeType ? placeholder->objectKeyPath()
                                                                                 : placeholder->fullPath();
        const auto found = paths.constFind(path);
        if (path.isNull() || found == paths.constEnd())
            return false;
        // An empty list gives a null object key path, and a one-element list gives a null key
        // path. For example, "object.client" mapped to {"entry.client"} ends with object key path
        // "entry.client" and no key path. A matched placeholder always answers true, even when its
        // values are unchanged.
        placeholder->setObjectKeyPath(found->value(0));
        placeholder->setKeyPath(found->size() > 1 ? found->at(1) : QString());
        return true;
    });
}

void replacePlaceholderObjectKeys(ILLayout &layout, const ObjectKeys &keys)
{
    forEachRoot(layout, [&](ILGraphic &root) { replacePlaceholderObjectKeys(root, keys); });
    adjustGraphicBoundsToConstraints(layout);
}

void replaceKeyPaths(ILLayout &layout, const KeyPaths &keyPaths, const QString &objectKey)
{
    forEachRoot(layout, [&](ILGraphic &root) { replaceKeyPaths(root, keyPaths, objectKey); });
    adjustGraphicBoundsToConstraints(layout);
}

void replaceObjectAndKeyPaths(ILLayout &layout, const ObjectAndKeyPaths &paths)
{
    forEachRoot(layout, [&](ILGraphic &root) { replaceObjectAndKeyPaths(root, paths); });
    adjustGraphicBoundsToConstraints(layout);
}

void adjustGraphicBoundsToConstraints(ILLayout &layout)
{
    forEachRoot(layout, [](ILGraphic &root) {
        root.enumerateGraphics([](ILGraphic &graphic, const QList<int> &) {
            graphic.adjustBoundsToConstraints();
            return true;
        });
    });
}

std::vector<ILLayout::RowPtr> tableRowsForRowIDs(const ILLayout &layout, const QStringList &rowIDs)
{
    std::vector<ILLayout::RowPtr> result;
    // The walk goes over the layout's rows, so the result follows the layout's order and not the
    // list's. A list of ["Item", "Lead"] on a layout with rows Lead then Item gives Lead, Item.
    for (const ILLayout::RowPtr &row : layout.rows()) {
        if (rowIDs.contains(row->rowID()))
            result.push_back(row);
    }
    return result;
}

void reorderTableRows(ILLayout &layout, const QStringList &rowIDs)
{
    std::vector<ILLayout::RowPtr> rows;
    for (const QString &rowID : rowIDs) {
        if (ILLayout::RowPtr row = layout.tableRowForRowID(rowID))
            rows.push_back(row);
    }
    layout.setRows(rows);
}

bool appendRow(const ILTableRowGraphic &row, ILTableRowGraphic &target, Error *error)
{
    // Every graphic is copied before any copy is added, so a failed copy returns while `target` is
    // still unchanged.
    std::vector<ILGraphic::Ptr> copies;
    for (const ILGraphic::Ptr &graphic : row.graphics()) {
        ILGraphic::Ptr copy = graphic->copy();
        if (!copy)
            return Error::set(error, Error::kAppDomain, Error::kAppCode,
                              QStringLiteral("A graphic of the row “%1” could not be copied.").arg(row.rowID()));
        copies.push_back(copy);
    }
    // Placed before they join the target, so that moving them does not flow the target's own graphics.
    const double offset = target.height();
    for (const ILGraphic::Ptr &copy : copies) {
        copy->moveGraphicBy(0, offset);
        target.addGraphic(copy);
    }
    target.setHeight(offset + row.height());
    return true;
}

} // namespace ILLayoutMigrationEditing

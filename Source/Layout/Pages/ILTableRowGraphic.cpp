/*
 * Makes row templates with locked, centred defaults and no fill. The row ID is read and written as
 * the text after the last dot of the scope, and the shared page-break marker is provided as a
 * single object.
 */
#include "Layout/Pages/ILTableRowGraphic.h"

#include "Layout/Graphics/ILGraphicCoding.h"

std::shared_ptr<ILTableRowGraphic> ILTableRowGraphic::makeWithScope(const QString &scope)
{
    auto row = std::make_shared<ILTableRowGraphic>();
    row->setScope(scope);
    row->setSolidColor(Qt::white);
    row->setFillType(NoFill);
    row->setLocked(true);
    row->setScaleType(Centred);
    row->setFlowStyle(1);
    row->setBottomInset(0);
    row->setScalesGraphics(true);
    return row;
}

ILGraphic::Ptr ILTableRowGraphic::makeCopy() const
{
    return ILGraphicCoding::copy(*this);
}

const std::shared_ptr<ILTableRowGraphic> &ILTableRowGraphic::pagebreak()
{
    // A function-local static is made once even when threads ask at the same time.
    static const std::shared_ptr<ILTableRowGraphic> marker = std::make_shared<ILTableRowGraphic>();
    return marker;
}

QString ILTableRowGraphic::rowID() const
{
    const qsizetype dot = scope().lastIndexOf(QLatin1Char('.'));
    // A scope without a dot, such as "Entry", gives an empty row ID.
    return dot < 0 ? QString() : scope().mid(dot + 1);
}

void ILTableRowGraphic::setRowID(const QString &rowID)
{
    const qsizetype dot = scope().lastIndexOf(QLatin1Char('.'));
    // Replaces only the last part: "Entry.Item" with "Price" becomes "Entry.Price", while a scope
    // without a dot gains one, so "Entry" with "Item" becomes "Entry.Item".
    const QString base = dot < 0 ? scope() : scope().left(dot);
    setScope(base + QLatin1Char('.') + rowID);
}

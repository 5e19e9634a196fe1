// A table-row template: repeated inside page tables by the rendering, edited on the layout's rows page.
// Its row ID is the last part of its scope ("Entry.Item" has the row ID "Item"). Same threading as
// ILGraphic, except pagebreak(), which any thread may call.
#pragma once

#include "Layout/Graphics/ILResolvableGraphic.h"

class ILTableRowGraphic : public ILResolvableGraphic
{
public:
    ILTableRowGraphic() = default;
    static std::shared_ptr<ILTableRowGraphic> makeWithScope(const QString &scope);
    // The page-break marker: one shared row with plain graphic values, the same object on every call.
    static const std::shared_ptr<ILTableRowGraphic> &pagebreak();

    QString className() const override { return QStringLiteral("ILTableRowGraphic"); }
    QString rowID() const;
    void setRowID(const QString &rowID);

private:
    friend class ILGraphicCoding;
    explicit ILTableRowGraphic(Blank blank)
        : ILResolvableGraphic(blank)
    {
    }
    ILTableRowGraphic(const ILTableRowGraphic &original, Copying copying)
        : ILResolvableGraphic(original, copying)
    {
    }
    Ptr makeCopy() const override;
};

// A graphic with a scope (the data it is filled from) and a script; the base of pages, tables and
// row templates. Resolution against data is added by the placeholder layer. Same threading as ILGraphic.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

class ILResolvableGraphic : public ILGraphic
{
public:
    ILResolvableGraphic() = default;
    explicit ILResolvableGraphic(const QString &scope);

    static std::shared_ptr<ILResolvableGraphic> make(const QString &scope = {})
    {
        return std::make_shared<ILResolvableGraphic>(scope);
    }
    QString className() const override { return QStringLiteral("ILResolvableGraphic"); }

    const QString &scope() const { return m_scope; }
    virtual void setScope(const QString &scope) { m_scope = scope; }
    const QString &scriptContent() const { return m_scriptContent; }
    void setScriptContent(const QString &script) { m_scriptContent = script; }

    bool acceptsDragOperationForGraphics() const override { return true; }

    // Adds "scriptContent" and "scope" (strings) to the graphic's keys.
    void encodeWithCoder(KeyedArchiver &archiver) const override;

protected:
    explicit ILResolvableGraphic(Blank blank)
        : ILGraphic(blank)
    { }
    ILResolvableGraphic(const ILResolvableGraphic &original, Copying copying);
    void decodeWithCoder(KeyedUnarchiver &unarchiver) override;
    Ptr makeCopy() const override;

private:
    friend class ILGraphicCoding;

    QString m_scope;
    QString m_scriptContent;
};

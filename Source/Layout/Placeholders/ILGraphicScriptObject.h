// A graphic as the scripts of a layout see it while it resolves ("graphic"): lineWidth, image, hidden and
// its plain text (as "text"), and "hide" to take it off its page. Scripts change the rendering's copy of
// the graphic, never the layout. Holds the graphic weakly; made by the placeholder resolver for one
// graphic. Rendering thread only.
#pragma once

#include "Model/Scripting/ScriptClass.h"

#include <memory>

class ILGraphic;

class ILGraphicScriptObject : public KeyValueCoding
{
public:
    explicit ILGraphicScriptObject(ILGraphic &graphic);

    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // Takes the graphic out of its parent (the script operation "hide").
    void removeFromParent();

    static std::shared_ptr<const ScriptClass> scriptClass();

private:
    ILGraphic &graphic() const;

    std::weak_ptr<ILGraphic> m_graphic;
    ILGraphic *m_unowned = nullptr; // a graphic not held by a shared pointer (not made by make())
};

/*
 * Exposes a graphic to scripts through key-value access. Line width, hidden and plain text can be
 * read and written, the image key tells only whether an image is present, and a "hide" operation
 * removes the graphic from its parent. The object holds the graphic weakly when a shared pointer
 * owns it and by raw pointer otherwise. Every access goes through graphic(), which throws a script
 * error once an owned graphic is gone.
 */
#include "Layout/Placeholders/ILGraphicScriptObject.h"

#include "Layout/Graphics/ILGraphic.h"
#include "Model/Scripting/ScriptError.h"

#include <QCoreApplication>

namespace {

const QString kScriptLineWidth = QStringLiteral("lineWidth");
const QString kImage = QStringLiteral("image");
const QString kScriptHidden = QStringLiteral("hidden");
const QString kPlainText = QStringLiteral("plainText");

} // namespace

ILGraphicScriptObject::ILGraphicScriptObject(ILGraphic &graphic)
    : m_graphic(graphic.weak_from_this())
{
    // An expired weak reference means no shared pointer owned the graphic when it was wrapped. The
    // raw pointer is kept instead and is never checked again.
    if (m_graphic.expired())
        m_unowned = &graphic;
}

ILGraphic &ILGraphicScriptObject::graphic() const
{
    if (m_unowned)
        return *m_unowned;
    const std::shared_ptr<ILGraphic> graphic = m_graphic.lock();
    if (!graphic)
        throw ScriptError(QCoreApplication::translate("ILGraphicScriptObject", "The graphic no longer exists."));
    // The caller holds the graphic's tree, which keeps it alive for the call.
    return *graphic;
}

std::shared_ptr<const ScriptClass> ILGraphicScriptObject::scriptClass()
{
    static const std::shared_ptr<const ScriptClass> scriptClass = [] {
        ScriptClassTable table;
        table.className = QStringLiteral("ILGraphic");
        // "image" is read-only, which is why setValueForKey has no branch for it.
        table.keys = { { kScriptLineWidth, {}, ScriptKey::Kind::Writable },
                       { kImage, {}, ScriptKey::Kind::ReadOnly },
                       { kScriptHidden, {}, ScriptKey::Kind::Writable },
                       { kPlainText, QStringLiteral("text"), ScriptKey::Kind::Writable } };
        // Changes the rendering's copy only, which even layout scripts may do.
        table.operations = { { QStringLiteral("hide"), ScriptOperation::Effect::Reads,
                               [](KeyValueCoding &object, const QVariantList &) {
                                   static_cast<ILGraphicScriptObject &>(object).removeFromParent();
                                   return QVariant();
                               } } };
        return ScriptClass::make(table);
    }();
    return scriptClass;
}

QVariant ILGraphicScriptObject::valueForKey(const QString &key) const
{
    if (key == kScriptLineWidth)
        return graphic().lineWidth();
    if (key == kScriptHidden)
        return graphic().isHidden();
    if (key == kPlainText)
        return graphic().plainText();
    // Scripts see only whether an image exists: true, or an empty QVariant when there is no image,
    // never the image data.
    if (key == kImage)
        return graphic().image().isNull() ? QVariant() : QVariant(true);
    // Any other key goes to the undefined-key handling.
    return valueForUndefinedKey(key);
}

void ILGraphicScriptObject::setValueForKey(const QVariant &value, const QString &key)
{
    // Values go through QVariant conversion, so a value that does not convert sets 0.0, false or
    // an empty string.
    if (key == kScriptLineWidth)
        graphic().setLineWidth(value.toDouble());
    else if (key == kScriptHidden)
        graphic().setHidden(value.toBool());
    else if (key == kPlainText)
        graphic().setPlainText(value.toString());
    else
        setValueForUndefinedKey(value, key);
}

void ILGraphicScriptObject::removeFromParent()
{
    graphic().removeFromParent();
}

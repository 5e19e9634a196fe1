/*
 * Answers the token field's questions about its parts. A VQToken shows as a rounded chip under its
 * title, anything else as plain text, and an empty result becomes kEmptyTitle. Copying writes the
 * parts as one keyed archive under kPboardType, with kBrokenFieldText as the plain text. Pasting
 * prefers that archive and falls back to the plain text.
 */
#include "ViewsAndControls/Tokens/VQTokenFieldDelegate.h"

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenGroup.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"
#include "ViewsAndControls/Tokens/VQTokenGroupMenu.h"

#include <QMimeData>

const QString VQTokenFieldDelegate::kPboardType = QStringLiteral("VQTokenPboardType");
const QString VQTokenFieldDelegate::kBrokenFieldText = QStringLiteral("NSBrokenField");
const QString VQTokenFieldDelegate::kEmptyTitle = QStringLiteral("???");

namespace {

// Registers the token archive classes once, on first use; the function-local statics make every
// later call return the same filled registry.
const ArchiveClassRegistry &tokenRegistry()
{
    static ArchiveClassRegistry registry;
    static const bool registered = (VQToken::registerArchiveClasses(registry), true);
    Q_UNUSED(registered);
    return registry;
}

// Made on first use: the token's class name is a static of another file.
const QStringList &partClasses()
{
    // The only classes unarchiving may produce when pasting: a list of strings and tokens.
    static const QStringList classes = {QStringLiteral("NSArray"), QStringLiteral("NSString"), VQToken::kArchiveClassName};
    return classes;
}

} // namespace

QString VQTokenFieldDelegate::displayStringForRepresentedObject(const QVariant &part) const
{
    const QString shown = VQToken::isToken(part) ? part.value<VQToken>().tokenTitle() : part.toString();
    // An empty plain string part also shows as kEmptyTitle, not only a token with an empty title.
    return shown.isEmpty() ? kEmptyTitle : shown;
}

VQTokenFieldDelegate::Style VQTokenFieldDelegate::styleForRepresentedObject(const QVariant &part) const
{
    return VQToken::isToken(part) ? Style::RoundedToken : Style::PlainText;
}

bool VQTokenFieldDelegate::writeRepresentedObjects(const QVariantList &parts, QMimeData &mimeData) const
{
    const QByteArray archive = KeyedArchiver::archivedData(QVariant(parts), nullptr, tokenRegistry());
    // An empty archive counts as failure, so the pasteboard is left untouched and false is
    // returned.
    if (archive.isEmpty())
        return false;
    mimeData.setData(kPboardType, archive);
    mimeData.setText(kBrokenFieldText);
    return true;
}

QVariantList VQTokenFieldDelegate::readFromPasteboard(const QMimeData &mimeData) const
{
    if (mimeData.hasFormat(kPboardType)) {
        const QVariant parts
            = KeyedUnarchiver::unarchivedObjectOfClasses(mimeData.data(kPboardType), partClasses(), nullptr, tokenRegistry());
        // Data that does not decode to a list falls through to the plain text, which for data from
        // a token field is kBrokenFieldText.
        if (parts.typeId() == QMetaType::QVariantList)
            return parts.toList();
    }
    if (mimeData.hasText())
        return {mimeData.text()};
    return {};
}

bool VQTokenFieldDelegate::hasMenuForRepresentedObject(const QVariant &part) const
{
    if (!VQToken::isToken(part))
        return false;
    const std::shared_ptr<const VQTokenGroup> group = part.value<VQToken>().tokenGroup();
    return group && group->hasMenu();
}

QMenu *VQTokenFieldDelegate::menuForRepresentedObject(const QVariant &part, VQTokenField &field, int position) const
{
    if (!hasMenuForRepresentedObject(part))
        return nullptr;
    // The menu is parented to the field, so the field owns and deletes it.
    return new VQTokenGroupMenu(part.value<VQToken>().tokenGroup(), field, position);
}

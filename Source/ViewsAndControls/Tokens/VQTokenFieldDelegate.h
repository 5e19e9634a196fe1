// What a token field asks about the parts it shows (literal strings and VQTokens): their display
// strings and styles, their pasteboard form, and the menus of tokens. The field owns one. Main thread
// only.
#pragma once

#include <QString>
#include <QVariantList>

class QMenu;
class QMimeData;
class QWidget;
class VQTokenField;

class VQTokenFieldDelegate
{
public:
    // The pasteboard type of parts copied from token fields; their plain-text form is kBrokenFieldText.
    static const QString kPboardType; // "VQTokenPboardType"
    static const QString kBrokenFieldText; // "NSBrokenField"
    // Shown for a token whose title is empty.
    static const QString kEmptyTitle; // "???"

    enum class Style { PlainText, RoundedToken };

    // A token's title, a string itself; an empty result shows as "???".
    QString displayStringForRepresentedObject(const QVariant &part) const;
    Style styleForRepresentedObject(const QVariant &part) const;
    // Typed text stays literal text.
    QVariant representedObjectForEditingString(const QString &text) const { return text; }

    // The parts' keyed archive under kPboardType and kBrokenFieldText as plain text; false (and
    // nothing written) when the archive cannot be made.
    bool writeRepresentedObjects(const QVariantList &parts, QMimeData &mimeData) const;
    // The archived parts, else the plain text as one string part, else nothing.
    QVariantList readFromPasteboard(const QMimeData &mimeData) const;

    // A token whose group offers a menu (two codes or more).
    bool hasMenuForRepresentedObject(const QVariant &part) const;
    // The group's menu, aimed at the token at `position` of `field`; null for no menu. The menu is a
    // child of the field.
    QMenu *menuForRepresentedObject(const QVariant &part, VQTokenField &field, int position) const;
};

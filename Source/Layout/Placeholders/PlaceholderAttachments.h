// Placeholders inside rich text: each occupies one attachment character (U+FFFC) whose file wrapper is
// named "ILPlaceholder/vqtoken" and holds the placeholder's keyed archive. Making, reading, walking and
// repairing such attachments, and converting the token attachments of older layouts. Attachments are
// immutable, so a placeholder is decoded afresh on every read; changing one replaces its wrapper. Readers
// that never change a placeholder share one decoded per process instead (sharedPlaceholderForWrapper,
// any thread); the rest is stateless: use from one thread at a time per text.
#pragma once

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Platform/Text/AttributedString.h"

#include <functional>
#include <memory>

namespace PlaceholderAttachments {

// The last path component of every placeholder wrapper's name.
inline const QString kTokenComponent = QStringLiteral("vqtoken");
// The cell class of custom-field tokens in older layouts.
inline const QString kOldCustomFieldCellClass = QStringLiteral("INCustomFieldTokenAttachmentCell");

std::shared_ptr<const FileWrapper> fileWrapperWithPlaceholder(const ILPlaceholder &placeholder);
// Whether the wrapper's name ends in the path component "vqtoken" (not merely begins with it).
bool isTokenWrapper(const FileWrapper &wrapper);
// The placeholder a wrapper carries, or null when it carries none (another attachment, or contents that
// do not decode to a placeholder).
std::shared_ptr<ILPlaceholder> placeholderForWrapper(const FileWrapper &wrapper);
// The same, decoded once for all wrappers of equal contents in the process: every rendering of a layout
// reads the same placeholders, and decoding one costs more than resolving it.
std::shared_ptr<const ILPlaceholder> sharedPlaceholderForWrapper(const FileWrapper &wrapper);

// One attachment character carrying the placeholder, with the given text attributes.
AttributedString attributedStringWithPlaceholder(const ILPlaceholder &placeholder, TextAttributes attributes = {});
// The placeholder at `index`, or null when the character there carries none.
std::shared_ptr<ILPlaceholder> placeholderAt(const AttributedString &text, int index);
// Stores a changed placeholder at `index` (a new wrapper); false when no placeholder stands there.
bool setPlaceholderAt(AttributedString &text, int index, const ILPlaceholder &placeholder);

// Every attachment character of the text, in order; setting `stop` ends the walk.
using AttachmentVisitor = std::function<void(int index, const std::shared_ptr<const FileWrapper> &wrapper, bool &stop)>;
void enumerateAttachments(const AttributedString &text, const AttachmentVisitor &visitor);
// Every attachment that carries a placeholder, in order.
using PlaceholderVisitor
    = std::function<void(int index, const std::shared_ptr<ILPlaceholder> &placeholder, bool &stop)>;
void enumeratePlaceholders(const AttributedString &text, const PlaceholderVisitor &visitor);

// Converts the token attachments of older layouts ("<token path>/<cell class>/vqtoken" holding a keyed
// archive of a dictionary) into placeholder attachments, in place.
void replaceOldPlaceholders(AttributedString &text);
// The placeholder an old token attachment stands for, or null when the wrapper is no old token.
std::shared_ptr<ILPlaceholder> placeholderForOldToken(const FileWrapper &wrapper);

// Drops the attachment attribute from every character of the range that is not U+FFFC.
void fixAttachmentAttributeInRange(AttributedString &text, int start, int length);

} // namespace PlaceholderAttachments

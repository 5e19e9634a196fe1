/*
 * Encodes each placeholder as a keyed archive inside a file wrapper attached to one attachment
 * character, and decodes it back only after checking that the wrapper's name ends in the token
 * component. Lookups, replacements and walks all go through that check, so attachments of other
 * kinds pass through untouched. A process-wide cache keyed by archive bytes serves readers that
 * never change what they get; every other read decodes afresh. Older token wrappers, with a
 * three-part name and a dictionary archive, are rebuilt into current placeholders from that
 * dictionary's options.
 */
#include "Layout/Placeholders/PlaceholderAttachments.h"

#include "Platform/Archive/KeyedUnarchiver.h"

#include <QHash>
#include <QMutex>

namespace {

const QChar kAttachment(AttributedString::kAttachmentCharacter);

// Decoded placeholders kept for the process: a few hundred per layout; past this many (layouts edited
// for long) they are dropped and decoded again as read.
constexpr qsizetype kSharedPlaceholders = 4096;

// A name without a slash yields one component, the whole name, so constLast always has an element
// to return.
QStringList pathComponents(const QString &name)
{
    return name.split(QLatin1Char('/'));
}

} // namespace

namespace PlaceholderAttachments {

// Every call builds a new wrapper, so setPlaceholderAt and replaceOldPlaceholders swap a
// character's whole wrapper rather than editing one.
std::shared_ptr<const FileWrapper> fileWrapperWithPlaceholder(const ILPlaceholder &placeholder)
{
    return std::make_shared<const FileWrapper>(
        FileWrapper { ILPlaceholder::kClassName + QLatin1Char('/') + kTokenComponent, placeholder.archivedData() });
}

bool isTokenWrapper(const FileWrapper &wrapper)
{
    return pathComponents(wrapper.fileName).constLast() == kTokenComponent;
}

std::shared_ptr<ILPlaceholder> placeholderForWrapper(const FileWrapper &wrapper)
{
    if (!isTokenWrapper(wrapper))
        return nullptr;
    return ILPlaceholder::fromArchivedData(wrapper.contents);
}

// The cache is keyed by the archive bytes alone, so two token wrappers with equal contents share
// one decoded object, which is const because every holder sees the same instance.
std::shared_ptr<const ILPlaceholder> sharedPlaceholderForWrapper(const FileWrapper &wrapper)
{
    if (!isTokenWrapper(wrapper))
        return nullptr;
    static QMutex mutex;
    static QHash<QByteArray, std::shared_ptr<const ILPlaceholder>> decoded;
    {
        const QMutexLocker locker(&mutex);
        const auto found = decoded.constFind(wrapper.contents);
        if (found != decoded.cend())
            return *found;
    }
    // Decoded outside the lock: two threads may decode the same contents once each, never wait.
    std::shared_ptr<const ILPlaceholder> placeholder = ILPlaceholder::fromArchivedData(wrapper.contents);
    const QMutexLocker locker(&mutex);
    // When full, the cache is emptied wholesale rather than trimmed, so it never holds more than
    // 4096 entries; later reads decode again and refill it.
    if (decoded.size() >= kSharedPlaceholders)
        decoded.clear();
    // Whatever the decode returned is stored, null included, so contents that do not decode are
    // not decoded again on each read.
    decoded.insert(wrapper.contents, placeholder);
    return placeholder;
}

AttributedString attributedStringWithPlaceholder(const ILPlaceholder &placeholder, TextAttributes attributes)
{
    attributes.attachment = fileWrapperWithPlaceholder(placeholder);
    return AttributedString(QString(kAttachment), attributes);
}

std::shared_ptr<ILPlaceholder> placeholderAt(const AttributedString &text, int index)
{
    // Out-of-range indexes and ordinary characters give null before any attribute is read, so a
    // stray attachment attribute on a non-attachment character is ignored.
    if (index < 0 || index >= text.length() || text.string().at(index) != kAttachment)
        return nullptr;
    const auto &wrapper = text.attributesAt(index).attachment;
    return wrapper ? placeholderForWrapper(*wrapper) : nullptr;
}

bool setPlaceholderAt(AttributedString &text, int index, const ILPlaceholder &placeholder)
{
    // Going through placeholderAt means only a position that already decodes to a placeholder is
    // replaced; other attachments and plain characters are left as they are and report false.
    if (!placeholderAt(text, index))
        return false;
    const auto wrapper = fileWrapperWithPlaceholder(placeholder);
    text.modifyAttributes(index, 1, [&wrapper](TextAttributes &attributes) { attributes.attachment = wrapper; });
    return true;
}

void enumerateAttachments(const AttributedString &text, const AttachmentVisitor &visitor)
{
    bool stop = false;
    for (const auto &[index, wrapper] : text.attachments()) {
        visitor(index, wrapper, stop);
        // The flag is checked only after the visitor returns, so the visitor that sets it still
        // finishes its own attachment.
        if (stop)
            return;
    }
}

void enumeratePlaceholders(const AttributedString &text, const PlaceholderVisitor &visitor)
{
    enumerateAttachments(text, [&visitor](int index, const std::shared_ptr<const FileWrapper> &wrapper, bool &stop) {
        // Attachments that carry no placeholder are skipped without calling the visitor.
        if (std::shared_ptr<ILPlaceholder> placeholder = placeholderForWrapper(*wrapper))
            visitor(index, placeholder, stop);
    });
}

std::shared_ptr<ILPlaceholder> placeholderForOldToken(const FileWrapper &wrapper)
{
    const QStringList components = pathComponents(wrapper.fileName);
    // Current wrappers have two name components, so they fail this test and are never converted
    // again.
    if (components.size() != 3 || components.at(2) != kTokenComponent)
        return nullptr;
    const QString &tokenPath = components.at(0);
    const QString &cellClass = components.at(1);
    const QStringList parts = tokenPath.split(QLatin1Char('.'));

    std::shared_ptr<ILPlaceholder> placeholder;
    // A one-part custom-field path such as "city" gives an empty object path, as qMax keeps the
    // count of leading parts at zero.
    if (cellClass == kOldCustomFieldCellClass) {
        // "client.attributes.city": the field's name is last, the object before the two last parts.
        placeholder = ILPlaceholder::placeholderWithAttributeName(parts.constLast(),
                                                                  parts.mid(0, qMax(0, parts.size() - 2)).join(u'.'));
    } else {
        // Other tokens split at the first dot only: "client.address.city" passes "address.city"
        // and "client"; a path without a dot passes an empty first argument and the whole path
        // second.
        const qsizetype dot = tokenPath.indexOf(QLatin1Char('.'));
        placeholder = dot < 0 ? ILPlaceholder::placeholderWithKeyPath(QString(), tokenPath)
                              : ILPlaceholder::placeholderWithKeyPath(tokenPath.mid(dot + 1), tokenPath.left(dot));
    }

    const QVariantMap old = KeyedUnarchiver::unarchivedPropertyList(wrapper.contents).toMap();
    placeholder->setPlaceholder(old.value(QStringLiteral("placeholder")).toString());
    const QVariant policy = old.value(QStringLiteral("emptyValuePolicy"));
    // Only policy 1 keeps the preceding-character behaviour; any other or missing policy vanishes
    // when no placeholder text was stored and shows that text otherwise.
    if (policy.isValid() && policy.toLongLong() == 1)
        placeholder->setEmptyValueBehavior(ILPlaceholder::VanishWithPrecedingCharacter);
    else
        placeholder->setEmptyValueBehavior(placeholder->placeholder().isEmpty() ? ILPlaceholder::Vanish
                                                                                : ILPlaceholder::ShowPlaceholder);
    placeholder->setHideIfOne(old.value(QStringLiteral("hideIfOne")).toBool());
    placeholder->setHideIfZero(old.value(QStringLiteral("hideIfZero")).toBool());
    // The old boolean becomes display type 1 for currency and 0 otherwise.
    placeholder->setDecimalDisplayType(old.value(QStringLiteral("displayAsCurrency")).toBool() ? 1 : 0);
    placeholder->setDecimalType(old.value(QStringLiteral("decimalFormatTag")).toLongLong());
    const QVariant displayFormat = old.value(QStringLiteral("displayFormat"));
    placeholder->setDisplayFormat(displayFormat.isValid() ? displayFormat.toString() : QString());
    placeholder->setBuiltInScript(true);
    placeholder->setTitle(placeholder->keyPath());
    return placeholder;
}

void replaceOldPlaceholders(AttributedString &text)
{
    for (const auto &[index, wrapper] : text.attachments()) {
        if (!isTokenWrapper(*wrapper))
            continue;
        if (std::shared_ptr<ILPlaceholder> placeholder = placeholderForOldToken(*wrapper)) {
            const auto replacement = fileWrapperWithPlaceholder(*placeholder);
            text.modifyAttributes(index, 1,
                                  [&replacement](TextAttributes &attributes) { attributes.attachment = replacement; });
        }
    }
}

void fixAttachmentAttributeInRange(AttributedString &text, int start, int length)
{
    // The range is clamped to the text: start -2 with length 5 on a ten-character text checks
    // indexes 0 to 2 only.
    const int end = qMin(text.length(), start + length);
    for (int index = qMax(0, start); index < end; ++index) {
        // Only the attribute is removed and the characters stay, so the indexes remain valid
        // throughout the loop.
        if (text.string().at(index) != kAttachment && text.attributesAt(index).attachment)
            text.modifyAttributes(index, 1, [](TextAttributes &attributes) { attributes.attachment.reset(); });
    }
}

} // namespace PlaceholderAttachments

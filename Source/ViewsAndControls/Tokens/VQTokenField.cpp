/*
 * A text edit whose value is a list of parts, which are strings and tokens. Each token is stored
 * as an object replacement character whose format carries the token, and TokenChipRenderer draws
 * it. partsInRange reads parts out of the document, and insertParts writes them in at the cursor.
 * A ControlBinding carries the list to and from a key path through a VQTokenFieldTransformer. The
 * delegate supplies titles, token menus and the clipboard format. Return in a single-line field
 * and any non-popup focus loss commit the value.
 */
#include "ViewsAndControls/Tokens/VQTokenField.h"

#include "Tokens/VQToken.h"
#include "Tokens/VQTokenFieldTransformer.h"
#include "ViewsAndControls/Additions/TextEditAdditions.h"
#include "ViewsAndControls/Tokens/TokenChipRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace {

constexpr QChar kObjectCharacter = QChar::ObjectReplacementCharacter;

// Middle alignment centres the chip on the line rather than sitting it on the baseline.
QTextCharFormat tokenFormat(const QVariant &token)
{
    QTextCharFormat format;
    format.setObjectType(TokenChipRenderer::kObjectType);
    format.setProperty(TokenChipRenderer::kTokenProperty, token);
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    return format;
}

// Adds text to the parts, joined to a string part before it.
void appendText(QVariantList &parts, const QString &text)
{
    // Empty text adds nothing. Appending "b" to ["a"] gives ["ab"], but after a token, "b" starts
    // a new string part.
    if (text.isEmpty())
        return;
    if (!parts.isEmpty() && !VQToken::isToken(parts.last()))
        parts.last() = parts.last().toString() + text;
    else
        parts.append(text);
}

} // namespace

VQTokenField::VQTokenField(QWidget *parent)
    : QTextEdit(parent)
    , m_delegate(std::make_unique<VQTokenFieldDelegate>())
{
    setAcceptRichText(false);
    // Tab is then text to the base class, and keyPressEvent decides per mode whether it inserts a
    // tab or moves the focus.
    setTabChangesFocus(false);
    // The renderer keeps a reference to the delegate, which the field owns, and the renderer is
    // parented to the field.
    document()->documentLayout()->registerHandler(TokenChipRenderer::kObjectType,
                                                  new TokenChipRenderer(*m_delegate, this));
    // m_settingValue mutes this signal while setObjectValue rebuilds the document, so clearing and
    // inserting do not emit. setObjectValue then emits once itself.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_settingValue)
            emit objectValueChanged();
    });
    // When the bound value changes elsewhere, the whole field is rebuilt from it.
    m_binding.setChangedHandler([this] { showBoundValue(); });
}

VQTokenField::~VQTokenField() = default;

void VQTokenField::resizeEvent(QResizeEvent *event)
{
    // A low field is one line, like a line edit: no wrapping and no scroll bars.
    const bool tall = isMultiLine();
    setLineWrapMode(tall ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextEdit::resizeEvent(event);
}

// Walks blocks and their fragments, clipping each fragment to [start, end). Adjacent text merges
// through appendText, and each block after the first that starts past start adds "\n". Blocks
// "ab<obj>" and "c" give ["ab", token, "\nc"].
QVariantList VQTokenField::partsInRange(int start, int end) const
{
    QVariantList parts;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A block that begins past end cannot contribute, and neither can any block after it.
        if (block.position() > end)
            break;
        if (block != document()->begin() && block.position() > start)
            appendText(parts, QStringLiteral("\n"));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            // Only the clipped slice is kept, so a selection that starts inside a text run takes
            // just the selected characters.
            const QString text = fragment.text().mid(from - fragment.position(), to - from);
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == TokenChipRenderer::kObjectType) {
                // Equal neighbouring tokens share one fragment: one token per object character.
                for (QChar c : text) {
                    if (c == kObjectCharacter)
                        parts.append(format.property(TokenChipRenderer::kTokenProperty));
                }
            } else {
                appendText(parts, text);
            }
        }
    }
    return parts;
}

QVariantList VQTokenField::objectValue() const
{
    // characterCount includes the final paragraph separator, so this range covers the whole
    // document.
    return partsInRange(0, document()->characterCount());
}

void VQTokenField::setObjectValue(const QVariantList &parts)
{
    m_settingValue = true;
    clear();
    insertParts(parts);
    m_settingValue = false;
    emit objectValueChanged();
}

void VQTokenField::insertParts(const QVariantList &parts)
{
    // Works at the field's own cursor, replacing any selection, inside one edit block so the
    // insertion undoes as a single step. The cursor is then left after the inserted parts.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const QVariant &part : parts) {
        if (VQToken::isToken(part)) {
            // One object character per token; its format is what both the renderer and
            // partsInRange read back.
            cursor.insertText(QString(kObjectCharacter), tokenFormat(part));
        } else {
            // Literal text takes no token format from a chip before it.
            cursor.insertText(part.toString(), QTextCharFormat());
        }
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

// One transformer instance, shared by both lambdas, serves both directions. The field shows the
// bound value at once.
void VQTokenField::bindValue(KeyValueCoding *object, const QString &keyPath)
{
    auto transformer = std::make_shared<VQTokenFieldTransformer>();
    ControlBinding::Transformer transform;
    transform.transformed = [transformer](const QVariant &value) { return transformer->transformedValue(value); };
    transform.reverseTransformed = [transformer](const QVariant &value) {
        return transformer->reverseTransformedValue(value);
    };
    m_binding.bind(object, keyPath, std::move(transform));
    showBoundValue();
}

void VQTokenField::showBoundValue()
{
    setObjectValue(m_binding.value().toList());
}

void VQTokenField::commitBinding()
{
    // Sends the current parts back through the reverse transform to the bound key path.
    m_binding.propagateValue(objectValue());
}

QVariant VQTokenField::tokenAt(int position) const
{
    // A position counts only if it lies before the final separator, holds the object character and
    // has the token object type. In "a<obj>" (characterCount 3), position 1 qualifies, and
    // position 2, the separator, gives an invalid QVariant.
    if (position < 0 || position >= document()->characterCount() - 1 || document()->characterAt(position) != kObjectCharacter)
        return {};
    QTextCursor cursor(document());
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat(); // the format of the character before the cursor
    return format.objectType() == TokenChipRenderer::kObjectType ? format.property(TokenChipRenderer::kTokenProperty)
                                                                 : QVariant();
}

void VQTokenField::setTokenAt(int position, const QVariant &token)
{
    // Only an existing token is replaced. Its single character is selected and overwritten with a
    // new object character that carries the new token.
    if (!tokenAt(position).isValid())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.insertText(QString(kObjectCharacter), tokenFormat(token));
}

QMenu *VQTokenField::menuForTokenAt(int position)
{
    const QVariant token = tokenAt(position);
    // Null where there is no token. Callers in this file make the menu delete itself on close.
    return token.isValid() ? m_delegate->menuForRepresentedObject(token, *this, position) : nullptr;
}

// Returns -1 unless the point falls on a token character.
int VQTokenField::tokenPositionAt(const QPoint &point) const
{
    const int position = TextEditAdditions::characterPositionAt(this, point);
    if (tokenAt(position).isValid())
        return position;
    return -1;
}

void VQTokenField::keyPressEvent(QKeyEvent *event)
{
    // Shift is not checked, so Shift+Return counts as Return.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (isMultiLine()) {
            insertParts({QStringLiteral("\n")});
        } else {
            // In a single-line field, Return commits to the binding and ends editing without
            // inserting a line.
            commitBinding();
            emit editingFinished();
        }
        return;
    }
    // The text edit's own focusNextPrevChild refuses while Tab is text, so the focus is moved past it.
    if (plain && event->key() == Qt::Key_Tab) {
        if (isMultiLine())
            insertParts({QStringLiteral("\t")});
        else
            QWidget::focusNextPrevChild(true);
        return;
    }
    // Ctrl+Tab moves the focus even in a multi-line field, where Tab itself is text.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        QWidget::focusNextPrevChild(true);
        return;
    }
    // Shift+Tab arrives as Key_Backtab and moves the focus back in either mode.
    if (event->key() == Qt::Key_Backtab) {
        QWidget::focusNextPrevChild(false);
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void VQTokenField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A token menu taking the focus is still editing.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    // Every other focus loss commits the parts and ends editing.
    commitBinding();
    emit editingFinished();
}

void VQTokenField::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a token is taken over: it selects that one character and pops up the
    // token's menu at the press. All other presses go to the text edit.
    const int position = event->button() == Qt::LeftButton ? tokenPositionAt(event->position().toPoint()) : -1;
    if (position < 0) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    TextEditAdditions::selectCharacter(this, position);
    if (QMenu *menu = menuForTokenAt(position)) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPosition().toPoint());
    }
}

void VQTokenField::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on a token shows the token's menu. Elsewhere, or when the delegate gives no
    // menu, the text edit's own menu appears.
    const int position = tokenPositionAt(event->pos());
    if (QMenu *menu = position >= 0 ? menuForTokenAt(position) : nullptr) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

QMimeData *VQTokenField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *mimeData = new QMimeData;
    // The delegate writes the selected parts in its own format. When it declines, the plain
    // selected text is used instead.
    if (!m_delegate->writeRepresentedObjects(partsInRange(cursor.selectionStart(), cursor.selectionEnd()), *mimeData))
        mimeData->setText(cursor.selectedText());
    return mimeData;
}

bool VQTokenField::canInsertFromMimeData(const QMimeData *source) const
{
    // Accepts the delegate's token type or any text; reading either is left to the delegate.
    return source->hasFormat(VQTokenFieldDelegate::kPboardType) || source->hasText();
}

void VQTokenField::insertFromMimeData(const QMimeData *source)
{
    // The parts read are inserted through insertParts, replacing the selection as one undo step.
    insertParts(m_delegate->readFromPasteboard(*source));
}

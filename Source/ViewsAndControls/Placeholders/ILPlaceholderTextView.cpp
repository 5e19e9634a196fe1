/*
 * A QTextEdit whose placeholders are stored as the attachment character, with a format that
 * carries the attachment's name and data. showTokens gives these characters the renderer's object
 * type whenever text is set or pasted, so PlaceholderTokenRenderer draws them as tokens. Every
 * document change reruns validate, which refills m_validity for the renderer to consult.
 * m_delegate builds the placeholder entries of both the add button's menu and the context menu.
 * Clicks and double-clicks on a token select it whole or open its inspector.
 */
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "ViewsAndControls/Additions/TextEditAdditions.h"
#include "Platform/Text/RtfCodec.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderViewController.h"
#include "ViewsAndControls/Placeholders/PlaceholderTokenRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace {

const QString kRtfType = QStringLiteral("text/rtf");
constexpr int kButtonSize = 16;

} // namespace

ILPlaceholderTextView::ILPlaceholderTextView(QWidget *parent)
    : QTextEdit(parent)
    , m_accessoryButton(new QToolButton(this))
{
    setAcceptRichText(true);
    // Any character in this document whose format has kObjectType is drawn by the renderer.
    document()->documentLayout()->registerHandler(PlaceholderTokenRenderer::kObjectType, new PlaceholderTokenRenderer(this));

    m_accessoryButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    m_accessoryButton->setAutoRaise(true);
    m_accessoryButton->setFocusPolicy(Qt::NoFocus);
    m_accessoryButton->setCursor(Qt::ArrowCursor);
    m_accessoryButton->setToolTip(tr("Insert Placeholder"));
    m_accessoryButton->setFixedSize(kButtonSize, kButtonSize);
    m_accessoryButton->setIconSize(QSize(kButtonSize, kButtonSize));
    // The menu opens on the press, as pop-up buttons do.
    connect(m_accessoryButton, &QToolButton::pressed, this, [this] {
        // The button is released before the blocking exec so it does not show pressed while the
        // menu is open; the menu opens just below the button and is deleted when exec returns.
        std::unique_ptr<QMenu> menu(createPlaceholderMenu());
        m_accessoryButton->setDown(false);
        menu->exec(m_accessoryButton->mapToGlobal(QPoint(0, m_accessoryButton->height())));
    });
    repositionAccessoryButton();
    connect(document(), &QTextDocument::contentsChanged, this, &ILPlaceholderTextView::validate);
}

ILPlaceholderTextView::~ILPlaceholderTextView() = default;

void ILPlaceholderTextView::validate()
{
    // With no catalogue the map stays empty, so every token reads as valid.
    m_validity.clear();
    if (const std::shared_ptr<ILPlaceholderCatalog> &catalog = placeholderCatalog()) {
        const QStringList scopes = this->scopes();
        m_validity = catalog->validatePlaceholders(attributedString(), QSet<QString>(scopes.begin(), scopes.end()));
    }
    viewport()->update();
}

bool ILPlaceholderTextView::isPlaceholderValidAt(int position) const
{
    // A position missing from the map, including every token that is not a key-path placeholder,
    // counts as valid.
    return m_validity.value(position, true);
}

void ILPlaceholderTextView::setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog)
{
    m_delegate.setPlaceholderCatalog(std::move(catalog));
    validate();
}

void ILPlaceholderTextView::setScopes(const QStringList &scopes)
{
    m_delegate.setScopes(scopes);
    validate();
}

void ILPlaceholderTextView::setScope(const QString &scope)
{
    setScopes(scope.isNull() ? QStringList() : QStringList{scope});
}

QString ILPlaceholderTextView::scope() const
{
    return scopes().isEmpty() ? QString() : scopes().last();
}

namespace {

// Text typed next to a token takes on the token's format; only the attachment character keeps it.
AttributedString repaired(AttributedString text)
{
    PlaceholderAttachments::fixAttachmentAttributeInRange(text, 0, text.length());
    return text;
}

} // namespace

AttributedString ILPlaceholderTextView::attributedString() const
{
    // Every AttributedString handed out, including the one validate checks, goes through repaired.
    return repaired(AttributedString::fromTextDocument(*document()));
}

void ILPlaceholderTextView::setAttributedString(const AttributedString &text)
{
    text.writeTo(*document());
    // Attachments written by writeTo do not yet carry the token object type and would not draw as
    // tokens without this.
    showTokens(0, document()->characterCount());
}

void ILPlaceholderTextView::showTokens(int start, int end)
{
    PlaceholderTokenRenderer::showTokens(*document(), start, end);
}

void ILPlaceholderTextView::insertPlaceholder(const ILPlaceholder &placeholder)
{
    const std::shared_ptr<const FileWrapper> wrapper = PlaceholderAttachments::fileWrapperWithPlaceholder(placeholder);
    // Starts from the format at the cursor so the token keeps the surrounding font; insertText
    // replaces any selection, and setTextCursor leaves the caret after the token.
    QTextCharFormat format = textCursor().charFormat();
    format.setObjectType(PlaceholderTokenRenderer::kObjectType);
    format.setVerticalAlignment(PlaceholderTokenRenderer::kVerticalAlignment);
    format.setProperty(AttributedString::kAttachmentNameProperty, wrapper->fileName);
    format.setProperty(AttributedString::kAttachmentDataProperty, wrapper->contents);
    QTextCursor cursor = textCursor();
    cursor.insertText(QString(QChar(AttributedString::kAttachmentCharacter)), format);
    setTextCursor(cursor);
}

std::shared_ptr<ILPlaceholder> ILPlaceholderTextView::placeholderAt(int position) const
{
    // characterCount includes the final paragraph separator, so the last real character is at
    // characterCount - 2.
    if (position < 0 || position >= document()->characterCount() - 1
        || document()->characterAt(position) != QChar(AttributedString::kAttachmentCharacter))
        return nullptr;
    QTextCursor cursor(document());
    // A cursor's charFormat is that of the character before it, hence position + 1 to read the
    // attachment's own format.
    cursor.setPosition(position + 1);
    return PlaceholderTokenRenderer::placeholderForFormat(cursor.charFormat());
}

bool ILPlaceholderTextView::setPlaceholderAt(int position, const ILPlaceholder &placeholder)
{
    if (!placeholderAt(position))
        return false;
    const std::shared_ptr<const FileWrapper> wrapper = PlaceholderAttachments::fileWrapperWithPlaceholder(placeholder);
    // Only the name and data are merged, so the object type, alignment and font stay; the single
    // merge is one undo step.
    QTextCharFormat format;
    format.setProperty(AttributedString::kAttachmentNameProperty, wrapper->fileName);
    format.setProperty(AttributedString::kAttachmentDataProperty, wrapper->contents);
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    return true;
}

bool ILPlaceholderTextView::inspectPlaceholderAt(int position)
{
    QTextCursor cursor(document());
    cursor.setPosition(position);
    // The token's rectangle runs from the caret before it to the caret after it and is at least
    // one pixel wide. It is moved by the viewport's position because cursorRect is in viewport
    // coordinates. The method returns true only when a popover was shown.
    const QRect caret = cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = cursorRect(cursor);
    const QRect token(caret.topLeft(), QPoint(std::max(after.left(), caret.left() + 1), caret.bottom()));
    return ILPlaceholderViewController::showPopoverForAttachment(this, position, token.translated(viewport()->pos()))
           != nullptr;
}

int ILPlaceholderTextView::tokenPositionAt(const QPoint &point) const
{
    const int position = TextEditAdditions::characterPositionAt(this, point);
    return position >= 0 && placeholderAt(position) ? position : -1;
}

void ILPlaceholderTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double-clicking a token opens its inspector; any other attachment, or text, is the editor's own.
    const int position = tokenPositionAt(event->position().toPoint());
    // If the inspector does not open, the editor's own double-click handling runs.
    if (position >= 0 && event->button() == Qt::LeftButton && inspectPlaceholderAt(position))
        return;
    QTextEdit::mouseDoubleClickEvent(event);
}

void ILPlaceholderTextView::mousePressEvent(QMouseEvent *event)
{
    // A click on a token selects that token, whole.
    const int position = tokenPositionAt(event->position().toPoint());
    // Other buttons, clicks with modifiers (such as Shift to extend a selection) and clicks off a
    // token keep the editor's behaviour.
    if (position < 0 || event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
        QTextEdit::mousePressEvent(event);
        return;
    }
    TextEditAdditions::selectCharacter(this, position);
    // The base handler is skipped here, so the focus and the repaint of the selection have to be
    // done by hand.
    setFocus(Qt::MouseFocusReason);
    viewport()->update();
}

QMenu *ILPlaceholderTextView::createPlaceholderMenu()
{
    auto *menu = new QMenu(this);
    // The same delegate fills this menu and the context menu, so both offer the same placeholders.
    m_delegate.populateMenu(*menu, *this);
    return menu;
}

void ILPlaceholderTextView::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    // Placeholder entries follow the editor's standard entries; the menu is deleted once exec
    // returns.
    m_delegate.populateMenu(*menu, *this);
    menu->exec(event->globalPos());
}

void ILPlaceholderTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    // The button is shown and placed only while this view is still its parent; a host that
    // reparented it controls it.
    if (ownsAccessoryButton()) {
        m_accessoryButton->show();
        repositionAccessoryButton();
    }
}

void ILPlaceholderTextView::enterEvent(QEnterEvent *event)
{
    if (ownsAccessoryButton())
        m_accessoryButton->show();
    QTextEdit::enterEvent(event);
}

void ILPlaceholderTextView::leaveEvent(QEvent *event)
{
    if (ownsAccessoryButton())
        m_accessoryButton->hide();
    QTextEdit::leaveEvent(event);
}

bool ILPlaceholderTextView::ownsAccessoryButton() const
{
    return m_accessoryButton->parentWidget() == this;
}

void ILPlaceholderTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    repositionAccessoryButton();
}

void ILPlaceholderTextView::repositionAccessoryButton()
{
    // At the top right of the text area, clear of the scroll bar; a host that placed it elsewhere
    // keeps it there.
    if (!ownsAccessoryButton())
        return;
    const QRect area = viewport()->geometry();
    // right() is one less than the right edge. Example: a viewport at x 1 with width 198 has
    // right() 198, so a 16-pixel button goes to x 183 and ends flush with the edge. raise keeps it
    // above the viewport.
    m_accessoryButton->move(area.right() + 1 - m_accessoryButton->width(), area.top());
    m_accessoryButton->raise();
}

QMimeData *ILPlaceholderTextView::createMimeDataFromSelection() const
{
    // The editor's own mime data lists a fixed set of formats; ours lists the RTF too.
    const std::unique_ptr<QMimeData> standard(QTextEdit::createMimeDataFromSelection());
    // The standard formats are copied and RTF is added; the caller owns the returned data.
    auto *data = new QMimeData;
    for (const QString &format : standard->formats())
        data->setData(format, standard->data(format));
    QTextDocument selected;
    // The selection is rebuilt as a document of its own so its attachments can be written as RTF,
    // after the same repair as attributedString.
    QTextCursor(&selected).insertFragment(textCursor().selection());
    data->setData(kRtfType, RtfCodec::write(repaired(AttributedString::fromTextDocument(selected))));
    return data;
}

bool ILPlaceholderTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(kRtfType) || QTextEdit::canInsertFromMimeData(source);
}

void ILPlaceholderTextView::insertFromMimeData(const QMimeData *source)
{
    // Recorded before inserting because the insertion replaces the selection; from start to the
    // new cursor position is then exactly the inserted text.
    const int start = textCursor().selectionStart();
    AttributedString text;
    // RTF is used when it reads back; otherwise the editor's own paste handles the other formats.
    if (source->hasFormat(kRtfType) && RtfCodec::read(source->data(kRtfType), &text, nullptr)) {
        QTextDocument pasted;
        text.writeTo(pasted, AttributedString::DocumentState::New);
        QTextCursor cursor = textCursor();
        cursor.insertFragment(QTextDocumentFragment(&pasted));
        setTextCursor(cursor);
    } else {
        QTextEdit::insertFromMimeData(source);
    }
    // Placeholders from elsewhere carry only their attachment: show them as tokens.
    showTokens(start, textCursor().position());
}

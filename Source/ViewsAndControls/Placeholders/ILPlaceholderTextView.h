// A rich-text editor whose placeholders show as tokens: the editor of graphic texts in the layout
// designer. Placeholders are inserted from a menu of the catalogue's groups for the view's scopes, from
// the context menu or from a small add button at the top right, which shows while the view has the
// focus or the mouse. Placeholder attachments show as tokens however they arrive (set, pasted,
// dropped); copying keeps them (RTF with its attachments). Edits go through the editor's undo stack.
// Main thread only.
#pragma once

#include "Platform/Text/AttributedString.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextViewDelegate.h"

#include <QTextEdit>

class QToolButton;

class ILPlaceholderTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit ILPlaceholderTextView(QWidget *parent = nullptr);
    ~ILPlaceholderTextView() override;

    ILPlaceholderTextViewDelegate &textViewDelegate() { return m_delegate; }
    const std::shared_ptr<ILPlaceholderCatalog> &placeholderCatalog() const { return m_delegate.placeholderCatalog(); }
    void setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog);
    const QStringList &scopes() const { return m_delegate.scopes(); }
    void setScopes(const QStringList &scopes);
    // One scope (none for an empty string); the last of the scopes, empty when there are none.
    void setScope(const QString &scope);
    QString scope() const;

    AttributedString attributedString() const;
    void setAttributedString(const AttributedString &text);

    // Inserts the placeholder as a token at the cursor, in place of the selection, as typing does.
    void insertPlaceholder(const ILPlaceholder &placeholder);
    // The placeholder whose attachment is at `position` (decoded anew), or null.
    std::shared_ptr<ILPlaceholder> placeholderAt(int position) const;
    // Rewrites the attachment at `position` with the placeholder (one undo step); false when no
    // placeholder is there.
    bool setPlaceholderAt(int position, const ILPlaceholder &placeholder);
    // Opens the inspector of the token at `position`; false when no placeholder is there.
    bool inspectPlaceholderAt(int position);

    // Whether the token at `position` may stand here: a key-path placeholder is valid when the
    // catalogue offers its path in one of the view's scopes; other kinds, and every token while the
    // view has no catalogue, are valid. Invalid tokens are drawn red.
    bool isPlaceholderValidAt(int position) const;

    // The menu of placeholders (the add button's); the caller owns it.
    QMenu *createPlaceholderMenu();
    // The add button; a host may place it elsewhere (give it another parent), where the view leaves it
    // shown and placed as the host wants.
    QToolButton *accessoryButton() const { return m_accessoryButton; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Gives every placeholder attachment in [start, end) the token's object type.
    void showTokens(int start, int end);
    void repositionAccessoryButton();
    bool ownsAccessoryButton() const;
    // The text position of the token under a point of the viewport, or -1.
    int tokenPositionAt(const QPoint &point) const;
    void validate();

    ILPlaceholderTextViewDelegate m_delegate;
    QToolButton *m_accessoryButton;
    QHash<int, bool> m_validity; // attachment position → valid, for key-path placeholders
};

// A field for composed token strings: literal text typed as usual, tokens shown as rounded chips inline
// with the text. A chip's menu swaps the token for another of its group. Bound through the token
// transformer, the field shows the parts of the stored string and writes the composed string back when
// editing ends and after a swap. Fields at least 25 points high take Return and Tab as text; lower ones
// end editing on Return and move on with Tab. Main thread only.
#pragma once

#include "ViewsAndControls/Controls/ControlBinding.h"
#include "ViewsAndControls/Tokens/VQTokenFieldDelegate.h"

#include <QTextEdit>
#include <QVariantList>

#include <memory>

class VQTokenField : public QTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QVariantList objectValue READ objectValue WRITE setObjectValue NOTIFY objectValueChanged USER true)

public:
    // The height from which Return and Tab go into the text.
    static constexpr int kMultiLineHeight = 25;

    explicit VQTokenField(QWidget *parent = nullptr);
    ~VQTokenField() override;

    VQTokenFieldDelegate &myDelegate() { return *m_delegate; }

    // The parts shown: QStrings and VQTokens, in order (line breaks and tabs inside the strings).
    QVariantList objectValue() const;
    void setObjectValue(const QVariantList &parts);
    // Inserts parts at the cursor, replacing the selection, as typing or pasting does.
    void insertParts(const QVariantList &parts);

    // Binds the field to a composed token string at the key path, through the token transformer.
    void bindValue(KeyValueCoding *object, const QString &keyPath);
    ControlBinding &valueBinding() { return m_binding; }
    // Writes the shown parts, composed, through the binding (only when they changed the stored string).
    void commitBinding();

    // The token at a text position, or null when the character there is no token.
    QVariant tokenAt(int position) const;
    // Replaces the token at `position` (its code changed).
    void setTokenAt(int position, const QVariant &token);
    // The menu of the token at `position`, or null when it has none.
    QMenu *menuForTokenAt(int position);

    bool isMultiLine() const { return height() >= kMultiLineHeight; }

signals:
    void objectValueChanged();
    // Return in a low field, or the focus leaving: the field's value was committed.
    void editingFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QVariantList partsInRange(int start, int end) const;
    void showBoundValue();
    int tokenPositionAt(const QPoint &point) const;

    std::unique_ptr<VQTokenFieldDelegate> m_delegate;
    ControlBinding m_binding{QStringLiteral("value")};
    bool m_settingValue = false;
};

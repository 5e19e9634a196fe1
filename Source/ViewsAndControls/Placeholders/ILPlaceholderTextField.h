// A one-line text with placeholders (a file-name or subject pattern): a placeholder text view that does
// not wrap or scroll, shows its text in the field's own font, ends editing on Return and leaves on Tab.
// Main thread only.
#pragma once

#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

class ILPlaceholderTextField : public ILPlaceholderTextView
{
    Q_OBJECT

public:
    explicit ILPlaceholderTextField(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Return, or the focus leaving.
    void editingFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // One font for the whole text, line breaks as spaces.
    void normalise();

    bool m_normalising = false;
};

// A line edit as wide as its text (a label that the user may edit in place, a tag): after every change,
// new value and end of editing its width becomes the text's width plus 10, at least 25. An empty field
// measures its placeholder text, else 8 per character of its binding's null placeholder. A right-aligned
// field keeps its right edge, a centred one its centre. In a layout, the layout places it; otherwise it
// moves itself. Main thread only.
#pragma once

#include <QLineEdit>

class VQResizableTextField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 25;
    static constexpr int kMargin = 10;
    static constexpr int kNullPlaceholderCharacterWidth = 8;

    explicit VQResizableTextField(QWidget *parent = nullptr);

    // Resizes to the content now.
    void adjustFrameSize();
    // The null placeholder of the Binder on its text, or empty.
    QString placeholderStringFromBinding() const;

    QSize sizeHint() const override;

private:
    int contentWidth() const;
};

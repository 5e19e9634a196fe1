// Colour-label menus: each entry whose data is a label index (0 … 7) gets a swatch of that label as its
// icon when the menu first opens; entries that have an icon keep it, so each swatch is drawn once.
// A child of its menu; main thread only.
#pragma once

#include <QObject>

#include <functional>

class QMenu;

class INColorLabelMenuDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSwatchSize = 32;

    explicit INColorLabelMenuDelegate(QMenu *menu);

    // Draws the missing swatches (what opening the menu does).
    void menuWillOpen();
    // How many swatches were drawn so far.
    int drawnSwatches() const { return m_drawn; }

    // A menu of the eight labels ("None", "Red" … "Gray"), each calling `choose` with its index.
    static QMenu *colorLabelMenu(const std::function<void(int label)> &choose, QWidget *parent = nullptr);

private:
    QMenu *m_menu;
    int m_drawn = 0;
};

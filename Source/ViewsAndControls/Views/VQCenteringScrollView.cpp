/*
 * Qt::AlignCenter is what centres a widget smaller than the viewport.
 */
#include "ViewsAndControls/Views/VQCenteringScrollView.h"

VQCenteringScrollView::VQCenteringScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setAlignment(Qt::AlignCenter);
}

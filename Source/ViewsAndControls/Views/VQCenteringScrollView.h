// A scroll area that keeps a document smaller than its viewport centred (the page of a preview or a
// canvas); a larger one scrolls from its top-left corner as usual. Main thread only.
#pragma once

#include <QScrollArea>

class VQCenteringScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit VQCenteringScrollView(QWidget *parent = nullptr);
};

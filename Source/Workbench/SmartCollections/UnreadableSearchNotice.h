// The line above a pane's list that says why the list is empty when the sidebar's smart collection (a
// smart folder, a smart catalogue) holds a stored search that cannot be read: such a search lists nothing,
// never everything, and the user is told so. Follows the pane's represented object. Made by the pane as
// its child. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class INWorkbenchContentController;
class QLabel;

class UnreadableSearchNotice : public QObject
{
    Q_OBJECT

public:
    // `text`: what the notice says, in the pane's words ("... so it lists no items ...").
    UnreadableSearchNotice(INWorkbenchContentController *pane, QString text);

    // Places the notice above the pane's list; once its view has loaded.
    void placeAboveList();
    // What the notice says now: empty while the pane's search can be read.
    const QString &shownText() const { return m_shown; }

private:
    void update();

    INWorkbenchContentController *m_pane;
    QString m_text;
    QString m_shown;
    QPointer<QLabel> m_label;
};

// The round help button of forms and sheets: opens the user guide at the button's anchor (set in the
// form as the property "anchor"). The guide's window registers itself as the help handler at start-up;
// until it does, a click does nothing. A button without an anchor is a mistake of the form. Main
// thread only.
#pragma once

#include <QToolButton>

#include <functional>

class INHelpButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(QString anchor READ anchor WRITE setAnchor)

public:
    using HelpHandler = std::function<void(const QString &anchor)>;

    explicit INHelpButton(QWidget *parent = nullptr);

    const QString &anchor() const { return m_anchor; }
    void setAnchor(const QString &anchor) { m_anchor = anchor; }

    // Shows the user guide at the anchor.
    void openHelpBook();

    // What shows the user guide at an anchor (the help window); an empty handler removes it.
    static void setHelpHandler(HelpHandler handler);

private:
    QString m_anchor;
};

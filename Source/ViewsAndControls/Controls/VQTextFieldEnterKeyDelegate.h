// Makes a multi-line field of a form (a QPlainTextEdit or QTextEdit) take Return as a line break, and
// Tab as a tab character only when `ignoreTab` is set; without it Tab moves the focus on, as in any
// form. A child of its field. Main thread only.
#pragma once

#include <QObject>

class QWidget;

class VQTextFieldEnterKeyDelegate : public QObject
{
    Q_OBJECT

public:
    explicit VQTextFieldEnterKeyDelegate(QWidget *field, bool ignoreTab = false);

    bool ignoreTab() const { return m_ignoreTab; }
    void setIgnoreTab(bool ignoreTab);

private:
    QWidget *m_field;
    bool m_ignoreTab;
};

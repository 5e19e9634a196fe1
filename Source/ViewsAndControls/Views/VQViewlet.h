// One section of a VQViewletContainer: a content widget, under a header with a disclosure button and a
// label when it has one. Collapsing leaves the header; a hidden content hides its viewlet with it. Made
// by the container. Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class VQViewletContainer;

class VQViewlet : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 20;

    VQViewlet(QWidget *content, const QString &label, VQViewletContainer *container);

    QWidget *content() const { return m_content; }
    // Empty without a header.
    QString label() const;
    QLabel *labelTextField() const { return m_label; }
    QToolButton *disclosureButton() const { return m_disclosureButton; }
    VQViewletContainer *container() const { return m_container; }

    bool isExpanded() const { return m_expanded; }
    // Collapsing shrinks the viewlet to its header and moves the later ones up.
    void setExpanded(bool expanded);
    // The disclosure button's action.
    void toggleViewlet() { setExpanded(!m_expanded); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_content;
    QToolButton *m_disclosureButton = nullptr;
    QLabel *m_label = nullptr;
    VQViewletContainer *m_container;
    bool m_expanded = true;
};

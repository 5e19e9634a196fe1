/*
 * Builds a section from a content widget, placing it below a 20-point header when there is a
 * label, and keeps the section in step with the content. Hiding or showing the content hides or
 * shows the section and asks the container to restack. Expanding and collapsing change the height
 * by the content's height, through the container when there is one, so that later sections move
 * too. The content itself stays and is clipped away when collapsed.
 */
#include "ViewsAndControls/Views/VQViewlet.h"

#include "ViewsAndControls/Views/VQViewletContainer.h"

#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

VQViewlet::VQViewlet(QWidget *content, const QString &label, VQViewletContainer *container)
    : QWidget(container)
    , m_content(content)
    , m_container(container)
{
    // No label means no header: the content sits at the top and nothing is painted over it.
    const int header = label.isEmpty() ? 0 : kHeaderHeight;
    content->setParent(this);
    content->move(0, header);
    // A 100-high content with a label makes a 120-high viewlet, which collapses to 20.
    resize(content->width(), content->height() + header);
    if (!label.isEmpty()) {
        m_disclosureButton = new QToolButton(this);
        m_disclosureButton->setArrowType(Qt::DownArrow);
        m_disclosureButton->setAutoRaise(true);
        m_disclosureButton->setGeometry(4, 2, 16, 16);
        m_disclosureButton->setCheckable(true);
        m_disclosureButton->setChecked(true);
        connect(m_disclosureButton, &QToolButton::clicked, this, &VQViewlet::toggleViewlet);
        m_label = new QLabel(label, this);
        m_label->setGeometry(25, 0, width() - 25, kHeaderHeight);
        m_label->setBuddy(m_disclosureButton);
    }
    // Hiding the content hides its section.
    setVisible(!content->isHidden());
    content->installEventFilter(this);
}

QString VQViewlet::label() const
{
    return m_label ? m_label->text() : QString();
}

void VQViewlet::setExpanded(bool expanded)
{
    // Nothing to do when the state is unchanged or the content has been destroyed.
    if (expanded == m_expanded || !m_content)
        return;
    m_expanded = expanded;
    const int delta = expanded ? m_content->height() : -m_content->height();
    if (m_container)
        m_container->adjustViewlet(this, delta);
    else
        resize(width(), height() + delta);
    if (m_disclosureButton) {
        m_disclosureButton->setChecked(expanded);
        m_disclosureButton->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    }
}

void VQViewlet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the width follows the viewlet; the content keeps its own height.
    if (m_content && m_content->width() != width())
        m_content->resize(width(), m_content->height());
    if (m_label)
        m_label->resize(width() - 25, kHeaderHeight);
}

bool VQViewlet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent)) {
        setVisible(event->type() == QEvent::ShowToParent);
        if (m_container)
            m_container->repositionViewlets();
    }
    return QWidget::eventFilter(watched, event);
}

void VQViewlet::paintEvent(QPaintEvent *)
{
    if (!m_label)
        return;
    QPainter painter(this);
    const QRectF band(0, 0, width(), kHeaderHeight);
    const QColor base = palette().color(QPalette::Button);
    QLinearGradient gradient(band.topLeft(), band.bottomLeft());
    gradient.setColorAt(0, base.lighter(106));
    gradient.setColorAt(1, base.darker(108));
    painter.fillRect(band, gradient);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    const bool last = m_container && !m_container->viewlets().isEmpty() && m_container->viewlets().last() == this;
    // The bottom rule shows on an expanded header or on the last one; otherwise a collapsed header
    // relies on the next header's top rule.
    if (m_expanded || last)
        painter.drawLine(QPointF(0, kHeaderHeight - 0.5), QPointF(width(), kHeaderHeight - 0.5));
}

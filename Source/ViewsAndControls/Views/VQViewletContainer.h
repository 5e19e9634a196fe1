// A container that stacks viewlets (collapsible, optionally labelled sections) one under the other, top
// to bottom without spacing, and takes the height of the visible ones. Inspectors are built from it.
// Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class VQViewlet;

class VQViewletContainer : public QWidget
{
    Q_OBJECT

public:
    explicit VQViewletContainer(QWidget *parent = nullptr);

    // When set, a viewlet added takes the container's width, and follows it.
    bool adjustsViewletWidths() const { return m_adjustsViewletWidths; }
    void setAdjustsViewletWidths(bool adjusts) { m_adjustsViewletWidths = adjusts; }

    // Wraps `view` in a new viewlet placed under the others; an empty label gives no header.
    VQViewlet *addView(QWidget *view, const QString &label = {});
    // The viewlets in stacking order.
    QList<VQViewlet *> viewlets() const;

    // Moves every visible viewlet under the one before (hidden ones keep their places), then resizes.
    void repositionViewlets();
    // Grows (or shrinks) the viewlet by `delta` and moves the viewlets after it by the same amount.
    void adjustViewlet(VQViewlet *viewlet, int delta);
    // The sum of the heights of the visible viewlets.
    int calculateTotalHeight() const;
    // Takes the total height, keeping the width.
    void resizeContainer();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QPointer<VQViewlet>> m_viewlets;
    bool m_adjustsViewletWidths = false;
};

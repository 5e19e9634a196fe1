// Aligning graphics to a common edge (the editor's align commands) and keeping a rectangle inside its
// parent. The four edges are the four subclasses; the base aligns nothing. Stateless; main thread.
#pragma once

#include <QRectF>

#include <memory>
#include <vector>

class ILGraphic;

class ILAlignment
{
public:
    virtual ~ILAlignment() = default;

    static std::unique_ptr<ILAlignment> leftAlignment();
    static std::unique_ptr<ILAlignment> rightAlignment();
    static std::unique_ptr<ILAlignment> topAlignment();
    static std::unique_ptr<ILAlignment> bottomAlignment();

    // Moves every graphic but the one furthest towards the edge to that edge, comparing positions in
    // the coordinates of the last graphic's root; each moved graphic stays inside its parent.
    void alignGraphics(const std::vector<ILGraphic *> &graphics) const;

    // Whether `candidate` lies further towards the edge than `reference`.
    virtual bool compare(const QRectF &reference, const QRectF &candidate) const;
    // `rect` moved to the edge of `target`.
    virtual QRectF alignRect(const QRectF &rect, const QRectF &target) const;

    // Negative x or y become 0; then a rectangle past the right or bottom edge is moved back inside.
    // The size never changes.
    static QRectF rectConstrainedToSize(double width, double height, const QRectF &rect);
};

class ILLeftAlignment : public ILAlignment
{
public:
    bool compare(const QRectF &reference, const QRectF &candidate) const override;
    QRectF alignRect(const QRectF &rect, const QRectF &target) const override;
};

class ILRightAlignment : public ILAlignment
{
public:
    bool compare(const QRectF &reference, const QRectF &candidate) const override;
    QRectF alignRect(const QRectF &rect, const QRectF &target) const override;
};

class ILTopAlignment : public ILAlignment
{
public:
    bool compare(const QRectF &reference, const QRectF &candidate) const override;
    QRectF alignRect(const QRectF &rect, const QRectF &target) const override;
};

class ILBottomAlignment : public ILAlignment
{
public:
    bool compare(const QRectF &reference, const QRectF &candidate) const override;
    QRectF alignRect(const QRectF &rect, const QRectF &target) const override;
};

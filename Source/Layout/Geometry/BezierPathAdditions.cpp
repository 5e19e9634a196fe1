/*
 * Implements the path services declared beside it: hit tests and closing under
 * BezierPathQuartzUtilities, and measuring, trimming and arrow heads under BezierPathArrow.
 * segments() first turns a path into moves, lines and cubic curves, with each segment's end
 * becoming the next one's start. A curve's length is estimated by halving it until its control
 * polygon and chord agree within the allowed error. trim() walks these lengths to cut a path at a
 * distance, and the arrow heads are built from the piece that is cut off.
 */
#include "Layout/Geometry/BezierPathAdditions.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <vector>

namespace BezierPathQuartzUtilities {

std::optional<QPainterPath> quartzPath(const QPainterPath &path)
{
    if (path.elementCount() == 0)
        return std::nullopt;
    // The copy is closed, so the caller's path is left unchanged.
    QPainterPath closed = path;
    closed.closeSubpath();
    return closed;
}

bool pathContainsPoint(const QPainterPath &path, double lineWidth, const QPointF &point, DrawingMode mode)
{
    QPainterPath area = path;
    // Only the even-odd modes use the odd-even rule. Every mode but Stroke tests the fill first,
    // so a point inside the fill returns before any stroke outline is built; only the three
    // stroking modes test the stroke, and only when lineWidth is above zero.
    area.setFillRule(mode == EvenOddFill || mode == EvenOddFillStroke ? Qt::OddEvenFill : Qt::WindingFill);
    const bool fills = mode != Stroke;
    const bool strokes = mode == Stroke || mode == FillStroke || mode == EvenOddFillStroke;
    if (fills && area.contains(point))
        return true;
    if (strokes && lineWidth > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth);
        return stroker.createStroke(path).contains(point);
    }
    return false;
}

} // namespace BezierPathQuartzUtilities

namespace BezierPathArrow {

namespace {

// One drawing step: a move, a line or a cubic curve (c1, c2, end).
struct Segment {
    enum Kind { Move, Line, Curve } kind;
    QPointF c1, c2, end;
};

std::vector<Segment> segments(const QPainterPath &path)
{
    std::vector<Segment> result;
    // In a QPainterPath a curve is a curve-to element followed by two data elements (the second
    // control point and the end), so i skips those two. A curve-to with fewer than two elements
    // after it is left out.
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            result.push_back({Segment::Move, {}, {}, e});
        } else if (e.isLineTo()) {
            result.push_back({Segment::Line, {}, {}, e});
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            result.push_back({Segment::Curve, e, path.elementAt(i + 1), path.elementAt(i + 2)});
            i += 2;
        }
    }
    return result;
}

double distance(const QPointF &a, const QPointF &b)
{
    // Single precision, as the stored drawings were measured.
    const float dx = float(b.x() - a.x());
    const float dy = float(b.y() - a.y());
    return std::sqrt(dx * dx + dy * dy);
}

struct Cubic {
    QPointF p0, p1, p2, p3;
};

std::pair<Cubic, Cubic> split(const Cubic &c, double t)
{
    const auto lerp = [t](const QPointF &a, const QPointF &b) { return a + (b - a) * t; };
    const QPointF a = lerp(c.p0, c.p1), b = lerp(c.p1, c.p2), d = lerp(c.p2, c.p3);
    const QPointF e = lerp(a, b), f = lerp(b, d);
    const QPointF g = lerp(e, f);
    return {{c.p0, a, e, g}, {g, f, d, c.p3}};
}

double curveLength(const Cubic &c, double maximumError, int depth = 0)
{
    // The control polygon is never shorter than the curve and the chord is never longer, so their
    // mean is used once they differ by at most maximumError. A straight curve with its controls on
    // the chord returns at once.
    const double chord = distance(c.p0, c.p3);
    const double polygon = distance(c.p0, c.p1) + distance(c.p1, c.p2) + distance(c.p2, c.p3);
    constexpr int kMaxDepth = 24; // bounds the recursion for degenerate curves
    if (polygon - chord <= maximumError || depth >= kMaxDepth)
        return (polygon + chord) / 2;
    const auto [left, right] = split(c, 0.5);
    return curveLength(left, maximumError, depth + 1) + curveLength(right, maximumError, depth + 1);
}

// The parameter at which the first part of the curve is `wanted` long.
double splitParameter(const Cubic &c, double wanted, double maximumError)
{
    // This is a bisection on t. For example, if 3 points are wanted and the first half measures 5,
    // t goes from 0.5 to 0.25. The loop stops within maximumError, when t stops changing in single
    // precision, or after 64 steps.
    double lower = 0, upper = 1, t = 0.5;
    for (int i = 0; i < 64; ++i) {
        const double length = curveLength(split(c, t).first, maximumError / 2);
        if (std::abs(length - wanted) < maximumError)
            break;
        const double next = length < wanted ? (t + upper) / 2 : (lower + t) / 2;
        (length < wanted ? lower : upper) = t;
        if (float(next) == float(t))
            break;
        t = next;
    }
    return t;
}

// Walks the path, cutting it at `length`; `keepHead` chooses which side is returned.
QPainterPath trim(const QPainterPath &path, double length, double maximumError, bool keepHead)
{
    // Once cut is set, every later segment is copied into tail unchanged. Moves add no length, so
    // a gap between subpaths is never measured.
    QPainterPath head, tail;
    double walked = 0;
    QPointF current;
    bool cut = false;
    for (const Segment &s : segments(path)) {
        if (s.kind == Segment::Move) {
            if (!cut)
                head.moveTo(s.end);
            else
                tail.moveTo(s.end);
            current = s.end;
            continue;
        }
        if (cut) {
            if (s.kind == Segment::Line)
                tail.lineTo(s.end);
            else
                tail.cubicTo(s.c1, s.c2, s.end);
            current = s.end;
            continue;
        }
        const Cubic cubic{current, s.c1, s.c2, s.end};
        const double d = s.kind == Segment::Line ? distance(current, s.end) : curveLength(cubic, maximumError);
        // If `length` reaches past the whole path, cut is never set and tail stays empty.
        if (walked + d <= length) {
            if (s.kind == Segment::Line)
                head.lineTo(s.end);
            else
                head.cubicTo(s.c1, s.c2, s.end);
            walked += d;
        } else if (s.kind == Segment::Line) {
            // A line is cut by proportion. With 4 points walked, length 10 and a 12-point line,
            // the cut falls half way along it.
            const QPointF point = current + (s.end - current) * ((length - walked) / d);
            head.lineTo(point);
            tail.moveTo(point);
            tail.lineTo(s.end);
            cut = true;
        } else {
            // The curve is split where its first part measures the remaining distance, so both
            // parts keep exact control points.
            const auto [first, second] = split(cubic, splitParameter(cubic, length - walked, maximumError));
            head.cubicTo(first.p1, first.p2, first.p3);
            tail.moveTo(second.p0);
            tail.cubicTo(second.p1, second.p2, second.p3);
            cut = true;
        }
        current = s.end;
    }
    return keepHead ? head : tail;
}

} // namespace

double length(const QPainterPath &path, double maximumError)
{
    // current starts at (0, 0) until a move sets it.
    double total = 0;
    QPointF current;
    for (const Segment &s : segments(path)) {
        if (s.kind == Segment::Line)
            total += distance(current, s.end);
        else if (s.kind == Segment::Curve)
            total += curveLength({current, s.c1, s.c2, s.end}, maximumError);
        current = s.end;
    }
    return total;
}

QPainterPath trimmedToLength(const QPainterPath &path, double length, double maximumError)
{
    return trim(path, length, maximumError, true);
}

QPainterPath trimmedFromLength(const QPainterPath &path, double length, double maximumError)
{
    return trim(path, length, maximumError, false);
}

QPointF firstPoint(const QPainterPath &path)
{
    if (path.elementCount() > 0 && path.elementAt(0).isMoveTo())
        return path.elementAt(0);
    return {};
}

void appendRemovingInitialMove(QPainterPath &target, const QPainterPath &path)
{
    const std::vector<Segment> list = segments(path);
    // Only a move at index 0 is dropped, so the piece continues target's open subpath; later moves
    // still start new subpaths.
    for (size_t i = 0; i < list.size(); ++i) {
        const Segment &s = list[i];
        if (s.kind == Segment::Move) {
            if (i > 0)
                target.moveTo(s.end);
        } else if (s.kind == Segment::Line) {
            target.lineTo(s.end);
        } else {
            target.cubicTo(s.c1, s.c2, s.end);
        }
    }
}

QPainterPath arrowHeadForStart(const QPainterPath &path, double length, double angleDegrees)
{
    // The piece is reversed and turned by -angle about the tip, so it runs from one barb's end to
    // the tip. The same piece turned by +angle then runs from the tip to the other barb's end,
    // giving one open subpath.
    const QPainterPath piece = trimmedToLength(path, length);
    const QPointF tip = firstPoint(path);
    const auto rotated = [&tip](const QPainterPath &p, double degrees) {
        QTransform transform;
        transform.translate(tip.x(), tip.y());
        transform.rotate(degrees);
        transform.translate(-tip.x(), -tip.y());
        return transform.map(p);
    };
    QPainterPath head = rotated(piece.toReversed(), -angleDegrees);
    appendRemovingInitialMove(head, rotated(piece, angleDegrees));
    return head;
}

QPainterPath arrowHeadForEnd(const QPainterPath &path, double length, double angleDegrees)
{
    // Reversing the path makes its last point the first.
    return arrowHeadForStart(path.toReversed(), length, angleDegrees);
}

} // namespace BezierPathArrow

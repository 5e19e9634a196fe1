// Path services around graphics: containment tests in the drawing modes (hit testing), closing a path
// for low-level use, and measuring and trimming paths for arrow heads. Paths are QPainterPaths (move,
// line and cubic-curve elements; a close is a line back to the subpath's start). Stateless; any thread.
#pragma once

#include <QPainterPath>
#include <QPointF>

#include <optional>

namespace BezierPathQuartzUtilities {

enum DrawingMode { Fill = 0, EvenOddFill = 1, Stroke = 2, FillStroke = 3, EvenOddFillStroke = 4 };

// The path closed at its end; nothing for a path without elements.
std::optional<QPainterPath> quartzPath(const QPainterPath &path);
// Whether the path, stroked at `lineWidth` where the mode strokes, contains `point`.
bool pathContainsPoint(const QPainterPath &path, double lineWidth, const QPointF &point, DrawingMode mode);

} // namespace BezierPathQuartzUtilities

namespace BezierPathArrow {

constexpr double kDefaultMaximumError = 0.1; // points

double length(const QPainterPath &path, double maximumError = kDefaultMaximumError);
// The first `length` points of length of the path.
QPainterPath trimmedToLength(const QPainterPath &path, double length, double maximumError = kDefaultMaximumError);
// The path from `length` to its end, starting with a move to the cut point.
QPainterPath trimmedFromLength(const QPainterPath &path, double length, double maximumError = kDefaultMaximumError);
// The point of the first element when it is a move; (0, 0) otherwise.
QPointF firstPoint(const QPainterPath &path);
// `path` appended to `target`, without its first element when that is a move.
void appendRemovingInitialMove(QPainterPath &target, const QPainterPath &path);
// An open arrow head of two barbs meeting at the path's first (or last) point.
QPainterPath arrowHeadForStart(const QPainterPath &path, double length, double angleDegrees);
QPainterPath arrowHeadForEnd(const QPainterPath &path, double length, double angleDegrees);

} // namespace BezierPathArrow

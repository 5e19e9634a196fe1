// The position of a splitter's first divider, read and set, optionally moving smoothly (a tenth of a
// second) as panes open and close. Main thread only.
#pragma once

class QSplitter;

namespace SplitViewAdditions {

// Where divider `index` stands: the start of pane index + 1 (its x in a horizontal splitter, its y
// otherwise).
int positionOfDivider(const QSplitter *splitter, int index);
// The first divider's position.
int splitPosition(const QSplitter *splitter);
// Moves the first divider; `animated` moves it over kAnimationMilliseconds.
void setSplitPosition(QSplitter *splitter, int position, bool animated = false);

constexpr int kAnimationMilliseconds = 100;

} // namespace SplitViewAdditions

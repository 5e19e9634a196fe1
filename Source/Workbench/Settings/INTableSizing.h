// How the settings pages size their tables so they read well at any size: columns that fit their texts
// (measured again as rows come and go, the last one stretched into the spare width) and a height that
// keeps a few rows in sight however small the page gets. Main thread only.
#pragma once

class QTableView;

namespace INTableSizing {

// The table's model must be set; sizing follows it while the table lives. Only the first `maxRows` rows
// are measured, so a long list costs no more than a screenful.
void fitColumnsToContents(QTableView *table, int maxRows = 200);
// The table never gets lower than its header, `rows` rows and a horizontal scroll bar.
void keepRowsInSight(QTableView *table, int rows);

} // namespace INTableSizing

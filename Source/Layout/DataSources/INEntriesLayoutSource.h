// The documents report: the collection's documents over the date range of the sort key (the document
// date unless sorted by another date), in one group per currency with a row per document, the balance
// of each tax group's taxes between debit and credit documents, and a total. The context's thread.
#pragma once

#include "Layout/DataSources/INReportLayoutSource.h"

class INEntriesLayoutSource : public INReportLayoutSource
{
public:
    using INReportLayoutSource::INReportLayoutSource;

    // The sort key when it is a date ("...Date"), else "entryDate".
    QString dateKey() const;

    void prepareDataSource(ILDataSource &dataSource) override;
};

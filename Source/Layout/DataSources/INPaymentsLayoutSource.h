// The payments report: the collection's payments from the earliest to the latest payment date, in one
// group per payment type (by name; payments without a type last) and within it one per currency, each
// with a title, the payments with their running sum and a total. The context's thread.
#pragma once

#include "Layout/DataSources/INReportLayoutSource.h"

class INPaymentsLayoutSource : public INReportLayoutSource
{
public:
    using INReportLayoutSource::INReportLayoutSource;

    void prepareDataSource(ILDataSource &dataSource) override;
};

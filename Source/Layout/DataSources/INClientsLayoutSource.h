// The clients report: a row per client of the collection and a total, amounts in the database's
// default currency. The context's thread.
#pragma once

#include "Layout/DataSources/INReportLayoutSource.h"

class INClientsLayoutSource : public INReportLayoutSource
{
public:
    using INReportLayoutSource::INReportLayoutSource;

    void prepareDataSource(ILDataSource &dataSource) override;
};

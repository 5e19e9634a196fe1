// Fills a fresh data source for one rendering: the providers of documents, account statements and
// reports answer it. A provider may fill several data sources, one per rendering. Rendering thread.
#pragma once

class ILDataSource;

class ILDataSourceProvider
{
public:
    virtual ~ILDataSourceProvider() = default;

    virtual void prepareDataSource(ILDataSource &dataSource) = 0;
};

// What rendering reads from a data source: its named values and its ordered rows. ILDataSource answers
// it; so may any other source of data. One rendering thread.
#pragma once

#include "Layout/DataSources/ILDataSourceRow.h"

#include <QList>
#include <QVariantMap>

#include <memory>

class ILDataSourceProtocol
{
public:
    virtual ~ILDataSourceProtocol() = default;

    // Copies every value of the source into `values` (replacing values of the same key).
    virtual void getLayoutValues(QVariantMap &values) const = 0;
    // Appends the source's rows, in order.
    virtual void getLayoutRows(QList<std::shared_ptr<ILDataSourceRow>> &rows) const = 0;
};

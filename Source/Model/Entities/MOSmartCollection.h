// A saved search over one entity. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOSmartCollection : public MOBase
{
public:
    static constexpr const char *kEntityName = "SmartCollection";

    // Attributes
    QString title() const;
    void setTitle(const QString &value);
    QString targetEntityName() const;
    void setTargetEntityName(const QString &value);
    QByteArray predicateData() const;
    void setPredicateData(const QByteArray &value);
    int sidebarOrder() const;
    void setSidebarOrder(int value);
    bool showsInSidebar() const;
    void setShowsInSidebar(bool value);
};

// The record of a layout package in the database's Layouts folder. Owned by its context; used on the context's
// thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOClient;
class MOEntry;
class MOEntryType;

class MOLayout : public MOBase
{
public:
    static constexpr const char *kEntityName = "Layout";

    // Attributes
    QString name() const;
    void setName(const QString &value);
    QString fileName() const;
    void setFileName(const QString &value);
    QString scope() const;
    void setScope(const QString &value);
    int labelColorIndex() const;
    void setLabelColorIndex(int value);

    // Relationships
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
    QList<MOClient *> clients() const;
    void addToClients(MOClient *object);
    void removeFromClients(MOClient *object);
    QList<MOEntryType *> entryTypes() const;
    void addToEntryTypes(MOEntryType *object);
    void removeFromEntryTypes(MOEntryType *object);
};

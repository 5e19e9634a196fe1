// A project grouping a client's documents. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class MOClient;
class MOEntry;

class MOProject : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "Project";

    // Attributes
    QString nr() const;
    void setNr(const QString &value);
    std::optional<int> counterValue() const;
    void setCounterValue(const std::optional<int> &value);
    QString name() const;
    void setName(const QString &value);
    QString website() const;
    void setWebsite(const QString &value);
    QString comments() const;
    void setComments(const QString &value);
    bool isActive() const;
    void setIsActive(bool value);
    QString relatedFolder() const;
    void setRelatedFolder(const QString &value);

    // Relationships
    MOClient *client() const;
    void setClient(MOClient *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);

    // The first of "overdue", "partial", "open", "paid" among the statuses of the project's documents;
    // "" when none has one.
    QString paymentStatus() const;

    // Derived payment status.
    static void declareDerivedProperties(INDerivedPropertyTable &table);
    const INDerivedEntityDescription &derivedEntityDescription() const override;
};

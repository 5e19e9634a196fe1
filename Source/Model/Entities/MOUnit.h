// A unit of measure and how quantities in it are written. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOItem;
class MOLineItem;

class MOUnit : public MOBase
{
public:
    static constexpr const char *kEntityName = "Unit";

    // Attributes
    QString displayString() const;
    void setDisplayString(const QString &value);
    QString plural() const;
    void setPlural(const QString &value);
    int type() const;
    void setType(int value);
    QString format() const;
    void setFormat(const QString &value);
    int minScale() const;
    void setMinScale(int value);
    int maxScale() const;
    void setMaxScale(int value);
    bool formatsCombined() const;
    void setFormatsCombined(bool value);
    int order() const;
    void setOrder(int value);

    // Relationships
    QList<MOItem *> items() const;
    void addToItems(MOItem *object);
    void removeFromItems(MOItem *object);
    QList<MOLineItem *> lineItems1() const;
    void addToLineItems1(MOLineItem *object);
    void removeFromLineItems1(MOLineItem *object);
    QList<MOLineItem *> lineItems2() const;
    void addToLineItems2(MOLineItem *object);
    void removeFromLineItems2(MOLineItem *object);
    QList<MOLineItem *> lineItems3() const;
    void addToLineItems3(MOLineItem *object);
    void removeFromLineItems3(MOLineItem *object);
};

// The number roll of one entity (clients, items, projects): its counter and number format are the
// per-database parameters "INCounter<Entity>" and "INNumberFormat<Entity>". Borrows its context; used
// on the context's thread. Nothing here saves.
#pragma once

#include <QDateTime>
#include <QString>

class ManagedObject;
class ManagedObjectContext;

class INNumberRoll
{
public:
    static const QString kCounterParameterPrefix; // "INCounter"
    static const QString kFormatParameterPrefix; // "INNumberFormat"
    static const QString kCounterPrefix; // "counter_"

    // `key` is the entity name the parameters are named after.
    INNumberRoll(ManagedObjectContext &context, const QString &key);
    INNumberRoll(const INNumberRoll &) = delete;
    INNumberRoll &operator=(const INNumberRoll &) = delete;

    const QString &key() const { return m_key; }
    ManagedObjectContext &managedObjectContext() const { return m_context; }

    // The stored last number + 1 (a missing counter counts as 0), stored back at once and returned.
    qint32 tearNextNumber();
    // The composed token string of the entity's numbers; empty when none is set.
    QString formatString() const;

    // Gives the object (a Client, Item or Project) the next counter value and its number formatted with
    // it; "date_" tokens show `now`. The counter is consumed even when the format does not parse, which
    // leaves the number empty and is logged.
    static void assignNextNumberToEntity(ManagedObject &entity, const QDateTime &now = QDateTime::currentDateTime());

private:
    ManagedObjectContext &m_context;
    const QString m_key;
};

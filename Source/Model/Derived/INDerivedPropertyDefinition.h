// One derived property of an entity class: its name, the key paths its value depends on, and the
// function that computes it. A cached property keeps one value per instance, recomputed lazily after
// each change of an input; an uncached one is computed on every read. Immutable once its class
// description is built; safe to read from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class MOBase;

struct INDerivedPropertyDefinition
{
    enum class Caching { Cached, Uncached };
    using Compute = std::function<QVariant(const MOBase &)>;

    QString name;
    QStringList keyPaths; // components separated by "."; a path may name another derived property
    Caching caching = Caching::Uncached;
    // Empty while the business rule of the property is not part of the class yet: reads answer null,
    // while invalidation and change announcements already work.
    Compute compute;
    // The instance's cache slot of a cached property, -1 otherwise.
    int slot = -1;

    bool isCached() const { return caching == Caching::Cached; }
    // "(name:1)" for a cached property, "(name:0)" otherwise.
    QString description() const;
};

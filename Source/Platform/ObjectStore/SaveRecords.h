// What a higher layer keeps in a store beside the objects and writes with the saves that made it (the
// changes not yet synced). A save may append one record; the layer removes records once it is done with
// them. Records live in a table of the store's own, in the order of the saves, each with its owner (who
// wrote it) and opaque bytes, so a save costs what it appends, never a rewrite of what earlier saves left.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <utility>

struct SaveRecord
{
    qint64 id = 0; // increasing with every record appended, never used twice
    QString owner;
    QByteArray data;
};

// What one save writes beside its objects, inside its own transaction.
struct SaveAdditions
{
    SaveAdditions(QVariantMap metadata = {}) : metadata(std::move(metadata)) { }

    QVariantMap metadata; // merged into the store's metadata; an invalid value removes its key
    QString recordOwner;
    QByteArray record; // appended as a save record unless empty
};

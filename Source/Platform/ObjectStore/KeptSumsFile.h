// The kept sums as the file holds them, so that a new session reads an item's figure instead of adding up
// its lines again. Internal to the object store: QueryExecutor reads them once a session and a save that
// carries the figures writes them in its own transaction (README.md, "Kept sums in the file").
//
// Three tables of the store's own: the kinds of figure (the planned SQL that identifies one, and the
// entity, filter text, group key and sum it was planned from), the figures by kind and group, and one
// flag, "trusted". Every table of objects and memberships has triggers that clear the flag on any insert,
// update or delete, whoever writes: an older build of ours, another connection, another tool. Only a save
// that carried every figure sets it again, last in its transaction; figures of an untrusted file are never
// read.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/KeptSums.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class SqliteStore;

class KeptSumsFile
{
public:
    // A kind of figure as stored: what the reader plans again and checks against `identity`.
    struct StoredDefinition
    {
        qint64 id = 0;
        QString identity;
        QString entity;
        QString filter; // the predicate's format; empty for none
        QString groupKey;
        QString operatorKeyPath;
    };
    struct Contents
    {
        bool hasTables = false;
        // The flag is set and every table of rows has its triggers: the figures can be read.
        bool trusted = false;
        std::vector<StoredDefinition> definitions; // only when trusted
    };

    static bool read(SqliteStore &store, Contents *contents, Error *error);
    static bool readFigures(SqliteStore &store, qint64 definitionID, QHash<qint64, KeptSums::Figure> *figures,
                            Error *error);

    // Inside a save's transaction, after its rows are written:
    // makes the tables and the triggers where missing;
    static bool prepare(SqliteStore &store, Error *error);
    // removes every stored figure;
    static bool removeAll(SqliteStore &store, Error *error);
    static bool insertDefinition(SqliteStore &store, const KeptSums::Definition &definition, qint64 *id,
                                 Error *error);
    static bool writeFigure(SqliteStore &store, qint64 definitionID, qint64 group, const KeptSums::Figure &figure,
                            Error *error);
    // sets the flag (last) or clears it (a save that could not carry the figures; nothing where the file
    // has no tables).
    static bool setTrusted(SqliteStore &store, bool trusted, Error *error);

    // The names of the triggers that watch `table`.
    static QStringList triggerNames(const QString &table);
};

// The kept sums as the file holds them, so that a new session reads an item's figure instead of adding up
// its lines again. Internal to the object store: QueryExecutor reads them once after the memory's figures
// were dropped, and a save that carries the figures writes them in its own transaction (README.md, "Kept
// sums in the file").
//
// Three tables of the store's own: the kinds of figure (the planned SQL that identifies one, and the
// entity, filter text, group key and sum it was planned from), the figures by kind and group, and a stamp:
// the file change counter of SQLite's header that the file has after the last transaction that kept the
// figures. Every commit moves that counter, whoever writes (an older build of ours, another connection, a
// tool), so figures are read only while the stamp equals it.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/KeptSums.h"

#include <QHash>
#include <QString>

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
        // The file holds figures or what an earlier build kept them with, trusted or not.
        bool holdsFigures = false;
        // Every table as this build makes them, and nothing of an earlier build's.
        bool hasTables = false;
        // No transaction changed the file since the last one that kept the figures.
        bool trusted = false;
        std::vector<StoredDefinition> definitions; // only when trusted
        QHash<qint64, QHash<qint64, KeptSums::Figure>> figures; // by kind, then group; only when trusted
    };

    // Everything, in one read of the file (inside the open transaction, or a read transaction of its own).
    static bool read(SqliteStore &store, Contents *contents, Error *error);

    // Inside a save's transaction, after its rows are written:
    // makes the tables where missing;
    static bool prepare(SqliteStore &store, Error *error);
    // removes every stored figure;
    static bool removeAll(SqliteStore &store, Error *error);
    static bool insertDefinition(SqliteStore &store, const KeptSums::Definition &definition, qint64 *id,
                                 Error *error);
    static bool writeFigure(SqliteStore &store, qint64 definitionID, qint64 group, const KeptSums::Figure &figure,
                            Error *error);
    // last: stamps the figures as those of the file once the transaction commits (or as untrusted where
    // the counter after the commit cannot be foreseen).
    static bool stamp(SqliteStore &store, Error *error);

    // Inside a transaction that writes no rows (metadata, indexes, the mark of a clean close), called by the code that
    // knows it writes none: figures that could be read before it still can after it. Failing leaves them
    // unread, so nothing is reported.
    static void carryStamp(SqliteStore &store);
};

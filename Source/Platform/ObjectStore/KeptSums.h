// Sums the store keeps for each object of a to-one relationship, so that asking again costs the asking
// context's pending changes rather than the rows of that object (an item's lines over ten years of
// documents). Internal to the object store: QueryExecutor fills and reads them, a context's save carries
// them along with what it writes, and anything else that changes the file drops them (README.md, "Kept
// sums").
//
// A figure is the count and exact sum of one stored value over the rows of one table that pass a filter
// and whose to-one column names one object. The figures describe the store as committed; what a context
// has not saved yet is added by the reader, as for any query. The figures are kept in the file as well
// (KeptSumsFile.h): these are read from it once a session and written back by the saves that carry them.
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <list>
#include <optional>
#include <utility>
#include <vector>

class EntityDescription;

class KeptSums
{
public:
    struct Figure
    {
        qint64 count = 0;
        Decimal sum;
    };
    // One kind of figure: `operatorKeyPath` ("@sum.quantity1") over the objects of `entity` that pass
    // `filter` (its predicate holds no objects), one figure per object `groupKey` names.
    struct Definition
    {
        QString identity; // the planned SQL and its parameters
        const EntityDescription *entity = nullptr;
        FetchRequest filter;
        QString groupKey;
        QString operatorKeyPath;
        QHash<qint64, Figure> figures; // by the key of the group's object
        qint64 storedID = 0; // its row in the file; 0 when the file holds none
        QSet<qint64> unwritten; // groups whose figure the file lacks
    };
    // Kinds of figure kept at once; the least recently asked goes first.
    static constexpr std::size_t kMaxDefinitions = 16;

    // What the store says of its changes: SQLite's data_version (moved by other connections' commits)
    // and the rows this connection changed.
    using Mark = std::pair<qint64, qint64>;

    // Drops every figure unless the store is still where the figures were last brought to: something
    // changed it that did not carry them along.
    void dropUnlessAt(const Mark &mark);
    // The figures describe the store at `mark` (after a save carried them along).
    void setMark(const Mark &mark) { m_mark = mark; }
    // Forgets every figure, and what is known of the file's.
    void clear();

    // What is known of the file's figures since the last clear: whether they were read, whether the file
    // has their tables, and whether it holds figures that must go at the next save (untrusted, unreadable
    // by this build, or of a kind no longer kept here).
    bool fileRead() const { return m_fileRead; }
    void setFileRead(bool ready, bool stale);
    bool fileReady() const { return m_fileReady; }
    bool fileStale() const { return m_fileStale; }
    // The file's figures were removed: every kind and figure is to be written anew.
    void forgetStored();
    // A save wrote every held figure to the file.
    void setFileWritten();

    // The definition with `made`'s identity, made from it when missing.
    Definition &definition(const Definition &made);
    // The definition with this identity, or null; asking this way does not count as use.
    Definition *find(const QString &identity);
    // The definitions that hold figures: those a save must carry along.
    std::vector<Definition *> held();

private:
    std::list<Definition> m_definitions; // most recently asked first
    std::optional<Mark> m_mark;
    bool m_fileRead = false;
    bool m_fileReady = false;
    bool m_fileStale = false;
};

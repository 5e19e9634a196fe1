// Reads an XML file as XMLRootReader does, on a thread of its own some elements ahead of its caller:
// the root's children (and the parts of children read in parts) are parsed and expanded there while the
// caller makes objects of the ones before. Each answer is a copy of its own in one block (XMLNodeBlock),
// valid until the caller moves on, as XMLRootReader's, and freed on the reading thread; the answers,
// their order and the errors are XMLRootReader's. At most kMaxWaiting elements or kMaxWaitingBytes of
// the file wait: a file of any size is read in bounded memory (some 15 MB of copies of a real export's
// documents). The bound is deep enough that the reading goes on while the caller saves what it made
// (half a page of an import's documents): with 16 waiting the caller used them up within milliseconds
// of each save and then waited for the reading thread every few elements, on a loaded machine a tenth
// of the import's time. One reader per pass over a file, used on one thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class XMLRootReader;

class XMLReadAhead
{
public:
    static constexpr std::size_t kMaxWaiting = 256;
    static constexpr qint64 kMaxWaitingBytes = 1 << 20;

    // Children of the root of the name `readInParts` are read in parts (XMLRootReader::setReadInParts).
    explicit XMLReadAhead(QString path, QByteArray readInParts = {});
    // Stops the reading thread where it is.
    ~XMLReadAhead();
    XMLReadAhead(const XMLReadAhead &) = delete;
    XMLReadAhead &operator=(const XMLReadAhead &) = delete;

    // As XMLRootReader's; the reading ahead starts once the root is found.
    QString open(Error *error);
    xmlNodePtr next(Error *error);
    bool readsInParts() const { return m_inParts; }
    xmlNodePtr nextPart(Error *error);
    bool failed() const { return m_failed; }
    qint64 fileSize() const { return m_fileSize; }
    // How far the file is read up to the element answered last (at the end: the whole file).
    qint64 bytesRead() const { return m_bytesRead; }

private:
    struct Read
    {
        enum Kind { Child, ChildInParts, Part, EndOfParts, End, Failed };
        Kind kind = End;
        xmlNodePtr node = nullptr; // a copy of its own
        qint64 bytesRead = 0;
        Error error; // of Failed
    };

    void readAhead(); // the reading thread
    // False when the reader is being stopped.
    bool hand(Read read);
    // After the last element: frees what the caller gives back until it stops the reader.
    void freeUntilStopped();
    Read take();
    // Gives a copy back to the reading thread, which frees it.
    void giveBack(xmlNodePtr &node);

    QString m_path;
    QByteArray m_readInParts;
    std::unique_ptr<XMLRootReader> m_reader; // the reading thread's once it runs
    qint64 m_fileSize = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The elements waiting, from m_first on, in room taken once: neither thread allocates or frees for
    // them. A free of the other thread's memory waits for that thread's heap, which a reading thread
    // put off a processor while allocating holds (the main thread waited up to 28 ms at a time).
    std::vector<Read> m_waiting;
    std::size_t m_first = 0;
    std::vector<xmlNodePtr> m_spent; // to free on the reading thread; swapped with m_freeing, both keep their room
    std::vector<xmlNodePtr> m_freeing; // the reading thread's
    qint64 m_bytesTaken = 0; // bytesRead of the element taken last
    bool m_readerWaits = false; // for room
    bool m_callerWaits = false; // for an element
    bool m_readerEnded = false; // handed the end or a failure
    bool m_stopping = false;
    std::thread m_thread;

    // The caller's.
    xmlNodePtr m_child = nullptr;
    xmlNodePtr m_part = nullptr;
    qint64 m_bytesRead = 0;
    bool m_inParts = false;
    bool m_ended = false;
    bool m_failed = false;
};

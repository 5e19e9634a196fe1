#include "Interchange/XML/XMLReadAhead.h"

#include "Interchange/XML/XMLNodeBlock.h"
#include "Interchange/XML/XMLRootReader.h"

#include <QFileInfo>

#include <libxml/parser.h>

#include <utility>

XMLReadAhead::XMLReadAhead(QString path, QByteArray readInParts)
    : m_path(std::move(path))
    , m_readInParts(std::move(readInParts))
{
    // The end or a failure is handed even when kMaxWaiting wait.
    m_waiting.reserve(kMaxWaiting + 1);
    m_spent.reserve(kMaxWaiting + 1);
    m_freeing.reserve(kMaxWaiting + 1);
}

XMLReadAhead::~XMLReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    xmlUnlinkNode(m_part);
    XMLNodeBlock::free(m_child);
    XMLNodeBlock::free(m_part);
    for (std::size_t index = m_first; index < m_waiting.size(); ++index)
        XMLNodeBlock::free(m_waiting[index].node);
    for (xmlNodePtr node : m_spent)
        XMLNodeBlock::free(node);
    for (xmlNodePtr node : m_freeing)
        XMLNodeBlock::free(node);
}

QString XMLReadAhead::open(Error *error)
{
    // libxml2's global state is set up here, before a second thread uses it.
    xmlInitParser();
    m_reader = std::make_unique<XMLRootReader>(m_path);
    if (!m_readInParts.isEmpty())
        m_reader->setReadInParts(m_readInParts.constData());
    const QString root = m_reader->open(error);
    m_fileSize = m_reader->fileSize();
    if (root.isNull()) {
        m_failed = true;
        return {};
    }
    m_thread = std::thread([this] { readAhead(); });
    return root;
}

void XMLReadAhead::readAhead()
{
    // A copy owns its strings (no dictionary of the reader's), so it outlives the reader's moving on.
    const auto copy = [this](Read::Kind kind, xmlNodePtr node, XMLNodeBlock::Depth depth) {
        Read read{ kind, XMLNodeBlock::copy(node, depth), m_reader->bytesRead(), {} };
        if (!read.node) {
            read.kind = Read::Failed;
            Error::set(&read.error, Error::kAppDomain, Error::kAppCode,
                       QStringLiteral("The file “%1” cannot be imported: there is not enough memory to read it.")
                           .arg(QFileInfo(m_path).fileName()),
                       { { Error::kFilePathKey, m_path } });
        }
        return read;
    };
    const auto ended = [this](const Error &error) {
        return Read{ m_reader->failed() ? Read::Failed : Read::End, nullptr, m_reader->bytesRead(), error };
    };
    for (;;) {
        Error error;
        const xmlNodePtr node = m_reader->next(&error);
        if (!node) {
            if (hand(ended(error)))
                freeUntilStopped();
            return;
        }
        if (!m_reader->readsInParts()) {
            if (!hand(copy(Read::Child, node, XMLNodeBlock::Depth::Whole)))
                return;
            continue;
        }
        // Its attributes only; the children come as parts.
        if (!hand(copy(Read::ChildInParts, node, XMLNodeBlock::Depth::AttributesOnly)))
            return;
        while (const xmlNodePtr part = m_reader->nextPart(&error)) {
            if (!hand(copy(Read::Part, part, XMLNodeBlock::Depth::Whole)))
                return;
        }
        if (m_reader->failed()) {
            if (hand(ended(error)))
                freeUntilStopped();
            return;
        }
        if (!hand(Read{ Read::EndOfParts, nullptr, m_reader->bytesRead(), {} }))
            return;
    }
}

bool XMLReadAhead::hand(Read read)
{
    std::unique_lock lock(m_mutex);
    // A failure or the end is handed at once, and one element however large. Once full, the reading
    // waits until half of what waits is taken: not woken for each element.
    const bool stops = read.kind == Read::Failed || read.kind == Read::End;
    const auto waiting = [this] { return m_waiting.size() - m_first; };
    if (!stops && waiting() > 0
        && (waiting() >= kMaxWaiting || read.bytesRead - m_bytesTaken >= kMaxWaitingBytes)) {
        m_readerWaits = true;
        m_changed.wait(lock, [this] { return m_stopping || !m_readerWaits; });
    }
    std::swap(m_spent, m_freeing);
    const bool stopping = m_stopping;
    if (!stopping) {
        // The room of those taken is used again, within what was reserved.
        if (m_waiting.size() == m_waiting.capacity()) {
            m_waiting.erase(m_waiting.begin(), m_waiting.begin() + qsizetype(m_first));
            m_first = 0;
        }
        m_waiting.push_back(std::move(read));
    }
    const bool wake = std::exchange(m_callerWaits, false);
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    for (xmlNodePtr node : m_freeing)
        XMLNodeBlock::free(node);
    m_freeing.clear();
    if (stopping)
        XMLNodeBlock::free(read.node);
    return !stopping;
}

void XMLReadAhead::freeUntilStopped()
{
    // The caller still makes objects of the last elements read: their copies are freed here too.
    std::unique_lock lock(m_mutex);
    m_readerEnded = true;
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_spent.empty(); });
        std::swap(m_spent, m_freeing);
        lock.unlock();
        for (xmlNodePtr node : m_freeing)
            XMLNodeBlock::free(node);
        m_freeing.clear();
        lock.lock();
        if (m_stopping)
            return;
    }
}

XMLReadAhead::Read XMLReadAhead::take()
{
    std::unique_lock lock(m_mutex);
    if (m_first == m_waiting.size()) {
        m_callerWaits = true;
        m_changed.wait(lock, [this] { return m_first < m_waiting.size(); });
    }
    Read read = std::move(m_waiting[m_first]);
    m_waiting[m_first].node = nullptr;
    ++m_first;
    m_bytesTaken = read.bytesRead;
    const std::size_t waiting = m_waiting.size() - m_first;
    const bool wake = m_readerWaits && waiting <= kMaxWaiting / 2
        && (waiting == 0 || m_waiting.back().bytesRead - m_bytesTaken <= kMaxWaitingBytes / 2);
    if (wake)
        m_readerWaits = false;
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    m_bytesRead = read.bytesRead;
    if (read.kind == Read::Failed)
        m_failed = true;
    else if (read.kind == Read::End)
        m_ended = true;
    return read;
}

void XMLReadAhead::giveBack(xmlNodePtr &node)
{
    if (!node)
        return;
    xmlUnlinkNode(node);
    // Freed by the reading thread when it next hands an element, or at once once it has read all.
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_spent.push_back(std::exchange(node, nullptr));
        wake = m_readerEnded;
    }
    if (wake)
        m_changed.notify_all();
}

xmlNodePtr XMLReadAhead::next(Error *error)
{
    giveBack(m_part);
    giveBack(m_child);
    m_inParts = false;
    // What is left of a child read in parts is passed.
    while (m_thread.joinable() && !m_ended && !m_failed) {
        Read read = take();
        switch (read.kind) {
        case Read::Child:
        case Read::ChildInParts:
            m_inParts = read.kind == Read::ChildInParts;
            m_child = read.node;
            return m_child;
        case Read::Part:
            giveBack(read.node);
            break;
        case Read::Failed:
            Error::set(error, read.error);
            break;
        case Read::EndOfParts:
        case Read::End:
            break;
        }
    }
    return nullptr;
}

xmlNodePtr XMLReadAhead::nextPart(Error *error)
{
    giveBack(m_part);
    if (!m_inParts)
        return nullptr;
    Read read = take();
    if (read.kind == Read::Part) {
        // A child of the child read in parts while it is read, as in the reader's own tree (a catalogue's
        // title is found in it), and gone from it once passed.
        m_part = read.node;
        xmlAddChild(m_child, m_part);
        return m_part;
    }
    m_inParts = false;
    if (read.kind == Read::Failed)
        Error::set(error, read.error);
    return nullptr;
}

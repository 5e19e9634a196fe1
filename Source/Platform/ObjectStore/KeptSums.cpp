/*
 * Keeps the kept-sum definitions in a most-recently-asked list and tracks what is known of their
 * copies in the file. dropUnlessAt clears every figure when the store's mark has moved.
 * forgetStored and setFileWritten move every figure to "to be written" or "written" after the
 * file's figures are removed or saved. definition() both finds and counts as use.
 */
#include "Platform/ObjectStore/KeptSums.h"

#include <algorithm>

void KeptSums::dropUnlessAt(const Mark &mark)
{
    // The first call, with no mark yet, keeps the figures and only records the mark; last (5, 12)
    // then (6, 12) clears them.
    if (m_mark && *m_mark != mark)
        clear();
    m_mark = mark;
}

void KeptSums::clear()
{
    for (Definition &definition : m_definitions) {
        definition.figures.clear();
        definition.unwritten.clear();
        // The definitions stay, only emptied, so their identities and order of use survive a
        // clear.
        definition.storedID = 0;
    }
    m_fileRead = false;
    m_fileReady = false;
    m_fileStale = false;
}

void KeptSums::setFileRead(bool ready, bool stale)
{
    m_fileRead = true;
    m_fileReady = ready;
    m_fileStale = stale;
}

void KeptSums::forgetStored()
{
    for (Definition &definition : m_definitions) {
        definition.storedID = 0;
        for (auto figure = definition.figures.cbegin(); figure != definition.figures.cend(); ++figure)
            definition.unwritten.insert(figure.key());
    }
    m_fileStale = false;
}

void KeptSums::setFileWritten()
{
    for (Definition &definition : m_definitions)
        definition.unwritten.clear();
    m_fileReady = true;
    m_fileStale = false;
}

KeptSums::Definition &KeptSums::definition(const Definition &made)
{
    const auto found = std::find_if(m_definitions.begin(), m_definitions.end(),
                                    [&](const Definition &kept) { return kept.identity == made.identity; });
    if (found != m_definitions.end()) {
        // splice moves the found node to the front without copying, so references handed out by
        // earlier calls stay valid.
        m_definitions.splice(m_definitions.begin(), m_definitions, found);
    } else {
        m_definitions.push_front(made);
        if (m_definitions.size() > kMaxDefinitions) {
            // The file's figures of this kind would no longer follow the saves.
            if (m_definitions.back().storedID != 0)
                m_fileStale = true;
            m_definitions.pop_back();
        }
    }
    return m_definitions.front();
}

KeptSums::Definition *KeptSums::find(const QString &identity)
{
    const auto found = std::find_if(m_definitions.begin(), m_definitions.end(),
                                    [&](const Definition &kept) { return kept.identity == identity; });
    return found == m_definitions.end() ? nullptr : &*found;
}

std::vector<KeptSums::Definition *> KeptSums::held()
{
    std::vector<Definition *> result;
    for (Definition &definition : m_definitions) {
        if (!definition.figures.isEmpty())
            result.push_back(&definition);
    }
    return result;
}

// Reads an XML file one child of its root at a time, through libxml2's streaming reader: each child is
// expanded into a small tree of its own, which is freed when the reader moves on, so a file of any size
// is read in bounded memory. Hostile input is refused: no network, no document type declaration (and
// so no entity of the file's own), no entity substitution. One reader per pass over a file, used on
// one thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

typedef struct _xmlTextReader *xmlTextReaderPtr;

class XMLRootReader
{
public:
    explicit XMLRootReader(QString path);
    ~XMLRootReader();
    XMLRootReader(const XMLRootReader &) = delete;
    XMLRootReader &operator=(const XMLRootReader &) = delete;

    // Opens the file and reads up to its root element, whose name it answers; null and *error when the
    // file cannot be read, is not well-formed or declares a document type.
    QString open(Error *error);
    // The next child element of the root, expanded (valid until the next call), or null: at the end of
    // the file (`failed()` false) or on an error (`failed()` true and *error).
    xmlNodePtr next(Error *error);
    // Children of the root of this name are read in parts (a catalogue holds all its items and their
    // stock, megabytes that one expansion would read in one call): next() answers such a child with its
    // attributes only, and readsInParts() is true until nextPart() answered null at its end. What was
    // not read of it is skipped by next().
    void setReadInParts(const char *name) { m_readInParts = name; }
    bool readsInParts() const { return m_inParts; }
    // The next child element of the child read in parts, expanded (valid until the next call), or null
    // at its end or on an error (`failed()` true and *error).
    xmlNodePtr nextPart(Error *error);
    bool failed() const { return m_failed; }

    qint64 fileSize() const { return m_fileSize; }
    // How far the reader has read, in bytes of the file.
    qint64 bytesRead() const;

private:
    bool read(Error *error); // one step of the reader; false at the end or on an error
    bool skip(Error *error); // past the current node's subtree; false at the end or on an error
    // Past the rest of the child read in parts: false on an error.
    bool skipRestOfParts(Error *error);
    bool refuse(Error *error, const QString &reason);

    QString m_path;
    xmlTextReaderPtr m_reader = nullptr;
    qint64 m_fileSize = 0;
    bool m_expanded = false; // the current node is an expanded child whose subtree is still to skip
    QByteArray m_readInParts;
    bool m_inParts = false; // inside a child read in parts, before its end
    bool m_partExpanded = false; // the current node is an expanded part whose subtree is still to skip
    bool m_failed = false;
    QString m_firstError;
};

/*
 * Steps libxml2's streaming reader through the file one node at a time and hands out the root's
 * children as trees expanded in place; the trees belong to the reader and are left behind with
 * xmlTextReaderNext or skip on the following call. Three flags record where the reader stands
 * between calls: m_expanded, m_inParts and m_partExpanded. Every error path goes through refuse,
 * which sets m_failed. Once m_failed is set, next and nextPart answer null.
 */
#include "Interchange/XML/XMLRootReader.h"

#include <QFileInfo>

#include <utility>

#include <libxml/xmlreader.h>

namespace {

// No network, no loading of external documents, no substitution of entities, no default attributes
// from a document type: only the file's own text is read. The indentation between elements is left out
// (a text node beside nearly every element, to make, walk past and free); a text of blanks that is an
// element's value stays.
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT | XML_PARSE_HUGE | XML_PARSE_NOBLANKS;

// Called by libxml2 for each parse message. Only the first message at error level or above is
// kept, so warnings never fail a file, and later errors that follow from the first one are
// dropped.
void collectError(void *context, xmlErrorPtr error)
{
    auto *first = static_cast<QString *>(context);
    if (!first->isEmpty() || !error || error->level < XML_ERR_ERROR)
        return;
    *first = QStringLiteral("line %1: %2")
                 .arg(error->line)
                 .arg(error->message ? QString::fromUtf8(error->message).trimmed() : QStringLiteral("not well-formed"));
}

} // namespace

XMLRootReader::XMLRootReader(QString path)
    : m_path(std::move(path))
{
}

XMLRootReader::~XMLRootReader()
{
    if (m_reader)
        xmlFreeTextReader(m_reader);
}

// Each failure reason ends in the same sentence, with the file name and its path attached to the
// error.
bool XMLRootReader::refuse(Error *error, const QString &reason)
{
    m_failed = true;
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("The file “%1” cannot be imported: %2").arg(QFileInfo(m_path).fileName(), reason),
                      {{Error::kFilePathKey, m_path}});
}

qint64 XMLRootReader::bytesRead() const
{
    if (!m_reader)
        return 0;
    // libxml2 answers -1 when it cannot tell how far it has read; that is reported as nothing
    // read.
    const long consumed = xmlTextReaderByteConsumed(m_reader);
    return consumed < 0 ? 0 : qint64(consumed);
}

bool XMLRootReader::read(Error *error)
{
    const int status = xmlTextReaderRead(m_reader);
    if (status == 1) {
        if (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_DOCUMENT_TYPE)
            return refuse(error, QStringLiteral("it declares a document type, which interchange files never do."));
        if (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ENTITY_REFERENCE)
            return refuse(error, QStringLiteral("it refers to entities, which interchange files never do."));
        return true;
    }
    // At the end of the file (status 0), an error collected earlier still turns the end into a
    // failure.
    if (status < 0 || !m_firstError.isEmpty())
        return refuse(error, m_firstError.isEmpty() ? QStringLiteral("it is not well-formed XML.") : m_firstError);
    return false;
}

bool XMLRootReader::skip(Error *error)
{
    // Moves to the node after the current subtree without building it; status 1 means it landed on
    // a node.
    const int status = xmlTextReaderNext(m_reader);
    if (status < 0 || !m_firstError.isEmpty())
        return refuse(error, m_firstError.isEmpty() ? QStringLiteral("it is not well-formed XML.") : m_firstError);
    return status == 1;
}

bool XMLRootReader::skipRestOfParts(Error *error)
{
    // Reads on until the end tag of the child read in parts, at depth 1. A part at depth 2 is
    // skipped with its subtree rather than walked into.
    while (m_inParts) {
        // A part is passed whole, expanded or not.
        const bool atPart = m_partExpanded
            || (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(m_reader) == 2);
        m_partExpanded = false;
        if (!(atPart ? skip(error) : read(error))) {
            m_inParts = false;
            // Running out of file is not a failure here; next's own read then answers the end.
            return !m_failed;
        }
        if (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(m_reader) == 1)
            m_inParts = false;
    }
    return true;
}

xmlNodePtr XMLRootReader::nextPart(Error *error)
{
    while (m_inParts && !m_failed) {
        // The part answered last is still the current node: skip moves past it and its subtree.
        const bool stepped = std::exchange(m_partExpanded, false) ? skip(error) : read(error);
        if (!stepped)
            break;
        const int type = xmlTextReaderNodeType(m_reader);
        const int depth = xmlTextReaderDepth(m_reader);
        if (type == XML_READER_TYPE_END_ELEMENT && depth == 1)
            break;
        // Text and comments between parts fall through and are read past.
        if (type == XML_READER_TYPE_ELEMENT && depth == 2) {
            xmlNodePtr node = xmlTextReaderExpand(m_reader);
            if (!node || !m_firstError.isEmpty()) {
                refuse(error, m_firstError.isEmpty() ? QStringLiteral("it is not well-formed XML.") : m_firstError);
                break;
            }
            m_partExpanded = true;
            return node;
        }
    }
    m_inParts = false;
    return nullptr;
}

QString XMLRootReader::open(Error *error)
{
    QFileInfo info(m_path);
    if (!info.isFile() || !info.isReadable()) {
        refuse(error, QStringLiteral("it cannot be read."));
        return {};
    }
    m_fileSize = info.size();
    m_reader = xmlReaderForFile(QFile::encodeName(m_path).constData(), nullptr, kReaderOptions);
    if (!m_reader) {
        refuse(error, QStringLiteral("it cannot be read."));
        return {};
    }
    // Installed before the first read, so errors in the prolog are collected too.
    xmlTextReaderSetStructuredErrorHandler(m_reader, collectError, &m_firstError);
    // Nodes before the root, such as comments or processing instructions, are passed over until
    // the first element.
    while (read(error)) {
        if (xmlTextReaderNodeType(m_reader) == XML_READER_TYPE_ELEMENT)
            return QString::fromUtf8(reinterpret_cast<const char *>(xmlTextReaderConstLocalName(m_reader)));
    }
    if (!m_failed)
        refuse(error, QStringLiteral("it holds no XML element."));
    return {};
}

xmlNodePtr XMLRootReader::next(Error *error)
{
    if (!m_reader || m_failed)
        return nullptr;
    for (;;) {
        if (m_inParts && !skipRestOfParts(error))
            return nullptr;
        // The child answered last was expanded, so read would walk into its subtree.
        // xmlTextReaderNext moves past it instead.
        if (m_expanded) {
            m_expanded = false;
            // Past the expanded child; the reader frees its tree.
            const int status = xmlTextReaderNext(m_reader);
            if (status < 0 || !m_firstError.isEmpty()) {
                refuse(error, m_firstError.isEmpty() ? QStringLiteral("it is not well-formed XML.") : m_firstError);
                return nullptr;
            }
            if (status == 0)
                return nullptr;
        } else if (!read(error)) {
            return nullptr;
        }
        const int type = xmlTextReaderNodeType(m_reader);
        // Nodes reached through xmlTextReaderNext do not go through read's checks, so a document
        // type is refused here as well.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
            refuse(error, QStringLiteral("it declares a document type, which interchange files never do."));
            return nullptr;
        }
        if (type == XML_READER_TYPE_ELEMENT && xmlTextReaderDepth(m_reader) == 1) {
            // An empty element produces no end-tag node, so nextPart would never see its end; it
            // is expanded whole instead. Example: <items/> is answered as a complete element,
            // while <items>…</items> is read in parts.
            if (!m_readInParts.isEmpty() && !xmlTextReaderIsEmptyElement(m_reader)
                && m_readInParts == reinterpret_cast<const char *>(xmlTextReaderConstLocalName(m_reader))) {
                m_inParts = true;
                // Not expanded: the node holds its attributes only, and its children come later
                // through nextPart.
                return xmlTextReaderCurrentNode(m_reader);
            }
            xmlNodePtr node = xmlTextReaderExpand(m_reader);
            if (!node || !m_firstError.isEmpty()) {
                refuse(error, m_firstError.isEmpty() ? QStringLiteral("it is not well-formed XML.") : m_firstError);
                return nullptr;
            }
            m_expanded = true;
            return node;
        }
    }
}

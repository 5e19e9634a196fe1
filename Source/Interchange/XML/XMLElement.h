// Reading the small tree of one element of the interchange file: its children by name, its text and
// attributes, and typed values. A value that cannot be read as its type (a decimal "abc", a date
// "2014-13-45") is refused with an error naming the element and its line, never read as something
// else. Borrows the libxml2 node; valid while the node is.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <libxml/tree.h>

#include <optional>

class ISODateFormatter;

class XMLElement
{
public:
    XMLElement(xmlNodePtr node = nullptr)
        : m_node(node)
    { }

    bool isNull() const { return m_node == nullptr; }
    xmlNodePtr node() const { return m_node; }
    QString name() const;
    int line() const;

    // The last child element of the name (so of two "nr" the second wins), or a null element.
    XMLElement lastChild(const char *name) const;
    QList<XMLElement> children(const char *name = nullptr) const; // all child elements without a name
    bool hasChild(const char *name) const { return !lastChild(name).isNull(); }

    // The text content; null for a null element.
    QString text() const;
    // The attribute's text; null when absent.
    QString attribute(const char *name) const;
    // The attribute's text as the tree holds it (UTF-8), without a copy, where it is one piece of text;
    // empty otherwise (absent, empty, or in pieces: read those with attribute()).
    QByteArrayView attributeInPlace(const char *name) const;
    bool boolAttribute(const char *name) const;

    // The text of the last child of the name; null when there is none.
    QString string(const char *name) const { return lastChild(name).text(); }
    bool boolean(const char *name) const;

    // Typed values of the last child of the name: nothing when the child is absent or its text empty;
    // a text that is no such value fails with *error (and answers nothing).
    std::optional<qint64> integer(const char *name, Error *error) const;
    std::optional<Decimal> decimal(const char *name, Error *error) const;
    QDateTime date(const char *name, const ISODateFormatter &dates, Error *error) const;

    // The same for this element's own text.
    std::optional<qint64> integerValue(Error *error) const;
    std::optional<Decimal> decimalValue(Error *error) const;
    QDateTime dateValue(const ISODateFormatter &dates, Error *error) const;

private:
    bool refuse(Error *error, const QString &text, const char *kind) const;

    xmlNodePtr m_node;
};

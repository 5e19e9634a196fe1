#include "Interchange/XML/XMLElement.h"

#include "Interchange/ISODateFormatter.h"
#include "Interchange/XML/XMLInterchangeFormat.h"

#include <array>
#include <cstring>

namespace {

QString fromXml(const xmlChar *text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

bool named(xmlNodePtr node, const char *name)
{
    if (node->type != XML_ELEMENT_NODE)
        return false;
    // Every value is looked up among its siblings by name: the first letter rules most of them out.
    return !name
        || (node->name[0] == xmlChar(name[0]) && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0);
}

// The text of a number, trimmed: read into `buffer` without making a string when it is one short piece
// of ASCII (every number of a file the application wrote, millions in an import), else through `owned`.
using NumberBuffer = std::array<char16_t, 64>;

QStringView numberText(const XMLElement &element, NumberBuffer &buffer, QString &owned)
{
    const xmlNode *only = element.node() ? element.node()->children : nullptr;
    if (only && !only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE) && only->content) {
        const auto *bytes = reinterpret_cast<const char *>(only->content);
        qsizetype size = 0;
        for (; size < qsizetype(buffer.size()) && bytes[size] && uchar(bytes[size]) < 0x80; ++size)
            buffer[std::size_t(size)] = char16_t(uchar(bytes[size]));
        if (!bytes[size])
            return QStringView(buffer.data(), size).trimmed();
    }
    owned = element.text();
    return QStringView(owned).trimmed();
}

} // namespace

QString XMLElement::name() const
{
    return m_node ? fromXml(m_node->name) : QString();
}

int XMLElement::line() const
{
    return m_node ? int(xmlGetLineNo(m_node)) : 0;
}

XMLElement XMLElement::lastChild(const char *name) const
{
    if (!m_node)
        return {};
    for (xmlNodePtr child = m_node->last; child; child = child->prev) {
        if (named(child, name))
            return child;
    }
    return {};
}

QList<XMLElement> XMLElement::children(const char *name) const
{
    QList<XMLElement> found;
    if (!m_node)
        return found;
    for (xmlNodePtr child = m_node->children; child; child = child->next) {
        if (named(child, name))
            found.append(child);
    }
    return found;
}

QString XMLElement::text() const
{
    if (!m_node)
        return {};
    // Most elements hold one piece of text: read in place rather than copied out first.
    const xmlNode *only = m_node->children;
    if (only && !only->next && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE) && only->content)
        return fromXml(only->content);
    xmlChar *content = xmlNodeGetContent(m_node);
    QString text = content ? fromXml(content) : QStringLiteral("");
    xmlFree(content);
    return text;
}

namespace {

// The text of an attribute that holds one piece of it, in place; null otherwise.
const xmlChar *onlyText(const xmlAttr *attribute)
{
    const xmlNode *only = attribute && attribute->type == XML_ATTRIBUTE_NODE ? attribute->children : nullptr;
    return only && !only->next && only->type == XML_TEXT_NODE ? only->content : nullptr;
}

} // namespace

QString XMLElement::attribute(const char *name) const
{
    if (!m_node)
        return {};
    // Most attributes hold one piece of text: read in place rather than copied out first (ids and
    // references are read for nearly every element of the file).
    const xmlAttr *attribute = xmlHasProp(m_node, BAD_CAST name);
    if (!attribute)
        return {};
    if (const xmlChar *text = onlyText(attribute))
        return text[0] ? fromXml(text) : QStringLiteral("");
    xmlChar *value = xmlGetProp(m_node, BAD_CAST name);
    if (!value)
        return {};
    QString text = fromXml(value);
    xmlFree(value);
    return text;
}

QByteArrayView XMLElement::attributeInPlace(const char *name) const
{
    const xmlChar *text = m_node ? onlyText(xmlHasProp(m_node, BAD_CAST name)) : nullptr;
    return text ? QByteArrayView(reinterpret_cast<const char *>(text)) : QByteArrayView();
}

bool XMLElement::boolAttribute(const char *name) const
{
    return XMLInterchangeFormat::boolFromText(attribute(name));
}

bool XMLElement::boolean(const char *name) const
{
    return XMLInterchangeFormat::boolFromText(string(name));
}

bool XMLElement::refuse(Error *error, const QString &text, const char *kind) const
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("Line %1: the value “%2” of “%3” is not %4.")
                          .arg(line())
                          .arg(text.left(64), name(), QString::fromLatin1(kind)));
}

std::optional<qint64> XMLElement::integerValue(Error *error) const
{
    NumberBuffer buffer;
    QString owned;
    const QStringView text = numberText(*this, buffer, owned);
    if (m_node == nullptr || text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    // "12.0" is a whole number written as a decimal.
    const Decimal decimal = Decimal::fromString(text, &ok);
    if (ok && decimal == decimal.rounded(0) && decimal.abs() < Decimal(qint64(1) << 53))
        return decimal.toInt64();
    refuse(error, text.toString(), "a whole number");
    return std::nullopt;
}

std::optional<Decimal> XMLElement::decimalValue(Error *error) const
{
    NumberBuffer buffer;
    QString owned;
    const QStringView text = numberText(*this, buffer, owned);
    if (m_node == nullptr || text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const Decimal value = Decimal::fromString(text, &ok);
    if (ok && !value.isNaN())
        return value;
    refuse(error, text.toString(), "a number");
    return std::nullopt;
}

QDateTime XMLElement::dateValue(const ISODateFormatter &dates, Error *error) const
{
    const QString text = this->text().trimmed();
    if (m_node == nullptr || text.isEmpty())
        return {};
    ISODateFormatter::Range range;
    const QDateTime date = dates.dateFromString(text, nullptr, &range);
    // The whole text must be the date: "2014-03-07T09:05 and more" is not one.
    if (date.isValid() && range.location == 0 && range.length == text.toUtf8().size())
        return date;
    refuse(error, text, "a date");
    return {};
}

std::optional<qint64> XMLElement::integer(const char *name, Error *error) const
{
    return lastChild(name).integerValue(error);
}

std::optional<Decimal> XMLElement::decimal(const char *name, Error *error) const
{
    return lastChild(name).decimalValue(error);
}

QDateTime XMLElement::date(const char *name, const ISODateFormatter &dates, Error *error) const
{
    return lastChild(name).dateValue(dates, error);
}

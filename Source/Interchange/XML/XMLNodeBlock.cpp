#include "Interchange/XML/XMLNodeBlock.h"

#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Layout of a block: the element's nodes and attributes first (structures, aligned), their strings after
// them. Two passes over the element: one measures, one fills.
struct Layout
{
    std::size_t structures = 0;
    std::size_t strings = 0;
};

constexpr std::size_t kAlignment = std::max(alignof(xmlNode), alignof(xmlAttr));

std::size_t aligned(std::size_t size)
{
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

// libxml2 names every text and comment node with one of its own strings, compared by address.
bool sharedName(const xmlChar *name)
{
    return name == xmlStringText || name == xmlStringTextNoenc || name == xmlStringComment;
}

std::size_t stringSize(const xmlChar *text)
{
    return text ? std::strlen(reinterpret_cast<const char *>(text)) + 1 : 0;
}

class Writer
{
public:
    explicit Writer(char *block, const Layout &layout)
        : m_structure(block)
        , m_string(block + layout.structures)
    { }

    template<class T> T *structure()
    {
        T *made = new (m_structure) T {};
        m_structure += aligned(sizeof(T));
        return made;
    }

    const xmlChar *name(const xmlChar *name)
    {
        return sharedName(name) ? name : string(name);
    }

    xmlChar *string(const xmlChar *text)
    {
        if (!text)
            return nullptr;
        const std::size_t size = stringSize(text);
        char *copy = m_string;
        std::memcpy(copy, text, size);
        m_string += size;
        return reinterpret_cast<xmlChar *>(copy);
    }

private:
    char *m_structure;
    char *m_string;
};

// Nodes other than elements are copied without children: texts, comments and processing instructions
// have none, and entity references are refused before a tree is made.
void measure(const xmlNode *node, bool children, Layout &layout)
{
    layout.structures += aligned(sizeof(xmlNode));
    if (!sharedName(node->name))
        layout.strings += stringSize(node->name);
    if (node->type != XML_ELEMENT_NODE) {
        layout.strings += stringSize(node->content);
        return;
    }
    for (const xmlAttr *attribute = node->properties; attribute; attribute = attribute->next) {
        layout.structures += aligned(sizeof(xmlAttr));
        layout.strings += stringSize(attribute->name);
        for (const xmlNode *value = attribute->children; value; value = value->next)
            measure(value, true, layout);
    }
    if (!children)
        return;
    for (const xmlNode *child = node->children; child; child = child->next)
        measure(child, true, layout);
}

xmlNodePtr fill(const xmlNode *node, bool children, xmlNodePtr parent, Writer &writer)
{
    xmlNodePtr made = writer.structure<xmlNode>();
    made->type = node->type;
    made->name = writer.name(node->name);
    made->parent = parent;
    if (node->type != XML_ELEMENT_NODE) {
        made->content = writer.string(node->content);
        return made;
    }
    // As libxml2's copy: the line of elements only (what errors name).
    made->line = node->line;
    xmlAttrPtr lastAttribute = nullptr;
    for (const xmlAttr *attribute = node->properties; attribute; attribute = attribute->next) {
        xmlAttrPtr copy = writer.structure<xmlAttr>();
        copy->type = XML_ATTRIBUTE_NODE;
        copy->name = writer.string(attribute->name);
        copy->parent = made;
        copy->atype = attribute->atype;
        xmlNodePtr lastValue = nullptr;
        for (const xmlNode *value = attribute->children; value; value = value->next) {
            xmlNodePtr valueCopy = fill(value, true, reinterpret_cast<xmlNodePtr>(copy), writer);
            valueCopy->prev = lastValue;
            (lastValue ? lastValue->next : copy->children) = valueCopy;
            lastValue = valueCopy;
        }
        copy->last = lastValue;
        copy->prev = lastAttribute;
        (lastAttribute ? lastAttribute->next : made->properties) = copy;
        lastAttribute = copy;
    }
    if (!children)
        return made;
    xmlNodePtr last = nullptr;
    for (const xmlNode *child = node->children; child; child = child->next) {
        xmlNodePtr copy = fill(child, true, made, writer);
        copy->prev = last;
        (last ? last->next : made->children) = copy;
        last = copy;
    }
    made->last = last;
    return made;
}

} // namespace

xmlNodePtr XMLNodeBlock::copy(const xmlNode *element, Depth depth)
{
    if (!element)
        return nullptr;
    const bool children = depth == Depth::Whole;
    Layout layout;
    measure(element, children, layout);
    char *block = static_cast<char *>(std::malloc(layout.structures + layout.strings));
    if (!block)
        return nullptr;
    Writer writer(block, layout);
    // The element comes first in its block: the block is freed through it.
    return fill(element, children, nullptr, writer);
}

void XMLNodeBlock::free(xmlNodePtr copy)
{
    std::free(copy);
}

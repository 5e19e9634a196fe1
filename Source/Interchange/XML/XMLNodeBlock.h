// A copy of one element of a libxml2 tree in a single block of memory: its nodes, attributes and strings
// laid out as libxml2's own structures, so that whatever reads trees (XMLElement) reads it as any, and
// freed with one call. A deep copy through libxml2 allocates every node, attribute and string on its own
// and frees each again: most of the reading thread's time in an import. Made from a tree the maker's
// thread owns; read and freed on any thread, one at a time. A block is read only, except that one
// block's element may be linked under another's by pointer and unlinked before either is freed.
#pragma once

#include <libxml/tree.h>

class XMLNodeBlock
{
public:
    enum class Depth { Whole, AttributesOnly };
    // The element with its attributes, and its subtree unless `depth` says otherwise; null when there is
    // not enough memory. The copy belongs to no document and holds no namespaces (elements and
    // attributes are read by their local names).
    static xmlNodePtr copy(const xmlNode *element, Depth depth);
    // Frees a copy; nothing for null.
    static void free(xmlNodePtr copy);
};

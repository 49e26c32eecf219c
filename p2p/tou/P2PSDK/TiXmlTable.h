// The element table over tinyxml2 that reads the XML bodies of the P2P server
// protocol: a tree of nodes, one per element, each with its name, its text
// (the first child when that is text) and its child elements. White space is
// trimmed and runs of it collapsed, as the bodies' readers expect.
#pragma once
#ifndef TALVO_INSIDE_p2p_tou
#error "p2p_tou keeps this header to itself: include a door of p2p/tou"
#endif

#include <memory>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace Talvo {
namespace TiXml {

class CTiXmlNode {
public:
    explicit CTiXmlNode(tinyxml2::XMLElement* element);
    ~CTiXmlNode();
    CTiXmlNode(const CTiXmlNode&) = delete;
    CTiXmlNode& operator=(const CTiXmlNode&) = delete;

    const char* tag() const;
    // Null when the element has no text.
    const char* text() const;
    // The index-th child element (from 0) named name, or the first child
    // element when name is null; null when there is none.
    const CTiXmlNode* childImpl(const char* name, int index) const;
    const std::vector<std::unique_ptr<CTiXmlNode>>& children() const { return m_children; }

private:
    tinyxml2::XMLElement* m_element;
    std::vector<std::unique_ptr<CTiXmlNode>> m_children;
};

// A null-safe step through the tree.
class CTiXmlHandle {
public:
    explicit CTiXmlHandle(const CTiXmlNode* node) : m_node(node) {}
    CTiXmlHandle child(const char* name, int index = 0) const
    {
        return CTiXmlHandle(m_node != nullptr ? m_node->childImpl(name, index) : nullptr);
    }
    const CTiXmlNode* node() const { return m_node; }

private:
    const CTiXmlNode* m_node;
};

class CTiXmlTableImplement {
public:
    CTiXmlTableImplement();
    ~CTiXmlTableImplement();
    // 0, or -1 for a parse error or a document without an element.
    int Parse(const char* text);
    const CTiXmlNode* Root() const { return m_root.get(); }

private:
    std::unique_ptr<tinyxml2::XMLDocument> m_document;
    std::unique_ptr<CTiXmlNode> m_root;
};

class CTiXmlTable {
public:
    CTiXmlTable();
    ~CTiXmlTable();
    int parse(const char* text);
    const CTiXmlNode* getRoot() const;

private:
    std::unique_ptr<CTiXmlTableImplement> m_impl;
};

}  // namespace TiXml
}  // namespace Talvo

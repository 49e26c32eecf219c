/*
 * Builds a tree of CTiXmlNode objects beside a tinyxml2 document: parsing makes the document, then
 * the root node's constructor adds a node for each element below it. The nodes keep plain pointers
 * into the document, so they and the texts they return live only until the next parse or the
 * table's end.
 */
#include "p2p/tou/P2PSDK/TiXmlTable.h"

#include <tinyxml2.h>

#include <cstring>

namespace Talvo {
namespace TiXml {

CTiXmlNode::CTiXmlNode(tinyxml2::XMLElement* element) : m_element(element)
{
    // tinyxml2 bounds the nesting depth of what it parses, so this recursion is
    // bounded too.
    for (tinyxml2::XMLElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        m_children.push_back(std::make_unique<CTiXmlNode>(c));
    }
}

CTiXmlNode::~CTiXmlNode() = default;

const char* CTiXmlNode::tag() const { return m_element->Name(); }

const char* CTiXmlNode::text() const { return m_element->GetText(); }

const CTiXmlNode* CTiXmlNode::childImpl(const char* name, int index) const
{
    if (name == nullptr) return m_children.empty() ? nullptr : m_children.front().get();
    int seen = 0;
    for (const auto& c : m_children) {
        // seen grows only on a name match, so index counts equal names: among a, b, a the call
        // ("a", 1) finds the third child.
        if (std::strcmp(c->tag(), name) == 0 && seen++ == index) return c.get();
    }
    return nullptr;
}

CTiXmlTableImplement::CTiXmlTableImplement() = default;

CTiXmlTableImplement::~CTiXmlTableImplement()
{
    m_root.reset();
    m_document.reset();
}

int CTiXmlTableImplement::Parse(const char* text)
{
    // The old nodes go first, since they point into the document replaced next.
    m_root.reset();
    m_document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (text == nullptr || m_document->Parse(text) != tinyxml2::XML_SUCCESS) return -1;
    tinyxml2::XMLElement* root = m_document->FirstChildElement();
    if (root == nullptr) return -1;
    m_root = std::make_unique<CTiXmlNode>(root);
    return 0;
}

CTiXmlTable::CTiXmlTable() : m_impl(std::make_unique<CTiXmlTableImplement>()) {}
CTiXmlTable::~CTiXmlTable() = default;

int CTiXmlTable::parse(const char* text) { return m_impl->Parse(text); }

const CTiXmlNode* CTiXmlTable::getRoot() const { return m_impl->Root(); }

}  // namespace TiXml
}  // namespace Talvo

#pragma once
// An element of a CXml document. Nodes are handed around as shared references and keep their
// document alive; a node is only used by one thread at a time (its document's owner locks).

#include <memory>
#include <string>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

class CXmlNode;
class CXmlNodes;
using CXmlNodePtr = std::shared_ptr<CXmlNode>;

class CXmlNode {
public:
    struct Document;  // the document the node lives in
    CXmlNode(std::shared_ptr<Document> doc, pugi::xml_node_struct* node);

    // The element's name.
    std::string GetName() const;
    // The first child element of that name; a missing one is appended when create is set,
    // otherwise the result is null.
    CXmlNodePtr GetChild(const std::string& name, bool create = true);
    // A new child element appended after the others, even when one of that name exists.
    CXmlNodePtr AppendChild(const std::string& name);
    // Every child element, in document order.
    CXmlNodes GetChildren();
    // The element's text; when it is empty, def is written into the element and returned.
    std::string GetValue(const std::string& def);
    std::string GetValue(const char* def) { return GetValue(std::string(def ? def : "")); }
    // The text read as a decimal integer (leading blanks and a sign allowed, 0 when it holds
    // no number); when it is empty, def is written first as "%d".
    int GetValue(int def);
    // Replaces the element's text.
    void SetValue(const std::string& text);
    void SetValue(const char* text) { SetValue(std::string(text ? text : "")); }
    void SetValue(int value);
    // Removes the element from its parent; the node must not be used afterwards.
    void Remove();

private:
    std::shared_ptr<Document> m_doc;
    pugi::xml_node_struct* m_node;
};

// A list of elements.
class CXmlNodes {
public:
    CXmlNodes() = default;
    explicit CXmlNodes(std::vector<CXmlNodePtr> nodes) : m_nodes(std::move(nodes)) {}

    int GetCount() const { return static_cast<int>(m_nodes.size()); }
    // The node at index, null outside 0 .. GetCount() - 1.
    CXmlNodePtr GetItem(int index) const;

private:
    std::vector<CXmlNodePtr> m_nodes;
};

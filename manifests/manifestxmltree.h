#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>

#include <vector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A manifest document read in one stream pass into a flat element tree:
// element names, attributes, the line of each start tag and the text in
// document order. Whitespace-only text is dropped, as a DOM reader drops it.
// Nothing recurses, so nesting depth costs no stack.
class ManifestXmlTree
{
public:
    // Index of a node; -1 is no node.
    using NodeId = int;

    // Reads `bytes`; false with the stream reader's message, line and column.
    bool read(const QByteArray& bytes, QString* errorMessage, int* errorLine, int* errorColumn);

    NodeId root() const { return m_root; }
    QString name(NodeId node) const { return m_nodes[node].name; }
    int line(NodeId node) const { return m_nodes[node].line; }
    // The child elements, in document order.
    QVector<NodeId> childElements(NodeId node) const;
    // The first child element, or -1; with `nextSiblingElement` a walk
    // over the child elements that builds no list.
    NodeId firstChildElement(NodeId node) const;
    // The next element after `node` under the same parent, or -1.
    NodeId nextSiblingElement(NodeId node) const;
    // The first child element with this name, or -1.
    NodeId firstChild(NodeId node, const QString& name) const;
    // All text below the node, in document order.
    QString text(NodeId node) const;
    bool hasAttribute(NodeId node, const QString& name) const;
    // The attribute's value, or `fallback` when it is absent.
    QString attribute(NodeId node, const QString& name, const QString& fallback = QString()) const;
    const QVector<QPair<QString, QString>>& attributes(NodeId node) const { return m_nodes[node].attributes; }

private:
    // Children are linked through their parent's first child and their own
    // next sibling, so that a node owns no list of its own.
    struct Node
    {
        QString name; // the tag of an element, the characters of a text node
        QVector<QPair<QString, QString>> attributes;
        NodeId firstChild = -1;
        NodeId lastChild = -1;
        NodeId nextSibling = -1;
        int line = 0;
        bool isText = false;
    };

    NodeId skipText(NodeId node) const;

    std::vector<Node> m_nodes;
    NodeId m_root = -1;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

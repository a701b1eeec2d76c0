/*
 * Builds a ManifestXmlTree from manifest bytes in one QXmlStreamReader pass, then answers queries
 * over it. read refuses any document that declares entities. It then appends each start tag and
 * each non-whitespace text run to a flat node vector, linking children through the parent's
 * firstChild and lastChild and each node's nextSibling, while a stack of open elements tracks the
 * current parent. Short names and values go through a TextPool so that repeats share one string.
 * The query methods take a NodeId, treat -1 as no node and skip text nodes when walking elements;
 * after a failed read the tree is empty.
 */
#include "manifests/manifestxmltree.h"

#include "environment/installation/xmlentities.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// One shared copy of each repeated short text (names, attribute values,
// commits, categories), found without building a temporary string: a
// manifest repeats these at every version, and every copy saved is an
// allocation saved.
class TextPool
{
public:
    // Returns the pooled copy of text, adding it on first sight. It uses open addressing with
    // linear probing: start at the hash masked to the table size, then step one slot at a time
    // until an empty slot (new text) or an equal text (reuse). The loop always ends because grow
    // keeps at least half the slots empty.
    QString take(const QStringRef& text)
    {
        // Empty texts and texts longer than kLongest are returned as fresh strings and never enter
        // the pool.
        if (text.isEmpty())
            return text.toString();
        if (text.size() > kLongest)
            return text.toString();
        // Keeps the table at most half full. With 64 slots, the 32nd insertion sees (31+1)*2 = 64,
        // which is not above 64, but the 33rd sees 66 and doubles the table to 128. On the first
        // call the table has no slots, so 2 > 0 grows it to 64.
        if ((m_texts.size() + 1) * 2 > m_slots.size())
            grow();
        // The size is always a power of two (64, then doubled), so size - 1 masks the probe back
        // into range; with 64 slots, a hash of 200 starts at 200 & 63 = 8.
        const int mask = m_slots.size() - 1;
        for (int slot = static_cast<int>(qHash(text)) & mask;; slot = (slot + 1) & mask) {
            const int index = m_slots[slot];
            if (index < 0) {
                m_slots[slot] = static_cast<int>(m_texts.size());
                m_texts.push_back(text.toString());
                return m_texts.back();
            }
            if (m_texts[index] == text)
                return m_texts[index];
        }
    }

private:
    static constexpr int kLongest = 64;

    // Rebuilds the slot table at twice the size, or at 64 the first time, and reinserts every text
    // by its own hash, since a text's slot depends on the mask. m_texts keeps its order, so the
    // indices stored in slots stay valid.
    void grow()
    {
        m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), -1);
        const int mask = m_slots.size() - 1;
        for (int index = 0; index < static_cast<int>(m_texts.size()); ++index) {
            int slot = static_cast<int>(qHash(m_texts[index])) & mask;
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & mask;
            m_slots[slot] = index;
        }
    }

    // Each pooled text once, in first-seen order.
    std::vector<QString> m_texts;
    // Hash table of indices into m_texts; -1 marks an empty slot.
    std::vector<int> m_slots;
};

} // namespace

// Resets the tree first, so a refused or failed document never leaves nodes from an earlier one.
bool ManifestXmlTree::read(const QByteArray& bytes, QString* errorMessage, int* errorLine, int* errorColumn)
{
    m_nodes.clear();
    m_root = -1;
    // About one node per 30 bytes of a typical manifest; growing past the
    // guess only costs moves, and the cap keeps an odd document (one huge
    // comment) from reserving much for nothing.
    m_nodes.reserve(static_cast<std::size_t>(std::min(bytes.size() / 32, 1 << 20)));

    // A manifest declares no entities. The reader expands the parameter
    // entities of a DTD before it reports the DTD, so the look comes first.
    const EntityDeclaration declared = findEntityDeclaration(bytes);
    if (declared.found) {
        if (errorMessage)
            *errorMessage = declared.refusal;
        if (errorLine)
            *errorLine = static_cast<int>(declared.line);
        if (errorColumn)
            *errorColumn = static_cast<int>(declared.column);
        return false;
    }

    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);

    TextPool pool;
    // Appends in constant time through lastChild; firstChild is set only by the first child. It is
    // called after the new node is emplaced, so the reference it takes is not invalidated by
    // reallocation.
    const auto appendChild = [this](NodeId parent, NodeId child) {
        Node& node = m_nodes[parent];
        if (node.lastChild < 0)
            node.firstChild = child;
        else
            m_nodes[node.lastChild].nextSibling = child;
        node.lastChild = child;
    };

    // Ids of the elements whose end tag is still to come; the back is the parent of whatever is
    // read next.
    std::vector<NodeId> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const NodeId id = static_cast<NodeId>(m_nodes.size());
            m_nodes.emplace_back();
            Node& node = m_nodes.back();
            node.name = pool.take(reader.name());
            node.line = static_cast<int>(reader.lineNumber());
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!attributes.isEmpty()) {
                node.attributes.reserve(attributes.size());
                for (const QXmlStreamAttribute& attribute : attributes)
                    node.attributes.append({pool.take(attribute.qualifiedName()), pool.take(attribute.value())});
            }
            // The first start element becomes the root; every later one hangs under the innermost
            // open element.
            if (open.empty())
                m_root = id;
            else
                appendChild(open.back(), id);
            open.push_back(id);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::DTD:
            // A manifest declares no entities: refused before any expands.
            refuseEntityDeclarations(reader);
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root and whitespace-only runs make no node. A text node keeps its
            // characters in name, so short repeated values are pooled as well.
            if (!open.empty() && !reader.isWhitespace()) {
                const NodeId id = static_cast<NodeId>(m_nodes.size());
                m_nodes.emplace_back();
                Node& node = m_nodes.back();
                node.name = pool.take(reader.text());
                node.isText = true;
                appendChild(open.back(), id);
            }
            break;
        default:
            break;
        }
    }
    // On a reader error nothing is kept: the node storage is released, not just emptied, and the
    // root is reset.
    if (reader.hasError()) {
        if (errorMessage)
            *errorMessage = reader.errorString();
        if (errorLine)
            *errorLine = static_cast<int>(reader.lineNumber());
        if (errorColumn)
            *errorColumn = static_cast<int>(reader.columnNumber());
        m_nodes.clear();
        m_nodes.shrink_to_fit();
        m_root = -1;
        return false;
    }
    return true;
}

// Follows the sibling chain past text nodes; returns -1 when only text remains.
ManifestXmlTree::NodeId ManifestXmlTree::skipText(NodeId node) const
{
    while (node >= 0 && m_nodes[node].isText)
        node = m_nodes[node].nextSibling;
    return node;
}

ManifestXmlTree::NodeId ManifestXmlTree::firstChildElement(NodeId node) const
{
    return node < 0 ? -1 : skipText(m_nodes[node].firstChild);
}

ManifestXmlTree::NodeId ManifestXmlTree::nextSiblingElement(NodeId node) const
{
    return node < 0 ? -1 : skipText(m_nodes[node].nextSibling);
}

QVector<ManifestXmlTree::NodeId> ManifestXmlTree::childElements(NodeId node) const
{
    QVector<NodeId> result;
    for (NodeId child = firstChildElement(node); child >= 0; child = nextSiblingElement(child))
        result.append(child);
    return result;
}

// Compares tags exactly, case included, and returns the first match in document order.
ManifestXmlTree::NodeId ManifestXmlTree::firstChild(NodeId node, const QString& name) const
{
    for (NodeId child = firstChildElement(node); child >= 0; child = nextSiblingElement(child)) {
        if (m_nodes[child].name == name)
            return child;
    }
    return -1;
}

QString ManifestXmlTree::text(NodeId node) const
{
    if (node < 0)
        return QString();
    const Node& top = m_nodes[node];
    // The common case: an element holding one run of text.
    if (top.firstChild >= 0 && top.firstChild == top.lastChild && m_nodes[top.firstChild].isText)
        return m_nodes[top.firstChild].name;

    // Depth first through the sibling links; the stack holds the next
    // sibling to visit at each open level.
    QString result;
    std::vector<NodeId> stack;
    NodeId current = top.firstChild;
    // For <a>x<b>y</b>z</a>, x is added and current moves to b. b pushes its next sibling z and
    // descends to y, giving xy. The end of b's chain pops z, giving xyz, and the loop stops with
    // the stack empty.
    while (current >= 0 || !stack.empty()) {
        if (current < 0) {
            current = stack.back();
            stack.pop_back();
            continue;
        }
        const Node& child = m_nodes[current];
        if (child.isText) {
            result += child.name;
            current = child.nextSibling;
        } else {
            stack.push_back(child.nextSibling);
            current = child.firstChild;
        }
    }
    return result;
}

bool ManifestXmlTree::hasAttribute(NodeId node, const QString& name) const
{
    if (node < 0)
        return false;
    for (const auto& attribute : m_nodes[node].attributes) {
        if (attribute.first == name)
            return true;
    }
    return false;
}

// Linear scan in which the first match wins. With namespace processing off, names are compared as
// written in the document, prefix included.
QString ManifestXmlTree::attribute(NodeId node, const QString& name, const QString& fallback) const
{
    if (node < 0)
        return fallback;
    for (const auto& attribute : m_nodes[node].attributes) {
        if (attribute.first == name)
            return attribute.second;
    }
    return fallback;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro

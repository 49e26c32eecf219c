/*
 * Links nodes into a tree, strong pointers down and weak ones up, and walks it by key or into flat
 * rows. Each node guards its own fields with its own lock; the walks work on copies of the child
 * lists, so no lock is held while they descend.
 */
#include "app/core/TreeNode.h"

namespace talvo::app {

// The node must be owned by a shared pointer for shared_from_this. The child's lock is taken and
// released before this node's own, so the two are never held together. Duplicates are not filtered
// out.
void TreeNode::addChild(const std::shared_ptr<TreeNode>& child)
{
    if (!child) return;
    child->setP_node(shared_from_this());
    std::lock_guard<std::mutex> hold(m_lock);
    m_children.push_back(child);
}

long TreeNode::childrenCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<long>(m_children.size());
}

int TreeNode::deep() const
{
    int depth = 0;
    // A parent chain that loops back would never end; a tree has no loops,
    // so the walk stops after as many steps as it could possibly take.
    for (auto parent = p_node(); parent && depth < 1'000'000; parent = parent->p_node()) ++depth;
    return depth;
}

std::shared_ptr<TreeNode> TreeNode::findNodeByKey(const std::string& key, const std::shared_ptr<TreeNode>& root)
{
    if (!root) return nullptr;
    std::string own = root->key();
    // An empty search text therefore finds nothing.
    if (!own.empty() && own == key) return root;
    for (const auto& child : root->children()) {
        if (auto found = findNodeByKey(key, child)) return found;
    }
    return nullptr;
}

void TreeNode::getNodes(const std::shared_ptr<TreeNode>& root, Children& rows)
{
    if (!root) return;
    // Hiding drops just the node's own row: a hidden but expanded node still lists its children.
    if (!root->hidden()) rows.push_back(root);
    if (!root->expanded()) return;
    for (const auto& child : root->children()) getNodes(child, rows);
}

void TreeNode::ReleaseNodes(const std::shared_ptr<TreeNode>& root)
{
    if (!root) return;
    // This copy is declared before the lock and so outlives it: children whose last owner was the
    // list are destroyed after the lock is released.
    Children children = root->children();
    if (children.empty()) return;
    for (const auto& child : children) ReleaseNodes(child);
    std::lock_guard<std::mutex> hold(root->m_lock);
    root->m_children.clear();
}

std::shared_ptr<TreeNode> TreeNode::p_node() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Null once the parent is gone, as the link does not keep it alive.
    return m_parent.lock();
}

void TreeNode::setP_node(const std::shared_ptr<TreeNode>& parent)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_parent = parent;
}

TreeNode::Children TreeNode::children() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_children;
}

void TreeNode::setChildren(Children children)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_children = std::move(children);
}

// Defines a getter that returns a copy and a setter, both under the node's lock, so a reader never
// sees a half-written string.
#define TALVO_TREE_FIELD(getter, setter, member, T) \
    T TreeNode::getter() const                      \
    {                                               \
        std::lock_guard<std::mutex> hold(m_lock);   \
        return member;                              \
    }                                               \
    void TreeNode::setter(T value)                  \
    {                                               \
        std::lock_guard<std::mutex> hold(m_lock);   \
        member = std::move(value);                  \
    }

TALVO_TREE_FIELD(data, setData, m_data, std::any)
TALVO_TREE_FIELD(title, setTitle, m_title, std::string)
TALVO_TREE_FIELD(subTitle, setSubTitle, m_subTitle, std::string)
TALVO_TREE_FIELD(key, setKey, m_key, std::string)
TALVO_TREE_FIELD(eventType, setEventType, m_eventType, std::string)
TALVO_TREE_FIELD(eventTime, setEventTime, m_eventTime, std::string)

#undef TALVO_TREE_FIELD

}  // namespace talvo::app

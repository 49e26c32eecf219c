// A node of the two- or three-level trees the list screens show in a flat
// table (devices with channels, favourite groups with windows, devices with
// events), and the walks that turn a tree into its visible rows.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace talvo::app {

class TreeNode : public std::enable_shared_from_this<TreeNode> {
public:
    using Children = std::vector<std::shared_ptr<TreeNode>>;

    TreeNode() = default;
    static std::shared_ptr<TreeNode> make() { return std::make_shared<TreeNode>(); }

    // Makes the child list when needed, points the child back here and
    // appends it.
    void addChild(const std::shared_ptr<TreeNode>& child);
    long childrenCount() const;
    bool hasChildren() const { return childrenCount() > 0; }
    // 0 without a parent, else the parent's depth + 1.
    int deep() const;

    // The first node, depth first from the root, whose key equals the text;
    // hidden and folded nodes are searched too. A node without key never
    // matches.
    static std::shared_ptr<TreeNode> findNodeByKey(const std::string& key, const std::shared_ptr<TreeNode>& root);
    // Appends the visible nodes: the node unless hidden, then, when it is
    // expanded, its children the same way.
    static void getNodes(const std::shared_ptr<TreeNode>& root, Children& rows);
    // Empties every child list of the tree, deepest first; parent links stay.
    static void ReleaseNodes(const std::shared_ptr<TreeNode>& root);

    // Single reads and writes are safe from any thread; compound updates
    // are not.
    std::shared_ptr<TreeNode> p_node() const;
    void setP_node(const std::shared_ptr<TreeNode>& parent);
    // The list itself (empty when never made); a copy.
    Children children() const;
    void setChildren(Children children);
    std::any data() const;
    void setData(std::any data);
    std::string title() const;
    void setTitle(std::string text);
    std::string subTitle() const;
    void setSubTitle(std::string text);
    // Empty: no key.
    std::string key() const;
    void setKey(std::string text);
    std::string eventType() const;
    void setEventType(std::string text);
    std::string eventTime() const;
    void setEventTime(std::string text);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool on) { m_expanded = on; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool on) { m_hidden = on; }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    bool selected() const { return m_selected; }
    void setSelected(bool on) { m_selected = on; }
    bool movable() const { return m_movable; }
    void setMovable(bool on) { m_movable = on; }
    // Tick state over the children: 0 none, 1 some, 2 all.
    int32_t mSelectedStatus() const { return m_mSelectedStatus; }
    void setMSelectedStatus(int32_t status) { m_mSelectedStatus = status; }

private:
    mutable std::mutex m_lock;
    std::weak_ptr<TreeNode> m_parent;
    Children m_children;
    std::any m_data;
    std::string m_title, m_subTitle, m_key, m_eventType, m_eventTime;
    std::atomic<bool> m_expanded{false};
    std::atomic<bool> m_hidden{false};
    std::atomic<int32_t> m_type{2};
    std::atomic<bool> m_selected{false};
    std::atomic<bool> m_movable{false};
    std::atomic<int32_t> m_mSelectedStatus{0};
};

}  // namespace talvo::app

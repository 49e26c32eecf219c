// The table cell that draws one tree node: an indent by depth, an icon by
// node kind (or the fold icon for a node with children), two text lines and,
// for face-detection events, the event picture.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/TreeNode.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class TreeViewCell : public platform::ui::TableViewCell {
public:
    // The owner's expand operation, called with the node after a fold or
    // unfold.
    using ExpandHandler = std::function<void(const std::shared_ptr<TreeNode>&)>;

    explicit TreeViewCell(platform::ui::TableViewCellStyle style = platform::ui::TableViewCellStyle::Default,
                          std::string reuseIdentifier = {});

    const std::shared_ptr<TreeNode>& treeNode() const { return m_treeNode; }
    // Binds the node and draws it; a reused cell moves its views.
    void setTreeNode(std::shared_ptr<TreeNode> node);
    void layoutSubviews() override;
    // Folds or unfolds a node with children and tells the owner.
    void onExpand(platform::ui::View* sender = nullptr);
    void setSelected(bool selected, bool animated = false) override;

    const ExpandHandler& onExpandHandler() const { return m_onExpand; }
    void setOnExpand(ExpandHandler handler) { m_onExpand = std::move(handler); }
    // Not retained.
    std::shared_ptr<void> owner() const { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<void>& owner) { m_owner = owner; }
    bool bIsOnExpand() const { return m_bIsOnExpand; }
    void setBIsOnExpand(bool on) { m_bIsOnExpand = on; }

    const std::shared_ptr<platform::ui::Label>& label() const { return m_label; }
    const std::shared_ptr<platform::ui::Label>& subLabel() const { return m_subLabel; }
    std::shared_ptr<platform::ui::ImageView> imgIcon() const { return m_imgIcon; }
    void setImgIcon(std::shared_ptr<platform::ui::ImageView> view) { m_imgIcon = std::move(view); }
    std::shared_ptr<platform::ui::ImageView> thumbView() const { return m_thumbView; }
    void setThumbView(std::shared_ptr<platform::ui::ImageView> view) { m_thumbView = std::move(view); }

    // The event picture's file for a node, or empty when the node's texts
    // would name a file outside the event folder (or are missing).
    static std::string facePicturePath(const TreeNode& node);

private:
    bool isFaceEvent() const;
    void setFoldIcons();
    void showFacePicture();

    std::shared_ptr<TreeNode> m_treeNode;
    std::shared_ptr<platform::ui::Label> m_label;
    std::shared_ptr<platform::ui::Label> m_subLabel;
    std::shared_ptr<platform::ui::ImageView> m_imgIcon;
    std::shared_ptr<platform::ui::ImageView> m_thumbView;
    bool m_bIsOnExpand = false;
    std::weak_ptr<void> m_owner;
    ExpandHandler m_onExpand;
};

}  // namespace talvo::app

/*
 * Draws one tree node in a table row and turns its fold state over. Binding a node builds the
 * labels and the icon once, moves them on later bindings, and then picks texts and pictures from
 * the node. The later layout pass sets the widths again from the row's current width and accessory
 * view. A fold goes the other way: the node's flag changes first, then the icon, then the handler
 * hears of it if the owner is still alive.
 */
#include "app/core/TreeViewCell.h"

#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

std::shared_ptr<ui::Image> treeImage(const char* name)
{
    return ui::Image::imageNamed(name);
}

// A path part that stays inside its folder: not empty, no separator, no
// parent step.
bool safePathPart(const std::string& part)
{
    // The check refuses ".." anywhere, so "a..b" fails as well; "20150305080910" passes. A zero
    // byte is refused because a C string, such as the one logged later, would end there.
    return !part.empty() && part.find('/') == std::string::npos && part.find("..") == std::string::npos &&
           part.find('\0') == std::string::npos;
}

std::string subscribeTimeOf(const std::any& data)
{
    // The pointer form of any_cast gives null on a mismatch instead of throwing, and it matches
    // the exact stored type, so each event class needs its own branch.
    if (auto* event = std::any_cast<std::shared_ptr<QXEvent>>(&data)) {
        if (*event && (*event)->m_pDevice) return (*event)->m_pDevice->m_szSubscribeTime;
    } else if (auto* event = std::any_cast<std::shared_ptr<MMEvent>>(&data)) {
        if (*event && (*event)->m_pDevice) return (*event)->m_pDevice->m_szSubscribeTime;
    }
    return {};
}

// Gives a borrowed pointer: something else must keep the device alive while it is used. Data of
// another type, or an empty pointer, gives null.
const MMDevice* deviceOf(const std::any& data)
{
    if (auto* d = std::any_cast<std::shared_ptr<QXDevice>>(&data)) return d->get();
    if (auto* d = std::any_cast<std::shared_ptr<MMDevice>>(&data)) return d->get();
    if (auto* d = std::any_cast<std::shared_ptr<DoorDevice>>(&data)) return d->get();
    return nullptr;
}

}  // namespace

TreeViewCell::TreeViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{}

bool TreeViewCell::isFaceEvent() const
{
    // Compares with the text in the current language, so the node must carry the type already
    // localized.
    return m_treeNode && m_treeNode->eventType() == QXPubfun::DPLocalizedString("FaceDetection");
}

std::string TreeViewCell::facePicturePath(const TreeNode& node)
{
    std::string subscribed = subscribeTimeOf(node.data());
    std::string eventTime = node.eventTime();
    if (!safePathPart(subscribed) || !safePathPart(eventTime)) return {};
    // With "1425542950" and "20150305080910" the result is the event folder, then
    // 1425542950/20150305080910.jpg.
    return fd::appendingPathComponent(fd::appendingPathComponent(QXPubfun::eventFolder(), subscribed),
                                      eventTime + ".jpg");
}

void TreeViewCell::setTreeNode(std::shared_ptr<TreeNode> node)
{
    m_treeNode = std::move(node);
    // A null node unbinds the cell but leaves its last texts and pictures in the views.
    if (!m_treeNode) return;
    const double W = frame().size.width;
    const double d = m_treeNode->deep();
    const double indent = 12 * d;
    const bool hasChildren = m_treeNode->hasChildren();

    // The icon marks whether the views are built. At depth 2 and width 320 the indent is 24, so
    // the new title starts at x 68 and is 320 - 75 - 24 = 221 wide.
    if (!m_imgIcon) {
        m_label = std::make_shared<ui::Label>(ui::Rect(indent + 44, 4, W - 75 - indent, 36));
        m_label->setFont(ui::Font::systemFontOfSize(16));
        m_subLabel = std::make_shared<ui::Label>(ui::Rect(indent + 44, 28, W - 75 - indent, 15));
        m_subLabel->setFont(ui::Font::systemFontOfSize(14));
        for (const auto& l : {m_label, m_subLabel}) {
            l->setBackgroundColor(ui::Color::clearColor());
            l->setTextColor(HexColor::common_list_text22_black());
            l->setHighlightedTextColor(HexColor::common_list_text22_white());
        }
        m_imgIcon = std::make_shared<ui::ImageView>(ui::Rect(hasChildren ? indent : indent + 33, 6, 38, 32));
        m_imgIcon->setContentMode(ui::ContentMode::ScaleAspectFit);
        addSubview(m_label);
        addSubview(m_subLabel);
        addSubview(m_imgIcon);
    } else {
        if (!m_label) m_label = std::make_shared<ui::Label>();
        if (!m_subLabel) m_subLabel = std::make_shared<ui::Label>();
        m_label->setFrame(ui::Rect(indent + 44, 4, W - 70 - indent, 36));
        m_subLabel->setFrame(ui::Rect(indent + 44, 30, W - 70 - indent, 15));
        m_imgIcon->setFrame(ui::Rect(indent, 6, 38, 32));
    }

    const bool face = isFaceEvent();
    // Made on the first face event, then kept and hidden for other nodes, since the cell is
    // reused.
    if (face && !m_thumbView) {
        m_thumbView = std::make_shared<ui::ImageView>(ui::Rect(W - 55, 5, 40, 40));
        addSubview(m_thumbView);
    }

    m_label->setText(m_treeNode->title());
    m_subLabel->setText(m_treeNode->subTitle());
    textLabel().setText("");
    if (ui::Label* detail = detailTextLabel()) detail->setText("");
    m_label->setHidden(false);
    m_subLabel->setHidden(false);

    const int32_t type = m_treeNode->type();
    if (type == 13 || type == 14) m_label->setFrame(ui::Rect(indent + 44, 4, W - 70 - indent, 30));

    if (m_thumbView) {
        m_thumbView->setHidden(!face);
        if (face) showFacePicture();
    }

    switch (type) {
    case 3: {
        const MMDevice* device = deviceOf(m_treeNode->data());
        // A device without a user name, or with a bare newline as one, gets the error icon. Data
        // that holds no device gets the normal icon.
        bool broken = device && (device->m_szUser.empty() || device->m_szUser == "\n");
        if (broken) {
            m_imgIcon->setImage(treeImage("devicemanager_body_errordevice_n"));
            m_imgIcon->setHighlightedImage(treeImage("devicemanager_body_errordevice_n"));
        } else {
            m_imgIcon->setImage(treeImage("devicemanager_body_device_n"));
            m_imgIcon->setHighlightedImage(treeImage("devicemanager_body_device_h"));
        }
        break;
    }
    case 4:
    case 6:
    case 8:
    case 17:
        m_imgIcon->setImage(treeImage("cameralist_body_camera_n"));
        m_imgIcon->setHighlightedImage(treeImage("cameralist_body_camera_h"));
        break;
    case 13:
        m_imgIcon->setImage(treeImage("alarm_body_newmessage_n"));
        m_imgIcon->setHighlightedImage(treeImage("alarm_body_newmessage_h"));
        break;
    case 14:
        m_imgIcon->setImage(treeImage("alarm_body_readedmessage_n"));
        m_imgIcon->setHighlightedImage(treeImage("alarm_body_readedmessage_h"));
        break;
    default:
        // Clears what an earlier node left in a reused cell.
        m_imgIcon->setImage(nullptr);
        m_imgIcon->setHighlightedImage(nullptr);
        break;
    }
    // Must follow the switch: for a node with children the fold icon replaces the kind icon just
    // set.
    if (hasChildren) setFoldIcons();

    if (ui::View* extra = viewWithTag(551)) extra->removeFromSuperview();
    setNeedsLayout();
}

// Needs a bound node and m_thumbView; setTreeNode has checked both.
void TreeViewCell::showFacePicture()
{
    std::string path = facePicturePath(*m_treeNode);
    std::shared_ptr<ui::Image> picture;
    if (!path.empty()) {
        MobileLogPrintFull(nullptr, 0, nullptr, 3, "TreeViewCell", "strImgpath is %s", path.c_str());
        picture = ui::Image::imageWithContentsOfFile(path);
    }
    m_thumbView->setImage(picture ? picture : treeImage("alarm_body_face_n"));
}

void TreeViewCell::setFoldIcons()
{
    if (!m_imgIcon || !m_treeNode) return;
    if (m_treeNode->expanded()) {
        m_imgIcon->setImage(treeImage("cameralist_body_fold_n"));
        m_imgIcon->setHighlightedImage(treeImage("cameralist_body_fold_h"));
    } else {
        m_imgIcon->setImage(treeImage("cameralist_body_unfold_n"));
        m_imgIcon->setHighlightedImage(treeImage("cameralist_body_unfold_h"));
    }
}

void TreeViewCell::layoutSubviews()
{
    if (m_treeNode && m_label && m_imgIcon) {
        const double W = frame().size.width;
        const double indent = 12.0 * m_treeNode->deep();
        const double A = accessoryView() ? accessoryView()->frame().size.width : 0;
        const int32_t type = m_treeNode->type();
        ui::Rect l = m_label->frame();
        // At width 320 and depth 1 the indent is 12: an accessory 30 wide leaves 320 - 12 - 45 -
        // 30 = 233, a face event of type 13 or 14 gets 320 - 12 - 60 - 40 = 208, and a row of
        // another type 223.
        if (A > 1) {
            l.size.width = W - indent - 45 - A;
        } else if (type == 13 || type == 14) {
            l.size.width = W - indent - 60 - (isFaceEvent() ? 40 : 0);
            if (m_subLabel) {
                ui::Rect s = m_subLabel->frame();
                s.size.width = l.size.width;
                m_subLabel->setFrame(s);
            }
        } else {
            l.size.width = W - indent - 85;
        }
        m_label->setFrame(l);
        m_imgIcon->setFrame(ui::Rect(indent, 6, 38, 32));
    }
    ui::TableViewCell::layoutSubviews();
}

void TreeViewCell::onExpand(ui::View*)
{
    if (!m_treeNode || !m_treeNode->hasChildren()) return;
    // The flag turns before the handler runs, so the handler reads the new state from the node.
    // Without a living owner the fold still happens, but nobody is told.
    m_treeNode->setExpanded(!m_treeNode->expanded());
    setFoldIcons();
    auto owner = m_owner.lock();
    if (owner && m_onExpand) m_onExpand(m_treeNode);
}

void TreeViewCell::setSelected(bool selected, bool animated)
{
    ui::TableViewCell::setSelected(selected, animated);
}

}  // namespace talvo::app

/*
 * Checks a tree of nodes and the table cell that shows one of them. The node tests build small
 * trees and compare the visible rows, the key search and the release of the child lists. The cell
 * tests bind a node to a cell and read back its frames, icons, face picture and expand callback.
 * The last test joins the two in a real screen: a tap reaches the cell, the cell flips its node,
 * and the callback makes the screen flatten the tree into rows again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/Models.h"
#include "app/core/QXPubfun.h"
#include "app/core/TreeViewCell.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/foundation/Bundle.h"

namespace talvo::app::test {
namespace {

using Nodes = TreeNode::Children;

std::shared_ptr<TreeNode> node(const std::string& title, const std::string& key = {})
{
    auto n = TreeNode::make();
    n->setTitle(title);
    n->setKey(key);
    return n;
}

std::string titles(const Nodes& rows)
{
    std::string out;
    for (const auto& n : rows) out += (out.empty() ? "" : ",") + n->title();
    return out;
}

TEST(TreeNodeTest, VisibleRowsFollowFoldingAndHiding)
{
    struct Case {
        const char* name;
        bool rootHidden, rootExpanded, firstHidden;
        int children;
        const char* rows;
    };
    // Hiding and folding act apart: a hidden node loses its own row but its children still show if
    // it is expanded, while folding keeps the node's row and drops everything below it. Hidden and
    // folded together leave nothing.
    const Case cases[] = {
        {"folded root", false, false, false, 2, "root"},   {"expanded root", false, true, false, 2, "root,c0,c1"},
        {"hidden child", false, true, true, 2, "root,c1"}, {"hidden expanded root", true, true, false, 3, "c0,c1,c2"},
        {"hidden folded root", true, false, false, 3, ""},
    };
    for (const Case& c : cases) {
        auto root = node("root");
        root->setHidden(c.rootHidden);
        root->setExpanded(c.rootExpanded);
        for (int i = 0; i < c.children; ++i) root->addChild(node("c" + std::to_string(i)));
        // Each case needs at least one child, since index 0 is read without a check.
        root->children()[0]->setHidden(c.firstHidden);
        Nodes rows;
        TreeNode::getNodes(root, rows);
        EXPECT_EQ(titles(rows), c.rows) << c.name;
    }
}

TEST(TreeNodeTest, ChildrenOfAFoldedNodeNeverShow)
{
    auto root = node("root");
    root->setExpanded(true);
    auto mid = node("mid");
    root->addChild(mid);
    auto leaf = node("leaf");
    // The leaf's own expanded flag does not help it: mid is folded, and the walk stops there.
    leaf->setExpanded(true);
    mid->addChild(leaf);
    Nodes rows;
    TreeNode::getNodes(root, rows);
    EXPECT_EQ(titles(rows), "root,mid");
    EXPECT_EQ(root->deep(), 0);
    EXPECT_EQ(leaf->deep(), 2);
    EXPECT_EQ(leaf->p_node(), mid);
    EXPECT_EQ(root->childrenCount(), 1);
    EXPECT_FALSE(leaf->hasChildren());
    EXPECT_EQ(TreeNode::make()->type(), 2);
}

TEST(TreeNodeTest, FindByKeySearchesTheWholeTreeDepthFirst)
{
    auto root = node("root", "r");
    auto a = node("a", "dup");
    auto hiddenParent = node("hp");
    hiddenParent->setHidden(true);  // folded as well
    auto grandchild = node("gc", "deep-key");
    auto b = node("b", "dup");
    // Depth first the order is root, hp, gc, a, b, keyless. Two nodes share the key dup to tell
    // this from a level-by-level search, which would reach b before a; hp is hidden and folded to
    // show that the search ignores what is visible.
    root->addChild(hiddenParent);
    hiddenParent->addChild(grandchild);
    hiddenParent->addChild(a);
    root->addChild(b);
    auto keyless = node("keyless");
    root->addChild(keyless);

    EXPECT_EQ(TreeNode::findNodeByKey("deep-key", root), grandchild);
    EXPECT_EQ(TreeNode::findNodeByKey("dup", root), a);  // the first depth first, not the shallower b
    EXPECT_EQ(TreeNode::findNodeByKey("r", root), root);
    EXPECT_EQ(TreeNode::findNodeByKey("missing", root), nullptr);
    EXPECT_EQ(TreeNode::findNodeByKey("", root), nullptr);  // a node without key never matches
    EXPECT_EQ(TreeNode::findNodeByKey("r", nullptr), nullptr);
}

TEST(TreeNodeTest, ReleaseEmptiesEveryChildListAndKeepsParentLinks)
{
    auto root = node("root");
    auto mid = node("mid");
    auto leaf = node("leaf");
    root->addChild(mid);
    mid->addChild(leaf);
    mid->addChild(node("leaf2"));
    TreeNode::ReleaseNodes(root);
    EXPECT_EQ(root->childrenCount(), 0);
    EXPECT_EQ(mid->childrenCount(), 0);
    EXPECT_EQ(leaf->p_node(), mid);
    EXPECT_EQ(mid->p_node(), root);
    // The parent link does not hold: a released tree goes with its root.
    std::weak_ptr<TreeNode> gone = mid;
    // The list in root is empty, so this drops the last owner of mid although leaf is alive and
    // still has it as parent.
    mid.reset();
    EXPECT_TRUE(gone.expired());
}

class TreeCellTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        platform::foundation::Bundle::setStringsMode(platform::foundation::StringsMode::Keys);
    }

    // Binds the node and then forces the layout, since the frames differ between the two steps:
    // for a leaf at depth two a first binding alone puts the icon at x 57, and the layout moves it
    // to 24.
    static std::shared_ptr<TreeViewCell> cellFor(const std::shared_ptr<TreeNode>& n)
    {
        auto cell = std::make_shared<TreeViewCell>(platform::ui::TableViewCellStyle::Default, "tree");
        cell->setTreeNode(n);
        cell->layoutIfNeeded();
        return cell;
    }
    static std::string iconName(const TreeViewCell& cell, bool highlighted = false)
    {
        auto image = highlighted ? cell.imgIcon()->highlightedImage() : cell.imgIcon()->image();
        return image ? image->name() : "";
    }

    // An event node of a face-detection kind on a subscribed device.
    static std::shared_ptr<TreeNode> faceNode(const std::string& subscribed, const std::string& time)
    {
        auto device = std::make_shared<QXDevice>();
        device->m_szSubscribeTime = subscribed;
        auto event = std::make_shared<QXEvent>();
        event->m_pDevice = device;
        auto n = node("face");
        n->setType(13);
        // The event type is given as the looked-up text, not the bare key, so it follows whatever
        // strings mode the fixture has set.
        n->setEventType(QXPubfun::DPLocalizedString("FaceDetection"));
        n->setEventTime(time);
        n->setData(event);
        return n;
    }
};

TEST_F(TreeCellTest, DepthTwoPlacesIconAndLabelsOnFirstBindingAndReuse)
{
    auto root = node("root");
    auto mid = node("mid");
    auto leaf = node("leaf");
    leaf->setSubTitle("sub");
    root->addChild(mid);
    mid->addChild(leaf);
    auto cell = std::make_shared<TreeViewCell>(platform::ui::TableViewCellStyle::Default, "tree");
    cell->setTreeNode(leaf);
    // First binding of a leaf: icon after the fold icon's room.
    EXPECT_EQ(cell->imgIcon()->frame(), platform::ui::Rect(57, 6, 38, 32));
    EXPECT_EQ(cell->label()->frame(), platform::ui::Rect(68, 4, 320 - 75 - 24, 36));
    EXPECT_EQ(cell->subLabel()->frame(), platform::ui::Rect(68, 28, 320 - 75 - 24, 15));
    // The layout pass moves the icon from 57 to 24 and narrows the label from 221 to 211, while
    // the label stays at x 68.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->imgIcon()->frame(), platform::ui::Rect(24, 6, 38, 32));
    EXPECT_EQ(cell->label()->frame(), platform::ui::Rect(68, 4, 320 - 24 - 85, 36));
    EXPECT_EQ(cell->label()->text(), "leaf");
    EXPECT_EQ(cell->subLabel()->text(), "sub");

    // Reuse for the same node.
    cell->prepareForReuse();
    // Bound a second time, the cell has its icon at 24 straight away instead of the 57 of a first
    // binding, and the sub label sits at y 30 instead of 28.
    cell->setTreeNode(leaf);
    EXPECT_EQ(cell->imgIcon()->frame(), platform::ui::Rect(24, 6, 38, 32));
    EXPECT_EQ(cell->subLabel()->frame(), platform::ui::Rect(68, 30, 320 - 70 - 24, 15));
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->label()->frame().origin.x, 68);
    EXPECT_EQ(cell->label()->frame().size.width, 320 - 24 - 85);
}

TEST_F(TreeCellTest, IconsByKindAndFoldState)
{
    struct Case {
        int type;
        const char* normal;
        const char* highlighted;
    };
    const Case cases[] = {
        {4, "cameralist_body_camera_n", "cameralist_body_camera_h"},
        {17, "cameralist_body_camera_n", "cameralist_body_camera_h"},
        {13, "alarm_body_newmessage_n", "alarm_body_newmessage_h"},
        {14, "alarm_body_readedmessage_n", "alarm_body_readedmessage_h"},
        {2, "", ""},
    };
    for (const Case& c : cases) {
        auto n = node("n");
        n->setType(c.type);
        auto cell = cellFor(n);
        EXPECT_EQ(iconName(*cell), c.normal) << c.type;
        EXPECT_EQ(iconName(*cell, true), c.highlighted) << c.type;
    }
    // A type 3 node with children shows a fold icon named after what a tap will do: unfold while
    // it is folded, fold once it is expanded.
    auto parent = node("p");
    parent->setType(3);
    parent->addChild(node("c"));
    auto cell = cellFor(parent);
    EXPECT_EQ(iconName(*cell), "cameralist_body_unfold_n");
    parent->setExpanded(true);
    // The flag was changed on the node, not through the cell, so the cell is bound again before
    // its icon is read.
    cell->setTreeNode(parent);
    EXPECT_EQ(iconName(*cell), "cameralist_body_fold_n");
    EXPECT_EQ(iconName(*cell, true), "cameralist_body_fold_h");
}

TEST_F(TreeCellTest, ADeviceWithoutUserShowsTheErrorIcon)
{
    // A lone line break counts as no user, just like empty text.
    for (const char* user : {"", "\n", "admin"}) {
        auto device = std::make_shared<QXDevice>();
        device->m_szUser = user;
        auto n = node("dev");
        n->setType(3);
        n->setData(device);
        auto cell = cellFor(n);
        bool broken = std::string(user) != "admin";
        EXPECT_EQ(iconName(*cell), broken ? "devicemanager_body_errordevice_n" : "devicemanager_body_device_n");
        EXPECT_EQ(iconName(*cell, true), broken ? "devicemanager_body_errordevice_n" : "devicemanager_body_device_h");
    }
}

TEST_F(TreeCellTest, ExpandFlipsANodeWithChildrenAndTellsALiveOwnerOnly)
{
    auto owner = std::make_shared<int>(0);
    std::vector<std::shared_ptr<TreeNode>> told;
    auto leaf = node("leaf");
    auto cell = cellFor(leaf);
    cell->setOwner(owner);
    cell->setOnExpand([&](const std::shared_ptr<TreeNode>& n) { told.push_back(n); });
    // A node without children stays as it is: no flip and no call to the owner.
    cell->onExpand();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(leaf->expanded());

    auto parent = node("p");
    parent->addChild(node("c"));
    cell->setTreeNode(parent);
    cell->onExpand();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], parent);
    EXPECT_TRUE(parent->expanded());
    EXPECT_EQ(iconName(*cell), "cameralist_body_fold_n");

    owner.reset();  // not retained: a gone owner hears nothing
    // The node still folds; only the callback is skipped once the owner is gone. An int serves as
    // owner because only its lifetime matters.
    cell->onExpand();
    EXPECT_EQ(told.size(), 1u);
    EXPECT_FALSE(parent->expanded());
}

TEST_F(TreeCellTest, FacePictureFromTheEventFolderOrTheStandIn)
{
    std::string folder = QXPubfun::eventFolder() + "/20261201";
    std::filesystem::create_directories(folder);
    // Any bundle picture will do as the stored face.
    std::filesystem::copy_file(bundlePath() + "/alarm_body_face_n.png", folder + "/2026-12-01 10-00-00.jpg");
    // A file next to the event folder that an escaping time would reach.
    std::filesystem::copy_file(bundlePath() + "/alarm_body_face_n.png", QXPubfun::supportFolder() + "/x.jpg");

    struct Case {
        const char* name;
        std::string subscribed, time;
        bool stored;
    };
    const Case cases[] = {
        {"present", "20261201", "2026-12-01 10-00-00", true},     {"absent", "20261201", "2026-12-01 11-00-00", false},
        {"escaping time", "20261201", "../../x", false},          {"escaping subscription", "..", "x", false},
        {"empty subscription", "", "2026-12-01 10-00-00", false},
    };
    for (const Case& c : cases) {
        auto cell = cellFor(faceNode(c.subscribed, c.time));
        ASSERT_TRUE(cell->thumbView()) << c.name;
        EXPECT_EQ(cell->thumbView()->frame(), platform::ui::Rect(265, 5, 40, 40)) << c.name;
        EXPECT_FALSE(cell->thumbView()->isHidden()) << c.name;
        auto image = cell->thumbView()->image();
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->name(), c.stored ? "2026-12-01 10-00-00.jpg" : "alarm_body_face_n") << c.name;
        // Room for the picture.
        EXPECT_EQ(cell->label()->frame().size.width, 320 - 60 - 40) << c.name;
    }
    // One level up from 20261201 is still inside the event folder, yet such a time is refused as
    // well, with an empty path as the answer.
    EXPECT_EQ(TreeViewCell::facePicturePath(*faceNode("20261201", "../x")), "");

    // A cell reused for another kind hides the picture.
    auto cell = cellFor(faceNode("20261201", "t"));
    auto plain = node("plain");
    // This is type 13 too, so the node type alone does not call for the picture; the node has no
    // event type and no event.
    plain->setType(13);
    cell->setTreeNode(plain);
    EXPECT_TRUE(cell->thumbView()->isHidden());
    // The next layout gives the label back the picture's 40 points: 320 - 60 = 280 instead of 220.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->label()->frame().size.width, 320 - 60);
}

// A screen as the list screens use the tree: rows from getNodes, a tap
// folds or unfolds through the cell, the owner rebuilds the rows.
class TreeScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Loading the view builds the rows at once, so roots has to be filled before the screen
    // becomes a window's root.
    void viewDidLoad() override
    {
        table = std::make_shared<ui::TableView>(ui::Rect(0, 20, 320, 548));
        table->setRowHeight(44);
        table->setDataSource(this);
        table->setDelegate(this);
        view().addSubview(table);
        rebuild();
    }
    void rebuild()
    {
        // getNodes appends, which lets several roots share one list but makes the clearing
        // necessary. The table is reloaded last because its row numbers index this list.
        rows.clear();
        for (const auto& root : roots) TreeNode::getNodes(root, rows);
        table->reloadData();
    }
    long tableView_numberOfRowsInSection(ui::TableView&, long) override { return static_cast<long>(rows.size()); }
    std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath at) override
    {
        auto cell = std::dynamic_pointer_cast<TreeViewCell>(t.dequeueReusableCellWithIdentifier("tree"));
        if (!cell) cell = std::make_shared<TreeViewCell>(ui::TableViewCellStyle::Default, "tree");
        cell->setOwner(shared_from_this());
        // The screen owns the table, the table its cells and each cell this callback; a strong
        // pointer to the screen here would close the circle and keep all of them from being freed.
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        cell->setOnExpand([weak](const std::shared_ptr<TreeNode>&) {
            if (auto self = std::dynamic_pointer_cast<TreeScreen>(weak.lock())) self->rebuild();
        });
        cell->setTreeNode(rows[static_cast<size_t>(at.row)]);
        return cell;
    }
    void tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath at) override
    {
        // The tap only calls the cell; the cell flips the node and its callback rebuilds the rows.
        // On a node without children nothing changes.
        if (auto* cell = dynamic_cast<TreeViewCell*>(t.cellForRowAtIndexPath(at))) cell->onExpand();
    }
    std::vector<std::shared_ptr<TreeNode>> roots;
    Nodes rows;
    std::shared_ptr<ui::TableView> table;
};

TEST_F(TreeCellTest, TappingADeviceUnfoldsItsChannelsOnScreen)
{
    auto device = std::make_shared<QXDevice>();
    device->m_szUser = "admin";
    auto dev = node("Front door", "dev1");
    dev->setType(3);
    dev->setData(device);
    dev->setSubTitle("127.0.0.1");
    for (int i = 1; i <= 2; ++i) {
        auto channel = node("Camera " + std::to_string(i), "dev1-" + std::to_string(i));
        channel->setType(4);
        dev->addChild(channel);
    }
    auto other = node("Yard", "dev2");
    other->setType(3);
    other->setData(std::make_shared<QXDevice>());  // no user
    // Set by hand so that the error icon does not depend on the default user of a new device.
    std::any_cast<std::shared_ptr<QXDevice>>(other->data())->m_szUser = "";

    auto screen = std::make_shared<TreeScreen>();
    screen->roots = {dev, other};
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(screen);
    settle();
    platform::driver::Driver driver;
    auto o = driver.execute("tap \"Front door\"");
    ASSERT_TRUE(o.ok) << o.text;
    EXPECT_TRUE(dev->expanded());
    std::string path = talvo::test::sourceDir() + "/app/core/tests/golden/TreeExpanded.txt";
    std::string shown = platform::driver::dumpScreen();
    // With the variable at 1 the run writes the golden file from the current screen and compares
    // nothing, so the written file has to be looked at before it is kept.
    if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1")
        ASSERT_TRUE(talvo::test::writeFile(path, shown));
    else EXPECT_EQ(shown, talvo::test::readFile(path));
    if (talvo::test::haveProgram("ffmpeg")) {
        // The picture a person sees: the fold icon, a channel's camera icon,
        // the error icon of the device without user.
        std::string png = m_dir.file("tree.png");
        ASSERT_TRUE(driver.execute("picture " + png).ok);
        // Rows are 44 high below a table top of 20, so their centres lie at 42, 86, 130 and 174:
        // Front door, its two cameras, then Yard at 20 + 3 * 44 + 22 = 174.
        EXPECT_EQ(pngPixel(png, 19, 42), "55,71,79");
        EXPECT_TRUE(pngBoxHas(png, 31, 86, 8, "55,71,79"));
        EXPECT_TRUE(pngBoxHas(png, 19, 174, 8, "198,40,40"));
    }
    o = driver.execute("tap \"Front door\"");
    ASSERT_TRUE(o.ok) << o.text;
    // The second tap folds the device again, which leaves the two roots.
    EXPECT_EQ(screen->rows.size(), 2u);
    for (const auto& root : screen->roots) TreeNode::ReleaseNodes(root);
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace talvo::app::test

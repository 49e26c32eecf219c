// The door root in the whole app, through the driver: the three modules
// and the drop-down menu in the dump, switching modules, back to the main
// menu, the remembered door mode after a restart, the station picker
// (choose another station, add with the defaults, edit), and the add form's
// preview of a station already stored.
#include "components/video/PlayWindow.h"
#include "platform/driver/Driver.h"
#include "app/door/DoorLivePreViewController.h"
#include "app/door/DoorRootMenuView.h"
#include "app/door/DoorRootViewController.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/tests/ShellFixture.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/shell/MMHelpWindow.h"
#include "app/core/QXPubfun.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TextInput.h"

namespace talvo::app::test {
namespace {

namespace ui = platform::ui;

class DoorRootTest : public ShellTest {
protected:
    std::shared_ptr<DoorRootViewController> root() const
    {
        auto stack = MMRootViewController::shareInstance()->viewControllers();
        return stack.size() > 1 ? std::dynamic_pointer_cast<DoorRootViewController>(stack[1]) : nullptr;
    }
    std::string screen() const { return driver.screen(); }
    // The station form on top of the door root (null when it is not there).
    static std::shared_ptr<DoorDeviceDetailController> form()
    {
        auto stack = MMRootViewController::shareInstance()->viewControllers();
        return stack.size() == 3 ? std::dynamic_pointer_cast<DoorDeviceDetailController>(stack[2]) : nullptr;
    }
    // A station at 127.0.0.1:1 (nothing answers there) in the store and the list.
    static void storeStation(const std::string& name)
    {
        auto d = std::make_shared<DoorDevice>();
        d->resetOrigionInfo();
        d->m_szDeviceName = name;
        d->m_szIP = "127.0.0.1";
        d->m_nPort = 1;
        d->m_ddnsType = 3;
        ASSERT_TRUE(DoorDataBaseOperation::shareInstance().addDeviceForDoor(d));
        DoorDataCenter::shareInstance().doorDevices().push_back(d);
    }
    void openDoorMode()
    {
        launchPastSplash();
        run("tap image:door_mainmenu_door_n");
        // The first visit's help picture goes with a tap.
        if (MMHelpWindow::shareInstance().shouldShowPage(4) || screen().find("level=") != std::string::npos)
            MMHelpWindow::shareInstance().hideAllpage();
        run("settle");
    }
};

TEST_F(DoorRootTest, ModulesMenuAndTheRememberedDoorMode)
{
    openDoorMode();
    ASSERT_TRUE(root()) << screen();
    std::string s = screen();
    EXPECT_NE(s.find("screen=DoorLivePreViewController"), std::string::npos) << s;
    const std::string live = QXPubfun::DPLocalizedString("fun_preview");
    EXPECT_NE(s.find("\"" + live + "\" image=door_livepreview_title_down_n"), std::string::npos) << s;
    EXPECT_EQ(settings().nCurrentControllerIndex(), 2);
    EXPECT_EQ(root()->moduleTitles().size(), 3u);

    // The drop-down: three module buttons (tags 150 to 152).
    run("tap image:door_livepreview_title_down_n");
    run("advance 0.4");
    s = screen();
    EXPECT_TRUE(root()->bShowMenu);
    for (const char* image : {"door_body_livepreview_n", "door_body_video_n", "door_body_event_n"})
        EXPECT_NE(s.find(std::string("image=") + image), std::string::npos) << image << "\n" << s;
    // The module shown already: the menu only closes.
    run("tap image:door_body_livepreview_n");
    run("advance 0.4");
    EXPECT_FALSE(root()->bShowMenu);
    EXPECT_EQ(root()->mCurrentType, 0);

    // The events module, with the flip; the title follows.
    run("tap image:door_livepreview_title_down_n");
    run("tap image:door_body_event_n");
    run("advance 0.4");
    EXPECT_EQ(root()->mCurrentType, 2);
    EXPECT_EQ(root()->menuView()->moduleType(), 2);
    EXPECT_FALSE(root()->bShowMenu);
    s = screen();
    EXPECT_NE(s.find("screen=DoorEventListViewController"), std::string::npos) << s;
    EXPECT_EQ(s.find("screen=DoorLivePreViewController"), std::string::npos) << s;
    EXPECT_NE(s.find("\"" + QXPubfun::DPLocalizedString("fun_event_list") + "\""), std::string::npos) << s;

    // A restart reopens door mode.
    launch();
    ASSERT_TRUE(root()) << screen();
    EXPECT_NE(screen().find("screen=DoorLivePreViewController"), std::string::npos) << screen();

    // Back leaves door mode and forgets it.
    if (MMHelpWindow::shareInstance().shouldShowPage(4)) MMHelpWindow::shareInstance().hideAllpage();
    run("tap image:door_livepreview_title_mainmenu_n");
    run("advance 0.5");
    EXPECT_FALSE(root());
    EXPECT_EQ(settings().nCurrentControllerIndex(), 0);
    EXPECT_TRUE(onScreen("image:door_mainmenu_door_n"));
    launch();
    EXPECT_FALSE(root());
}

// The module title is a button on the dark navigation bar: in every module
// its text has the bar's own title colour, and that colour is light.
TEST_F(DoorRootTest, TheModuleTitleIsLightTextOnTheDarkBar)
{
    openDoorMode();
    ASSERT_TRUE(root()) << screen();
    auto* navigation = root()->navigationController();
    ASSERT_NE(navigation, nullptr);
    const auto& attributes = navigation->navigationBar().titleTextAttributes();
    ASSERT_TRUE(attributes.textColor.has_value());
    const ui::Color bar = *attributes.textColor;
    EXPECT_GT(0.2126 * bar.red() + 0.7152 * bar.green() + 0.0722 * bar.blue(), 0.8);
    for (const char* module : {"door_body_video_n", "door_body_event_n", "door_body_livepreview_n"}) {
        EXPECT_EQ(root()->menuButton()->titleColorForState(ui::kControlStateNormal), bar) << module;
        run("tap image:door_livepreview_title_down_n");
        run("advance 0.4");
        run(std::string("tap image:") + module);
        run("advance 0.4");
    }
    EXPECT_EQ(root()->menuButton()->titleColorForState(ui::kControlStateNormal), bar);
}

TEST_F(DoorRootTest, PickerChoosesAddsAndEditsStations)
{
    openDoorMode();
    auto& list = DoorDataCenter::shareInstance().doorDevices();
    // Nothing answers: the video fails, the choice still counts.
    for (const char* name : {"Gate A", "Gate B"}) storeStation(name);
    auto liveScreen = std::dynamic_pointer_cast<DoorLivePreViewController>(root()->childViewControllers()[0]);
    ASSERT_TRUE(liveScreen);

    // Choose the second station: the live cell follows.
    run("tap image:door_livepreview_softkey_cameralist_n");
    std::string s = screen();
    EXPECT_NE(s.find("Gate A"), std::string::npos) << s;
    EXPECT_NE(s.find("Gate B"), std::string::npos) << s;
    run("row 0/1");
    EXPECT_EQ(liveScreen->liveManager()->mDevice, list[1]);
    EXPECT_FALSE(liveScreen->playWindow()->isHidden());
    // Another choice replaces it.
    run("tap image:door_livepreview_softkey_cameralist_n");
    run("row 0/0");
    EXPECT_EQ(liveScreen->liveManager()->mDevice, list[0]);

    // Add: the kind sheet, then the form with the defaults of a new station.
    run("tap image:door_livepreview_softkey_cameralist_n");
    run("tap key:dev_add_device");
    s = screen();
    ASSERT_NE(s.find(QXPubfun::DPLocalizedString("ip_domian")), std::string::npos) << s;
    run("alert \"" + QXPubfun::DPLocalizedString("ip_domian") + "\"");
    run("advance 0.5");
    auto added = form();
    ASSERT_TRUE(added) << screen();
    EXPECT_EQ(added->nOrignalIndex, -1);
    EXPECT_EQ(added->m_device->m_ddnsType, 3);
    EXPECT_EQ(added->m_device->m_szPassword, DoorDevice().m_szPassword);  // the default credential word
    EXPECT_EQ(added->m_device->m_szUser, DoorDevice().m_szUser);
    EXPECT_EQ(added->m_device->m_szDeviceName, "Device01");
    EXPECT_TRUE(root()->menuButton()->isHidden());  // the title button stays with the root
    run("back");
    run("advance 0.5");
    EXPECT_FALSE(root()->menuButton()->isHidden());

    // Edit: the form gets a copy and the row's index.
    liveScreen->editOldDeviceEvent(1);
    run("advance 0.5");
    auto edited = form();
    ASSERT_TRUE(edited) << screen();
    EXPECT_EQ(edited->nOrignalIndex, 1);
    EXPECT_NE(edited->m_device, list[1]);
    EXPECT_EQ(edited->m_device->m_szDeviceName, "Gate B");
    EXPECT_EQ(edited->m_device->m_szUUID, list[1]->m_szUUID);
}

TEST_F(DoorRootTest, LandscapeHidesTheBarsSlidesThePanelsAndDismissesTheChoice)
{
    openDoorMode();
    auto liveScreen = std::dynamic_pointer_cast<DoorLivePreViewController>(root()->childViewControllers()[0]);
    ASSERT_TRUE(liveScreen);
    liveScreen->wndOnClickEvent();  // portrait: nothing
    EXPECT_FALSE(liveScreen->bOutScreen);

    // The new-station choice is up; turning to landscape dismisses it.
    run("tap image:door_livepreview_softkey_cameralist_n");
    run("tap key:dev_add_device");
    ASSERT_NE(screen().find(QXPubfun::DPLocalizedString("ip_domian")), std::string::npos) << screen();
    run("rotate landscape-left");
    run("advance 1");
    std::string s = screen();
    EXPECT_EQ(s.find(QXPubfun::DPLocalizedString("ip_domian")), std::string::npos) << s;
    EXPECT_TRUE(MMRootViewController::shareInstance()->navigationBar().isHidden());
    const double x = liveScreen->wndPanel()->frame().origin.x;
    const double y = liveScreen->panel()->frame().origin.y;
    EXPECT_DOUBLE_EQ(x, liveScreen->view().bounds().width() - 44);

    // A tap on the placeholder slides both panels out, a second one back.
    liveScreen->wndOnClickEvent();
    run("advance 0.4");
    EXPECT_TRUE(liveScreen->bOutScreen);
    EXPECT_DOUBLE_EQ(liveScreen->wndPanel()->frame().origin.x, x + 44);
    EXPECT_DOUBLE_EQ(liveScreen->panel()->frame().origin.y, y + 44 + 20);
    liveScreen->wndOnClickEvent();
    run("advance 0.4");
    EXPECT_FALSE(liveScreen->bOutScreen);
    EXPECT_DOUBLE_EQ(liveScreen->wndPanel()->frame().origin.x, x);
    run("rotate portrait");
    run("advance 1");
    EXPECT_FALSE(MMRootViewController::shareInstance()->navigationBar().isHidden());
}

// A new station with the address, port and kind of a stored one: the
// preview button refuses it at once with the reason in words (not the key),
// as saving does; nothing is stored and going back plays nothing.
TEST_F(DoorRootTest, ThePreviewOfAStationAlreadyStoredSaysWhyAtOnce)
{
    openDoorMode();
    storeStation("Gate A");
    auto& list = DoorDataCenter::shareInstance().doorDevices();
    auto liveScreen = std::dynamic_pointer_cast<DoorLivePreViewController>(root()->childViewControllers()[0]);
    ASSERT_TRUE(liveScreen);
    fd::Bundle::setStringsMode(fd::StringsMode::Texts);
    const std::string reason = QXPubfun::DPLocalizedString("dev_msg_dev_exsit");
    ASSERT_NE(reason, "dev_msg_dev_exsit") << "the strings table has the text";

    run("tap image:door_livepreview_softkey_cameralist_n");
    run("tap \"" + QXPubfun::DPLocalizedString("dev_add_device") + "\"");
    run("alert \"" + QXPubfun::DPLocalizedString("ip_domian") + "\"");
    run("settle");
    auto added = form();
    ASSERT_TRUE(added) << screen();
    // Typing into a field of the form: a tap on it, then the keys.
    auto fill = [&](int tag, const std::string& text) {
        auto* field = added->view().viewWithTag(tag);
        ASSERT_NE(field, nullptr) << tag;
        const ui::Rect r = field->convertRectToView(field->bounds(), nullptr);
        run("tap " + std::to_string(int(r.x() + r.width() / 2)) + "," + std::to_string(int(r.y() + r.height() / 2)));
        auto* input = dynamic_cast<ui::TextField*>(field);
        ASSERT_NE(input, nullptr) << tag;
        run("type \"" + std::string(input->text().size(), '\b') + text + "\"");
    };
    fill(100, "Gate B");
    fill(102, "127.0.0.1");
    fill(103, "1");

    run("tap \"" + QXPubfun::DPLocalizedString("dev_start_preview") + "\"");
    const std::string s = screen();
    EXPECT_NE(s.find("\"" + reason + "\""), std::string::npos) << s;
    EXPECT_EQ(s.find("dev_msg_dev_exsit"), std::string::npos) << s;
    EXPECT_EQ(form(), added) << "the form stays";
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(added->bPreView());

    // Going back asks for no play of the refused station.
    run("advance 1.5");
    run("back");
    run("advance 1");
    EXPECT_NE(liveScreen->liveManager()->mDevice, added->m_device);
}

}  // namespace
}  // namespace talvo::app::test

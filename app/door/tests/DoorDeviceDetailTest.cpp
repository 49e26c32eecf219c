#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/tests/GlueFixture.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorDeviceDetailController.h"
#include "app/door/DoorScannerViewController.h"
#include "platform/driver/Driver.h"
#include "platform/foundation/Permissions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoConfigManager.h"

namespace talvo::app::test {
namespace {

struct PlayDelegate : DoorDeviceDetailControllerDelegate {
    int plays = 0;
    void notifyLiveViewControllerPlay(const std::shared_ptr<DoorDevice>&) override { ++plays; }
};

class DoorDeviceDetailTest : public GlueTest {
protected:
    void SetUp() override
    {
        GlueTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        ASSERT_TRUE(door().createDevicesSQLForDoor());
        ASSERT_TRUE(door().createEventsSQLForDoor());
        fd::Bytes token(32, 0x11);
        config().setDeviceToken(token);
    }
    void TearDown() override
    {
        m_form.reset();
        m_navigation.reset();
        m_window.reset();
        settle();
        DoorDataBaseOperation::resetShareInstance();
        GlueTest::TearDown();
    }
    static DoorDataBaseOperation& door() { return DoorDataBaseOperation::shareInstance(); }
    static std::vector<std::shared_ptr<DoorDevice>>& devices() { return DoorDataCenter::shareInstance().doorDevices(); }
    std::shared_ptr<DoorDevice> stored(const std::string& name, const std::string& ip, int port = 37777)
    {
        auto d = std::make_shared<DoorDevice>();
        d->m_szDeviceName = name;
        d->m_szIP = ip;
        d->m_nPort = port;
        d->m_szUser = "admin";
        d->m_szPassword = "admin";
        d->m_ddnsType = 3;
        EXPECT_TRUE(door().addDeviceForDoor(d));
        devices().push_back(d);
        return d;
    }
    // Opens the form for a new device of the kind, or for a copy of entry i.
    void open(int64_t index, int kind = 3)
    {
        showWindow();
        m_navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        m_window->setRootViewController(m_navigation);
        m_form = std::make_shared<DoorDeviceDetailController>();
        auto device = std::make_shared<DoorDevice>();
        if (index < 0) {
            device->resetOrigionInfo();
            device->m_ddnsType = kind;
        } else {
            device->copyNewDevice(*devices()[static_cast<size_t>(index)]);
        }
        m_form->m_device = device;
        m_form->nOrignalIndex = index;
        m_form->delegate = m_play;
        m_navigation->pushViewController(m_form, false);
        settle();
    }
    bool formShown() const { return m_navigation->topViewController() == m_form.get(); }

    std::shared_ptr<ui::NavigationController> m_navigation;
    std::shared_ptr<DoorDeviceDetailController> m_form;
    std::shared_ptr<PlayDelegate> m_play = std::make_shared<PlayDelegate>();
    platform::driver::Driver m_driver;
    // A station's stored tables; a member so that they outlive the demo
    // device, which the fixture stops at tear-down.
    talvo::demo::ConfigManager m_manager;
};

TEST_F(DoorDeviceDetailTest, RowsByKindAndTypingLimits)
{
    open(-1, 0);
    EXPECT_EQ(m_form->tableView()->numberOfRowsInSection(0), 6);
    std::vector<int> items;
    for (long r = 0; r < 6; ++r) items.push_back(m_form->itemOfRow(r));
    EXPECT_EQ(items, (std::vector<int>{0, 1, 4, 5, 6, 7}));
    m_form->m_device->m_ddnsType = 3;
    m_form->tableView()->reloadData();
    EXPECT_EQ(m_form->tableView()->numberOfRowsInSection(0), 7);
    items.clear();
    for (long r = 0; r < 7; ++r) items.push_back(m_form->itemOfRow(r));
    EXPECT_EQ(items, (std::vector<int>{0, 2, 3, 4, 5, 6, 7}));

    struct Case {
        int tag;
        std::string current;
        std::string typed;
        bool accepted;
    };
    const Case cases[] = {
        {103, "123456", "7", false},     {103, "", "8a", true},          {103, "", "ab", false},
        {100, "", std::string(77, 'n'), false}, {100, "", std::string(76, 'n'), true},
        {100, "gate", "#", false},       {100, "gate", "\xEF\xBC\x9F", false}, {100, "gate", "-2", true},
        {102, std::string(95, 'a'), "b", false}, {104, std::string(32, 'u'), "v", false},
        {105, "", std::string(32, 'p'), true},   {101, std::string(95, 's'), "1", false},
        {101, std::string(94, 's'), "1", true},  {103, "123456", "", true},
    };
    for (const auto& c : cases) {
        ui::TextField field;
        field.setTag(c.tag);
        field.setText(c.current);
        EXPECT_EQ(m_form->textField(field, {c.current.size(), 0}, c.typed), c.accepted)
            << c.tag << " '" << c.current << "' + '" << c.typed << "'";
    }
}

// The titles are built once, one per item; the field that begins editing is
// the current one, and saving ends its editing.
TEST_F(DoorDeviceDetailTest, TitlesAndTheFieldBeingEdited)
{
    open(-1, 3);
    ASSERT_EQ(m_form->mTitleArray.size(), 8u);
    EXPECT_EQ(m_form->mTitleArray[7], QXPubfun::DPLocalizedString("fun_soundonly"));
    EXPECT_TRUE(m_form->currentTextField.expired());
    std::shared_ptr<ui::TextField> user;
    for (long r = 0; r < m_form->tableView()->numberOfRowsInSection(0) && !user; ++r) {
        ui::TableViewCell* cell = m_form->tableView()->cellForRowAtIndexPath({0, r});
        if (cell == nullptr) continue;
        for (const auto& v : cell->contentView().subviews())
            if (auto f = std::dynamic_pointer_cast<ui::TextField>(v); f && f->tag() == 104) user = f;
    }
    ASSERT_TRUE(user) << "the user name's field is shown";
    ASSERT_TRUE(user->becomeFirstResponder());
    EXPECT_EQ(m_form->currentTextField.lock(), user);
    m_form->save();
    EXPECT_FALSE(user->isFirstResponder());
}

// The keyboard: while it shows the table is as high as the view less the
// keyboard, so the last rows can be scrolled to; its hiding gives the table
// the view's height. The switches sit 70 points from the screen's right.
TEST_F(DoorDeviceDetailTest, TheTableMakesRoomForTheKeyboard)
{
    open(-1, 3);
    const double viewHeight = m_form->view().bounds().height();
    std::shared_ptr<ui::TextField> password;
    std::shared_ptr<ui::Switch> push;
    for (long r = 0; r < m_form->tableView()->numberOfRowsInSection(0); ++r) {
        ui::TableViewCell* cell = m_form->tableView()->cellForRowAtIndexPath({0, r});
        if (cell == nullptr) continue;
        for (const auto& v : cell->contentView().subviews()) {
            if (auto f = std::dynamic_pointer_cast<ui::TextField>(v); f && f->tag() == 105) password = f;
            if (auto w = std::dynamic_pointer_cast<ui::Switch>(v); w && w->tag() == 106) push = w;
        }
    }
    ASSERT_TRUE(password && push);
    EXPECT_DOUBLE_EQ(push->frame().x(), ui::Screen::bounds().width() - 70);
    ASSERT_TRUE(password->becomeFirstResponder());
    advance(0.5);
    const double keyboard = ui::Keyboard::frame().height();
    ASSERT_GT(keyboard, 0);
    EXPECT_DOUBLE_EQ(m_form->tableView()->frame().height(), viewHeight - keyboard);
    password->resignFirstResponder();
    advance(0.5);
    EXPECT_DOUBLE_EQ(m_form->tableView()->frame().height(), viewHeight);
    // Hidden, the form no longer follows the keyboard.
    m_navigation->popViewControllerAnimated(false);
    settle();
    ui::Rect before = m_form->tableView()->frame();
    auto other = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, 30});
    m_window->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    advance(0.5);
    EXPECT_EQ(m_form->tableView()->frame(), before);
    other->resignFirstResponder();
    advance(0.5);
}

TEST_F(DoorDeviceDetailTest, SavingChecksDuplicatesFromTheFirstEntry)
{
    stored("Front", "10.0.0.1");
    stored("Side", "10.0.0.2");
    stored("Back", "10.0.0.3");
    m_form.reset();

    // Editing the last entry into the name of the first one is refused.
    open(2);
    m_form->m_device->m_szDeviceName = "Front";
    m_form->save();
    settle();
    EXPECT_TRUE(formShown());
    EXPECT_EQ(sqlite("SELECT NAME FROM DOORDEVICES WHERE ID = 3;"), "Back\n");
    // The same entry unchanged saves.
    m_form->m_device->m_szDeviceName = "Back";
    m_form->save();
    advance(1.0);
    EXPECT_FALSE(formShown());

    // The first match counts: an entry whose own address comes first may
    // take a later entry's name.
    open(0);
    m_form->m_device->m_szDeviceName = "Side";
    m_form->save();
    advance(1.0);
    EXPECT_FALSE(formShown());
    EXPECT_EQ(sqlite("SELECT NAME FROM DOORDEVICES WHERE ID = 1;"), "Side\n");

    // A new device: empty name, bad port, duplicate address; then saved
    // without push.
    open(-1, 3);
    m_form->m_device->m_szDeviceName = "   ";
    m_form->m_device->m_szDeviceName.clear();
    m_form->save();
    EXPECT_TRUE(formShown());
    m_form->m_device->m_szDeviceName = "New";
    m_form->m_device->m_szIP = "10.0.0.2";
    m_form->m_device->m_nPort = 0;
    m_form->save();
    EXPECT_TRUE(formShown());
    m_form->m_device->m_nPort = 37777;
    m_form->save();
    EXPECT_TRUE(formShown());  // same address, port and kind as "Side"
    EXPECT_EQ(devices().size(), 3u);

    // The preview on an invalid form: going back still asks to play.
    m_form->preViewClick();
    EXPECT_TRUE(m_form->bPreView());
    m_form->back();
    advance(1.0);
    EXPECT_EQ(m_play->plays, 1);

    // The preview on a valid form saves and plays.
    open(-1, 3);
    m_form->m_device->m_szDeviceName = "New";
    m_form->m_device->m_szIP = "10.0.0.9";
    m_form->m_device->m_bPushNotify = false;
    m_form->preViewClick();
    advance(1.0);
    EXPECT_EQ(m_play->plays, 2);
    EXPECT_EQ(devices().size(), 4u);
    EXPECT_EQ(sqlite("SELECT ID, NAME, PUSH FROM DOORDEVICES WHERE ID = 4;"), "4|New|0\n");
}

TEST_F(DoorDeviceDetailTest, ThePushSwitchOfAStoredStationSavesTheFormAtOnce)
{
    talvo::demo::ConfigManager& manager = m_manager;
    auto& dev = startDevice({}, [&](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &manager); });
    auto station = stored("Gate", "127.0.0.1", dev.port());
    open(0);
    m_form->m_device->m_szDeviceName = "Unsaved name";
    auto sw = std::make_shared<ui::Switch>();
    sw->setTag(106);
    sw->setOn(true);
    m_form->swiChange(*sw);
    for (int i = 0; i < 50 && !devices()[0]->m_bPushNotify; ++i) advance(0.1);
    EXPECT_EQ(devices()[0], m_form->m_device);
    EXPECT_TRUE(devices()[0]->m_bPushNotify);
    EXPECT_EQ(sqlite("SELECT NAME, PUSH, LENGTH(SUBSCRIBETIME) FROM DOORDEVICES;"), "Unsaved name|1|10\n");
    EXPECT_TRUE(manager.hasTable("MobilePushNotificationCfg"));
    CLoginManager::instance()->logout(station->m_szUUID.c_str());
    CLoginManager::instance()->logout(m_form->m_device->m_szUUID.c_str());
}

// "Start live view" on a new station with alarm messages on (the form's
// default): the station is saved when the subscription answers, and then
// played (the preview was forgotten while the subscription ran).
TEST_F(DoorDeviceDetailTest, ThePreviewOfANewStationWithAlarmMessagesPlaysItOnceSubscribed)
{
    talvo::demo::ConfigManager& manager = m_manager;
    auto& dev = startDevice({}, [&](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &manager); });
    open(-1, 3);
    m_form->m_device->m_szDeviceName = "Gate";
    m_form->m_device->m_szIP = "127.0.0.1";
    m_form->m_device->m_nPort = dev.port();
    m_form->m_device->m_bPushNotify = true;
    m_form->preViewClick();
    for (int i = 0; i < 100 && formShown(); ++i) advance(0.1);
    EXPECT_FALSE(formShown());
    EXPECT_EQ(m_play->plays, 1);
    ASSERT_EQ(devices().size(), 1u);
    EXPECT_TRUE(devices()[0]->m_bPushNotify);
    EXPECT_TRUE(manager.hasTable("MobilePushNotificationCfg"));
    CLoginManager::instance()->logout(devices()[0]->m_szUUID.c_str());
}

// A new station whose login is refused: the form says why alarm messages
// could not be turned on (in the waiting overlay, which stays for it), turns
// them off and stays, so that saving again stores the station without them.
TEST_F(DoorDeviceDetailTest, ARefusedSubscriptionNamesItsCauseAndTheFormStays)
{
    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    options.user = "admin";
    options.password = "right";
    talvo::demo::ConfigManager& manager = m_manager;
    auto& dev = startDevice(options, [&](talvo::demo::DemoDevice& d) { talvo::demo::installConfigManager(d, &manager); });
    open(-1, 3);
    m_form->m_device->m_szDeviceName = "Gate";
    m_form->m_device->m_szIP = "127.0.0.1";
    m_form->m_device->m_nPort = dev.port();
    m_form->m_device->m_szUser = "admin";
    m_form->m_device->m_szPassword = "wrong";
    m_form->m_device->m_bPushNotify = true;
    m_form->save();
    // The worker holds the overlay with the tip for its second (on the
    // platform clock, which stands still meanwhile).
    const std::string tip = QXPubfun::DPLocalizedString("push_push_failed") + ": " +
                            QXPubfun::DPLocalizedString("common_msg_pwd_modify_login_error");
    EXPECT_TRUE(waitMain(
        [&] {
            auto hud = QXHudPrecess::sharedInstance().HUD();
            return hud && hud->labelText() == tip;
        },
        std::chrono::seconds(10)))
        << m_driver.screen();
    EXPECT_NE(m_driver.screen().find("\"" + tip + "\""), std::string::npos) << m_driver.screen();
    advance(2.0);
    EXPECT_TRUE(formShown());
    EXPECT_FALSE(m_form->m_device->m_bPushNotify);
    EXPECT_TRUE(devices().empty());
    EXPECT_EQ(dev.loginsRefused(), 1u);
    EXPECT_FALSE(manager.hasTable("MobilePushNotificationCfg"));
}

// A station the table does not take stays on the form (leaving would say it
// was saved, and it would be gone at the next launch).
TEST_F(DoorDeviceDetailTest, AStationTheTableRefusesStaysOnTheForm)
{
    open(-1, 3);
    m_form->m_device->m_szDeviceName = "Gate";
    m_form->m_device->m_szIP = "10.0.0.7";
    m_form->m_device->m_bPushNotify = false;
    sqlite("DROP TABLE DOORDEVICES;");
    m_form->save();
    advance(1.0);
    EXPECT_TRUE(formShown());
    EXPECT_TRUE(devices().empty());
}

TEST_F(DoorDeviceDetailTest, AScannedCodeFillsTheSerialNumberUnchanged)
{
    if (!talvo::test::haveProgram("qrencode")) GTEST_SKIP() << "no qrencode";
    const std::string code = m_dir.file("sn.png");
    auto r = talvo::test::runCommand("qrencode -s 4 -m 4 -o " + code + " '3J04C11PAZ00123'", true);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(m_driver.camera({code}).ok);
    fd::Permissions::setStatus(fd::Permission::Camera, fd::AuthorizationStatus::Authorized);
    open(-1, 0);
    m_form->imageBtnClickEvent();
    advance(2.0);
    EXPECT_EQ(m_form->m_device->m_szIP, "3J04C11PAZ00123");
    EXPECT_EQ(m_form->presentedViewController(), nullptr) << "the scanner closed itself";

    m_form->scannerFinishResult(std::string(96, 'x'));
    EXPECT_EQ(m_form->m_device->m_szIP, std::string(96, 'x'));

    fd::Permissions::setStatus(fd::Permission::Camera, fd::AuthorizationStatus::Denied);
    m_form->imageBtnClickEvent();
    settle();
    EXPECT_EQ(m_form->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace talvo::app::test

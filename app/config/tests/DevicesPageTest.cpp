// The home menu's device manager against the demo device: the add-device
// form stores what a person typed (device table judged by the sqlite3
// shell, the password in the secret store), refuses bad values; each row's
// state names why a login failed; a row's sheet opens the device's remote
// configuration, channel list and password page.
#include "app/config/tests/ConfigPagesFixture.h"

#include "app/config/ConfigPages.h"
#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/shell/QXAddDeviceViewController.h"
#include "app/shell/QXCompositeDeviceManagerViewController.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app::test {
namespace {

class DevicesPageTest : public ConfigPagesTest {
protected:
    void SetUp() override
    {
        ConfigPagesTest::SetUp();
        installConfigPages();
    }
    void openDevices()
    {
        page = std::make_shared<QXCompositeDeviceManagerViewController>();
        showOnStack(page);
    }
    // Waits (real time) until no row is still being checked.
    bool statesSettled()
    {
        return waitMain(
            [this] {
                for (const auto& d : config().pDevicesArray_)
                    if (page->stateOf(*d).empty() || page->stateOf(*d) == "dev_list_state_checking") return false;
                return true;
            },
            std::chrono::seconds(20));
    }
    // Fills the add form through the keyboard, field by field.
    void fill(const std::vector<std::pair<QXAddDeviceViewController::Field, std::string>>& values)
    {
        for (const auto& [field, text] : values) {
            run("tap #" + std::to_string(QXAddDeviceViewController::kFieldTagBase + field));
            // Clears what the field holds first.
            auto* form = dynamic_cast<QXAddDeviceViewController*>(top().get());
            ASSERT_TRUE(form);
            run("type \"" + std::string(form->field(field).text().size(), '\b') + text + "\"");
        }
    }
    std::shared_ptr<QXCompositeDeviceManagerViewController> page;
};

TEST_F(DevicesPageTest, AddFormStoresTheDeviceWithItsPasswordInTheSecretStore)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    openDevices();
    EXPECT_TRUE(onScreen("key:dev_list_empty"));
    run("tap image:common_nav_add_n");
    ASSERT_TRUE(dynamic_cast<QXAddDeviceViewController*>(top().get()));
    fill({{QXAddDeviceViewController::kName, "Gate"},
          {QXAddDeviceViewController::kAddress, "127.0.0.1"},
          {QXAddDeviceViewController::kPort, "40123"},
          {QXAddDeviceViewController::kUser, "keeper"},
          {QXAddDeviceViewController::kPassword, "s3cret word"}});
    run("tap image:common_nav_save_n");
    EXPECT_EQ(top(), page) << screen();
    ASSERT_EQ(config().pDevicesArray_.size(), 1u);
    const auto& device = *config().pDevicesArray_[0];
    EXPECT_EQ(sqlite("SELECT NAME, IP, PORT, USER, PASSWORD FROM DEVICES;"), "Gate|127.0.0.1|40123|keeper|\n");
    EXPECT_EQ(fd::SecretStore::get("device", std::to_string(device.m_nDeviceID)), "s3cret word");
    EXPECT_TRUE(onScreen("Gate"));
    EXPECT_FALSE(onScreen("key:dev_list_empty"));
}

TEST_F(DevicesPageTest, AddFormRefusesBadValuesAndKeepsTheForm)
{
    openDevices();
    run("tap image:common_nav_add_n");
    auto form = std::dynamic_pointer_cast<QXAddDeviceViewController>(top());
    ASSERT_TRUE(form);
    using F = QXAddDeviceViewController;
    struct Case {
        const char* address;
        const char* port;
        const char* user;
        const char* refusal;
    };
    for (const Case& c : {Case{"", "37777", "admin", "dev_add_bad_address"},
                          Case{"10.0.0.1 2", "37777", "admin", "dev_add_bad_address"},
                          Case{"10.0.0.1", "0", "admin", "dev_add_bad_port"},
                          Case{"10.0.0.1", "65536", "admin", "dev_add_bad_port"},
                          Case{"10.0.0.1", "37a", "admin", "dev_add_bad_port"},
                          Case{"10.0.0.1", "", "admin", "dev_add_bad_port"},
                          Case{"10.0.0.1", "37777", "", "dev_add_no_user"},
                          Case{"10.0.0.1", "37777", "admin", ""}}) {
        SCOPED_TRACE(std::string(c.address) + " " + c.port + " " + c.user);
        form->field(F::kAddress).setText(c.address);
        form->field(F::kPort).setText(c.port);
        form->field(F::kUser).setText(c.user);
        bool stored = form->save() != nullptr;
        EXPECT_EQ(stored, std::string(c.refusal).empty());
        EXPECT_EQ(form->lastRefusal(), c.refusal);
    }
    EXPECT_EQ(config().pDevicesArray_.size(), 1u);
}

TEST_F(DevicesPageTest, EachRowsStateNamesTheCause)
{
    startRemote(4);
    auto right = m_device;
    // Each device is checked alone, so no login is shared between them.
    auto wrong = makeDevice("wrong", 0, "not-the-password");
    wrong->m_nPort = m_dev->port();
    wrong->m_ddnsType = 3;
    m_devices.push_back(wrong);
    auto gone = addUnreachableDevice();
    struct Case {
        std::shared_ptr<QXDevice> device;
        const char* state;
    };
    std::vector<std::string> seen;
    for (const Case& c : {Case{right, "dev_list_state_online"}, Case{wrong, "common_msg_pwd_modify_login_error"},
                          Case{gone, nullptr}}) {
        SCOPED_TRACE(c.device->m_szDeviceName);
        config().pDevicesArray_ = {c.device};
        openDevices();
        ASSERT_TRUE(statesSettled()) << screen();
        std::string state = page->stateOf(*c.device);
        if (c.state) {
            EXPECT_EQ(state, c.state);
        }
        // The row shows it whole under the address.
        const std::string dump = screen();
        EXPECT_NE(dump.find("detail=\"" + c.device->m_szIP + ":" + std::to_string(c.device->m_nPort) + "\""),
                  std::string::npos)
            << dump;
        EXPECT_NE(dump.find(") \"" + state + "\""), std::string::npos) << dump;
        EXPECT_EQ(dump.find("[truncated]"), std::string::npos) << dump;
        seen.push_back(state);
    }
    // A port where nothing listens names a cause of its own.
    EXPECT_NE(seen[2], seen[0]);
    EXPECT_NE(seen[2], seen[1]);
    EXPECT_NE(seen[2], "dev_list_state_checking");
    // The login filled the reachable device's channels (the multi-picture one first).
    EXPECT_EQ(right->m_Channels.size(), 5u);
}

// A device counts wrong passwords and locks the user: an entry it refused
// for its credentials is not logged in again by the page's visits. The row
// keeps the reason until the person asks (the sheet's "log in again") or
// the entry changes.
TEST_F(DevicesPageTest, ARefusedEntryIsNotTriedAgainByItself)
{
    startRemote(4);
    auto wrong = makeDevice("wrong", 0, "not-the-password");
    wrong->m_nPort = m_dev->port();
    wrong->m_ddnsType = 3;
    m_devices.push_back(wrong);
    config().pDevicesArray_ = {wrong};
    const std::string kept = "common_msg_pwd_modify_login_error: dev_list_state_not_retried";
    for (int visit = 0; visit < 6; ++visit) {
        SCOPED_TRACE(visit);
        openDevices();
        ASSERT_TRUE(statesSettled()) << screen();
        EXPECT_EQ(page->stateOf(*wrong), visit == 0 ? "common_msg_pwd_modify_login_error" : kept);
        navigation->popViewControllerAnimated(false);
        settleAll();
    }
    EXPECT_EQ(m_dev->loginsRefused(), 1u);
    EXPECT_EQ(m_dev->loginLocks(), 0u);

    // Asked to, the page tries once more (and keeps the new refusal).
    openDevices();
    ASSERT_TRUE(statesSettled());
    run("row 0/0");
    ASSERT_TRUE(driver.execute("alert dev_menu_login_again").ok) << screen();
    ASSERT_TRUE(statesSettled()) << screen();
    EXPECT_EQ(m_dev->loginsRefused(), 2u);
    EXPECT_EQ(page->stateOf(*wrong), "common_msg_pwd_modify_login_error");
    navigation->popViewControllerAnimated(false);
    settleAll();

    // The entry corrected: its next visit logs in, and the sheet offers no
    // new try for a device that answered.
    wrong->m_szPassword = "admin";
    openDevices();
    ASSERT_TRUE(statesSettled()) << screen();
    EXPECT_EQ(page->stateOf(*wrong), "dev_list_state_online");
    run("row 0/0");
    EXPECT_EQ(screen().find("dev_menu_login_again"), std::string::npos) << screen();
    EXPECT_EQ(m_dev->loginLocks(), 0u);
}

// A device's real login brings the names it gives its channels (read off
// the main thread on that login): the chooser and the live bars show them
// without a channel's encode page having been opened first.
TEST_F(DevicesPageTest, ALoginBringsTheNamesTheDeviceGivesItsChannels)
{
    startRemote(4);
    openDevices();
    ASSERT_TRUE(statesSettled()) << screen();
    const char* names[] = {"Front", "Back", "Yard", "Gate"};
    EXPECT_TRUE(waitMain(
        [&] {
            for (int c = 0; c < 4; ++c) {
                auto channel = m_device->channelWithID(c);
                if (!channel || channel->m_szName.str() != names[c]) return false;
            }
            return true;
        },
        std::chrono::seconds(10)))
        << (m_device->channelWithID(0) ? m_device->channelWithID(0)->m_szName.str() : std::string("no channel 0"));
    if (talvo::test::haveProgram("sqlite3"))
        EXPECT_EQ(sqlite("SELECT NAME FROM CHANNELS WHERE CHANNELID >= 0 ORDER BY CHANNELID;"), "Front\nBack\nYard\nGate\n");
}

// The configuration pages log in by themselves: while an entry's refusal
// is kept, their visits do not try it again (each wrong attempt counts
// toward locking the user) and say why, the channel list of an entry that
// never logged in included (it was an empty page).
TEST_F(DevicesPageTest, AKeptRefusalIsNotTriedByTheConfigurationPagesWhichSayWhy)
{
    startRemote(4);
    auto wrong = makeDevice("wrong", 0, "not-the-password");
    wrong->m_nPort = m_dev->port();
    wrong->m_ddnsType = 3;
    ASSERT_TRUE(db().addDevice(wrong));
    m_devices.push_back(wrong);
    config().pDevicesArray_ = {wrong};
    openDevices();
    ASSERT_TRUE(statesSettled()) << screen();
    ASSERT_EQ(m_dev->loginsRefused(), 1u);
    const std::string why = "common_msg_get_cfg_failed: common_msg_pwd_modify_login_error: login_not_retried";
    for (int visit = 0; visit < 5; ++visit) {
        SCOPED_TRACE(visit);
        for (const char* entry : {"dev_menu_remote_config", "dev_menu_channels"}) {
            SCOPED_TRACE(entry);
            run("row 0/0");
            run(std::string("alert ") + entry);
            ASSERT_TRUE(waitMain([&] { return screen().find(why) != std::string::npos; }, std::chrono::seconds(10)))
                << screen();
            navigation->popToViewController(page.get(), false);
            settleAll();
        }
    }
    EXPECT_EQ(m_dev->loginsRefused(), 1u);
    EXPECT_EQ(m_dev->loginLocks(), 0u);
}

// A row's entry is edited in the add form (its fields start with the
// entry) and saved into the device's rows; the corrected entry logs in.
// Deleting asks first, then removes the device's rows and password.
TEST_F(DevicesPageTest, ARowsEntryIsEditedAndTheDeviceDeleted)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    startRemote(4);
    auto wrong = makeDevice("wrong", 0, "not-the-password");
    wrong->m_nPort = m_dev->port();
    wrong->m_ddnsType = 3;
    ASSERT_TRUE(db().addDevice(wrong));
    m_devices.push_back(wrong);
    config().pDevicesArray_ = {wrong};
    openDevices();
    ASSERT_TRUE(statesSettled()) << screen();
    EXPECT_EQ(page->stateOf(*wrong), "common_msg_pwd_modify_login_error");

    run("row 0/0");
    run("alert dev_menu_edit");
    auto form = std::dynamic_pointer_cast<QXAddDeviceViewController>(top());
    ASSERT_TRUE(form) << screen();
    using F = QXAddDeviceViewController;
    EXPECT_EQ(form->field(F::kName).text(), "wrong");
    EXPECT_EQ(form->field(F::kPort).text(), std::to_string(m_dev->port()));
    EXPECT_EQ(form->field(F::kPassword).text(), "not-the-password");
    EXPECT_NE(screen().find("\"dev_edit_title\""), std::string::npos) << screen();
    fill({{F::kName, "Gate"}, {F::kPassword, "admin"}});
    run("tap image:common_nav_save_n");
    ASSERT_EQ(top(), page) << screen();
    ASSERT_EQ(config().pDevicesArray_.size(), 1u);
    EXPECT_EQ(config().pDevicesArray_[0], wrong);
    const std::string id = std::to_string(wrong->m_nDeviceID);
    EXPECT_EQ(sqlite("SELECT ID, NAME, PORT FROM DEVICES WHERE ID = " + id + ";"), id + "|Gate|" + std::to_string(m_dev->port()) + "\n");
    EXPECT_EQ(fd::SecretStore::get("device", id), "admin");
    ASSERT_TRUE(statesSettled()) << screen();
    EXPECT_EQ(page->stateOf(*wrong), "dev_list_state_online");

    // Deleting asks; cancelled, nothing goes.
    run("row 0/0");
    run("alert dev_menu_delete");
    EXPECT_NE(screen().find("dev_delete_question"), std::string::npos) << screen();
    run("alert common_cancel");
    EXPECT_EQ(config().pDevicesArray_.size(), 1u);
    run("row 0/0");
    run("alert dev_menu_delete");
    run("alert dev_menu_delete");
    EXPECT_TRUE(config().pDevicesArray_.empty());
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM DEVICES WHERE ID = " + id + ";"), "0\n");
    EXPECT_FALSE(fd::SecretStore::get("device", id).has_value());
    EXPECT_TRUE(onScreen("key:dev_list_empty"));
}

TEST_F(DevicesPageTest, ARowOpensRemoteConfigurationChannelsAndPassword)
{
    startRemote(4);
    openDevices();
    ASSERT_TRUE(statesSettled()) << screen();
    struct Case {
        const char* entry;
        std::function<bool(ui::ViewController*)> opened;
    };
    const Case cases[] = {
        {"dev_menu_remote_config",
         [this](ui::ViewController* p) {
             auto* menu = dynamic_cast<QXRemoteConfigViewController*>(p);
             return menu && menu->m_pDevice() == m_device;
         }},
        {"dev_menu_channels",
         [this](ui::ViewController* p) {
             auto* list = dynamic_cast<QXDeviceManagerChannelListViewController*>(p);
             return list && list->m_device_() == m_device &&
                    list->tableView().numberOfRowsInSection(0) == long(m_device->m_Channels.size());
         }},
        {"dev_menu_password", [](ui::ViewController* p) { return dynamic_cast<QXModifyPasscodeViewController*>(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        run("row 0/0");
        run(std::string("alert ") + c.entry);
        EXPECT_TRUE(c.opened(top().get())) << screen();
        navigation->popToViewController(page.get(), false);
        settleAll();
        ASSERT_EQ(top(), page);
    }
}

}  // namespace
}  // namespace talvo::app::test

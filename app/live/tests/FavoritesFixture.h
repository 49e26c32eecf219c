// The favourite groups page as the root of a navigation controller in a
// window of its own, over a fresh device database in the sandbox, with
// two devices in the settings store: "DevA" with channels 1 and 2, "DevB"
// with channels 1, 2 and a zero channel 3. The sqlite3 shell judges the
// stored groups.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/shell/PhoneMain.h"
#include "app/shell/QXFavoritesViewController.h"
#include "app/shell/ShellSupport.h"
#include "tools/testsupport/AppTest.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

namespace fd = platform::foundation;
namespace ui = platform::ui;

class FavoritesPageDelegate : public fd::ApplicationDelegate {
public:
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        auto& config = QXConfigration::shareInstance();
        config.createSupportFolder();
        QXDataBaseOperation::shareInstance().createDevicesSQL();
        int id = 100;
        for (auto [number, name, count] : {std::tuple{1, "DevA", 2}, std::tuple{2, "DevB", 3}}) {
            auto device = std::make_shared<QXDevice>();
            device->m_nDeviceID = number;
            device->m_szDeviceName = name;
            for (int c = 1; c <= count; ++c) {
                auto channel = std::make_shared<QXChannel>();
                channel->m_nID = ++id;
                channel->m_nChannel = c;
                channel->m_szName = std::string(name) + "-" + std::to_string(c);
                channel->m_pDevice = device;
                channel->m_nZeroChannelSize = (number == 2 && c == 3) ? 4 : 0;
                device->m_Channels.push_back(channel);
            }
            config.pDevicesArray_.push_back(device);
        }
        page = std::make_shared<QXFavoritesViewController>();
        page->setTitle("fun_favorite");
        navigation = std::make_shared<ui::NavigationController>(page);
        styleNavigationBar(*navigation);  // opaque, as the app's bars are
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<QXFavoritesViewController> page;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

class FavoritesTestBase : public platform::driver::test::AppTest {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
        ASSERT_TRUE(installAppBundle(bundlePath()));
        delegate_ = std::make_shared<FavoritesPageDelegate>();
        startApp(delegate_);
        fd::NotificationCenter::defaultCenter().addObserver(
            "addGruopAlertViewShow", fd::Value(),
            [this](const fd::Notification& n) { alertShows.push_back(n.userInfo["bAlertViewShow"].boolValue()); });
    }
    void TearDown() override
    {
        for (const auto& d : QXConfigration::shareInstance().pDevicesArray_) d->m_Channels.clear();
        QXDataBaseOperation::resetShareInstance();
        QXConfigration::resetShareInstance();
        stopApp();
    }

    QXFavoritesViewController& page() { return *delegate_->page; }
    static std::vector<std::shared_ptr<QXMultiFavor>>& groups()
    {
        return QXConfigration::shareInstance().pMultiChannelsArray_;
    }
    static std::shared_ptr<QXChannel> channel(size_t device, size_t index)
    {
        return QXConfigration::shareInstance().pDevicesArray_.at(device)->m_Channels.at(index);
    }
    // The alert shown over the root screen (nullptr when none).
    ui::AlertController* shownAlert()
    {
        return dynamic_cast<ui::AlertController*>(delegate_->navigation->presentedViewController());
    }
    // The groups and their channel rows as the sqlite3 shell reads them:
    // "name|wndmod|type" lines, then "name|device|channel" lines.
    static std::string stored()
    {
        return sqlite("SELECT NAME, WNDMOD, TYPE FROM MULTIFAVOR ORDER BY FAVORID;"
                      "SELECT M.NAME, R.DEVICEID, R.CHANNELID FROM R_FAVOR_CHANNEL R JOIN MULTIFAVOR M "
                      "ON M.FAVORID = R.FAVORID ORDER BY R.FAVORID, R.ROWID;");
    }
    static std::string sqlite(const std::string& statements)
    {
        std::string script = "/tmp/talvo-fav-" + std::to_string(::getpid()) + ".sql";
        EXPECT_TRUE(talvo::test::writeFile(script, statements));
        auto r = talvo::test::runCommand(
            "sqlite3 -batch '" + QXDataBaseOperation::databaseFilePath() + "' < " + script, true);
        std::remove(script.c_str());
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    // Adds a group through the dialog: add button, typed name, confirm.
    void addGroup(const std::string& name)
    {
        page().addFavorGroup();
        ASSERT_TRUE(shownAlert());
        shownAlert()->textFields().front()->setText(name);
        run("alert 1");
    }

    // A tap at the middle of the page's right bar button.
    void tapRightButton()
    {
        auto* button = page().m_rightFunButton ? page().m_rightFunButton->customView().get() : nullptr;
        ASSERT_TRUE(button);
        ui::Point p = button->convertPointToView({16, 16}, nullptr);
        run("tap " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
    }

    std::shared_ptr<FavoritesPageDelegate> delegate_;
    std::vector<bool> alertShows;
};

}  // namespace talvo::app::test

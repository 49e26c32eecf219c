// The e-map live page against the demo device: a tap on a marker of a saved
// e-map in viewing mode plays that marker's channel in a one-window grid
// (its frame count rises), the title is the channel's name, leaving the
// page closes the stream, and the next marker shows its own channel only.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/live/QXEmapLivePreviewViewController.h"
#include "app/live/QXEmapViewController.h"
#include "app/live/QXEmapsManagerViewController.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/live/tests/EmapFixture.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

// The same pair goes into the demo device's options and into the stored QXDevice, so the login
// made by the live page matches what the device expects.
constexpr char kEmapUser[] = "viewer";
constexpr char kEmapPassword[] = "pw-Emap-6";

class EmapLiveTest : public EmapTestBase {
protected:
    // The order matters: the device must be started before its port can be stored, and launch()
    // resets the settings store, so the QXDevice and the e-map are added only after it.
    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the demo clip and the album";
        m_clip = liveDemoClip("emap-live-320x180.h264");
        ASSERT_FALSE(m_clip.empty());
        m_device = std::make_unique<talvo::demo::DemoDevice>(liveDemoOptions(m_clip, 4, kEmapUser, kEmapPassword));
        ASSERT_TRUE(m_device->start());

        const std::string album = m_dir.file("album");
        fd::FileManager::defaultManager().createDirectory(album, true);
        ASSERT_FALSE(makePicture(album + "/plan.png", 640, 480).empty());
        m_list = std::make_shared<QXEmapsManagerViewController>();
        launch(m_list);
        // After the launch: a platform's start forgets the album of the one
        // before it.
        ui::ImagePickerController::setAlbumFolder(album);

        // Id 5 with channels 0 to 3, named "Cam01" to "Cam04". The address, port and login below
        // point this entry at the demo device started above.
        m_demo = addDevice(5, 4);
        m_demo->m_szIP = "127.0.0.1";
        m_demo->m_nPort = m_device->port();
        m_demo->m_szUser = kEmapUser;
        m_demo->m_szPassword = kEmapPassword;
        m_demo->m_ddnsType = 3;
        // A saved e-map with markers on channels 1 and 3.
        auto map = std::make_shared<QXEmap>();
        // The id and the number given to pictureFilePath() must agree, since the picture's path is
        // derived from the e-map's id.
        map->nMapID = 2;
        map->szName = "Floor";
        map->szImagePath = QXEmapView::pictureFilePath(2);
        ASSERT_TRUE(QXEmapView::writeImage_toFileAtPath(
            ui::Image::imageWithContentsOfFile(album + "/plan.png").get(), map->szImagePath.str()));
        // Channel numbers count from zero and labels from one, so the marker at a quarter of the
        // width is "Cam02" and the one at three quarters is "Cam04". The distance between them
        // lets a tap hit just one.
        for (auto [channel, dx] : {std::pair{1, 0.25}, std::pair{3, 0.75}}) {
            auto m = std::make_shared<QXEmapChannel>();
            m->pDevice = m_demo;
            m->nChannel = channel;
            m->dx = dx;
            m->dy = 0.5;
            map->pChannels.push_back(m);
        }
        // The e-map goes straight into the store, past the pages, so the list has to be reloaded
        // before a tap can find "Floor".
        QXConfigration::shareInstance().pEMapsArray_.push_back(map);
        m_list->reloadData();
        run("settle");
    }
    // Googletest calls this even when SetUp was skipped or failed, hence the null checks. Streams
    // are closed while the app still runs, then the app is stopped, and the device goes last so
    // that it outlives its clients.
    void TearDown() override
    {
        if (m_device) {
            if (auto* live = livePage(); live && live->livePreviewManager()) live->livePreviewManager()->closeAll();
            waitLive([&] { return m_device->liveStreamCount() == 0; }, 10);
        }
        ui::ImagePickerController::setAlbumFolder("");
        EmapTestBase::TearDown();
        if (m_device) m_device->stop();
    }
    // Gives null unless the live page is on top. The platform is checked first because
    // navigation() dereferences the host, which exists only after launch(). The pointer is good
    // only while the page stays on the stack.
    QXEmapLivePreviewViewController* livePage()
    {
        if (!m_platform) return nullptr;
        return dynamic_cast<QXEmapLivePreviewViewController*>(navigation().topViewController());
    }
    // Frames shown by the video views on screen, from the dump.
    int framesOnScreen() const
    {
        const std::string dump = driver.tree();
        std::smatch m;
        int total = 0;
        // Each search resumes behind the previous match, so the counts of several views add up:
        // "frames=3" and "frames=4" give 7, and a dump without video gives 0.
        for (auto it = dump.cbegin(); std::regex_search(it, dump.cend(), m, std::regex("frames=([0-9]+)"));
             it = m.suffix().first)
            total += std::stoi(m[1]);
        return total;
    }
    void tapMarker(size_t i)
    {
        // Needs the e-map page to be open; at() throws when there is no marker i.
        auto* marker = m_list->eMapViewController->_MapView->markerViews().at(i);
        // The point (16, 16) inside the marker is converted to window coordinates, which the tap
        // command takes.
        const ui::Point c = marker->convertPointToView({16, 16}, nullptr);
        run("tap " + std::to_string(c.x) + "," + std::to_string(c.y));
        run("advance 0.5");
    }

    std::string m_clip;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    std::shared_ptr<QXEmapsManagerViewController> m_list;
    std::shared_ptr<QXDevice> m_demo;
};

TEST_F(EmapLiveTest, AMarkerTapPlaysItsChannelAndLeavingClosesIt)
{
    run("tap Floor");
    run("advance 0.5");
    tapMarker(0);
    auto* live = livePage();
    ASSERT_TRUE(live) << driver.screen();
    EXPECT_NE(driver.screen().find("\"Cam02\""), std::string::npos) << driver.screen();
    auto* grid = live->playWindow();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->getSplitNumber(), 1);
    EXPECT_EQ(grid->frame().size.width, 320);
    EXPECT_EQ(grid->frame().size.height, 260);
    EXPECT_EQ(grid->center().x, live->view().bounds().center().x);
    // The play starts once the window is bound (the shard's first render).
    ASSERT_TRUE(windowsBound()) << "the window was not bound to its view";
    ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 1 && framesOnScreen() > 2; }))
        << m_device->liveStreamCount() << " " << framesOnScreen();
    // A second wait for a higher count shows that the video keeps running and has not stopped
    // after its first frames.
    const int before = framesOnScreen();
    ASSERT_TRUE(waitLive([&] { return framesOnScreen() > before; }));
    auto camera = std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(grid->getCamera(0));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->channel, 1);

    run("back");
    run("advance 0.5");
    EXPECT_FALSE(livePage());
    // Closing reaches the device with a delay, so the count is waited for; the next part relies on
    // starting from zero streams.
    ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }));

    // The next marker: its own channel only.
    tapMarker(1);
    // Looked up anew, because the earlier pointer belongs to the page that was left.
    live = livePage();
    ASSERT_TRUE(live);
    EXPECT_NE(driver.screen().find("\"Cam04\""), std::string::npos);
    ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 1 && live->playWindow()->isStreamPlayed(0); }));
    camera = std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(live->playWindow()->getCamera(0));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->channel, 3);
    // Still one stream: opening channel 3 did not bring channel 1 back.
    EXPECT_EQ(m_device->liveStreamCount(), 1u);
}

TEST_F(EmapLiveTest, AChannelThatIsGoneOpensNothing)
{
    auto page = std::make_shared<QXEmapLivePreviewViewController>();
    {
        // The test's own reference ends with this block, before the page is shown. The channel has
        // no device and was never added to the settings store.
        auto channel = std::make_shared<QXChannel>();
        channel->m_szName = "Gone";
        page->setM_pChannel(channel);
    }
    navigation().pushViewController(page, false);
    run("settle");
    EXPECT_FALSE(page->playWindow()->isCameraExist(0));
    EXPECT_EQ(m_device->liveStreamCount(), 0u);
}

}  // namespace
}  // namespace talvo::app::test

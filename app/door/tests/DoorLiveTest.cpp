// The door live view against the demo device, worked through the driver:
// the picker plays a station (frames rising, pictures changing), snapshots
// and recordings land in the door folders (judged by ffprobe), the stream
// switch, the background and foreground, and a dropped connection with its
// refresh button.
#include <filesystem>
#include <regex>
#include <set>

#include "app/door/DoorLiveInfoView.h"
#include "app/door/tests/DoorStationFixture.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/PlayWindow.h"
#include "media/streamparser/StreamParser.h"
#include "platform/foundation/Application.h"
#include "platform/gl/GLContext.h"
#include "platform/media/DrawableLayer.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

bool doorHaveGL()
{
    static const bool have = talvo::platform::gl::GLContext::create() != nullptr;
    return have;
}

// The H.264 pictures of a recording, taken apart by our stream parser.
struct DoorElementary {
    std::string h264;
    int frames = 0;
};

bool doorHasPicture(const std::string& body)
{
    for (size_t i = 0; i + 3 < body.size(); ++i)
        if (body[i] == 0 && body[i + 1] == 0 && body[i + 2] == 1) {
            const int type = body[i + 3] & 0x1f;
            if (type == 1 || type == 5) return true;
        }
    return false;
}

DoorElementary doorVideoOf(const std::string& recording)
{
    DoorElementary out;
    SP_HANDLE h = SP_CreateStreamParser(0);
    if (h == nullptr) return out;
    std::string bytes = recording;
    auto drain = [&] {
        SP_FRAME_INFO frame;
        while (SP_GetOneFrame(h, &frame) == 0) {
            if (frame.nType != SP_FRAME_TYPE_VIDEO) continue;
            if (out.frames == 0 && frame.nSubType != SP_FRAME_SUB_TYPE_VIDEO_I) continue;
            const std::string body(reinterpret_cast<const char*>(frame.pFrameBody), frame.nFrameBodyLength);
            out.h264 += body;
            if (doorHasPicture(body)) ++out.frames;
        }
    };
    SP_ParseData(h, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    drain();
    SP_FlushBuffer(h);
    drain();
    SP_Destroy(h);
    return out;
}

std::string probe(const std::string& path)
{
    return talvo::test::runCommand("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                   "-of csv=p=0 '" + path + "'")
        .output;
}

class DoorLiveTest : public DoorStationTest {
protected:
    void SetUp() override
    {
        DoorStationTest::SetUp();
        if (!doorHaveGL()) GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";
        if (!talvo::test::haveProgram("ffmpeg") || !talvo::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
    void TearDown() override
    {
        DoorRecordManager::setFreeSpaceSource({});
        DoorStationTest::TearDown();
    }
    // A station streaming a 640x360 main and a 320x180 sub clip.
    std::shared_ptr<DoorDevice> streamingStation()
    {
        talvo::demo::DeviceOptions o;
        o.mainClip = {talvo::test::clipFixture(640, 360, 25, 100), 640, 360, 25};
        o.subClip = {talvo::test::clipFixture(320, 180, 25, 100), 320, 180, 25};
        EXPECT_FALSE(o.mainClip.path.empty());
        EXPECT_FALSE(o.subClip.path.empty());
        o.livePace = 1;
        o.mediaPacketSize = 4000;
        return station(o);
    }
    int frames()
    {
        auto* cell = live().playWindow()->getWindow(0);
        auto* layer = cell ? talvo::platform::media::drawableLayerOf(*cell->getDispalyView()) : nullptr;
        return layer ? layer->frameCount() : -1;
    }
    // Frames keep coming (at least `more` after now).
    bool playing(int more = 10)
    {
        const int now = std::max(frames(), 0);
        return until([&] { return frames() >= now + more; }, 20);
    }
    static std::vector<std::string> files(const std::string& folder)
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The PNGs of the video views on screen, by the driver.
    std::string framesHash(const std::string& name)
    {
        const std::string dir = m_dir.file(name);
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(m_driver.frames(dir).ok);
        return talvo::test::runCommand("md5sum '" + dir + "/cell-00.png' | cut -c1-32").output;
    }
};

TEST_F(DoorLiveTest, PickerPlaysTheStationSnapshotsRecordsAndSwitchesTheStream)
{
    auto s = streamingStation();
    openDoorRoot();
    // No video yet: the placeholder.
    EXPECT_NE(screen().find("image=door_livepreview_body_no_n"), std::string::npos) << screen();

    // The picker lists the station; a tap on its row plays it (sub-stream).
    ASSERT_TRUE(m_driver.tap("image:door_livepreview_softkey_cameralist_n").ok) << screen();
    ASSERT_NE(screen().find("Front gate"), std::string::npos) << screen();
    ASSERT_TRUE(m_driver.row(0, 0).ok) << screen();
    ASSERT_TRUE(playing()) << screen();
    EXPECT_EQ(live().infoView()->infoText(), "Front gate");
    EXPECT_NE(screen().find("\"Front gate\""), std::string::npos) << screen();
    const std::string first = framesHash("frames-1");
    ASSERT_TRUE(playing(10));
    const std::string second = framesHash("frames-2");
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);

    // Snapshot: a JPEG of the sub-stream's size; two in one second, two files.
    const std::string captures = DoorFolder::capturesFolderForDoor();
    ASSERT_TRUE(m_driver.tap("image:livepreview_softkey_snapshot_n").ok);
    ASSERT_TRUE(until([&] { return files(captures).size() == 1 && !QXHudPrecess::sharedInstance().HUD(); }));
    EXPECT_EQ(probe(captures + "/" + files(captures)[0]), "mjpeg,320,180\n");
    EXPECT_TRUE(seenTip("door_snapshot_saved")) << "a saved snapshot is told, not only heard";
    live().recordManager()->recordPhoto();
    live().recordManager()->recordPhoto();
    ASSERT_TRUE(until([&] { return files(captures).size() == 3 && !QXHudPrecess::sharedInstance().HUD(); }));
    const auto shots = files(captures);
    // The same stamp, told apart by "_1", "_2", ... before the extension.
    EXPECT_EQ(std::set<std::string>(shots.begin(), shots.end()).size(), 3u);
    EXPECT_EQ(shots[1].substr(0, 14), shots[2].substr(0, 14));
    EXPECT_TRUE(std::regex_match(shots[2], std::regex("[0-9]{14}_[12]\\.jpg"))) << shots[2];
    for (const auto& f : shots) EXPECT_EQ(probe(captures + "/" + f), "mjpeg,320,180\n") << f;

    // Recording: refused at exactly 30 MiB free, taken one byte above.
    const std::string videos = DoorFolder::videosFolderForDoor();
    DoorRecordManager::setFreeSpaceSource([] { return DoorRecordManager::kLowSpace; });
    ASSERT_TRUE(m_driver.tap("image:livepreview_softkey_record_n").ok);
    turn(0.3);
    EXPECT_TRUE(seenTip("StorageLowSpace"));
    EXPECT_TRUE(files(videos).empty());
    EXPECT_FALSE(live().infoView()->recordDotVisible());
    turn(1.5);  // the tip goes
    DoorRecordManager::setFreeSpaceSource([] { return DoorRecordManager::kLowSpace + 1; });
    ASSERT_TRUE(m_driver.tap("image:livepreview_softkey_record_n").ok);
    EXPECT_TRUE(live().recordManager()->isRecording());
    EXPECT_TRUE(live().infoView()->recordDotVisible());
    EXPECT_TRUE(live().infoView()->blinking());
    ASSERT_TRUE(playing(60));  // a key frame comes by
    ASSERT_TRUE(m_driver.tap("image:livepreview_softkey_record_n").ok);
    turn(0.3);
    EXPECT_TRUE(seenTip("pb_record_finish"));
    turn(1.5);
    EXPECT_FALSE(live().recordManager()->isRecording());
    EXPECT_FALSE(live().infoView()->recordDotVisible());
    EXPECT_FALSE(live().infoView()->blinking());
    auto recorded = files(videos);
    ASSERT_EQ(recorded.size(), 2u);
    const std::string stem = recorded[0].substr(0, recorded[0].size() - 4);
    EXPECT_EQ(recorded[0], stem + ".dav");
    EXPECT_EQ(recorded[1], stem + ".jpg");
    EXPECT_EQ(probe(videos + "/" + stem + ".jpg"), "mjpeg,320,180\n");
    const DoorElementary video = doorVideoOf(talvo::test::readFile(videos + "/" + stem + ".dav"));
    EXPECT_GE(video.frames, 5);
    ASSERT_TRUE(talvo::test::writeFile(m_dir.file("record.h264"), video.h264));
    EXPECT_EQ(talvo::test::runCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=width,height,nb_read_frames -of csv=p=0 '" +
                                      m_dir.file("record.h264") + "'")
                  .output,
              "320,180," + std::to_string(video.frames) + "\n");

    // A stream switch while recording ends the recording with its tip and
    // plays the main stream.
    ASSERT_TRUE(m_driver.tap("image:livepreview_softkey_record_n").ok);
    ASSERT_TRUE(live().recordManager()->isRecording());
    // The stream reaches the new recording before the switch ends it (a
    // recording that got no frame leaves no file).
    ASSERT_TRUE(until([&] {
        for (const auto& f : files(videos)) {
            if (f != stem + ".dav" && f.size() > 4 && f.compare(f.size() - 4, 4, ".dav") == 0 &&
                std::filesystem::file_size(videos + "/" + f) > 0)
                return true;
        }
        return false;
    }));
    m_seen.clear();
    ASSERT_TRUE(m_driver.tap("image:door_body_clear_n").ok);
    turn(0.3);
    EXPECT_TRUE(seenTip("pb_record_finish"));
    EXPECT_FALSE(live().infoView()->recordDotVisible());
    EXPECT_NE(screen().find("image=door_body_smooth_n"), std::string::npos) << screen();
    ASSERT_TRUE(playing()) << screen();
    // The view goes on drawing the last picture while the main stream
    // starts: the snapshot waits for the new stream's first picture (before
    // it the button takes none).
    auto& grid = *live().playWindow();
    ASSERT_TRUE(until([&] { return grid.isStreamPlayed(grid.getSelectedWindowIndex()); })) << screen();
    ASSERT_TRUE(m_driver.tap("image:livepreview_softkey_snapshot_n").ok);
    ASSERT_TRUE(until([&] { return files(captures).size() == 4 && !QXHudPrecess::sharedInstance().HUD(); }))
        << files(captures).size() << " captures" << (seenTip("preview_snapshot_failed") ? ", a failure tip" : "");
    EXPECT_EQ(probe(captures + "/" + files(captures).back()), "mjpeg,640,360\n");
    EXPECT_EQ(files(videos).size(), 4u);
}

TEST_F(DoorLiveTest, BackgroundStopsForegroundRestartsAndADroppedConnectionOffersRefresh)
{
    auto s = streamingStation();
    openDoorRoot();
    live().openVideo(s);
    ASSERT_TRUE(playing()) << screen();
    EXPECT_EQ(demo().liveStreamCount(), 1u);

    ASSERT_TRUE(m_driver.background().ok);
    EXPECT_FALSE(live().playWindow()->isCameraExist(0));
    ASSERT_TRUE(until([&] { return demo().liveStreamCount() == 0; }));
    ASSERT_TRUE(m_driver.foreground().ok);
    turn(0.4);
    ASSERT_TRUE(playing()) << screen();
    EXPECT_EQ(live().infoView()->infoText(), "Front gate");

    // The station drops every connection: the refresh button shows with
    // its words; a tap plays again.
    demo().closeAll();
    ASSERT_TRUE(until([&] { return screen().find("image=livepreview_body_refresh_n") != std::string::npos; }))
        << screen();
    // The strip names the cause before the station.
    const std::string lost = QXPubfun::DPLocalizedString("dev_state_disconnected") + " -- Front gate";
    EXPECT_TRUE(until([&] { return live().infoView()->infoText() == lost; })) << live().infoView()->infoText();
    EXPECT_NE(screen().find("\"" + lost + "\""), std::string::npos) << screen();
    // Words under the button say how to get the picture back.
    const std::string hint = "\"" + QXPubfun::DPLocalizedString("preview_refresh_hint") + "\"";
    EXPECT_NE(screen().find(hint), std::string::npos) << screen();
    ASSERT_TRUE(m_driver.tap("image:livepreview_body_refresh_n").ok) << screen();
    ASSERT_TRUE(playing()) << screen();
    EXPECT_EQ(screen().find(hint), std::string::npos) << screen();
}


// Another station chosen within the return's delay stays the one shown:
// the restart reads the station when it runs, not when it was queued (the
// station played before the background took the window back).
TEST_F(DoorLiveTest, AStationChosenRightAfterTheReturnStaysShown)
{
    auto a = streamingStation();
    talvo::demo::DeviceOptions o;
    o.mainClip = {talvo::test::clipFixture(640, 360, 25, 100), 640, 360, 25};
    o.subClip = {talvo::test::clipFixture(320, 180, 25, 100), 320, 180, 25};
    o.livePace = 1;
    o.mediaPacketSize = 4000;
    auto b = station(o, "Back door");
    openDoorRoot();
    live().openVideo(a);
    ASSERT_TRUE(playing()) << screen();
    ASSERT_TRUE(m_driver.background().ok);
    // The return told without running the main loop: the choice below
    // falls within the restart's delay.
    platform::foundation::Application::shared().enterForeground();
    live().openVideo(b);
    turn(0.6);
    ASSERT_TRUE(playing()) << screen();
    EXPECT_EQ(live().liveManager()->mDevice.get(), b.get());
    auto camera = std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(live().playWindow()->getCamera(0));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->loginDeviceInfo.strDeviceID, b->m_szUUID);
    EXPECT_EQ(live().infoView()->infoText(), "Back door");
}

}  // namespace
}  // namespace talvo::app::test

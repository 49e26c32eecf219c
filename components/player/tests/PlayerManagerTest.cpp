/*
 * Checks how the player manager drives its cameras and players, using fakes that write each call
 * into one shared log. A test builds a window page, adds fake cameras, calls the manager and
 * compares the joined log with the expected text, so the order of calls is checked along with the
 * calls themselves. Asynchronous operations show up twice: as a "task" entry when they are queued,
 * and as the player's own call once runTasks has executed the queue. Page, split and maximise
 * tests also move the window page itself, because the manager works out from it which windows are
 * shown.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "components/player/Camera.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerManager.h"
#include "components/player/Task.h"
#include "components/player/WindowAdapter.h"

using namespace Talvo::Mobile;

namespace {

using namespace managertest;

class PlayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = initVideoWindow(nullptr);
        manager.setVideoHandle(page);
        manager.setWindowListener(new LogListener(&log));
    }
    void TearDown() override { uninitVideoWindow(page); }

    // The camera reports to the alive counter, so a test can prove that every camera it made was
    // deleted by expecting 0 at the end.
    CCamera* camera(int n, int type = CAMERA_DIRECT_RT)
    {
        return new FakeCamera(type, "cam" + std::to_string(n), &alive);
    }
    // Windows 0..n-1 bound on a grid of the split; every player playing.
    void grid(int split, int n)
    {
        onPreSetSpllitWindow(split, page);
        for (int i = 0; i < n; ++i) {
            manager.addCamera(i, camera(i));
            addCamera(i, page);
            // The status is set directly on the fake instead of through playAsync, so the setup
            // leaves no PLAY task in the queue.
            manager.made[i]->status = PLAYER_PLAYING;
        }
        // Drops what the setup logged; the tests then compare only the calls they cause
        // themselves.
        log.clear();
    }
    // Empties the log as it reads it, so each call covers just the entries since the previous one.
    // A test that needs several searches in the same text has to keep the returned string.
    std::string joined()
    {
        std::string out;
        for (const auto& s : log) out += (out.empty() ? "" : " | ") + s;
        log.clear();
        return out;
    }

    Log log;
    int alive = 0;
    void* page = nullptr;
    // Declared last because it is built with the log's address: members are destroyed in reverse
    // order, so the log and the alive counter outlive the manager.
    TestManager manager{&log};
};

// Window 3 has no camera. The fallbacks are not uniform: most operations give -1 or false, but
// seek gives 0 and onTranslateEnd gives true. The asynchronous calls must leave the log empty.
TEST_F(PlayerManagerTest, NoItemAnswers)
{
    EXPECT_EQ(manager.getPlayerStatus(3), PLAYER_STOPPED);
    EXPECT_EQ(manager.getPlaySpeed(3), -1.0f);
    EXPECT_EQ(manager.getScale(3), -1.0f);
    EXPECT_EQ(manager.getTranslateX(3), -1.0f);
    EXPECT_EQ(manager.getTranslateY(3), -1.0f);
    EXPECT_EQ(manager.getCurTime(3), -1);
    EXPECT_EQ(manager.play(3), -1);
    EXPECT_EQ(manager.stop(3), -1);
    EXPECT_EQ(manager.pause(3), -1);
    EXPECT_EQ(manager.resume(3), -1);
    EXPECT_EQ(manager.seek(3, 10), 0);
    EXPECT_FALSE(manager.playAudio(3));
    EXPECT_FALSE(manager.snapShot(3, "x"));
    EXPECT_FALSE(manager.isRecording(3));
    EXPECT_FALSE(manager.onFishEyeBegin(3, 0, 0));
    EXPECT_FALSE(manager.onTranslateBegin(3));
    EXPECT_TRUE(manager.onTranslateEnd(3));
    EXPECT_EQ(manager.getFlag(3, this), nullptr);
    manager.playAsync(3);
    manager.seekAsync(3, 1);
    EXPECT_EQ(joined(), "");
}

TEST_F(PlayerManagerTest, FreeIndex)
{
    EXPECT_EQ(manager.getFreeIndex(), 0);
    // A gap is filled before the end is extended: with 0, 1 and 3 taken the answer is 2.
    for (int i : {0, 1, 3}) manager.addCamera(i, camera(i));
    EXPECT_EQ(manager.getFreeIndex(), 2);
    // Fills the remaining indexes up to 254, skipping those already taken. With all 255 in use
    // there is no free index and the answer is -1.
    for (int i = 0; i < 255; ++i)
        if (!manager.isCameraExist(i)) manager.addCamera(i, camera(i));
    EXPECT_EQ(manager.getFreeIndex(), -1);
    manager.clearCameras();
    manager.runTasks();
    EXPECT_EQ(alive, 0);
}

TEST_F(PlayerManagerTest, PlayAsyncBindsViewThenQueuesAndReports)
{
    manager.addCamera(2, camera(2));
    EXPECT_EQ(manager.made[2]->netWait, 10000);
    EXPECT_EQ(joined(), "");
    manager.playAsync(2);
    EXPECT_EQ(manager.getPlayerStatus(2), PLAYER_OPENING);
    // The window is attached and the listener told before the task is queued. The status is
    // already OPENING here, although the player's play has not run yet.
    EXPECT_EQ(joined(), "2:detach | 2:attach | notifyPlay 2 | startRequest 2 | task PLAY cam2");
    manager.runTasks();
    EXPECT_EQ(manager.getPlayerStatus(2), PLAYER_PLAYING);
    EXPECT_EQ(joined(), "2:play | result 2 1 0");
}

TEST_F(PlayerManagerTest, PauseAndResumeOnStoppedQueueNothing)
{
    manager.addCamera(0, camera(0));
    manager.pauseAsync(0);
    EXPECT_EQ(manager.getPlayerStatus(0), PLAYER_STOPPED);
    manager.resumeAsync(0);
    // The resume still sets the view on a stopped player; what must be absent is a task entry,
    // from either call.
    EXPECT_EQ(joined(), "0:view");
    manager.made[0]->status = PLAYER_PLAYING;
    manager.pauseAsync(0);
    // The status changes when the pause is queued. Nothing in this test runs the tasks.
    EXPECT_EQ(manager.getPlayerStatus(0), PLAYER_PAUSED);
    manager.resumeAsync(0);
    EXPECT_EQ(manager.getPlayerStatus(0), PLAYER_PLAYING);
    EXPECT_EQ(joined(), "task PAUSE cam0 | 0:view | task RESUME cam0");
}

TEST_F(PlayerManagerTest, ResumeWithoutListenerHasNoView)
{
    manager.setWindowListener(nullptr);
    manager.addCamera(0, camera(0));
    manager.made[0]->status = PLAYER_PAUSED;
    manager.resumeAsync(0);
    EXPECT_EQ(joined(), "0:view(none) | task RESUME cam0");
}

TEST_F(PlayerManagerTest, SeekOnPausedResumesFirst)
{
    manager.addCamera(0, camera(0));
    manager.made[0]->status = PLAYER_PAUSED;
    manager.seekAsync(0, 1234);
    EXPECT_EQ(manager.getPlayerStatus(0), PLAYER_OPENING);
    // The resume is called on the player directly and comes before the queued SEEK, so the player
    // is no longer paused when the seek runs.
    EXPECT_EQ(joined(), "0:resume | task SEEK cam0");
    manager.runTasks();
    EXPECT_EQ(joined(), "0:seek 1234 | result 0 1 4");
    EXPECT_EQ(manager.getPlayerStatus(0), PLAYER_PLAYING);
}

TEST_F(PlayerManagerTest, CameraWithoutPlayerIsRefused)
{
    // Each refused camera leaves index 1 free, which lets the loop use it again. It is deleted
    // within addCamera, as alive is 0 without any task being run.
    for (int type : {2, 8, 42}) {
        manager.addCamera(1, camera(1, type));
        EXPECT_FALSE(manager.isCameraExist(1)) << type;
        EXPECT_EQ(manager.getCamera(1), nullptr);
        EXPECT_EQ(manager.play(1), -1);
        EXPECT_EQ(alive, 0) << "the refused camera is deleted";
    }
}

TEST_F(PlayerManagerTest, PageChangeStopsLeftAndPlaysEntered)
{
    grid(4, 8);
    // With four windows to a page, going from page 0 to page 1 leaves windows 0 to 3 and enters 4
    // to 7. A last argument of 1 makes the manager do nothing; the same change with 0 stops the
    // first four and plays the others.
    manager.onChangePage(1, 0, 1);
    EXPECT_EQ(joined(), "");
    manager.onChangePage(1, 0, 0);
    EXPECT_EQ(joined(),
              "0:detach | task STOP cam0 | 1:detach | task STOP cam1 | 2:detach | task STOP cam2 | 3:detach | "
              "task STOP cam3 | 4:detach | 4:attach | notifyPlay 4 | startRequest 4 | task PLAY cam4 | "
              "5:detach | 5:attach | notifyPlay 5 | startRequest 5 | task PLAY cam5 | 6:detach | 6:attach | "
              "notifyPlay 6 | startRequest 6 | task PLAY cam6 | 7:detach | 7:attach | notifyPlay 7 | "
              "startRequest 7 | task PLAY cam7");
}

TEST_F(PlayerManagerTest, SplitFourToOneKeepsWindowZero)
{
    grid(4, 4);
    ASSERT_EQ(onPreSetSpllitWindow(1, page), 1);
    // Goes from split 4 to split 1, both on page 0. Window 0 is shown before and after, so it only
    // gets its view again, while 1 to 3 are detached and stopped.
    manager.onChangeSplit(1, 0, 4, 0);
    EXPECT_EQ(joined(),
              "0:identity | 1:identity | 2:identity | 3:identity | notifyPlay 0 | 1:detach | task STOP cam1 | "
              "2:detach | task STOP cam2 | 3:detach | task STOP cam3 | 0:view");
}

// After the swap, position 0 holds window 4, so the shared window must be found through the page's
// positions and not by assuming that position and window number are equal. Window 4 therefore
// keeps playing without a STOP or PLAY, and window 1 is stopped.
TEST_F(PlayerManagerTest, SwappedWindowCountsAsShared)
{
    grid(4, 8);
    ASSERT_EQ(doSwapCell(0, 4, page), 1);
    ASSERT_EQ(onClick(0, page), 1);  // selects window 4
    ASSERT_EQ(onPreSetSpllitWindow(1, page), 1);
    ASSERT_EQ(getWinIndexByPostion(0, page), 4);
    manager.onChangeSplit(1, 0, 4, 0);
    const std::string calls = joined();
    EXPECT_NE(calls.find("4:view"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("task STOP cam4"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("task PLAY cam4"), std::string::npos) << calls;
    EXPECT_NE(calls.find("task STOP cam1"), std::string::npos) << calls;
}

// One maximise and restore run of window 1 in a grid of four. Each strategy is passed to
// addStrategy as its three arguments; recordTwo marks window 2 as recording; the last two fields
// are the exact logs expected after each step.
struct MaxCase {
    const char* name;
    std::vector<std::array<int, 3>> strategies;
    bool recordTwo;
    const char* onMax;
    const char* onRestore;
};

class PlayerManagerMaxTest : public PlayerManagerTest, public ::testing::WithParamInterface<MaxCase> {};

TEST_P(PlayerManagerMaxTest, MaximiseAndRestore)
{
    const MaxCase& c = GetParam();
    for (const auto& s : c.strategies) manager.addStrategy(s[0], s[1], s[2]);
    grid(4, 4);
    manager.made[2]->recording = c.recordTwo;
    manager.onMaxWindow(1, 0, 4);
    EXPECT_EQ(joined(), c.onMax);
    for (auto& [i, p] : manager.made)
        if (i == 1) p->status = PLAYER_PLAYING;
    // Set again so that the restore starts from the same recording state, whatever the stopRecord
    // during maximising did to it.
    manager.made[2]->recording = c.recordTwo;
    manager.onResumeWindow(1, 0, 4);
    EXPECT_EQ(joined(), c.onRestore);
}

// Without strategies the hidden windows are stopped and later played again. In PlaybackScreen they
// are paused instead, and the restore resumes 0 and 3 but logs nothing for window 2, which is
// marked as recording. In RestoreWhileRecording the single strategy affects window 2 alone, so 0
// and 3 follow the defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerManagerMaxTest,
    ::testing::Values(
        MaxCase{"Defaults",
                {},
                false,
                "0:view(none) | 1:refresh | 2:view(none) | 3:view(none) | 0:detach | task STOP cam0 | 2:detach | "
                "task STOP cam2 | 3:detach | task STOP cam3",
                "1:identity | 0:detach | 0:attach | notifyPlay 0 | startRequest 0 | task PLAY cam0 | 2:detach | "
                "2:attach | notifyPlay 2 | startRequest 2 | task PLAY cam2 | 3:detach | 3:attach | notifyPlay 3 | "
                "startRequest 3 | task PLAY cam3"},
        MaxCase{"PlaybackScreen",
                {{1002, 0, 106}, {1002, 1, 106}, {1003, 0, 103}},
                true,
                "0:view(none) | 1:refresh | 2:view(none) | 3:view(none) | 2:stopRecord | task PAUSE cam2 | "
                "0:stopRecord | 3:stopRecord | task PAUSE cam0 | task PAUSE cam3",
                "1:identity | 0:view | task RESUME cam0 | 3:view | task RESUME cam3"},
        MaxCase{"RestoreWhileRecording",
                {{1002, 1, 200}},
                true,
                // The recording ends on the main thread before the port is
                // let go and taken again.
                "0:view(none) | 1:refresh | 2:view(none) | 3:view(none) | 2:stopRecord | 2:detach | 2:attach | "
                "notifyPlay 2 | startRequest 2 | task PLAY cam2 | 0:detach | task STOP cam0 | 3:detach | "
                "task STOP cam3",
                "1:identity | 0:detach | 0:attach | notifyPlay 0 | startRequest 0 | task PLAY cam0 | 3:detach | "
                "3:attach | notifyPlay 3 | startRequest 3 | task PLAY cam3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerManagerTest, TranslateEndAnswersThePlayerOnlyWhenAlone)
{
    grid(4, 4);
    // The answer depends on the split: true while four windows are shown, false for a player in
    // the same state once the split is one.
    EXPECT_TRUE(manager.onTranslateEnd(1));
    ASSERT_EQ(onPreSetSpllitWindow(1, page), 1);
    EXPECT_FALSE(manager.onTranslateEnd(0));
}

TEST_F(PlayerManagerTest, SwitchPlayerTwiceAndWithoutBrother)
{
    grid(4, 1);
    EXPECT_FALSE(manager.switchPlayer(0, false));
    CCamera* first = manager.getCamera(0);
    CCamera* brother = camera(10000);
    ASSERT_TRUE(manager.addBrotherCamera(0, 10000, brother));
    EXPECT_EQ(manager.getBrotherCamera(0), brother);
    EXPECT_FALSE(manager.addBrotherCamera(5, 10000, camera(5)));
    log.clear();
    // The two cameras trade places: the brother becomes the window's camera and the first one
    // becomes the brother. With false the first loses its view but gets no STOP.
    ASSERT_TRUE(manager.switchPlayer(0, false));
    EXPECT_EQ(manager.getCamera(0), brother);
    EXPECT_EQ(manager.getBrotherCamera(0), first);
    EXPECT_EQ(joined(), "0:view(none)");
    manager.playAsync(0);
    EXPECT_NE(joined().find("10000:attach"), std::string::npos);
    // Switching back with true also detaches and stops the camera that is left behind.
    ASSERT_TRUE(manager.switchPlayer(0, true));
    EXPECT_EQ(manager.getCamera(0), first);
    EXPECT_EQ(joined(), "10000:detach | task STOP cam10000");
}

TEST_F(PlayerManagerTest, DroppedBrotherIsStopped)
{
    grid(4, 1);
    ASSERT_TRUE(manager.addBrotherCamera(0, 10000, camera(10000)));
    ASSERT_TRUE(manager.switchPlayer(0, false));  // window 0 keeps streaming as the brother
    log.clear();
    manager.removeBrotherCamera(0);
    EXPECT_EQ(joined(), "0:detach | task STOP cam0");
    manager.runTasks();
    EXPECT_EQ(joined(), "0:stop");
    EXPECT_EQ(manager.getBrotherCamera(0), nullptr);

    // Adding a brother where one exists replaces it, and the replaced one is detached and stopped.
    // The window's own camera and both brothers log with the prefix 10000, so the camera name in
    // the task entry tells them apart.
    ASSERT_TRUE(manager.addBrotherCamera(0, 10000, camera(20000)));
    ASSERT_TRUE(manager.addBrotherCamera(0, 10000, camera(30000)));
    EXPECT_EQ(joined(), "10000:detach | task STOP cam20000");
    manager.clearCameras();
    EXPECT_EQ(joined(), "10000:detach | task STOP cam10000 | 10000:detach | task STOP cam30000");
    manager.runTasks();
    EXPECT_EQ(alive, 0);
}

TEST_F(PlayerManagerTest, ScaleAndFlags)
{
    grid(4, 1);
    manager.scale(0, 2);
    EXPECT_EQ(joined(), "0:scale 20");
    int key = 0, value = 0;
    // Flags are looked up by the key's address, and the very pointer that was stored comes back.
    manager.addFlag(0, &key, &value);
    EXPECT_EQ(manager.getFlag(0, &key), &value);
}

}  // namespace

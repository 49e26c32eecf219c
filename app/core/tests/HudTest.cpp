/*
 * Checks the app's waiting and tip overlays by searching text dumps of the screen, and a message
 * box with one slot that several threads use at once. The overlay tests move time on with advance,
 * in steps that stop shortly before and shortly after a delay, so both sides of it are seen. Work
 * given to showWaiting runs on another thread, and its tips are looked for after a settle. Each
 * test uses the same shared hud and ends with a check that no overlay is left.
 */
#include <atomic>
#include <thread>

#include "app/core/QXHudPrecess.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/ScreenDump.h"

namespace talvo::app::test {
namespace {

class HudTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        showWindow();
    }
    static std::string screen() { return platform::driver::dumpScreen(); }
    // The quotes make the search match a whole displayed text, not a part of a longer one.
    static bool shows(const std::string& text) { return screen().find("\"" + text + "\"") != std::string::npos; }
    static size_t overlays()
    {
        // The tree form: an overlay without a text is no element of the short one.
        std::string s = platform::driver::dumpScreen(platform::driver::DumpForm::Tree);
        size_t n = 0;
        // Going on from at + 1 steps past the match just counted; from at itself, find would
        // return the same position without end.
        for (size_t at = s.find("kind=progress-overlay"); at != std::string::npos;
             at = s.find("kind=progress-overlay", at + 1))
            ++n;
        return n;
    }
    QXHudPrecess& hud = QXHudPrecess::sharedInstance();
};

TEST_F(HudTest, ATipAloneHidesAfterItsDelay)
{
    hud.ShowTips("saved", 2.0, nullptr);
    EXPECT_TRUE(shows("saved")) << screen();
    EXPECT_NE(screen().find("mode=text"), std::string::npos) << screen();
    EXPECT_FALSE(hud.HUD());  // a tip of its own is not the waiting overlay
    advance(1.9);
    EXPECT_TRUE(shows("saved"));
    // 1.9 + 0.5 = 2.4 s in all, past the 2.3 s that delay and animation take together.
    advance(0.5);  // hidden after 2 s, gone after the 0.3 s animation
    EXPECT_EQ(overlays(), 0u) << screen();

    // An empty text still shows an overlay.
    hud.ShowTips("", 1.0, nullptr);
    EXPECT_EQ(overlays(), 1u);
    advance(1.5);
    EXPECT_EQ(overlays(), 0u);
}

TEST_F(HudTest, ATipFromTheWorkerHoldsTheOverlayForWholeSeconds)
{
    // Atomic because the worker sets it while the main thread reads it.
    std::atomic<bool> returned{false};
    hud.showWaiting(
        "key_waiting",
        [&] {
            QXHudPrecess::sharedInstance().ShowTips("key_half", 0.5, nullptr);  // no whole second: no wait
            QXHudPrecess::sharedInstance().ShowTips("key_done", 1.0, nullptr);
            returned = true;
        },
        true, nullptr);
    settle();
    EXPECT_TRUE(shows("key_done")) << screen();
    EXPECT_NE(screen().find("mode=text"), std::string::npos);
    EXPECT_FALSE(returned);
    // Still 0.1 s short of the tip's one second; the 0.2 s further down brings it to 1.1 s, when
    // ShowTips must have returned.
    advance(0.9);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(shows("key_done"));
    advance(0.2);
    EXPECT_TRUE(returned);
    advance(0.5);
    EXPECT_EQ(overlays(), 0u) << screen();
    EXPECT_FALSE(hud.HUD());
}

TEST_F(HudTest, OverlappingWaitsEachCloseWithTheirOwnWork)
{
    hud.showWaiting(
        "key_first", [] { platform::foundation::sleepFor(1); }, true, nullptr);
    hud.showWaiting(
        "key_second", [] { platform::foundation::sleepFor(3); }, true, nullptr);
    // Taken after the second call, so the comparison below shows that the end of the first work
    // leaves this overlay in place.
    auto second = hud.HUD();
    settle();
    EXPECT_TRUE(shows("key_first"));
    EXPECT_TRUE(shows("key_second"));
    // 1.5 s lies between the two sleeps of 1 s and 3 s; the later 2.0 s makes 3.5 s, past both.
    advance(1.5);
    EXPECT_FALSE(shows("key_first")) << screen();
    EXPECT_TRUE(shows("key_second")) << screen();  // its work still runs
    EXPECT_EQ(hud.HUD(), second);
    advance(2.0);
    EXPECT_EQ(overlays(), 0u) << screen();
    EXPECT_FALSE(hud.HUD());
}

TEST_F(HudTest, ATipOnTheMainThreadKeepsTheOverlayWithoutBlocking)
{
    const double before = platform::foundation::now().since1970;
    hud.showWaiting(
        "key_waiting", [] { platform::foundation::sleepFor(0.5); }, false, &m_screen->view());
    hud.ShowTips("key_note", 2.0, nullptr);
    // The exact comparison holds only if the clock stood still through both calls.
    EXPECT_EQ(platform::foundation::now().since1970, before);  // the main thread did not sleep
    EXPECT_TRUE(shows("key_note"));
    advance(1.0);  // the work is over, the tip stays its two seconds
    EXPECT_TRUE(shows("key_note")) << screen();
    advance(1.2);
    EXPECT_EQ(overlays(), 0u) << screen();
}

TEST_F(HudTest, WorkRunsOffTheMainThread)
{
    // Starts as true, so work that never ran would fail the check as well.
    std::atomic<bool> onMain{true};
    hud.showWaiting(
        "key_waiting", [&] { onMain = platform::foundation::isMainThread(); }, true, nullptr);
    settle();
    advance(0.5);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(overlays(), 0u);
}

TEST(MsgCenter, OneSlot)
{
    EXPECT_FALSE(QXMsgCenter::PopMsg());
    QXMsgCenter::PushMsg("first");
    QXMsgCenter::PushMsg("second");  // replaces the unread one
    EXPECT_EQ(QXMsgCenter::PopMsg(), "second");
    EXPECT_FALSE(QXMsgCenter::PopMsg());

    // Workers push while this thread pops.
    std::vector<std::thread> workers;
    std::atomic<int> popped{0};
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            // The factor 10000 keeps the texts of the threads apart: thread 3 pushes m30000 to
            // m31999.
            for (int i = 0; i < 2000; ++i) QXMsgCenter::PushMsg("m" + std::to_string(t * 10000 + i));
        });
    for (int i = 0; i < 4000; ++i)
        if (auto m = QXMsgCenter::PopMsg()) {
            EXPECT_EQ((*m)[0], 'm');
            ++popped;
        }
    for (auto& w : workers) w.join();
    // With the workers joined nothing refills the slot, so one pop, whether or not it finds a
    // message, must leave it empty.
    QXMsgCenter::PopMsg();
    EXPECT_FALSE(QXMsgCenter::PopMsg());
}

}  // namespace
}  // namespace talvo::app::test

// The live page names why a window could not play: a wrong password, a port
// nothing listens at and a device that never answers each put their own
// text, before the device and channel names, on the window's information
// bar as the screen shows it; the window offers its refresh button.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/core/QXPubfun.h"
#include "app/core/tests/LoginFailureCases.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"

namespace talvo::app::test {
namespace {

constexpr char kErrorsUser[] = "viewer";
constexpr char kErrorsPassword[] = "pw-Errors-3";
// The library's own login wait, which the live page leaves as it is.
constexpr int kLibraryLoginWaitMs = 5000;

class LiveLoginErrorsTest : public LiveDemoTest {
protected:
    LiveLoginErrorsTest() : LiveDemoTest({.user = kErrorsUser, .password = kErrorsPassword}) {}
};

TEST_F(LiveLoginErrorsTest, EachFailureShowsItsCauseOnTheWindowsBar)
{
    ShortLoginWait wait(1500, kLibraryLoginWaitMs);
    std::set<std::string> texts;
    int w = 0;
    for (const LoginFailureCase& c : kLoginFailureCases) {
        SCOPED_TRACE(c.name);
        LoginFailureTarget target(c.failure, m_device->port());
        ASSERT_NE(target.port, 0);
        const bool wrong = c.failure == LoginFailure::WrongPassword;
        auto device = addLiveDemo(std::string("live-errors-") + std::to_string(w), target.port, kErrorsUser,
                                  wrong ? "not-the-password" : kErrorsPassword, 1);
        device->m_szDeviceName = std::string("Demo") + std::to_string(w);
        manager().openVideo_atWindow(device->m_Channels[0], w);
        ASSERT_TRUE(waitLive([&] { return grid().getToolbarText(w) != ""; }, 15));

        const std::string cause = QXPubfun::DPLocalizedString(c.key);
        const std::string want = cause + " - " + device->m_szDeviceName + "-Cam01";
        EXPECT_EQ(grid().getToolbarText(w), want);
        const std::string screen = driver.screen();
        EXPECT_NE(screen.find("\"" + want + "\""), std::string::npos) << screen;
        EXPECT_FALSE(grid().isStreamPlayed(w));
        texts.insert(cause);
        ++w;
    }
    EXPECT_EQ(texts.size(), std::size(kLoginFailureCases));
    EXPECT_TRUE(onScreen("image:livepreview_body_refresh_n")) << driver.screen();
    EXPECT_EQ(m_device->liveStreamCount(), 0u);
}

}  // namespace
}  // namespace talvo::app::test

// The door live view names why a station could not play: a wrong password,
// a port nothing listens at and a station that never answers each show
// their own text before the station's name on the strip over the video, as
// the screen shows it.
#include <set>
#include <string>

#include "app/core/tests/LoginFailureCases.h"
#include "app/door/DoorLiveInfoView.h"
#include "app/door/tests/DoorStationFixture.h"

namespace talvo::app::test {
namespace {

// The login wait the app's start-up sets.
constexpr int kAppLoginWaitMs = 10000;

class DoorLoginErrorsTest : public DoorStationTest {};

TEST_F(DoorLoginErrorsTest, EachFailureShowsItsCauseBeforeTheStationsName)
{
    // The station checks logins with a password the stored one is not.
    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    options.user = "admin";
    options.password = "the-right-one";
    auto guarded = station(options, "Front gate");
    openDoorRoot();
    ShortLoginWait wait(1500, kAppLoginWaitMs);

    std::set<std::string> texts;
    int n = 0;
    for (const LoginFailureCase& c : kLoginFailureCases) {
        SCOPED_TRACE(c.name);
        LoginFailureTarget target(c.failure, demo().port());
        ASSERT_NE(target.port, 0);
        std::shared_ptr<DoorDevice> s = guarded;
        if (c.failure != LoginFailure::WrongPassword) {
            s = std::make_shared<DoorDevice>(*guarded);
            s->m_szUUID = "door-errors-" + std::to_string(n);
            s->m_szDeviceName = "Gate " + std::to_string(n);
            s->m_nPort = target.port;
            m_stations.push_back(s);
        }
        const std::string name = " -- " + s->m_szDeviceName;
        live().openVideo(s);
        ASSERT_TRUE(until([&] {
            const std::string t = live().infoView()->infoText();
            return t.size() > name.size() && t.compare(t.size() - name.size(), name.size(), name) == 0;
        })) << live().infoView()->infoText();

        const std::string cause = QXPubfun::DPLocalizedString(c.key);
        EXPECT_EQ(live().infoView()->infoText(), cause + name);
        EXPECT_NE(screen().find("\"" + cause + name + "\""), std::string::npos) << screen();
        texts.insert(cause);
        live().closeVideo();
        ++n;
    }
    EXPECT_EQ(texts.size(), std::size(kLoginFailureCases));
    EXPECT_EQ(demo().liveStreamCount(), 0u);
}

// A station refused for its credentials is not logged in again by itself
// (each wrong attempt counts toward locking the user): back from the
// background the stopped window says why without a login; a tap on its
// refresh button is a person's new try. (The foreground's restart of a
// stopped window played nothing at all: it handed the manager its own
// station, which the restart's close emptied.)
TEST_F(DoorLoginErrorsTest, ARefusedStationIsNotTriedAgainBackFromTheBackground)
{
    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    options.user = "admin";
    options.password = "the-right-one";
    auto s = station(options, "Front gate");
    openDoorRoot();
    live().openVideo(s);
    const std::string name = " -- Front gate";
    ASSERT_TRUE(until([&] { return demo().loginsRefused() == 1 && live().infoView()->infoText().size() > name.size(); }))
        << live().infoView()->infoText();
    ASSERT_TRUE(m_driver.background().ok);
    turn(0.5);
    ASSERT_TRUE(m_driver.foreground().ok);
    const std::string kept = QXPubfun::DPLocalizedString("door_login_not_retried");
    EXPECT_TRUE(until([&] { return live().infoView()->infoText().find(kept) != std::string::npos; }))
        << live().infoView()->infoText();
    turn(1.0);
    EXPECT_EQ(demo().loginsRefused(), 1u);
    EXPECT_TRUE(screen().find("image=livepreview_body_refresh_n") != std::string::npos) << screen();

    live().liveManager()->refreshAt(0);
    EXPECT_TRUE(until([&] { return demo().loginsRefused() == 2; }));
}

}  // namespace
}  // namespace talvo::app::test

// The live page's colour and light panels against the demo device: the
// records the device receives (read back with python3's json), clamping at
// both ends, the default colour keeping gamma, the hue under "chroma", the
// flash-light capability check and the failures that keep the panels shut.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/QXHudPrecess.h"
#include "app/live/ColorPanel.h"
#include "app/live/LightPanel.h"
#include "app/live/VerticalButtomBar.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/video/PlayWindow.h"
#include "platform/ui/Event.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRemoteConfig.h"

namespace talvo::app::test {
namespace {

// Drives the live page through button presses and panel events and judges the outcome by what the
// demo device holds afterwards, not by the page's own state alone. The fixture seeds the device's
// tables and counts its reads, a channel is then put into window 0, and pressing a bar button
// makes the page read the matching record before the panel opens. Panel events then make the page
// write the record back. Those round trips are asynchronous, so a test waits for the write count
// and for the overlay to go before it reads a table or sends the next event.
constexpr char kSetUser[] = "viewer";
constexpr char kSetPassword[] = "pw-Colour-7";

// Three channels of one colour entry each (channel 1 in the all-channels
// form).
const char kColourTable[] =
    R"([[{"Brightness":100,"Contrast":0,"Saturation":40,"Hue":30,"Gamma":20,"TimeSection":"1 00:00:00-12:00:00"}],)"
    R"([[{"Brightness":1,"Contrast":1,"Saturation":1,"Hue":1,"Gamma":1,"TimeSection":"1 00:00:00-12:00:00"}],)"
    R"([{"Brightness":2,"Contrast":2,"Saturation":2,"Hue":2,"Gamma":2,"TimeSection":"1 00:00:00-12:00:00"}]],)"
    R"([{"Brightness":50,"Contrast":50,"Saturation":50,"Hue":50,"Gamma":50,"TimeSection":"1 00:00:00-12:00:00"}]])";

// Shared set-up for the panel tests: a three-channel device whose configuration lives in m_rc, so
// a test can change a table or inject a fault at any moment and the page's next read or write
// meets it.
class LiveDeviceSettingsTest : public LiveDemoTest {
protected:
    LiveDeviceSettingsTest() : LiveDemoTest({.channels = 3, .user = kSetUser, .password = kSetPassword}) {}
    void SetUp() override
    {
        // Checked before the base set-up, because GTEST_SKIP returns from this function and so no
        // device work is begun when the tables could not be read back.
        const std::string missing = talvo::test::missingPython();
        if (!missing.empty()) GTEST_SKIP() << missing;
        LiveDemoTest::SetUp();
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        talvo::demo::installRemoteConfig(device, &m_rc);
        m_rc.manager.setTable("VideoColor", kColourTable);
        // The first flag is the flash-light capability, which the light panel needs to open; the
        // last test switches it off.
        m_rc.setAlarmCaps(true, false);
        // Notes the reads that reach the device, so tests can tell a read that was asked and
        // failed from one that was never asked.
        m_rc.setObserver([this](const std::string& method, const std::string& name) { m_reads.note(method, name); });
    }

    // Channel `channel` playing in window 0, selected.
    void openChannel(int channel)
    {
        auto d = addDemo("live-settings-demo");
        ASSERT_TRUE(playInFirstWindow(page(), d->m_Channels[static_cast<size_t>(channel)]));
    }
    size_t writes() const { return m_rc.writes().size(); }
    // A panel event whose write the device has received.
    void eventWritten(long event, int value)
    {
        const size_t before = writes();
        page().onPanelEvent_Value(event, value);
        ASSERT_TRUE(waitLive([&] { return writes() == before + 1; }, 10)) << event;
        ASSERT_TRUE(waitLive(liveOverlayGone, 10));
    }
    // `expression` of the stored table `t` of `name`, as python3 prints it.
    std::string stored(const std::string& name, const std::string& expression)
    {
        const std::string path = m_dir.file("table.json");
        const std::string script = m_dir.file("expression.py");
        EXPECT_TRUE(talvo::test::writeFile(path, m_rc.manager.table(name)));
        EXPECT_TRUE(talvo::test::writeFile(
            script, "import json, sys\nt = json.load(open(sys.argv[1]))\nprint(" + expression + ")\n"));
        const auto r = talvo::test::runCommand(talvo::test::python3() + " " + script + " " + path);
        EXPECT_EQ(r.status, 0) << r.output;
        // print ends its output with a newline, which would break the exact comparisons.
        std::string out = r.output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    talvo::demo::RemoteConfigDevice m_rc;
    LiveConfigReads m_reads;
    talvo::test::TempDir m_dir{"live-settings"};  // removed with the test
};

TEST_F(LiveDeviceSettingsTest, ColourStepsClampAndTheDefaultKeepsGamma)
{
    openChannel(0);
    press(*page().verticalBar()->btnColor);
    ASSERT_TRUE(waitLive([&] { return page().colorPanel()->isPannelOpen(); }, 10));
    EXPECT_EQ(page().colorPanel()->winIndex(), 0);
    // Hue 30 and Saturation 40 differ in the seeded record, so swapping the two under "chroma"
    // would show here.
    const auto values = manager().colorValues();
    EXPECT_EQ(values.at("brightness"), 100);
    EXPECT_EQ(values.at("contrast"), 0);
    EXPECT_EQ(values.at("chroma"), 30) << "the hue";
    EXPECT_EQ(values.at("saturation"), 40);

    const std::string entry = "t[0][0]";
    struct Step {
        long event;
        int value;
        const char* field;
        const char* expected;
    };
    // The steps build on one another: Contrast is first held at 0 and then raised to 10, which
    // shows that the clamped value, not -10, was kept.
    const Step steps[] = {
        {53, 1, "Brightness", "100"},  // 100 + 10 stays 100
        {54, 0, "Contrast", "0"},      // 0 - 10 stays 0
        {55, 1, "Hue", "40"},
        {56, 5, "Saturation", "30"},   // any value but 1 lowers
        {54, 1, "Contrast", "10"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        eventWritten(s.event, s.value);
        EXPECT_EQ(stored("VideoColor", entry + "['" + s.field + "']"), s.expected);
    }
    EXPECT_EQ(stored("VideoColor", entry + "['Gamma']"), "20");

    // The four values stand at 100, 10, 40 and 30 by now, so a reset that missed one of them would
    // show; Gamma must stay at its seeded 20.
    eventWritten(57, 0);
    EXPECT_EQ(stored("VideoColor", "[" + entry + "[k] for k in ('Brightness','Contrast','Hue','Saturation','Gamma')]"),
              "[50, 50, 50, 50, 20]");
    EXPECT_EQ(stored("VideoColor", "t[2][0]['Brightness']"), "50") << "other channels untouched";
    // Channel 1 is nested one list deeper than the others, and that form must survive the writes
    // to channel 0.
    EXPECT_EQ(stored("VideoColor", "t[1][0][0]['Brightness']"), "1");

    // The button again closes the panel.
    press(*page().verticalBar()->btnColor);
    EXPECT_FALSE(page().colorPanel()->isPannelOpen());
}

TEST_F(LiveDeviceSettingsTest, AColourReadThatYieldsNoRecordOpensNoPanel)
{
    openChannel(0);
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        // The device refuses the read (it has no colour block to fall back on).
        {"refused",
         [&] {
             talvo::demo::RemoteConfigDevice::Fault refused;
             refused.resultFalse = true;
             m_rc.setFault("VideoColor", refused);
         }},
        // The channel's entry is not a list of colour sections.
        {"not one record",
         [&] {
             // An empty fault lifts the refusal of the case before, so this read succeeds and only
             // the record's shape can stop the panel.
             m_rc.setFault("VideoColor", {});
             m_rc.manager.setTable("VideoColor", R"([{"Brightness":100},[],[]])");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Counted before the press, so that the wait cannot be satisfied by a read from the
        // previous case.
        const size_t before = m_reads.count("VideoColor");
        press(*page().verticalBar()->btnColor);
        ASSERT_TRUE(waitLive([&] { return m_reads.count("VideoColor") > before; }, 10));
        const auto tipShown = [&] { return driver.screen().find("\"common_msg_get_cfg_failed\"") != std::string::npos; };
        EXPECT_TRUE(waitLive(tipShown, 10)) << driver.screen();
        ASSERT_TRUE(waitLive(liveOverlayGone, 10));
        EXPECT_FALSE(page().colorPanel()->isPannelOpen());
        EXPECT_EQ(writes(), 0u);
    }
}

TEST_F(LiveDeviceSettingsTest, LightSwitchAndBrightnessStepsReachTheDeviceWithTheScheduleKept)
{
    // The seeded light with its week schedule, at 95.
    std::string light = m_rc.manager.table("FlashLight");
    const auto at = light.find("\"Brightness\":60");
    ASSERT_NE(at, std::string::npos) << light;
    // The 15 characters replaced are the whole matched text, so the rest of the record, its
    // schedule included, stays as seeded.
    light.replace(at, 15, "\"Brightness\":95");
    m_rc.manager.setTable("FlashLight", light);
    openChannel(0);
    const std::string schedule = stored("FlashLight", "t['TimeSection']");
    press(*page().verticalBar()->btnLight);
    ASSERT_TRUE(waitLive([&] { return page().lightPanel()->isPannelOpen(); }, 10));
    EXPECT_TRUE(page().lightPanel()->pushSwitch->isOn());
    EXPECT_EQ(page().lightPanel()->winIndex(), 0);

    struct Step {
        long event;
        int value;
        const char* brightness;
    };
    // From 95 a step up gives 105, held at 100; a second stays at 100. The value 0 lowers to 90,
    // and 2 lowers as well, to 80, since only 1 raises.
    const Step steps[] = {{52, 1, "100"}, {52, 1, "100"}, {52, 0, "90"}, {52, 2, "80"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        eventWritten(s.event, s.value);
        EXPECT_EQ(stored("FlashLight", "t['Brightness']"), s.brightness);
    }
    eventWritten(4096, 0);
    EXPECT_EQ(stored("FlashLight", "t['Enable']"), "False");
    // Any value but 0 counts as on, here 5.
    eventWritten(4096, 5);
    EXPECT_EQ(stored("FlashLight", "t['Enable']"), "True");
    EXPECT_EQ(stored("FlashLight", "t['TimeSection']"), schedule);

    // Read again from 5: a darker step writes 0.
    press(*page().verticalBar()->btnLight);
    EXPECT_FALSE(page().lightPanel()->isPannelOpen());
    // Changed while the panel is shut, so the next opening must read the record afresh: the switch
    // shows off, and a step down from 5 gives -5, held at 0.
    m_rc.manager.setTable("FlashLight", R"({"Brightness":5,"Enable":false})");
    press(*page().verticalBar()->btnLight);
    ASSERT_TRUE(waitLive([&] { return page().lightPanel()->isPannelOpen(); }, 10));
    EXPECT_FALSE(page().lightPanel()->pushSwitch->isOn());
    eventWritten(52, 0);
    EXPECT_EQ(stored("FlashLight", "t['Brightness']"), "0");
}

TEST_F(LiveDeviceSettingsTest, LightPanelStaysShutWithoutAFlashOrWhenTheWriteIsRefused)
{
    m_rc.setAlarmCaps(false, false);
    openChannel(0);
    press(*page().verticalBar()->btnLight);
    ASSERT_TRUE(waitLive(liveOverlayGone, 10));
    EXPECT_FALSE(page().lightPanel()->isPannelOpen());
    EXPECT_EQ(m_reads.count("FlashLight"), 0u) << "no light read without a flash light";

    // With a flash light, a refused write turns the switch off.
    m_rc.setAlarmCaps(true, false);
    press(*page().verticalBar()->btnLight);
    ASSERT_TRUE(waitLive([&] { return page().lightPanel()->isPannelOpen(); }, 10));
    // The switch has to be on first, or its turning off after the refusal would prove nothing.
    ASSERT_TRUE(page().lightPanel()->pushSwitch->isOn());
    talvo::demo::RemoteConfigDevice::Fault refused;
    refused.refuseSet = true;
    m_rc.setFault("FlashLight", refused);
    // Takes out a message left waiting from earlier, so the one popped at the end comes from the
    // refused write.
    QXMsgCenter::PopMsg();
    page().onPanelEvent_Value(52, 1);
    EXPECT_TRUE(waitLive([&] { return liveOverlayGone() && !page().lightPanel()->pushSwitch->isOn(); }, 10));
    // The device counts the write although it refuses it, so one means the page tried once and did
    // not repeat it.
    EXPECT_EQ(writes(), 1u);
    // The failure waits in the message hand-off; the live screen shows no tip.
    EXPECT_EQ(driver.screen().find("\"common_msg_get_cfg_failed\""), std::string::npos) << driver.screen();
    EXPECT_EQ(QXMsgCenter::PopMsg(), std::optional<std::string>("common_msg_get_cfg_failed"));
}

}  // namespace
}  // namespace talvo::app::test

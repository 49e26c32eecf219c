// The program's door-station console: ring marks the call "Calling" and
// writes one payload per subscribed phone; hangup ends the call ("Idle").
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoPush.h"
#include "tools/demo-device/DemoStationConsole.h"
#include "tools/demo-device/DemoVideoTalk.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::demo {
namespace {

TEST(DemoStationConsoleTest, RingHangupAndUnknownCommands)
{
    talvo::test::TempDir dir("station-console");
    std::filesystem::create_directories(dir.file("push"));
    ConfigManager configs;
    // One phone is set up, and its only subscription is to "CallNoAnswered". Ring reaches it all
    // the same, while hangup finds no subscriber to tell, hence "rang 1" and "told 0" in the
    // table.
    configs.setTable("MobilePushNotificationCfg",
                     R"({"p":{"DevID":"1","DevName":"Gate","Subscribes":[{"Code":"CallNoAnswered"}]}})");
    // Each object is handed ones declared above it, so this order must stay: whatever is used is
    // built first and destroyed last.
    DemoDomain domain(DemoVideoTalk::objects());
    DemoVideoTalk phone(domain);
    DemoPush push(dir.file("push"), configs, &phone);
    DemoStationConsole console(push, phone);

    struct Case {
        const char* line;
        const char* answer;
        const char* state;  // of call "c-1" afterwards
    };
    // The rows share one console and one phone, so each starts from the state the row before left.
    // The second ring puts the call back to "Calling", which lets the two rejected lines show that
    // an unknown command changes nothing. Hangup without a call name is rejected as unknown too.
    const Case cases[] = {
        {"ring c-1", "rang 1 phone(s)", "Calling"},
        {"hangup c-1", "hung up c-1, told 0 subscriber(s)", "Idle"},
        {"ring c-1 2", "rang 1 phone(s)", "Calling"},
        {"hangup", "unknown command: hangup", "Calling"},
        {"dance c-1", "unknown command: dance c-1", "Calling"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console.execute(c.line), c.answer) << c.line;
        EXPECT_EQ(phone.callState("c-1"), c.state) << c.line;
    }
}

}  // namespace
}  // namespace talvo::demo

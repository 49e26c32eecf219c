/*
 * Checks how a push notification's payload is turned into a channel number, a text or a complete
 * alarm, and which payloads are refused. Each payload is written as JSON, parsed by json() and
 * handed to the reader. Alarms and texts come back as pointers into the parsed values, so these
 * must outlive the results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/PushPayload.h"
#include "platform/foundation/Json.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

// Text that does not parse gives a default Value instead of a failure, so a typing slip in a case
// could pass as a refusal.
fd::Value json(const std::string& text)
{
    return fd::jsonValue(text).value_or(fd::Value());
}

TEST(PushPayload, ChannelIsAWholeNumberAsTextOrNumber)
{
    // Text must be digits with at most one sign, and a number must have no fraction: 7.0 passes,
    // 2.5 does not. 2147483648 and -2147483649 lie just outside the range of int.
    const struct {
        const char* member;  // the "channel" member's JSON
        std::optional<int> channel;
    } cases[] = {
        {"\"3\"", 3},        {"\"+3\"", 3},       {"\"-2\"", -2},      {"7", 7},
        {"7.0", 7},          {"\"\"", {}},        {"\"+\"", {}},       {"\"3a\"", {}},
        {"\" 3\"", {}},      {"\"2147483648\"", {}}, {"2147483648", {}}, {"-2147483649", {}},
        {"2.5", {}},         {"1e300", {}},       {"true", {}},        {"null", {}},
        {"[1]", {}},         {"{\"n\":1}", {}},
    };
    for (const auto& c : cases) {
        const fd::Value info = json(std::string("{\"channel\":") + c.member + "}");
        ASSERT_TRUE(info.isDictionary()) << c.member;
        EXPECT_EQ(pushChannel(info["channel"]), c.channel) << c.member;
    }
}

TEST(PushPayload, AnAlarmNeedsItsFourMembersOfTheirKinds)
{
    const fd::Value aps = json(R"({"alert":"Motion\n2024-01-02 03:04:05","sound":"ring.wav"})");
    const fd::Value first = json(R"({"DevID":"sub-1","type":"VideoMotion","channel":"2"})");
    auto alarm = readPushAlarm(first, aps);  // its texts point into the payload
    ASSERT_TRUE(alarm);
    EXPECT_EQ(*alarm->deviceId, "sub-1");
    EXPECT_EQ(*alarm->type, "VideoMotion");
    EXPECT_EQ(*alarm->alert, "Motion\n2024-01-02 03:04:05");
    EXPECT_EQ(alarm->channel, 2);

    const fd::Value second = json(R"({"devid":"sub-2","type":"t","channel":0})");
    alarm = readPushAlarm(second, aps);
    ASSERT_TRUE(alarm);
    EXPECT_EQ(*alarm->deviceId, "sub-2");

    // Apart from the first and the last, each case lacks or spoils a single member.
    const char* refused[] = {
        R"({"DevID":5,"devid":"sub-1","type":"t","channel":1})",  // "DevID" there but no text
        R"({"type":"t","channel":1})",
        R"({"DevID":"a","channel":1})",
        R"({"DevID":"a","type":"t"})",
        R"({"DevID":"a","type":"t","channel":"x"})",
        R"(["DevID"])",
    };
    for (const char* info : refused) EXPECT_FALSE(readPushAlarm(json(info), aps)) << info;
    // This dictionary is complete, so the refusals that follow come from the aps part alone.
    const fd::Value info = json(R"({"DevID":"a","type":"t","channel":1})");
    EXPECT_FALSE(readPushAlarm(info, json(R"({"alert":1})")));
    EXPECT_FALSE(readPushAlarm(info, json(R"({"sound":"x"})")));
    EXPECT_FALSE(readPushAlarm(info, json("\"alert\"")));
    EXPECT_EQ(pushText(info, "type") ? *pushText(info, "type") : "", "t");
    EXPECT_EQ(pushText(info, "channel"), nullptr);
    EXPECT_EQ(pushText(info, "absent"), nullptr);
}

}  // namespace
}  // namespace talvo::app::test

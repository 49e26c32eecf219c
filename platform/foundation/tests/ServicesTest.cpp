/*
 * Exercises reachability, permissions, analytics and JSON text from the caller's side. Static
 * setters play the part of the network and the user, and the resulting notifications and answers
 * arrive through the main queue, so a test settles the loop before it looks at them. Analytics
 * calls are checked both in memory and in the file they are written to, and again after a platform
 * restart. The JSON cases are pure conversions and need no platform.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PlatformFixture.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {
namespace {

using ServicesTest = test::PlatformTest;

TEST_F(ServicesTest, ReachabilityStartsUnknownAndNotifiesEachChangeOnMain)
{
    auto monitor = Reachability::withHostName("www.example.org");
    EXPECT_EQ(monitor->currentReachabilityStatus(), NetworkStatus::Unknown);
    // An unknown status counts as not reachable.
    EXPECT_FALSE(monitor->isReachable());
    std::vector<std::string> heard;
    // The empty object puts no limit on the sender; the handler gets the monitor back from the
    // notification itself.
    NotificationCenter::defaultCenter().addObserver(kReachabilityChangedNotification, Value(), [&](const Notification& n) {
        auto m = n.object.objectAs<Reachability>();
        // A failed ASSERT leaves only this handler, not the test, which is why the count of
        // entries is checked later as well.
        ASSERT_TRUE(m);
        EXPECT_TRUE(isMainThread());
        heard.push_back(m->isReachable() ? "reachable" : "unreachable");
    });
    Reachability::setNetworkStatus(NetworkStatus::ReachableViaWiFi);  // not started yet: silent
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_TRUE(heard.empty());
    // Starting reports nothing by itself although the status is already WiFi; the first entry
    // heard comes from the first change below.
    monitor->startNotifier();
    // Down and up twice; a repeat of the same status is no change.
    for (auto s : {NetworkStatus::NotReachable, NetworkStatus::ReachableViaWWAN, NetworkStatus::ReachableViaWWAN,
                   NetworkStatus::NotReachable, NetworkStatus::ReachableViaWiFi}) {
        Reachability::setNetworkStatus(s);
        EXPECT_TRUE(MainLoop::settle());
    }
    // Five settings give four entries, since the second WWAN is no change. WWAN and WiFi both
    // count as reachable.
    EXPECT_EQ(heard, (std::vector<std::string>{"unreachable", "reachable", "unreachable", "reachable"}));
    monitor->stopNotifier();
    Reachability::setNetworkStatus(NetworkStatus::NotReachable);
    EXPECT_TRUE(MainLoop::settle());
    // The count stays at 4, as a stopped monitor no longer reports.
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(ServicesTest, PermissionsTakeTheDriversAnswerOnce)
{
    EXPECT_EQ(Permissions::status(Permission::Microphone), AuthorizationStatus::NotDetermined);
    // Prepares what the user will say; the status is decided by the request that follows.
    Permissions::setAnswer(Permission::Microphone, false);
    std::vector<bool> answers;
    Permissions::request(Permission::Microphone, [&](bool g) { answers.push_back(g); });
    EXPECT_TRUE(answers.empty());  // the answer comes on the main queue
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_EQ(Permissions::status(Permission::Microphone), AuthorizationStatus::Denied);
    // Once determined the answer stands, whatever the user would say now.
    Permissions::setAnswer(Permission::Microphone, true);
    Permissions::request(Permission::Microphone, [&](bool g) { answers.push_back(g); });
    Permissions::request(Permission::Camera, [&](bool g) { answers.push_back(g); });
    EXPECT_TRUE(MainLoop::settle());
    // The first two are the microphone's, false again although the prepared answer is now true.
    // The camera had no prepared answer and is granted by default.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true}));
    // A request that is answered from the settled status is counted too.
    EXPECT_EQ(Permissions::requestCount(Permission::Microphone), 2);
    // Sets the status directly, without a request. Restricted then answers false, just as a denial
    // does.
    Permissions::setStatus(Permission::Photos, AuthorizationStatus::Restricted);
    Permissions::request(Permission::Photos, [&](bool g) { answers.push_back(g); });
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_FALSE(answers.back());
}

TEST_F(ServicesTest, AnalyticsRecordsCallsInMemoryAndAsJsonLines)
{
    std::string file = home() + "/analytics.jsonl";
    // Set before the other calls so that the file receives them all.
    Analytics::setJsonLinesFile(file);
    Analytics::setLogLevel(0);
    Analytics::setCrashReportEnabled(true);
    Analytics::start("session-key");
    MainLoop::advance(1.5);
    Analytics::beginEvent("QXOptionViewController");
    Analytics::endEvent("QXOptionViewController");
    auto records = Analytics::records();
    // The log level, the crash report switch, the start and the two events make five. Calls made
    // before the start are recorded, while choosing the file is not, so the start has index 2.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[2].call, "start");
    EXPECT_EQ(records[2].args["appKey"], Value("session-key"));
    EXPECT_TRUE(Analytics::isStarted());
    // Records carry the platform time, so the 1.5 s step appears exactly between the start and the
    // first event.
    EXPECT_DOUBLE_EQ(records[3].time.since1970 - records[2].time.since1970, 1.5);
    auto text = readFileBytes(file);
    ASSERT_TRUE(text);
    std::vector<Value> lines;
    size_t start = 0;
    std::string all = toString(*text);
    // Cuts the text at each line end and parses every line by itself. A last record without a line
    // end would be left out and fail the count below.
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1) {
        auto v = jsonValue(all.substr(start, nl - start));
        ASSERT_TRUE(v);
        lines.push_back(*v);
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["call"], Value("setCrashReportEnabled"));
    EXPECT_EQ(lines[1]["args"]["enabled"], Value(true));
    EXPECT_EQ(lines[3]["args"]["name"], Value("QXOptionViewController"));
    // Analytics that was never started stays off after a restart.
    startPlatform();
    // The restart builds a new platform on the same home folder, and neither the started state nor
    // the records may carry over.
    EXPECT_FALSE(Analytics::isStarted());
    EXPECT_TRUE(Analytics::records().empty());
}

TEST(JsonTest, PrettyAndCompactTextsRoundTrip)
{
    // Nested to four levels and more, with a negative number, an explicit null and a non-ASCII
    // name, so that one request covers the cases the writer must keep.
    Value request = Value::dictionary(
        {{"method", "configManager.setConfig"},
         {"params", Value::dictionary({{"channel", -1},
                                       {"name", "MobilePushNotificationCfg"},
                                       {"table", Value::dictionary({{"Subscribes", Value::array({Value::dictionary(
                                                                                    {{"Code", "CallNoAnswered"},
                                                                                     {"Sound", "b.caf"},
                                                                                     {"Indexs", Value::array({0})}}),
                                                                                Value::dictionary(
                                                                                    {{"Code", "ProfileAlarmTransmit"},
                                                                                     {"Indexs", Value::null()}})})},
                                                                   {"PeriodOfValidity", 31536000},
                                                                   {"DevName", "Tür 1"}})}})}});
    auto pretty = jsonText(request, JsonStyle::Pretty);
    ASSERT_TRUE(pretty);
    // The pretty form indents by two spaces for each level and puts a space on both sides of the
    // colon.
    EXPECT_NE(pretty->find("\n  \"method\" : \"configManager.setConfig\""), std::string::npos) << *pretty;
    // Non-ASCII text is written as it is and not as an escape.
    EXPECT_NE(pretty->find("\"DevName\" : \"Tür 1\""), std::string::npos);
    auto compact = jsonText(request, JsonStyle::Compact);
    ASSERT_TRUE(compact);
    // The compact form has no line break at all, so a whole request fits on one line.
    EXPECT_EQ(compact->find('\n'), std::string::npos);
    EXPECT_EQ(*jsonValue(*pretty), request);
    EXPECT_EQ(*jsonValue(*compact), request);
    EXPECT_TRUE((*jsonValue(*compact))["params"]["table"]["Subscribes"][1]["Indexs"].isNull());
    // Not writable: a bare string at the top, a date, a NaN.
    std::string error;
    // The top level has to be an array or a dictionary. Dates and NaN have no JSON form, so they
    // are refused even inside an array.
    EXPECT_FALSE(jsonText(Value("x"), JsonStyle::Compact, &error));
    EXPECT_FALSE(jsonText(Value::array({Date{0}}), JsonStyle::Compact));
    EXPECT_FALSE(jsonText(Value::array({std::nan("")}), JsonStyle::Compact));
    EXPECT_FALSE(jsonValue("{\"a\": 1", &error));
    // A complete value followed by more text is an error, not a partial success.
    EXPECT_FALSE(jsonValue("{} trailing", &error));
    // 9223372036854775807 is the largest 64-bit integer. Read through a double it would round up
    // to 2 to the power of 63, so whole numbers must stay integers.
    EXPECT_EQ(*jsonValue("[1, 1.5, 9223372036854775807, true]"),
              Value::array({1, 1.5, int64_t{9223372036854775807}, true}));
}

}  // namespace
}  // namespace talvo::platform::foundation

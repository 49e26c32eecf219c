// The alarm linkage's record runs to hundreds of kilobytes: a conversion of
// any name that carries one takes at most one heap block of that order (its
// working copy, or none when it converts in place) and keeps none on the
// stack, whatever the number of entries. Large blocks are counted through
// the sanitizers' allocation hooks (address or thread sanitizer).
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_versioned.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ALARM_ALLOC_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ALARM_ALLOC_HOOKS 1
#endif

#ifdef ALARM_ALLOC_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace alarm_linkage_alloc_test {
using ConfigSdk::GetTimeSection;
using ConfigSdk::SetTimeSection;

// Anything this large is a linkage record or a copy of one.
constexpr std::size_t kLarge = 64 * 1024;

std::atomic<bool> g_armed{false};
std::atomic<int> g_large{0};

#ifdef ALARM_ALLOC_HOOKS
void onMalloc(const volatile void*, std::size_t size)
{
    if (size >= kLarge && g_armed.load(std::memory_order_relaxed)) {
        g_large.fetch_add(1, std::memory_order_relaxed);
    }
}
void onFree(const volatile void*) {}

bool hooksInstalled()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    return installed;
}
#endif

const char* const kHandler =
    R"("EventHandler":{"TimeSection":[["1 00:00:00-23:59:59"]],"RecordEnable":true,"RecordChannels":[0,1],)"
    R"("PtzLink":[["Preset",1,0,0,0]],"SnapshotTitle":[{"Text":"gate"}],"MonitorTour":[{"Enable":true,)"
    R"("Channels":[1,2]}],"DB":["faces"],"MailDetail":{"AttachmentType":"video","MaxSize":5}})";

struct NameCase {
    const char* name;
    uint32_t size;
    bool versioned;  // the caller's size word leads each record
    int entries;     // records of one answer
};

const NameCase kNames[] = {
    {"Alarm", sizeof(tagCFG_ALARMIN_INFO), false, 1},
    {"NetAlarm", sizeof(tagCFG_NETALARM_INPUT_INFO), false, 1},
    {"MotionDetect", sizeof(tagCFG_MOTION_INFO), false, 1},
    {"LossDetect", sizeof(tagCFG_VIDEO_LOSS_INFO), false, 1},
    {"BlindDetect", sizeof(tagCFG_SHELTER_INFO), false, 1},
    {"IPConflict", sizeof(tagCFG_LINKED_ALARM_INFO), false, 1},
    {"StorageLowSpace", sizeof(tagCFG_STORAGE_LOW_SPACE_INFO), false, 1},
    {"DiskFluxAlarm", sizeof(tagCFG_FLUX_ALARM_INFO), false, 1},
    {"TemperatureAlarm", sizeof(tagAV_CFG_TemperatureAlarm), true, 16},
    {"FanSpeedAlarm", sizeof(tagAV_CFG_FanSpeedAlarm), true, 16},
};

std::string answerOf(const NameCase& c)
{
    const std::string entry = std::string(R"({"Enable":true,)") + kHandler + "}";
    std::string table = entry;
    if (c.versioned) {
        table = "[";
        for (int i = 0; i < c.entries; ++i) {
            table += (i ? "," : "") + entry;
        }
        table += "]";
    }
    return R"({"result":true,"params":{"channel":0,"table":)" + table + "}}";
}

struct Counts {
    std::string name;
    int parse = -1;
    int packet = -1;
    bool ok = false;
};

struct Job {
    std::vector<Counts> counts;
};

void* convertAll(void* p)
{
    auto* job = static_cast<Job*>(p);
    for (const NameCase& c : kNames) {
        Counts n;
        n.name = c.name;
        const std::string answer = answerOf(c);
        const std::size_t length = static_cast<std::size_t>(c.size) * static_cast<std::size_t>(c.entries);
        std::vector<uint8_t> records(length, 0);
        for (int i = 0; c.versioned && i < c.entries; ++i) {
            std::memcpy(records.data() + static_cast<std::size_t>(i) * c.size, &c.size, sizeof c.size);
        }
        std::vector<char> text(1 << 20);
        unsigned int returned = 0;
        g_large = 0;
        g_armed = true;
        const int parsed = CLIENT_ParseData(c.name, answer.c_str(), records.data(), static_cast<unsigned>(length),
                                            &returned);
        g_armed = false;
        n.parse = g_large;
        g_large = 0;
        g_armed = true;
        const int packed =
            CLIENT_PacketData(c.name, records.data(), returned, text.data(), static_cast<unsigned>(text.size()));
        g_armed = false;
        n.packet = g_large;
        n.ok = parsed == 1 && packed == 1 && returned == length;
        job->counts.push_back(n);
    }
    return nullptr;
}

TEST(AlarmLinkageAlloc, EveryNameConvertsWithAtMostOneLargeBlockAndOnASmallStack)
{
#ifndef ALARM_ALLOC_HOOKS
    GTEST_SKIP() << "needs the address sanitizer's allocation hooks (dev preset) to count heap blocks";
#else
    ASSERT_TRUE(hooksInstalled());
    Job job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // smaller than one linkage record: a copy of one on the stack would overflow
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, convertAll, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(job.counts.size(), std::size(kNames));
    for (const Counts& n : job.counts) {
        SCOPED_TRACE(n.name);
        EXPECT_TRUE(n.ok);
        EXPECT_LE(n.parse, 1);
        EXPECT_LE(n.packet, 1);
    }
#endif
}

// The versioned linkage is read in place in a working record prepared by its
// layout: that preparation must leave what clearing and InitEventHandler leave.
TEST(AlarmLinkageAlloc, LayoutPreparationIsInitEventHandler)
{
    auto byLayout = std::make_unique<tagAV_CFG_EventHandler>();
    auto byInit = std::make_unique<tagAV_CFG_EventHandler>();
    std::memset(byLayout.get(), 0, sizeof(tagAV_CFG_EventHandler));
    std::memset(byInit.get(), 0xEE, sizeof(tagAV_CFG_EventHandler));
    ParamCopy::Prepare(ParamCopy::kEventHandler, byLayout.get());
    NetSDK::Json::Value empty(NetSDK::Json::objectValue);
    ConfigSdk::ParseEventHandler(empty, *byInit);
    EXPECT_EQ(std::memcmp(byLayout.get(), byInit.get(), sizeof(tagAV_CFG_EventHandler)), 0);
}

// The versioned week reads and writes its usual texts without the scanner and
// the formatter: every shape gives what they give.
TEST(AlarmLinkageAlloc, VersionedSectionsAsTheScannerAndFormatterHaveThem)
{
    const char* const texts[] = {"1 08:00:00-18:00:00", "0 00:00:00-23:59:59", "-3 01:02:03-04:05:06",
                                 "1 8:00:00-18:00:00",  "7 08:00",             "123456789012 01:00:00-02:00:00",
                                 "x",                   "",                    "+5 01:00:00-02:00:00",
                                 "2 99:99:99-99:99:99"};
    NetSDK::Json::Value in(NetSDK::Json::objectValue);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        in["TimeSection"][static_cast<NetSDK::Json::ArrayIndex>(i / 6)][static_cast<NetSDK::Json::ArrayIndex>(i % 6)] =
            texts[i];
    }
    auto h = std::make_unique<tagAV_CFG_EventHandler>();
    ConfigSdk::ParseEventHandler(in, *h);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        AV_CFG_TimeSection expected{};
        GetTimeSection(texts[i], expected);
        expected.nStructSize = sizeof expected;
        EXPECT_EQ(std::memcmp(&h->stuTimeSection[i], &expected, sizeof expected), 0);
    }
    // out of the two-digit range and negative fields: the formatter's text
    const int32_t fields[][7] = {{1, 8, 0, 0, 18, 0, 0}, {-1, 0, 0, 0, 0, 0, 0}, {5, 100, 0, 0, 1, 2, 3},
                                 {2, -1, 0, 0, 0, 0, 0},  {2147483647, 23, 59, 59, 0, 0, 0}};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        AV_CFG_TimeSection& s = h->stuTimeSection[i];
        std::memcpy(&s.nMask, fields[i], sizeof fields[i]);
    }
    NetSDK::Json::Value out;
    ConfigSdk::PacketEventHandler(*h, out);
    for (std::size_t i = 0; i < 42; ++i) {
        NetSDK::Json::Value expected;
        SetTimeSection(expected, h->stuTimeSection[i]);
        EXPECT_EQ(out["TimeSection"][static_cast<NetSDK::Json::ArrayIndex>(i / 6)]
                     [static_cast<NetSDK::Json::ArrayIndex>(i % 6)]
                         .asString(),
                  expected.asString())
            << i;
    }
}

}  // namespace alarm_linkage_alloc_test

// Helpers of the event tests: fixture loading, decoding a notification into
// records keyed by code, and field comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "netsdk/requests/EventDecoder.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ListenRequests.h"
#include "netsdk/requests/tests/JsonTestUtil.h"
#include "tools/testsupport/TestSupport.h"

namespace eventtest {

using NetSDK::Json::Value;

inline std::string fixtureText(const std::string& name)
{
    return talvo::test::readFile(talvo::test::sourceDir() + "/netsdk/requests/tests/fixtures/events/" + name);
}

using reqtest::parse;

// One decoded entry of a notification with the entry it came from.
struct Decoded {
    __EVENT_DATA record{};
    Value entry;
};

// Decodes every entry of a notification fixture through the listen request
// and keys the records by code. The request's list is taken and released by
// the caller through release().
class NotificationRun {
public:
    explicit NotificationRun(const std::string& fixture)
    {
        std::string text = fixtureText(fixture);
        root = parse(text);
        request.m_requestKind = LISTEN_KIND_EVENT_ATTACH;
        result = request.Deserialize(text.c_str(), static_cast<int>(text.size()));
        records = request.TakeEvents();
        const Value& list = root["params"]["eventList"];
        auto it = records.begin();
        for (unsigned i = 0; i < list.size() && it != records.end(); ++i, ++it) {
            byCode[(*it)->nCode] = *it;
            entries[(*it)->nCode] = list[i];
        }
    }
    ~NotificationRun()
    {
        for (__EVENT_DATA* r : records) {
            request.DelEventData(r);
            delete r;
        }
    }
    NotificationRun(const NotificationRun&) = delete;
    NotificationRun& operator=(const NotificationRun&) = delete;

    CReqListenEvent request;
    Value root;
    int result = 0;
    std::list<__EVENT_DATA*> records;
    std::map<int, __EVENT_DATA*> byCode;
    std::map<int, Value> entries;
};

inline void expectTime(const NET_TIME& t, uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s)
{
    EXPECT_EQ(t.dwYear, y);
    EXPECT_EQ(t.dwMonth, mo);
    EXPECT_EQ(t.dwDay, d);
    EXPECT_EQ(t.dwHour, h);
    EXPECT_EQ(t.dwMinute, mi);
    EXPECT_EQ(t.dwSecond, s);
}

// 1714979289 = 2024-05-06 07:08:09 UTC, the time of most fixture events.
inline void expectFixtureTime(const NET_TIME& t)
{
    expectTime(t, 2024, 5, 6, 7, 8, 9);
}

inline void expectFixtureTime(const NET_TIME_EX& t, uint32_t ms = 0)
{
    expectTime(NET_TIME{t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond}, 2024, 5, 6, 7, 8, 9);
    EXPECT_EQ(t.dwMillisecond, ms);
    EXPECT_EQ(t.dwReserved[0], 0u);
    EXPECT_EQ(t.dwReserved[1], 0u);
}

// The GPS status a record should hold: the shared reader applied to the
// entry's "Data"."GPS" (or an untouched zero record when absent and only read
// when present).
inline void expectGps(const _NET_GPS_STATUS_INFO& actual, const Value& gps, bool onlyWhenPresent)
{
    _NET_GPS_STATUS_INFO expected{};
    if (!onlyWhenPresent || !gps.isNull()) {
        ParseGPSStatusInfo(gps, &expected);
    }
    EXPECT_EQ(std::memcmp(&actual, &expected, sizeof expected), 0);
}

inline bool allZero(const void* p, std::size_t n)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// One row of a family table: the code and the field checks of its record.
struct Check {
    int code;
    std::function<void(const void* record, const Value& data)> verify;
};

// Runs a family: every code of the table must be decoded from the fixture,
// with the record length the table gives, and pass its checks.
template <typename Rows>
void runFamily(const std::string& fixture, const Rows& rows)
{
    NotificationRun run(fixture);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.records.size(), std::size(rows));
    for (const Check& row : rows) {
        SCOPED_TRACE("event code " + std::to_string(row.code));
        auto it = run.byCode.find(row.code);
        ASSERT_NE(it, run.byCode.end());
        const __EVENT_DATA* r = it->second;
        ASSERT_NE(r->pData, nullptr);
        EXPECT_EQ(r->nDataLen, NetSdkEvents::EventRecordLength(row.code));
        row.verify(r->pData, run.entries[row.code]["Data"]);
    }
}

}  // namespace eventtest

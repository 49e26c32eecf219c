// The device log: binary and text answers of one query, and the JSON log
// search answered from such queries.
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "netsdk/config/tests/NewConfigTestUtil.h"

using namespace newconfigtest;
using NetSDK::Json::Value;

namespace {

constexpr int kWait = 1000;

// Binary record i: the packed time of 2026-03-(1 + i % 28) 10:00:i%60, type i.
std::string rawRecord(int i)
{
    const uint32_t time = static_cast<uint32_t>(i % 60) | (10u << 12) | (static_cast<uint32_t>(1 + i % 28) << 17) |
                          (3u << 22) | (26u << 26);
    std::string r(16, '\0');
    std::memcpy(&r[0], &time, 4);
    // The type takes two bytes, low byte first, so that numbers above 255 survive: 299 is stored
    // as 0x2B, 0x01. The ten bytes after it stay zero.
    r[4] = static_cast<char>(i & 0xFF);
    r[5] = static_cast<char>(i >> 8);
    return r;
}

// A record's position is also its type, which lets a test tell from nLogType which record it was
// given.
std::vector<std::string> rawRecords(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(rawRecord(i));
    return out;
}

// The end number is exclusive: 140 to 150 asks for ten records, 140 to 149. The log type and
// channel stay 0 unless the test sets them afterwards.
QUERY_DEVICE_LOG_PARAM query(int start, int end, uint8_t layout)
{
    QUERY_DEVICE_LOG_PARAM q{};
    q.stuStartTime = {2026, 3, 1, 0, 0, 0};
    q.stuEndTime = {2026, 3, 31, 23, 59, 59};
    q.nStartNum = start;
    q.nEndNum = end;
    q.nLogStuType = layout;
    return q;
}

}  // namespace

TEST_F(NewConfigTest, BinaryLogRecordsFromTheStartNumber)
{
    m_manager.setLogRecords(rawRecords(300));  // three pieces of the answer
    // Binary records are stored as short records, one after another, for either layout asked.
    for (uint8_t layout : {QXLOG_LAYOUT_SHORT, QXLOG_LAYOUT_LONG}) {
        // The stride is that of the short record even when the long layout is asked for. Stepping
        // by the long size would read the second record from the wrong place.
        const int stride = sizeof(tagQXLOG_ITEM);
        // Room for 40 records, so the ten returned are limited by the numbers asked for and not by
        // the buffer.
        std::vector<char> buffer(static_cast<std::size_t>(stride) * 40);
        int count = -1;
        auto q = query(140, 150, layout);
        ASSERT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), static_cast<int>(buffer.size()), &count, kWait), 1);
        ASSERT_EQ(count, 10);
        for (int i = 0; i < count; ++i) {
            const auto& h = *reinterpret_cast<const tagQXLOG_ITEM*>(buffer.data() + static_cast<std::size_t>(i) * stride);
            EXPECT_EQ(h.nLogType, 140 + i) << "layout " << int(layout);
            EXPECT_EQ(h.bKind, QXLOG_KIND_RAW);
            // The 16 bytes from the device are kept whole in szContext, next to the fields decoded
            // from them.
            EXPECT_EQ(std::string(h.szContext, 16), rawRecord(140 + i));
        }
    }
    m_manager.setLogRecords(rawRecords(30));
    std::vector<char> buffer(sizeof(tagQXLOG_ITEM) * 40);
    int count = -1;
    // A start number beyond the 30 stored records is no error: the call still returns 1, with a
    // count of 0.
    auto q = query(40, 50, QXLOG_LAYOUT_SHORT);
    ASSERT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), static_cast<int>(buffer.size()), &count, kWait), 1);
    EXPECT_EQ(count, 0);
    // The buffer bounds the records taken.
    q = query(0, 30, QXLOG_LAYOUT_SHORT);
    // Thirty records are asked for but four fit, so four are returned and the call still succeeds.
    // A buffer of size 0 is refused as an illegal parameter instead.
    ASSERT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), static_cast<int>(sizeof(tagQXLOG_ITEM) * 4), &count,
                                       kWait),
              1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), 0, &count, 0), code(NET_ILLEGAL_PARAM));
}

TEST_F(NewConfigTest, TextLogRecords)
{
    // This word makes the query go out as text and the answer be read as text; without it the
    // tests above get binary records.
    m_host.words[19] = 1;
    // Records are separated by "|" and their lines by a carriage return and line feed. The second
    // record holds the awkward cases: a "Type:" that is not at the start of its line, a name one
    // character too long, and a time without seconds.
    m_manager.setTextLog("Type:3\r\nUsername:alice\r\nTime:2016/5/20/10/30/0\r\nContext:x|"
                         "Note:Type:9\r\nUsername:sixteen-letters!\r\nTime:2016/5/20/10/30\r\nOperation:Reboot\r\n"
                         "DetailContext:by hand");
    std::vector<char> buffer(sizeof(tagQXLOG_ITEM_EX) * 4);
    int count = -1;
    auto q = query(0, 10, QXLOG_LAYOUT_LONG);
    q.emLogType = 6;
    q.nChannelID = 2;
    ASSERT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), static_cast<int>(buffer.size()), &count, kWait), 1);
    ASSERT_EQ(count, 2);
    const auto* r = reinterpret_cast<const tagQXLOG_ITEM_EX*>(buffer.data());
    EXPECT_EQ(r[0].nLogType, 3);
    EXPECT_STREQ(r[0].szUser, "alice");
    // Packed like the binary time: second 0, minute 30, hour 10, day 20, month 5, and 16 for the
    // year 2016.
    EXPECT_EQ(r[0].stuTime.value, 0u | (30u << 6) | (10u << 12) | (20u << 17) | (5u << 22) | (16u << 26));
    EXPECT_STREQ(r[0].szContext, "x");
    EXPECT_EQ(r[1].nLogType, 0) << "a key inside another line is not the record's";
    // A name that does not fit together with its terminating zero is dropped and not cut short, so
    // the field is empty.
    EXPECT_STREQ(r[1].szUser, "") << "16 characters do not fit";
    EXPECT_EQ(r[1].stuTime.value, 0u) << "five numbers are no time";
    EXPECT_STREQ(r[1].szOperation, "Reboot");
    EXPECT_STREQ(r[1].szDetail, "by hand");
    const auto queries = m_manager.logQueries();
    ASSERT_EQ(queries.size(), 1u);
    // The query as the device receives it. The type and channel come from the fields set above,
    // the start and end numbers go out as given, and the user name line is sent even when empty.
    EXPECT_EQ(queries[0], "Type:6\r\nUsername:\r\nStartTime:2026/3/1/0/0/0\r\nEndTime:2026/3/31/23/59/59\r\n"
                          "StRecordNum:0\r\nEdRecordNum:10\r\nChannel:2\r\n");
}

TEST_F(NewConfigTest, TheJsonLogSearchFromBinaryQueries)
{
    // With this value the log methods are answered by the client itself, which keeps the search
    // under a token and turns each find into binary log queries.
    m_host.methodProtocol = 0;
    m_manager.setLogRecords(rawRecords(300));
    char out[65536];
    // The terminating zero is counted in the request length.
    const auto call = [&](const std::string& request) {
        return m_config->TransmitInfoForWeb(dev(), request.c_str(), static_cast<uint32_t>(request.size() + 1), out,
                                            sizeof out, kWait, nullptr, nullptr, nullptr);
    };
    // A start without a "condition" member is refused; other tests show that an empty condition is
    // accepted.
    EXPECT_EQ(call(R"({"method":"log.startFind","params":{}})"), -1);
    // "StartNo" sets the record the first find begins with. From there each successful find moves
    // on by the records it returned: 5 to 7 first, then 8 and 9.
    ASSERT_EQ(call(R"({"method":"log.startFind","params":{"condition":{"StartTime":"2026-03-01 00:00:00",)"
                   R"("EndTime":"2026-03-31 00:00:00","StartNo":5}}})"),
              0);
    const uint32_t token = parseJson(out)["params"]["token"].asUInt();
    ASSERT_NE(token, 0u);
    // Left open after "count": so that every call below can append its number and the two closing
    // braces.
    const std::string find = R"({"method":"log.doFind","params":{"token":)" + std::to_string(token) + ",\"count\":";
    // A count of 0 is an illegal parameter, while a token that was never given out returns -1.
    EXPECT_EQ(call(find + "0}}"), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(call(R"({"method":"log.doFind","params":{"token":1,"count":3}})"), -1);
    ASSERT_EQ(call(find + "3}}"), 0);
    Value reply = parseJson(out);
    ASSERT_EQ(reply["params"]["found"].asInt(), 3);
    // Record 5 has day 1 + 5 and second 5. Item 2 is record 7, which would come out wrong if the
    // short records were stepped through with the long record's size.
    EXPECT_EQ(reply["params"]["items"][0]["Time"].asString(), "2026-03-06 10:00:05");
    EXPECT_EQ(reply["params"]["items"][2]["Time"].asString(), "2026-03-08 10:00:07") << "short records read in turn";
    ASSERT_EQ(call(find + "2}}"), 0);
    EXPECT_EQ(parseJson(out)["params"]["items"][0]["Time"].asString(), "2026-03-09 10:00:08") << "the next records";
    // A very large count is bounded.
    ASSERT_EQ(call(find + "100000000}}"), 0);
    EXPECT_EQ(parseJson(out)["params"]["found"].asInt(), CDevNewConfig::kMaxFindCount);
    // A reply that does not fit keeps the start number.
    char small[32];
    const std::string two = find + "2}}";
    EXPECT_EQ(m_config->TransmitInfoForWeb(dev(), two.c_str(), static_cast<uint32_t>(two.size() + 1), small,
                                           sizeof small, kWait, nullptr, nullptr, nullptr),
              code(NET_INSUFFICIENT_BUFFER));
    const std::string stop = R"({"method":"log.stopFind","params":{"token":)" + std::to_string(token) + "}}";
    EXPECT_EQ(call(stop), 0);
    // Stopping removes the token, so a second stop and a later find both return -1.
    EXPECT_EQ(call(stop), -1);
    EXPECT_EQ(call(find + "2}}"), -1);
}

TEST_F(NewConfigTest, AJsonLogRefusalGoesToTheBinarySearch)
{
    // With this value the device is asked first by JSON. Its handler answers with "result" false,
    // and the start must then fall back to the search kept by the client, whose token is a number.
    m_host.methodProtocol = 2;
    m_manager.setLogRecords(rawRecords(3));
    m_dev->setJsonMethod("log.startFind", [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                             const std::string&, const talvo::demo::JsonRequest& r) {
        return talvo::demo::DemoDevice::jsonResult(r, "null", false);
    });
    char out[1024];
    const std::string start = R"({"method":"log.startFind","params":{"condition":{}}})";
    ASSERT_EQ(m_config->TransmitInfoForWeb(dev(), start.c_str(), static_cast<uint32_t>(start.size() + 1), out,
                                           sizeof out, kWait, nullptr, nullptr, nullptr),
              0);
    EXPECT_TRUE(parseJson(out)["params"]["token"].isIntegral()) << out;
    // The device was asked by JSON once; the refusal is not followed by another attempt.
    EXPECT_EQ(requests("log.startFind").size(), 1u);
}

TEST_F(NewConfigTest, LogSearchesOfADeviceThatWentAwayAreDropped)
{
    m_host.methodProtocol = 0;
    char out[1024];
    const std::string start = R"({"method":"log.startFind","params":{"condition":{}}})";
    ASSERT_EQ(m_config->QueryLogByBinary(dev(), start.c_str(), static_cast<uint32_t>(start.size() + 1), out,
                                         sizeof out, kWait),
              0);
    const uint32_t token = parseJson(out)["params"]["token"].asUInt();
    // Closing the device's channel also drops the searches kept for it. The token given out before
    // is then unknown, and the find returns -1 like one on a stopped search.
    m_config->CloseChannelOfDevice(dev());
    const std::string find = R"({"method":"log.doFind","params":{"count":1,"token":)" + std::to_string(token) + "}}";
    EXPECT_EQ(m_config->QueryLogByBinary(dev(), find.c_str(), static_cast<uint32_t>(find.size() + 1), out, sizeof out,
                                         kWait),
              -1);
    // A null device is reported as an invalid handle, not as an unknown token.
    EXPECT_EQ(m_config->QueryLogByBinary(nullptr, find.c_str(), 1, out, sizeof out, kWait), code(NET_INVALID_HANDLE));
}

// Reading the start number, querying the device and advancing the number have to be one step per
// search. If two finds could overlap there, both would start at record 0 and return the same three
// records.
TEST_F(NewConfigTest, TwoFindsOfOneLogSearchReadConsecutiveRecords)
{
    m_host.methodProtocol = 0;
    m_manager.setLogRecords(rawRecords(30));
    // Each log query is answered late, so that the second find is asked
    // while the first waits for its records.
    const int filter = m_dev->addFilter(0xA2, [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                 const talvo::demo::Packet&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return false;
    });
    char out[4096];
    const std::string start = R"({"method":"log.startFind","params":{"condition":{}}})";
    ASSERT_EQ(m_config->QueryLogByBinary(dev(), start.c_str(), static_cast<uint32_t>(start.size() + 1), out,
                                         sizeof out, kWait),
              0);
    const std::string token = std::to_string(parseJson(out)["params"]["token"].asUInt());
    const std::string request = R"({"method":"log.doFind","params":{"count":3,"token":)" + token + "}}";
    std::string replies[2];
    std::thread finds[2];
    for (int i = 0; i < 2; ++i) {
        finds[i] = std::thread([&, i] {
            char reply[4096] = {};
            // The wait is tripled because one find may have to sit out the other's delayed query
            // before it can send its own. Each thread writes to its own slot of replies, so no
            // lock is needed, and a failed call leaves its slot empty for the size check below.
            if (m_config->QueryLogByBinary(dev(), request.c_str(), static_cast<uint32_t>(request.size() + 1), reply,
                                           sizeof reply, 3 * kWait) == 0)
                replies[i] = reply;
        });
    }
    // Both threads must have ended before their replies are read and the filter is taken away.
    for (std::thread& t : finds) t.join();
    m_dev->removeFilter(filter);
    std::set<std::string> times;
    for (const std::string& r : replies) {
        const Value items = parseJson(r)["params"]["items"];
        ASSERT_EQ(items.size(), 3u) << r;
        for (const Value& item : items) times.insert(item["Time"].asString());
    }
    // The first 28 records differ in day and second, so six different times mean six different
    // records. Which thread got which three does not matter.
    EXPECT_EQ(times.size(), 6u) << "the two finds read records 0-2 and 3-5, not the same three twice";
}

TEST_F(NewConfigTest, TheLongLayoutTakesItsTimeFromALineAfterALineEnd)
{
    m_host.words[19] = 1;
    // "Time:" opens the record, with no line end before it. The long layout looks for a line end
    // in front of the time and leaves it 0, while "Type:" is found. In the earlier text test
    // "Type:" opened the record and was found there too, so this rule concerns the time alone.
    m_manager.setTextLog("Time:2016/5/20/10/30/0\r\nType:4");
    std::vector<char> buffer(sizeof(tagQXLOG_ITEM_EX) * 2);
    int count = -1;
    auto q = query(0, 10, QXLOG_LAYOUT_LONG);
    ASSERT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), static_cast<int>(buffer.size()), &count, kWait), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(reinterpret_cast<const tagQXLOG_ITEM_EX*>(buffer.data())->stuTime.value, 0u);
    EXPECT_EQ(reinterpret_cast<const tagQXLOG_ITEM_EX*>(buffer.data())->nLogType, 4);
    // The same text and buffer again; the result depends on the layout asked for.
    q = query(0, 10, QXLOG_LAYOUT_SHORT);
    ASSERT_EQ(m_config->QueryDeviceLog(dev(), &q, buffer.data(), static_cast<int>(buffer.size()), &count, kWait), 1);
    EXPECT_EQ(reinterpret_cast<const tagQXLOG_ITEM*>(buffer.data())->stuTime.value,
              0u | (30u << 6) | (10u << 12) | (20u << 17) | (5u << 22) | (16u << 26))
        << "the short layout finds it at the record's start";
}

TEST_F(NewConfigTest, ALogSearchTakesItsTypesFromTheFirstTenNames)
{
    m_host.methodProtocol = 0;
    m_host.words[19] = 1;
    m_manager.setTextLog("Type:1");
    char out[65536];
    const auto call = [&](const std::string& request) {
        return m_config->QueryLogByBinary(dev(), request.c_str(), static_cast<uint32_t>(request.size() + 1), out,
                                          sizeof out, kWait);
    };
    // Ten names, one of them twice a known word, then a word the search
    // no longer looks at.
    ASSERT_EQ(call(R"({"method":"log.startFind","params":{"condition":{"Types":["a","b","Config","c","d",)"
                   R"("ConfigX","e","f","g","h","System"]}}})"),
              0);
    const std::string token = std::to_string(parseJson(out)["params"]["token"].asUInt());
    ASSERT_EQ(call(R"({"method":"log.doFind","params":{"count":2,"token":)" + token + "}}"), 0);
    const auto queries = m_manager.logQueries();
    ASSERT_EQ(queries.size(), 1u) << "one query for the one type";
    // Searching backwards from position 0 can match at the very start only, so this tests that the
    // query begins with type 2, the number sent for "Config".
    EXPECT_EQ(queries[0].rfind("Type:2\r\n", 0), 0u) << queries[0];
}

// The older devices' disk, partition, time-span, short-message and
// storage-group commands and the backup option queries, against the demo
// device: what the device receives, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoControl.h"

using namespace coretest;
using talvo::demo::DemoControl;
using talvo::demo::DemoDevice;
using talvo::demo::Packet;

namespace {

// Drives CLIENT_ControlDevice with callers' structures through the fixture's control() and
// compares what the demo device recorded with the exact text or bytes expected. Control packets
// are kept in m_control and the backup requests' texts in m_texts, while m_config supplies the
// disk list and partition limits that the commands depend on. Refusals are checked twice where
// traffic matters: by the returned code and by a record that has not grown. SetUp must run first,
// because it installs the handlers and the two-disk list.
constexpr int kLegacyWait = 1000;
constexpr uint32_t kNoDisk = 0x80000054u;
constexpr uint32_t kNoPartitions = 0x80000143u;

// A disk reply of the current layout: one entry per index (index at byte 44).
std::string legacyDisks(const std::vector<uint32_t>& indexes)
{
    // The head is 144 bytes and each entry 48, so {7, 9} gives 240 bytes with the indexes at bytes
    // 188 and 236.
    std::string body(144 + 48 * indexes.size(), '\0');
    auto put = [&body](std::size_t at, uint32_t v) {
        // Values go in low byte first whatever the host's order: 259 becomes 3, 1, 0, 0.
        for (int i = 0; i < 4; ++i) body[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(0, 259);
    for (std::size_t i = 0; i < indexes.size(); ++i) put(144 + 48 * i + 44, indexes[i]);
    return body;
}

// Joins a device that answers system information, control packets and two backup text requests to
// the calls under test. The disk list is fixed at indexes 7 and 9; a test that needs partition
// limits sets them itself.
class DevControlLegacyTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) {
            talvo::demo::installConfigServices(d, &m_config);
            m_control.install(d);
            for (const char* name : {"Talvo.Device.Record.Backup.Extra.Option", "Talvo.Device.Record.Backup.Control.Start"}) {
                // name is captured by value because the handler runs after the loop variable is
                // gone; the literal it points to lasts for the whole program.
                d.setTextRequest(name, [this, name](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                    const Packet&) {
                    // Held for the whole handler, so texts() cannot copy the vector while a
                    // request is being added.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_texts.push_back(text);
                    // Returns what follows the key up to the line's end, or an empty string when
                    // the key is absent.
                    auto value = [&text](const std::string& key) {
                        const std::size_t at = text.find(key);
                        if (at == std::string::npos) return std::string();
                        return text.substr(at + key.size(), text.find("\r\n", at) - at - key.size());
                    };
                    const std::string method = value("Method:");
                    std::string answer = "TransactionID:" + value("TransactionID:") + "\r\nMethod:" + method +
                                         "Response\r\nParameterName:" + name + "\r\nFaultCode:OK\r\n";
                    // Only the query for the option gets a value back; the later set of the same
                    // parameter is answered with the fault code alone.
                    if (text.find("Extra.Option") != std::string::npos && method == "GetParameterValues")
                        answer += "EnableExBackup:" + m_option + "\r\n";
                    return answer + "\r\n";
                });
            }
        });
        // Position and index differ on purpose here: disk 0 has index 7 and disk 1 has index 9, so
        // sending the position by mistake shows.
        m_config.setSystemInfo(2, legacyDisks({7, 9}));
    }
    // Returns 0 on success, otherwise the last error, so one comparison covers both the outcome
    // and its code.
    uint32_t control(int type, void* param)
    {
        if (CLIENT_ControlDevice(m_login, type, param, kLegacyWait)) return 0;
        return CLIENT_GetLastError();
    }
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

    talvo::demo::ConfigServices m_config;
    DemoControl m_control;
    // Guards m_texts.
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::string m_option = "1";
};

TEST_F(DevControlLegacyTest, DiskControlCarriesTheDiskBlockAsANumber)
{
    // bytes fills the three members of stuDisk, second is the disk expected at byte 12 of the
    // packet, and a result other than 0 means nothing may be sent.
    struct Case {
        const char* what;
        uint32_t size;
        int disk;
        uint8_t bytes[3];
        uint32_t result;
        uint8_t second;
        std::string ext;
    };
    // A disk above 15 goes in from bit 16, the partition from bit 4 and the third byte at bit 7:
    // 1310720 + 16 + 128 = 1310864. In the low-disk row the disk stays in the low bits: 3 + 2 * 16
    // = 35.
    const uint32_t high = (20u << 16) | (1u << 4) | (1u << 7);
    // With a dwSize of 12 the index comes from the device's list instead of stuDisk: nDisk 1 gives
    // 9, and nDisk 3 has no entry and gives kNoDisk.
    const Case cases[] = {
        {"the caller's index bytes, a disk above 15", sizeof(tagQX_CTRL_DISK), 0, {20, 1, 1}, 0, 20,
         std::to_string(high) + "&&"},
        {"the caller's index bytes, a low disk", sizeof(tagQX_CTRL_DISK), 0, {3, 2, 0}, 0, 3, "35&&"},
        {"the device's index of disk 1", 12, 1, {}, 0, 9, "9&&"},
        {"disk 3 of two", 12, 3, {}, kNoDisk, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the record so the count below covers this row only.
        m_control.clear();
        tagQX_CTRL_DISK disk{};
        disk.dwSize = c.size;
        disk.nDisk = c.disk;
        disk.nAction = 5;
        disk.stuDisk.bDisk = c.bytes[0];
        disk.stuDisk.bPartition = c.bytes[1];
        disk.stuDisk.bThird = c.bytes[2];
        EXPECT_EQ(control(2, &disk), c.result);
        const auto seen = m_control.seen();
        if (c.result != 0) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].command, 0x60);
        EXPECT_EQ(seen[0].b8, 3);
        EXPECT_EQ(seen[0].b12, c.second);
        EXPECT_EQ(seen[0].b16, 5);
        EXPECT_EQ(seen[0].ext, c.ext) << "never an address";
    }
    EXPECT_EQ(control(2, nullptr), NET_ILLEGAL_PARAM);
}

TEST_F(DevControlLegacyTest, PartitioningSendsItsSizesAsText)
{
    // Partitioning is allowed with at most four partitions; the refusals below move one side or
    // the other of this answer.
    m_config.setSystemInfo(33, "support_part:1\r\nmax_partnum:4\r\n");
    tagQX_CTRL_DISK_PARTITION asked{};
    asked.bPartitionNum = 2;
    asked.bDisk = 0;
    asked.bSize[0] = 10;
    asked.bSize[1] = 20;
    EXPECT_EQ(control(202, &asked), 0u);
    auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].b8, 3);
    // bDisk 0 is a position, and the packet carries the index found there, 7.
    EXPECT_EQ(seen[0].b12, 7);
    EXPECT_EQ(seen[0].b16, 6);
    EXPECT_EQ(seen[0].ext, "PartSize:10\r\nPartSize:20\r\n");

    // More partitions than the device makes, a disk it lacks, a device that
    // cannot partition: refused, nothing sent.
    m_control.clear();
    asked.bPartitionNum = 5;
    EXPECT_EQ(control(202, &asked), NET_ILLEGAL_PARAM);
    // Back to a valid count, so the missing disk is the only reason left to refuse.
    asked.bPartitionNum = 2;
    asked.bDisk = 4;
    EXPECT_EQ(control(202, &asked), kNoDisk);
    m_config.setSystemInfo(33, "support_part:0\r\nmax_partnum:4\r\n");
    // bDisk is still 4, yet the answer is kNoPartitions: the device's ability to partition is
    // judged before the disk is looked up.
    EXPECT_EQ(control(202, &asked), kNoPartitions);
    EXPECT_EQ(control(202, nullptr), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_control.seen().empty());
}

TEST_F(DevControlLegacyTest, ShortMessagesPlainAndNavigation)
{
    tagQX_CTRL_SHORT_MESSAGE m{};
    std::snprintf(m.szPhoneNum, sizeof m.szPhoneNum, "5551234");
    m.stuMsgTime = {2026, 3, 4, 5, 6, 7};
    std::snprintf(m.szMsgType, sizeof m.szMsgType, "Notice");
    std::snprintf(m.szContext, sizeof m.szContext, "hello");
    EXPECT_EQ(control(219, &m), 0u);

    // This type makes MsgContext come from stuNavigation; the "hello" still in szContext is not
    // sent.
    std::snprintf(m.szMsgType, sizeof m.szMsgType, "navigation");
    tagQX_MSG_NAVIGATION& n = m.stuNavigation;
    std::snprintf(n.szText, sizeof n.szText, "home");
    n.nNumber = 2;
    n.stuFirst = {'N', 31.5};
    n.stuSecond = {'E', 121.25};
    std::snprintf(n.szText2, sizeof n.szText2, "a");
    std::snprintf(n.szText3, sizeof n.szText3, "b");
    n.stuWayPoints[0] = {{'N', 1.0}, {'E', 2.0}};
    // The empty direction in the second half drops the whole pair, its valid S 3.0 included, and
    // the N 5.0, E 6.0 pair after it.
    n.stuWayPoints[1] = {{'S', 3.0}, {'\0', 4.0}};  // ends the list
    n.stuWayPoints[2] = {{'N', 5.0}, {'E', 6.0}};
    // These points follow the way points after a semicolon and are not affected by where that
    // first list ended.
    n.stuMorePoints[0] = {{'N', 7.0}, {'W', 8.0}};
    n.stuMorePoints[1] = {{'S', 9.0}, {'W', 10.0}};
    EXPECT_EQ(control(219, &m), 0u);
    // A null parameter is accepted for this type and still sends a packet, with no text.
    EXPECT_EQ(control(219, nullptr), 0u);

    const auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].ext, "PhoneNum:5551234\r\nMsgTime:2026-03-04 05:06:07\r\nMsgType:Notice\r\nMsgContext:hello\r\n");
    EXPECT_EQ(seen[1].ext, "PhoneNum:5551234\r\nMsgTime:2026-03-04 05:06:07\r\nMsgType:navigation\r\n"
                           "MsgContext:home,2,N31.50000,E121.25000,a,b,N1.00000,E2.00000;N7.00000,W8.00000,"
                           "S9.00000,W10.00000\r\n");
    EXPECT_EQ(seen[2].ext, "");

    // A line break in a text would open a line of its own.
    std::snprintf(n.szText2, sizeof n.szText2, "x\r\nMsgType:y");
    EXPECT_EQ(control(219, &m), NET_ILLEGAL_PARAM);
    EXPECT_EQ(m_control.seen().size(), 3u);
}

TEST_F(DevControlLegacyTest, StorageGroupText)
{
    tagQX_CTRL_STORAGE_GROUP g{};
    std::snprintf(g.szAction, sizeof g.szAction, "Add");
    // The text must stop at the field's 32 characters and not run on into the members behind it.
    std::memset(g.szName, 'n', sizeof g.szName);  // a full field without a terminator
    g.nType = 1;
    g.nStatus = 2;
    g.nCapacity = 3;
    g.nRemainSpace = 4;
    g.nTank = 5;
    for (int i = 0; i < 32; ++i) g.nMembers[i] = i;
    EXPECT_EQ(control(224, &g), 0u);
    // All 32 members are expected, zeros included, as one comma-separated line with no line break
    // at its end.
    std::string members = "Member:0";
    for (int i = 1; i < 32; ++i) members += "," + std::to_string(i);
    const auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].ext, "Action:Add\r\nName:" + std::string(32, 'n') +
                               "\r\nType:1\r\nStatus:2\r\nCapacity:3\r\nRemainSpace:4\r\nTank:5\r\n" + members);
    EXPECT_EQ(control(224, nullptr), NET_ILLEGAL_PARAM);
}

TEST_F(DevControlLegacyTest, BackupOptionQueriesAskThenSet)
{
    uint8_t option[4] = {1, 0, 0, 0};
    EXPECT_EQ(control(203, option), 0u);
    auto t = texts();
    // One call makes two requests in this order: the query for the option, then the start that
    // carries its value.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].find("GetParameterValues"), std::string::npos) << t[0];
    EXPECT_NE(t[1].find("EnableExBackup:1\r\n"), std::string::npos) << t[1];
    EXPECT_EQ(control(203, nullptr), NET_ILLEGAL_PARAM);
    EXPECT_EQ(texts().size(), 2u);
}

TEST_F(DevControlLegacyTest, TimeSpanBatchReachesTheBackupStart)
{
    struct Batch {
        char name[32];
        int32_t count;
        tagQX_CTRL_TIME_SPAN records[2];
    } batch{};
    // The batch is passed as a plain pointer and read through the public structure, so the records
    // must begin at the same offset in both.
    static_assert(offsetof(Batch, records) == offsetof(tagQX_CTRL_TIME_SPAN_BATCH, stuRecords));
    std::snprintf(batch.name, sizeof batch.name, "usb0");
    batch.count = 2;
    for (int i = 0; i < 2; ++i) {
        batch.records[i].nChannel = 3 + i;
        batch.records[i].stStart = {2026, 3, 4, 5, 6, 7};
        batch.records[i].stEnd = {2026, 3, 4, 6, 0, 0};
        batch.records[i].nA = 1000;
        batch.records[i].bKind = static_cast<uint8_t>(i == 0 ? 1 : 4);
    }
    EXPECT_EQ(control(208, &batch), 0u);
    auto t = texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NE(t[0].find("DeviceName:usb0\r\n"), std::string::npos) << t[0];
    EXPECT_NE(t[0].find("Record.Channel[1]:4\r\n"), std::string::npos) << t[0];
    // Dates here have no leading zeros, unlike the short message's MsgTime.
    EXPECT_NE(t[0].find("Record.StartTime[0]:2026-3-4-5-6-7\r\n"), std::string::npos) << t[0];

    // No records, no name, more than the protocol's 1,024: refused.
    batch.count = 0;
    EXPECT_EQ(control(208, &batch), NET_ILLEGAL_PARAM);
    // The buffer holds only two records, so this must be refused on the count alone, before any
    // record is read.
    batch.count = 1025;
    EXPECT_EQ(control(208, &batch), NET_ILLEGAL_PARAM);
    // A valid count again, which leaves the empty name as the only reason to refuse.
    batch.count = 1;
    batch.name[0] = '\0';
    EXPECT_EQ(control(208, &batch), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(208, nullptr), NET_ILLEGAL_PARAM);
    EXPECT_EQ(texts().size(), 1u);
}

TEST_F(DevControlLegacyTest, PlaybackChannelsNeedAPlayback)
{
    tagNET_CTRL_MULTIPLAYBACK_CHANNALES p{};
    p.dwSize = sizeof p;
    EXPECT_EQ(control(241, &p), NET_INVALID_HANDLE) << "no playback handle";
    p.lPlayBackHandle = 12345;
    EXPECT_EQ(control(241, &p), NET_INVALID_HANDLE) << "not a playback";
    // The handle is still a wrong one, so NET_ILLEGAL_PARAM shows that the size is checked before
    // the handle.
    p.dwSize = 0;
    EXPECT_EQ(control(241, &p), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(241, nullptr), NET_ILLEGAL_PARAM);
}

}  // namespace

// Device states of the device's other services: the remote channel's link
// state, network users, mobile modules and the vehicle summary, channel
// counts, the playback split capability, POS terminals, event data,
// picture-in-picture channels and the states of the device's JSON-RPC
// objects. Through CLIENT_QueryDevState against the demo device, and through
// a module of the test's own where the host's services are the subject.
#include "netsdk/config/tests/StateTestUtil.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace configtest;
using talvo::demo::DemoDevice;
using talvo::demo::JsonRequest;
using talvo::demo::Packet;

namespace {

// Copies a record out of a byte buffer at a byte offset. Copying avoids alignment trouble when the
// offset is odd for the type. Nothing checks the range, so the buffer must hold at + sizeof(T)
// bytes.
template <typename T>
T recordOf(const std::vector<char>& b, std::size_t at = 0)
{
    T t{};
    std::memcpy(&t, b.data() + at, sizeof t);
    return t;
}

// Puts a record into a buffer of the wanted size. The buffer starts at least as large as the
// record so the copy fits, and is then cut: with sizeof(T) - 1 the last byte is lost, which gives
// the too-short buffers of the refusal cases. A larger size leaves zeros after the record.
template <typename T>
std::vector<char> bufferOf(const T& t, std::size_t size = sizeof(T))
{
    std::vector<char> b(std::max(size, sizeof t));
    std::memcpy(b.data(), &t, sizeof t);
    b.resize(size);
    return b;
}

// --- the remote channel's link state ------------------------------------------------------

TEST_F(StateTest, RemoteChannelLinkState)
{
    // Longer than the 128 bytes of szDeviceType, so the member is filled to its last byte and has
    // no terminator; it is compared by length below and not as a C string.
    const std::string type(200, 'T');
    // The first line names the channel the answer is for. The query for channel 2 accepts it, and
    // the later one for channel 1 does not.
    m_states.setStateReply(18, "DisChn:2\r\nLinkState:Connected\r\nPOEPort:3\r\nDeviceName:gate\r\nDeviceType:" + type +
                                   "\r\nSystem:linux\r\nSerialNo:SN-77\r\nVideoInput:2\r\nAudioInput:1\r\n"
                                   "AlarmOutput:4\r\n");
    QXDEV_STATE_REMOTE_CHANNEL in{};
    in.dwSize = sizeof in;
    in.nChannel = 2;
    std::vector<char> b = bufferOf(in);
    int got = 0;
    ASSERT_EQ(query(58, b, &got), 0);
    EXPECT_EQ(got, 396);
    auto s = recordOf<QXDEV_STATE_REMOTE_CHANNEL>(b);
    EXPECT_EQ(s.nLinkState, QX_REMOTE_CONNECTED);
    EXPECT_EQ(s.nPOEPort, 3);
    EXPECT_STREQ(s.szDeviceName, "gate");
    EXPECT_EQ(std::string(s.szDeviceType, sizeof s.szDeviceType), std::string(128, 'T'));  // the member filled
    EXPECT_STREQ(s.szSystem, "linux");
    EXPECT_STREQ(s.szSerialNo, "SN-77");
    EXPECT_EQ(s.nVideoInput, 2);
    EXPECT_EQ(s.nAudioInput, 1);
    EXPECT_EQ(s.nAlarmOutput, 4);
    ASSERT_FALSE(m_states.requests().empty());
    EXPECT_EQ(m_states.requests().back().kind, 18);
    // The channel travels as text in the request's extension.
    EXPECT_EQ(m_states.requests().back().ext, "DisChn:2\r\n");

    // A caller whose record ends after the device type gets nothing past it.
    in.dwSize = offsetof(QXDEV_STATE_REMOTE_CHANNEL, szSystem);
    b = bufferOf(in);
    std::memset(b.data() + in.dwSize, 0x55, b.size() - in.dwSize);
    ASSERT_EQ(query(58, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(in.dwSize));
    s = recordOf<QXDEV_STATE_REMOTE_CHANNEL>(b);
    EXPECT_EQ(s.szDeviceType[0], 'T');
    EXPECT_EQ(static_cast<uint8_t>(s.szSystem[0]), 0x55);
    // Four untouched 0x55 bytes read as one word.
    EXPECT_EQ(static_cast<uint32_t>(s.nAlarmOutput), 0x55555555u);

    // A record of 316 bytes ends inside "System": nothing is written there
    // or past the record.
    in.dwSize = 316;
    b = bufferOf(in);
    std::memset(b.data() + in.dwSize, 0x55, b.size() - in.dwSize);
    ASSERT_EQ(query(58, b, &got), 0);
    EXPECT_EQ(got, 316);
    s = recordOf<QXDEV_STATE_REMOTE_CHANNEL>(b);
    // The first bytes of szSystem are inside the 316 bytes and were zero. They stay zero, so a
    // member that does not fit whole is left out and not cut.
    EXPECT_EQ(s.szSystem[0], '\0');
    EXPECT_EQ(std::string(b.data() + 316, b.size() - 316), std::string(b.size() - 316, '\x55'));

    // Another channel's answer is not taken: the wait runs out.
    in.dwSize = sizeof in;
    in.nChannel = 1;
    b = bufferOf(in);
    // The stored answer still says channel 2. A wait of 200 ms keeps this expected timeout short.
    EXPECT_EQ(query(58, b, &got, 200), code(NET_NETWORK_ERROR));

    // Channels outside the device and buffers below dwSize are refused
    // before anything is sent.
    const std::size_t sent = m_states.requests().size();
    // The demo device has four channels, so -1 and 4 lie just outside 0 to 3.
    for (int channel : {-1, 4}) {
        in.nChannel = channel;
        b = bufferOf(in);
        EXPECT_EQ(query(58, b, &got), code(NET_ILLEGAL_PARAM)) << channel;
    }
    in.nChannel = 0;
    // The declared size is the full one, but the buffer is one byte smaller.
    b = bufferOf(in, sizeof in - 1);
    EXPECT_EQ(query(58, b, &got), code(NET_ILLEGAL_PARAM));
    std::vector<char> tiny(7);
    EXPECT_EQ(query(58, tiny, &got), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_states.requests().size(), sent);
}

// --- network users --------------------------------------------------------------------------

TEST_F(StateTest, NetworkUsersFromTheirText)
{
    // Fields are separated by "::": two names, date and time, the number of connections, then the
    // connections as value:text:value. The tail follows "||", and "&&" separates users.
    const std::string user = "alice::admin::3/14 9-30-15::2::1:tcp:80::2:udp:81||from lobby";
    std::string forty;
    // The separator goes between users only, because a trailing one would add a blank user and
    // turn the reply into an error.
    for (int i = 0; i < 40; ++i) forty += (i ? "&&" : "") + std::string("u::v::1/2 3-4-5::0");
    // The text declares twenty connections and brings twenty, numbered from 0; the record keeps
    // the first sixteen.
    std::string twenty = "a::b::1/2 3-4-5::20";
    for (int i = 0; i < 20; ++i) twenty += "::" + std::to_string(i) + ":c:" + std::to_string(i);
    // The expected user count applies to failures as well, since the count is written even when
    // the reply is refused.
    struct Row {
        const char* name;
        std::string text;
        uint32_t result;
        int users;
    };
    // Too many users or connections are cut without an error, while a malformed user fails the
    // query. The failing user is counted: one good user followed by "&&" gives a blank second one,
    // so the count is 2. A name of 32 characters is an error and is not shortened.
    const std::vector<Row> rows = {
        {"one user", user, 0, 1},
        {"no entries, no tail", "x::y::1/2 3-4-5::0", 0, 1},
        {"trailing separator", user + "&&", NET_RETURN_DATA_ERROR, 2},
        {"twenty entries", twenty, 0, 1},
        {"forty users", forty, 0, 32},
        {"date without time", "x::y::1/2::0", NET_RETURN_DATA_ERROR, 1},
        {"name too long", std::string(32, 'n') + "::y::1/2 3-4-5::0", NET_RETURN_DATA_ERROR, 1},
        {"empty reply", "", NET_RETURN_DATA_ERROR, 0},
        {"words trimmed", " bob :: ops :: 1/2 3-4-5 :: 0 || tail ", 0, 1},
        {"blank second record", "x::y::1/2 3-4-5::0&& ", NET_RETURN_DATA_ERROR, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_services.setSystemInfo(30, row.text);
        // Filled with 7 so that a count of 0 for the empty reply must have been written by the
        // query.
        std::vector<char> b(sizeof(QXDEV_TOTAL_NET_STATE), '\x7');
        int got = 0;
        EXPECT_EQ(query(19, b, &got), code(row.result));
        // The returned length is 0 on failure although the record has been partly filled.
        EXPECT_EQ(got, row.result == 0 ? static_cast<int>(sizeof(QXDEV_TOTAL_NET_STATE)) : 0);
        auto s = std::make_unique<QXDEV_TOTAL_NET_STATE>();
        std::memcpy(s.get(), b.data(), sizeof *s);
        EXPECT_EQ(s->nUserCount, row.users);
        // The row with the trailing separator fails, yet its first user must be as complete as in
        // the good row.
        if (row.text == user || row.text == user + "&&") {
            const QXDEV_NET_USER_STATE& u = s->stuUserState[0];
            EXPECT_STREQ(u.szName1, "alice");
            EXPECT_STREQ(u.szName2, "admin");
            EXPECT_EQ(u.nDatePart1, 3);
            EXPECT_EQ(u.nDatePart2, 14);
            EXPECT_EQ(u.nTimePart1, 9);
            EXPECT_EQ(u.nTimePart3, 15);
            EXPECT_EQ(u.nConnNum, 2);
            EXPECT_EQ(u.stuConn[1].nValue1, 2);
            EXPECT_STREQ(u.stuConn[1].szText, "udp");
            EXPECT_EQ(u.stuConn[1].nValue2, 81);
            EXPECT_STREQ(u.szTail, "from lobby");
        }
        if (row.text == twenty) {
            EXPECT_EQ(s->stuUserState[0].nConnNum, 16);
            // The last connection kept is "15:c:15"; entries 16 to 19 are dropped.
            EXPECT_EQ(s->stuUserState[0].stuConn[15].nValue2, 15);
        }
        // Only the row for trimmed words starts with a space, so this picks it out.
        if (!row.text.empty() && row.text.front() == ' ') {
            EXPECT_STREQ(s->stuUserState[0].szName1, "bob");
            EXPECT_STREQ(s->stuUserState[0].szName2, "ops");
            EXPECT_EQ(s->stuUserState[0].nTimePart3, 5);
            EXPECT_STREQ(s->stuUserState[0].szTail, "tail");
        }
        if (row.users == 32) {
            EXPECT_STREQ(s->stuUserState[31].szName1, "u");
        }
    }
    // One byte less than the record gives the code for a small buffer, not the one for a bad
    // parameter.
    std::vector<char> shortBuffer(sizeof(QXDEV_TOTAL_NET_STATE) - 1);
    int got = 0;
    EXPECT_EQ(query(19, shortBuffer, &got), code(NET_INSUFFICIENT_BUFFER));
}

// --- mobile modules and the vehicle summary -----------------------------------------------------

class VehicleTest : public StateTest {
protected:
    // The base fixture has to run first, as the filter is added to its demo device.
    void SetUp() override
    {
        StateTest::SetUp();
        // One text per module: the module number is byte 12 of the request.
        m_dev->addFilter(0xA4, [this](DemoDevice& dev, DemoDevice::ConnId conn, const Packet& p) {
            // Returning false leaves other information types to the device's usual handling; true
            // says the request has been answered.
            if (p.header[8] != 47) return false;
            const int module = p.header[12];
            const auto it = m_modules.find(module);
            // A module without a text gets an empty answer, so the query need not wait for a
            // timeout.
            dev.sendPacket(conn, talvo::demo::answers::b4(47, it == m_modules.end() ? "" : it->second));
            return true;
        });
    }
    // Sets the reply that carries the module count in its first byte. The size can be changed to
    // give a reply of the wrong length, and a size of 0 has no byte to set.
    void setModuleCount(uint8_t count, std::size_t size = 256)
    {
        std::string reply(size, '\0');
        if (size > 0) reply[0] = static_cast<char>(count);
        m_services.setSystemInfo(37, reply);
    }
    // Module number to reply text. The filter looks it up at each request, so a test may fill it
    // after SetUp.
    std::map<int, std::string> m_modules;
};

TEST_F(VehicleTest, MobileModules)
{
    // The IMSI has 18 digits, and 15 of them fit the member. The second module sends no MDN line.
    m_modules[0] = "IMSI:460001234567890123\r\nMDN:13900000000\r\n";
    m_modules[1] = "IMSI:460009\r\n";
    setModuleCount(2);
    std::vector<QXDEV_VEHICLE_3GMODULE> modules(QX_3G_MODULE_MAX);
    // Each record of the array needs its own size. The z bytes show that an absent number is
    // written as an empty string and not left alone.
    for (auto& m : modules) {
        m.dwSize = sizeof m;
        std::memset(m.szMDN, 'z', sizeof m.szMDN);
    }
    std::vector<char> b(sizeof(QXDEV_VEHICLE_3GMODULE) * QX_3G_MODULE_MAX);
    std::memcpy(b.data(), modules.data(), b.size());
    int got = 0;
    ASSERT_EQ(query(68, b, &got), 0);
    // The length counts the two modules the device reported, although the whole array is written
    // back.
    EXPECT_EQ(got, 2 * static_cast<int>(sizeof(QXDEV_VEHICLE_3GMODULE)));
    std::memcpy(modules.data(), b.data(), b.size());
    EXPECT_STREQ(modules[0].szIMSI, "460001234567890");  // 15 characters
    EXPECT_STREQ(modules[0].szMDN, "13900000000");
    EXPECT_STREQ(modules[1].szIMSI, "460009");
    EXPECT_STREQ(modules[1].szMDN, "");
    EXPECT_STREQ(modules[9].szMDN, "");  // every record is written back

    // No modules is a success with a length of 0, not an error.
    setModuleCount(0);
    ASSERT_EQ(query(68, b, &got), 0);
    EXPECT_EQ(got, 0);
    // The count itself is readable, but the reply has 255 bytes where 256 are expected.
    setModuleCount(1, 255);
    EXPECT_EQ(query(68, b, &got), code(NET_RETURN_DATA_ERROR));
    // Room for the full array is required even if the device has fewer modules. The bad count
    // reply is still set, and NET_ILLEGAL_PARAM shows that the buffer is judged before that reply.
    std::vector<char> shortBuffer(b.size() - 1);
    std::memcpy(shortBuffer.data(), b.data(), shortBuffer.size());
    EXPECT_EQ(query(68, shortBuffer, &got), code(NET_ILLEGAL_PARAM));
    // Record 5 is beyond the one module reported, but a missing size anywhere in the array refuses
    // the call.
    std::memset(b.data() + 5 * sizeof(QXDEV_VEHICLE_3GMODULE), 0, 4);  // a record without its size
    EXPECT_EQ(query(68, b, &got), code(NET_ILLEGAL_PARAM));
}


TEST_F(VehicleTest, VehicleSummary)
{
    // The summary is put together from several information queries, so each of them needs an
    // answer here: build date, serial number, type, version, modules, disks and the block with the
    // disk bytes.
    m_services.setSystemInfo(1, buildDate(2026, 3, 14));
    m_services.setSystemInfo(7, "SN-VEHICLE-1");
    m_services.setSystemInfo(11, "MDVR");
    m_services.setSystemInfo(8, "4.2.1");
    m_modules[0] = "IMSI:1\r\nMDN:2\r\n";
    setModuleCount(1);
    std::string device(248, '\0');
    // Bytes 1 to 64 in order: the first half is expected in byDiskInfo1 and the second in
    // byDiskInfo2, so the last byte of the latter is 64.
    for (int i = 0; i < 64; ++i) device[static_cast<std::size_t>(i)] = static_cast<char>(i + 1);
    m_services.setSystemInfo(34, device);

    // Makes a record with the given outer size and with the sizes of its nested disk and module
    // records filled in.
    auto make = [](uint32_t size) {
        auto v = std::make_unique<QXDEV_VEHICLE_INFO>();
        v->dwSize = size;
        for (auto& d : v->stuDisks) d.dwSize = sizeof d;
        for (auto& m : v->stu3GModules) m.dwSize = sizeof m;
        return v;
    };
    // Without a disk the summary must still succeed, with a disk count of 0.
    for (int diskCount : {0, 2}) {
        SCOPED_TRACE(diskCount);
        m_services.setSystemInfo(2, diskImage(diskCount == 0 ? std::vector<Disk>{}
                                                             : std::vector<Disk>{{1, 1000, 400, 0, 0}, {1, 2000, 0, 0, 0}}));
        auto v = make(sizeof(QXDEV_VEHICLE_INFO));
        std::vector<char> b(sizeof *v);
        std::memcpy(b.data(), v.get(), b.size());
        int got = 0;
        ASSERT_EQ(query(66, b, &got, 2000), 0);
        EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_VEHICLE_INFO)));
        std::memcpy(v.get(), b.data(), b.size());
        // Year, month and day are packed into one word: 2026 is 0x7EA, so 2026-3-14 becomes
        // 0x07EA030E.
        EXPECT_EQ(v->dwBuildDate, (2026u << 16) | (3u << 8) | 14u);
        EXPECT_STREQ(v->szSerialNo, "SN-VEHICLE-1");
        EXPECT_STREQ(v->szDeviceType, "MDVR");
        EXPECT_STREQ(v->szVersion, "4.2.1");
        EXPECT_EQ(v->n3GModuleNum, 1u);
        EXPECT_STREQ(v->stu3GModules[0].szMDN, "2");
        EXPECT_EQ(v->nDiskNum, static_cast<uint32_t>(diskCount));
        if (diskCount == 2) {
            EXPECT_EQ(v->stuDisks[1].dwVolume, 2000u);
            EXPECT_EQ(v->stuDisks[0].dwFreeSpace, 400u);
            // Checked on the second disk, which shows that the bytes are not given to the first
            // one alone.
            EXPECT_EQ(v->stuDisks[1].byDiskInfo1[0], 1);
            EXPECT_EQ(v->stuDisks[1].byDiskInfo2[31], 64);
        }
    }
    // A caller built before the disk table gets the leading members only.
    const uint32_t head = offsetof(QXDEV_VEHICLE_INFO, nDiskNum);
    auto v = make(head);
    std::vector<char> b(sizeof *v);
    std::memcpy(b.data(), v.get(), b.size());
    int got = 0;
    ASSERT_EQ(query(66, b, &got, 2000), 0);
    std::memcpy(v.get(), b.data(), b.size());
    EXPECT_STREQ(v->szVersion, "4.2.1");
    EXPECT_EQ(v->nDiskNum, 0u);
    EXPECT_EQ(v->n3GModuleNum, 0u);
    // A buffer below the declared size is refused.
    std::vector<char> shortBuffer(head - 1);
    std::memcpy(shortBuffer.data(), &head, 4);
    EXPECT_EQ(query(66, shortBuffer, &got), code(NET_ILLEGAL_PARAM));
    // One part that cannot be read fails the whole summary. The version is still available from
    // the device, yet it must not appear in the caller's record.
    m_services.setSystemInfo(7, "");
    b.assign(sizeof(QXDEV_VEHICLE_INFO), 0);
    const uint32_t whole = sizeof(QXDEV_VEHICLE_INFO);
    std::memcpy(b.data(), &whole, 4);
    EXPECT_EQ(query(66, b, &got, 2000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(b[offsetof(QXDEV_VEHICLE_INFO, szVersion)], 0);  // untouched on failure
}

// --- channel counts and the playback split capability ----------------------------------------------

TEST_F(StateTest, ChannelCountsFromTheOlderWays)
{
    // A device without the logic-device methods and the production
    // definition: the inputs from the device's channels, the outputs from the
    // text protocol's TV count.
    answerText("Talvo.Device.VideoOut.TV.CfgTv", [](const std::string&) { return "TvNum:3\r\n"; });
    tagNET_DEV_CHN_COUNT_INFO in{};
    in.dwSize = sizeof in;
    // The nested records need their sizes as well as the outer one.
    in.stuVideoIn.dwSize = in.stuVideoOut.dwSize = sizeof(tagNET_CHN_COUNT_INFO);
    std::vector<char> b = bufferOf(in);
    int got = 0;
    ASSERT_EQ(query(82, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof in));
    const auto c = recordOf<tagNET_DEV_CHN_COUNT_INFO>(b);
    // The four channels of the device count as local, so total and local agree and remote is 0.
    EXPECT_EQ(c.stuVideoIn.nMaxTotal, 4);
    EXPECT_EQ(c.stuVideoIn.nCurLocal, 4);
    EXPECT_EQ(c.stuVideoIn.nMaxRemote, 0);
    // TvNum fills both the current and the maximum output counts.
    EXPECT_EQ(c.stuVideoOut.nCurTotal, 3);
    EXPECT_EQ(c.stuVideoOut.nMaxLocal, 3);
    // The text query is not needed for the call to succeed.
    answerText("Talvo.Device.VideoOut.TV.CfgTv", [](const std::string&) { return std::string(); });
    b = bufferOf(in);
    // The text answer is empty now, so the outputs fall to 0 while the call succeeds. The short
    // wait limits the time spent on it.
    EXPECT_EQ(query(82, b, &got, 300), 0);
    EXPECT_EQ(recordOf<tagNET_DEV_CHN_COUNT_INFO>(b).stuVideoOut.nMaxTotal, 0);
    in.dwSize = 0;
    b = bufferOf(in);
    EXPECT_EQ(query(82, b, &got), code(NET_ILLEGAL_PARAM));
    // A declared size one larger than the buffer is refused just as a size of 0 is.
    in.dwSize = sizeof in + 1;
    b = bufferOf(in);
    EXPECT_EQ(query(82, b, &got), code(NET_ILLEGAL_PARAM));
}

TEST_F(StateTest, PlaybackSplitModes)
{
    // Forty modes, 1 to 40, to overfill the 32 places of the record.
    std::string forty;
    for (int i = 1; i <= 40; ++i) forty += (i > 1 ? "," : "") + std::to_string(i);
    struct Row {
        const char* name;
        std::string text;
        uint32_t result;
        int count;
    };
    // A reply without the SupportMode line is a success with no modes, but the line with an empty
    // value is a data error. More than 32 modes are cut without an error.
    for (const Row& row : {Row{"four", "SupportMode:1,4,9,16\r\n", 0, 4}, Row{"forty", "SupportMode:" + forty + "\r\n", 0, 32},
                           Row{"no line", "Other:1\r\n", 0, 0},
                           Row{"empty value", "SupportMode:\r\n", NET_RETURN_DATA_ERROR, 0}}) {
        SCOPED_TRACE(row.name);
        answerText("Talvo.Device.PlaybackCompress.Control", [&](const std::string&) { return row.text; });
        tagNET_MULTIPLAYBACK_SPLIT_CAP in{};
        in.dwSize = sizeof in;
        std::vector<char> b = bufferOf(in);
        int got = 0;
        ASSERT_EQ(query(90, b, &got), code(row.result));
        const auto s = recordOf<tagNET_MULTIPLAYBACK_SPLIT_CAP>(b);
        EXPECT_EQ(s.nSupportModeNum, row.count);
        if (row.count == 4) {
            EXPECT_EQ(s.nSupportMode[3], 16);
        }
        if (row.count == 32) {
            // The modes keep their order, so the last place holds the 32nd.
            EXPECT_EQ(s.nSupportMode[31], 32);
        }
        EXPECT_EQ(got, row.result == 0 ? static_cast<int>(sizeof in) : 0);
    }
    // A declared size of 0 gives NET_INSUFFICIENT_BUFFER here, unlike the channel counts, which
    // answer NET_ILLEGAL_PARAM.
    std::vector<char> zero(sizeof(tagNET_MULTIPLAYBACK_SPLIT_CAP));
    int got = 0;
    EXPECT_EQ(query(90, zero, &got), code(NET_INSUFFICIENT_BUFFER));
}

// --- POS terminals ------------------------------------------------------------------------------------

TEST_F(StateTest, PosTerminals)
{
    // Three terminals, one for each connection type, with settings that belong to another type
    // mixed in to show what is ignored.
    std::string list = R"({"Enable":true,"PosID":7,"Name":"till one","ConnectType":"Net",)"
                       R"("NetAtt":{"SrcIP":"10.0.0.5","SrcPort":5000,"DstIP":"10.0.0.9","DstPort":6000},)"
                       R"("Protocol":"POS","Custom":{"StartStr":"BEGIN","AnyCharater":true,"MoreLine":2},)"
                       R"("TimeOut":30,"LinkChannel":[1,2,3],"PlayBackTime":15},)"
                       R"({"ConnectType":"RS232","NetAtt":{"SrcPort":5000},"Attribute":[9,8,"Odd","2"],"Protocol":"pos"},)"
                       R"({"ConnectType":"RS485","Attribute":[300,1,"Even","1.5"],"Protocol":"NONE"})";
    // Plain terminals 3 to 299 bring the list to 300, more than the 256 places. Their PosID equals
    // their index, so the last kept one must have number 255.
    for (int i = 3; i < 300; ++i) list += R"(,{"PosID":)" + std::to_string(i) + "}";
    // The device's method holds a reference to this string, so assigning to it later changes the
    // next answer without setting the method again.
    std::string params = R"({"pos":[)" + list + "]}";
    m_dev->setJsonMethod("POS.getAll", [&params](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                 const JsonRequest& r) { return DemoDevice::jsonResult(r, params); });
    auto all = std::make_unique<tagNET_POS_ALL_INFO>();
    all->dwSize = sizeof *all;
    std::vector<char> b(sizeof *all);
    std::memcpy(b.data(), all.get(), b.size());
    int got = 0;
    ASSERT_EQ(query(5493, b, &got), 0);
    std::memcpy(all.get(), b.data(), b.size());
    EXPECT_EQ(all->nPosNum, 256);
    const tagNET_POS_INFO& net = all->stuPosInfo[0];
    EXPECT_EQ(net.bEnable, 1);
    EXPECT_EQ(net.nPosID, 7u);
    EXPECT_STREQ(net.szName, "till one");
    EXPECT_EQ(net.emConnectType, QX_POS_CONNECT_NET);
    EXPECT_STREQ(net.szDstIP, "10.0.0.9");
    EXPECT_EQ(net.nSrcPort, 5000);
    EXPECT_EQ(net.emProtocol, QX_POS_PROTOCOL_POS);
    EXPECT_STREQ(net.szStartStr, "BEGIN");
    EXPECT_EQ(net.bAnyCharater, 1);
    EXPECT_EQ(net.nMoreLine, 2);
    EXPECT_EQ(net.nLinkChannelNum, 3);
    EXPECT_EQ(net.nLinkChannel[2], 3);
    EXPECT_EQ(net.nPlayBackTime, 15);
    const tagNET_POS_INFO& serial = all->stuPosInfo[1];
    EXPECT_EQ(serial.emConnectType, QX_POS_CONNECT_RS232);
    EXPECT_EQ(serial.nSrcPort, 0);    // only a network terminal has addresses
    EXPECT_EQ(serial.byParity, 0);    // only an RS485 terminal has line settings
    EXPECT_EQ(serial.emProtocol, 0);  // names compare exactly
    const tagNET_POS_INFO& line = all->stuPosInfo[2];
    // The byte member keeps the low eight bits of 300, which is 44.
    EXPECT_EQ(line.byAttribute0, 300 & 0xFF);
    EXPECT_EQ(line.byAttribute1, 1);
    // The parity name Even becomes 2 and the stop bit text 1.5 becomes 1.
    EXPECT_EQ(line.byParity, 2);
    EXPECT_EQ(line.byStopBit, 1);
    EXPECT_EQ(line.emProtocol, QX_POS_PROTOCOL_NONE);
    EXPECT_EQ(all->stuPosInfo[255].nPosID, 255u);

    // A caller whose record ends inside the table gets no count.
    const uint32_t small = 4 + sizeof(tagNET_POS_INFO);
    // Eight further bytes act as a guard; the byte right after the declared size must keep its 5.
    std::vector<char> part(small + 8, '\x5');
    std::memcpy(part.data(), &small, 4);
    ASSERT_EQ(query(5493, part, &got), 0);
    EXPECT_EQ(recordOf<tagNET_POS_INFO>(part, 4).nPosID, 7u);
    EXPECT_EQ(part[small], '\x5');

    // An answer without the list is a success with no terminals. The buffer still held 256 from
    // the first query, so the 0 must have been written.
    params = R"({"other":1})";
    std::memcpy(b.data(), all.get(), 4);
    ASSERT_EQ(query(5493, b, &got), 0);
    EXPECT_EQ(recordOf<int32_t>(b, offsetof(tagNET_POS_ALL_INFO, nPosNum)), 0);
    // Three is less than the size member alone takes.
    const uint32_t three = 3;
    std::memcpy(b.data(), &three, 4);
    EXPECT_EQ(query(5493, b, &got), code(NET_ILLEGAL_PARAM));
    // A refusal of the device reaches the caller; the record stays as it was.
    m_dev->setJsonMethod("POS.getAll", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonError(r, 0x10000000u, "no");
    });
    // Puts the valid size back after the refused one, so that the next failure is the device's and
    // not the size check's.
    std::memcpy(b.data(), all.get(), 4);
    b[8] = '\x6';
    EXPECT_LT(query(5493, b, &got), 0);
    EXPECT_EQ(b[8], '\x6');
}

// --- the host's services -------------------------------------------------------------------------------

// A host whose device-state services the test gives.
class StateHost : public TestHost {
public:
    // Stands in for the host's service. While it is empty, the base host answers.
    std::function<int(StateService, void*, int, int*, int)> service;
    std::string webReply;  // the answer to a transmitted JSON text ("" fails)
    // The last JSON text the module sent, kept even when the exchange then fails.
    std::string webRequest;
    int QueryStateService(afk_device_s* d, StateService what, void* buffer, int length, int* returned, int extra,
                          int waitMs) override
    {
        // Counted before the branch, so calls passed on to the base host are included.
        ++calls[what];
        if (!service) return IDevConfigHost::QueryStateService(d, what, buffer, length, returned, extra, waitMs);
        return service(what, buffer, length, returned, extra);
    }
    int TransmitJson(afk_device_s*, const char* request, int, char* reply, int size, int) override
    {
        webRequest = request;
        if (webReply.empty()) return static_cast<int>(NET_NETWORK_ERROR);
        // Cuts a reply that is too long for the buffer and ends it with a terminator.
        std::snprintf(reply, static_cast<std::size_t>(size), "%s", webReply.c_str());
        return 0;
    }
    std::map<StateService, int> calls;
};

class HostStateTest : public StateTest {
protected:
    void SetUp() override
    {
        StateTest::SetUp();
        m_state.device = dev();
        // A second module works on the device of the logged-in fixture, but with this test's host,
        // so its results can differ from those of the client functions.
        m_module = std::make_unique<CDevConfig>(&m_state);
    }
    void TearDown() override
    {
        // Taken down before the base fixture, whose device the module uses.
        m_module.reset();
        StateTest::TearDown();
    }
    // Asks the test's own module directly, without the client function. The length starts at 0, so
    // a 0 after a failure says that nothing was returned.
    int ask(int type, std::vector<char>& b, int* got, int extra = 0)
    {
        *got = 0;
        return m_module->QueryDevState(dev(), type, b.data(), static_cast<int>(b.size()), got, 500, extra);
    }
    // Declared before the module, so it is destroyed after it.
    StateHost m_state;
    std::unique_ptr<CDevConfig> m_module;
};

TEST_F(HostStateTest, EventDataThroughTheHostTransport)
{
    // Index 5 must show up in the request, and state -9 must survive each failure.
    tagNET_TRAFFIC_WORK_STATE in{sizeof(tagNET_TRAFFIC_WORK_STATE), 5, -9};
    std::vector<char> b = bufferOf(in);
    int got = 0;
    m_state.webReply = R"({"result":true,"params":{"data":{"State":3}}})";
    ASSERT_EQ(ask(59, b, &got), 0);
    EXPECT_EQ(got, 12);
    EXPECT_EQ(recordOf<tagNET_TRAFFIC_WORK_STATE>(b).nState, 3);
    NetSDK::Json::Value sent;
    // The request is parsed and not compared as text, so spacing and the order of members do not
    // matter.
    ASSERT_TRUE(NetSDK::Json::Reader().parse(m_state.webRequest, sent, false));
    EXPECT_EQ(sent["method"].asString(), "eventManager.getEventData");
    EXPECT_EQ(sent["params"]["code"].asString(), "TrafficWorkState");
    EXPECT_EQ(sent["params"]["index"].asInt(), 5);
    EXPECT_TRUE(sent["params"]["name"].isString());

    // These replies arrive but cannot be used, which gives NET_RETURN_DATA_ERROR. A transport that
    // fails, as with the empty reply further down, gives NET_NOT_SUPPORTED.
    for (const char* reply : {R"({"result":false,"params":{"data":{"State":3}}})", R"({"result":true,"params":{}})",
                              "not json"}) {
        m_state.webReply = reply;
        b = bufferOf(in);
        EXPECT_EQ(ask(59, b, &got), code(NET_RETURN_DATA_ERROR)) << reply;
        EXPECT_EQ(recordOf<tagNET_TRAFFIC_WORK_STATE>(b).nState, -9) << reply;
    }
    m_state.webReply.clear();
    EXPECT_EQ(ask(59, b, &got), code(NET_NOT_SUPPORTED));
    std::vector<char> shortBuffer(11);
    EXPECT_EQ(ask(59, shortBuffer, &got), code(NET_ILLEGAL_PARAM));
    // The buffer has its 12 bytes again, but the record declares 11.
    in.dwSize = 11;
    b = bufferOf(in);
    EXPECT_EQ(ask(59, b, &got), code(NET_ILLEGAL_PARAM));
    // Through the SDK's own web transport the demo device, which keeps no
    // event data, answers with an error and the record stays as it was.
    std::vector<char> c = bufferOf(tagNET_TRAFFIC_WORK_STATE{12, 0, 0});
    EXPECT_EQ(query(59, c, &got), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(recordOf<tagNET_TRAFFIC_WORK_STATE>(c).nState, 0);
}

TEST_F(HostStateTest, PicInPicChannelsFromTheDevicesDecision)
{
    m_state.service = [this](StateService what, void*, int, int*, int) {
        if (what != StateService::PicInPic) return static_cast<int>(NET_UNSUPPORTED);
        afk_special_channel decided;
        decided.id = 1;
        // Pairs whose second number is the channel. Those starting with 3 are wanted: 10, 12 and
        // 13 qualify, and 11 does not.
        decided.channels = {{3, 10}, {5, 11}, {3, 12}, {3, 13}};
        // The decision is stored on the device and not in the service's buffer; the module picks
        // the channels from there.
        dev()->set_info(dev(), DeviceInfo::SpecialChannels, &decided);
        return 0;
    };
    // Room for two channel words.
    std::vector<char> b(8, '\x7');
    int got = 0;
    ASSERT_EQ(ask(70, b, &got), 0);
    EXPECT_EQ(got, 8);
    EXPECT_EQ(wordAt(b, 0), 10u);
    EXPECT_EQ(wordAt(b, 4), 12u);  // the array holds two: the third is not written
    // Too small for even one channel word.
    std::vector<char> tiny(3);
    EXPECT_EQ(ask(70, tiny, &got), code(NET_ILLEGAL_PARAM));
    m_state.service = [](StateService, void*, int, int*, int) { return static_cast<int>(NET_NETWORK_ERROR); };
    EXPECT_EQ(ask(70, b, &got), code(NET_NETWORK_ERROR));
    // The buffer still held channel 10 from the good query, so a failing query has to clear it.
    EXPECT_EQ(wordAt(b, 0), 0u);
}

TEST_F(HostStateTest, ObjectStatesFromTheServices)
{
    int got = 0;
    // Record state: the record manager's answer, else the state request.
    m_state.service = [](StateService what, void* buffer, int length, int* returned, int) {
        if (what != StateService::RecordStateAll) return static_cast<int>(NET_UNSUPPORTED);
        // Offers up to 16 bytes but respects the length it is given, so the four-byte buffer below
        // is filled exactly.
        std::memset(buffer, 1, static_cast<std::size_t>(std::min(length, 16)));
        *returned = std::min(length, 16);
        return 0;
    };
    std::vector<char> rec(4);
    ASSERT_EQ(ask(3, rec, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(rec[3], 1);
    // Once the service has answered, no state request may go to the device.
    EXPECT_TRUE(m_states.requests().empty());

    // Alarm inputs: the alarm object's bit set as group word 0.
    m_state.service = [](StateService what, void* buffer, int, int*, int) {
        if (what != StateService::AlarmInState) return static_cast<int>(NET_UNSUPPORTED);
        // Bits 0 and 2: the first and the third input are active.
        const uint32_t inputs = 0x5;
        std::memcpy(buffer, &inputs, 4);
        return 0;
    };
    std::vector<char> groups(sizeof(QXDEV_STATE_ALARM_GROUPS));
    const uint32_t size = sizeof(QXDEV_STATE_ALARM_GROUPS);
    std::memcpy(groups.data(), &size, 4);
    ASSERT_EQ(ask(62, groups, &got), 0);
    // Group word 0 lies at byte 8 of the record.
    EXPECT_EQ(wordAt(groups, 8), 0x5u);

    // The burn session count as a u32; a short buffer is refused first.
    m_state.service = [](StateService what, void* buffer, int length, int*, int) {
        if (what != StateService::BurnSessionCount || length < 4) return static_cast<int>(NET_UNSUPPORTED);
        const int32_t sessions = 3;
        std::memcpy(buffer, &sessions, 4);
        return 0;
    };
    // Two bytes more than the count needs; they must keep their 7.
    std::vector<char> sessions(6, '\x7');
    ASSERT_EQ(ask(91, sessions, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(wordAt(sessions, 0), 3u);
    EXPECT_EQ(sessions[4], '\x7');
    std::vector<char> three(3);
    EXPECT_EQ(ask(91, three, &got), code(NET_ILLEGAL_PARAM));

    // Whole states, alarm input channels, record details.
    m_state.service = [](StateService what, void* buffer, int, int* returned, int) {
        switch (what) {
        // The service writes a whole word, while the caller of type 72 has one byte. The word 2
        // reaches that caller as 1.
        case StateService::RecordWholeState: *static_cast<uint32_t*>(buffer) = 2; return 0;
        case StateService::AlarmInChannels: *returned = 5; return 0;
        case StateService::RecordStateDetails: *returned = 3; return 0;
        default: return static_cast<int>(NET_UNSUPPORTED);
        }
    };
    std::vector<char> one(1);
    ASSERT_EQ(ask(72, one, &got), 0);
    EXPECT_EQ(one[0], 1);
    // The service behind type 73 is not among the cases above, so its refusal comes through
    // unchanged.
    EXPECT_EQ(ask(73, one, &got), code(NET_UNSUPPORTED));
    // The first word declares records of 100 bytes, so 250 bytes hold two. The service reports
    // five, and the returned length follows what fits.
    std::vector<char> channels(250);
    const uint32_t hundred = 100;
    std::memcpy(channels.data(), &hundred, 4);
    ASSERT_EQ(ask(79, channels, &got), 0);
    EXPECT_EQ(got, 200);  // two whole records fit
    // Here the room is larger than the answer: four places of 8 bytes and three details, so 24
    // bytes are returned.
    std::vector<char> details(4 * sizeof(tagNET_RECORD_STATE_DETAIL));
    const uint32_t eight = sizeof(tagNET_RECORD_STATE_DETAIL);
    std::memcpy(details.data(), &eight, 4);
    ASSERT_EQ(ask(86, details, &got), 0);
    EXPECT_EQ(got, 24);
}

TEST_F(HostStateTest, AlarmCountsAreKeptAndAFailedQueryIsReported)
{
    // Nothing kept yet and the count query fails: the failure is the result.
    m_state.service = [](StateService, void*, int, int*, int) { return static_cast<int>(NET_NETWORK_ERROR); };
    {
        // Confined to its own block because the same names are used again for the successful
        // query.
        std::vector<char> b = bufferOf(tagNET_ALARM_CHANNEL_COUNT{sizeof(tagNET_ALARM_CHANNEL_COUNT), 0, 0, 0, 0});
        int got = 0;
        EXPECT_EQ(ask(80, b, &got), code(NET_NETWORK_ERROR));
        EXPECT_EQ(got, 0);
    }
    m_state.service = [](StateService what, void* buffer, int, int*, int) {
        if (what != StateService::AlarmChannelCounts) return static_cast<int>(NET_UNSUPPORTED);
        // Local inputs 4, remote inputs 8 and remote outputs 1 are the values checked below.
        tagNET_ALARM_CHANNEL_COUNT c{sizeof c, 4, 2, 8, 1};
        std::memcpy(buffer, &c, sizeof c);
        return 0;
    };
    tagNET_ALARM_CHANNEL_COUNT in{};
    in.dwSize = offsetof(tagNET_ALARM_CHANNEL_COUNT, nRemoteAlarmOut);  // an older, shorter caller
    // The buffer has the full size, so a write past the shorter declared size would show in
    // nRemoteAlarmOut.
    std::vector<char> b = bufferOf(in, sizeof in);
    int got = 0;
    ASSERT_EQ(ask(80, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(in.dwSize));
    auto c = recordOf<tagNET_ALARM_CHANNEL_COUNT>(b);
    EXPECT_EQ(c.nLocalAlarmIn, 4);
    EXPECT_EQ(c.nRemoteAlarmIn, 8);
    EXPECT_EQ(c.nRemoteAlarmOut, 0);
    // The second call reads what the device keeps.
    m_state.service = [](StateService, void*, int, int*, int) { return static_cast<int>(NET_NETWORK_ERROR); };
    b = bufferOf(tagNET_ALARM_CHANNEL_COUNT{sizeof(tagNET_ALARM_CHANNEL_COUNT), 0, 0, 0, 0});
    ASSERT_EQ(ask(80, b, &got), 0);
    // The first successful caller was too short for this member. Its value is there now, so the
    // device kept the complete answer and not the part that was handed out.
    EXPECT_EQ(recordOf<tagNET_ALARM_CHANNEL_COUNT>(b).nRemoteAlarmOut, 1);
    // The failed query and the successful one. The third was served from the kept counts without
    // asking.
    EXPECT_EQ(m_state.calls[StateService::AlarmChannelCounts], 2);
}

// --- states of the device's objects, through the SDK ---------------------------------------------------------

TEST_F(StateTest, ObjectStatesCheckTheirRecordsThenAnswerAsTheDevice)
{
    // One query: its type, the record as the caller passes it and the expected result.
    struct Row {
        int type;
        std::vector<char> buffer;
        uint32_t result;
    };
    // Makes a zeroed buffer that carries nothing but its declared size. It needs at least four
    // bytes.
    auto sized = [](std::size_t bytes, uint32_t dwSize) {
        std::vector<char> b(bytes);
        std::memcpy(b.data(), &dwSize, 4);
        return b;
    };
    std::vector<Row> rows;
    // Valid records: the device's object is not there (this SDK does not
    // serve it yet), as on a device without it.
    const tagNET_SCADA_DEVICE_ENTRY* none = nullptr;
    // The list record holds a pointer to these entries, and copying the record into a row copies
    // the pointer only, so the entries must last until the rows are run.
    static tagNET_SCADA_DEVICE_ENTRY devices[2];
    tagNET_SCADA_DEVICE_LIST list{sizeof(tagNET_SCADA_DEVICE_LIST), {2}, {0}, devices};
    static const char* burner = "cd0";
    tagNET_DEVSTATE_BURNERDOOR door{sizeof door, burner, 0, {}};
    auto scada = std::make_unique<tagNET_SCADA_INFO>();
    scada->dwSize = sizeof *scada;
    // The nested sizes are what sets this record apart from the refused one of the same type
    // further down.
    scada->stuIn.dwSize = sizeof scada->stuIn;
    scada->stuOut.dwSize = sizeof scada->stuOut;
    std::vector<char> scadaBuffer(sizeof *scada);
    std::memcpy(scadaBuffer.data(), scada.get(), sizeof *scada);
    std::vector<char> interfaces(QX_NET_INTERFACE_MAX * sizeof(tagQXDEV_NETINTERFACE_INFO));
    // Each interface record needs its own size at its start.
    for (int i = 0; i < QX_NET_INTERFACE_MAX; ++i) {
        const uint32_t s = sizeof(tagQXDEV_NETINTERFACE_INFO);
        std::memcpy(interfaces.data() + i * s, &s, 4);
    }
    rows.push_back({72, std::vector<char>(1), NET_UNSUPPORTED});
    rows.push_back({75, bufferOf(door), NET_UNSUPPORTED});
    // The burner's data check is served: without a burner name it is refused.
    rows.push_back({76, sized(sizeof(tagNET_DEVSTATE_DATA_CHECK), sizeof(tagNET_DEVSTATE_DATA_CHECK)), NET_ILLEGAL_PARAM});
    // The leading word is the size of one record, 268, and the 600 bytes hold two of them.
    rows.push_back({79, sized(600, 268), NET_UNSUPPORTED});
    // The alarm counts are served: a device without the input-slot query answers 0x80000190.
    rows.push_back({80, sized(20, 20), 0x80000190u});
    rows.push_back({86, sized(64, 8), NET_UNSUPPORTED});
    rows.push_back({88, sized(600, 264), NET_UNSUPPORTED});
    rows.push_back({89, std::vector<char>(QX_UPGRADE_STATE_SIZE), NET_UNSUPPORTED});
    rows.push_back({5480, sized(8, 8), NET_UNSUPPORTED});
    rows.push_back({5482, scadaBuffer, NET_UNSUPPORTED});
    rows.push_back({5489, bufferOf(list), NET_UNSUPPORTED});
    // Records the caller did not fill are refused before anything is asked.
    rows.push_back({69, sized(interfaces.size() - 1, sizeof(tagQXDEV_NETINTERFACE_INFO)), NET_ILLEGAL_PARAM});
    std::vector<char> holed = interfaces;
    // A single record without its size, number 63, is enough to refuse the array.
    std::memset(holed.data() + 63 * sizeof(tagQXDEV_NETINTERFACE_INFO), 0, 4);
    rows.push_back({69, holed, NET_ILLEGAL_PARAM});
    rows.push_back({75, bufferOf(tagNET_DEVSTATE_BURNERDOOR{sizeof door, nullptr, 0, {}}), NET_ILLEGAL_PARAM});
    rows.push_back({76, sized(8, 0), NET_ILLEGAL_PARAM});
    // The buffer is smaller than the one record it declares.
    rows.push_back({79, sized(200, 268), NET_ILLEGAL_PARAM});
    rows.push_back({80, sized(20, 0), NET_ILLEGAL_PARAM});
    rows.push_back({81, sized(31, 32), NET_ILLEGAL_PARAM});
    rows.push_back({86, sized(64, 0), NET_ILLEGAL_PARAM});
    // The list claims room for four presets but has no array behind it.
    rows.push_back({87, bufferOf(tagNET_PTZ_PRESET_LIST{sizeof(tagNET_PTZ_PRESET_LIST), 4, 0, nullptr}),
                    NET_ILLEGAL_PARAM});
    // A wrong length for this type answers -1 and not one of the named error codes.
    rows.push_back({89, std::vector<char>(1000), 0xFFFFFFFF});
    rows.push_back({5480, sized(8, 0), NET_ILLEGAL_PARAM});
    // The outer size is right and the nested ones are zero, which this type reports as an invalid
    // size.
    rows.push_back({5482, sized(sizeof(tagNET_SCADA_INFO), sizeof(tagNET_SCADA_INFO)), NET_ERROR_INVALID_DWSIZE});
    rows.push_back({5483, sized(64, 0), NET_ERROR_INVALID_DWSIZE});
    rows.push_back({5488, sized(sizeof(tagNET_SCADA_INFO_BY_ID), sizeof(tagNET_SCADA_INFO_BY_ID)), NET_ILLEGAL_PARAM});
    // The earlier row already has its own copy of the list, so clearing the pointer here does not
    // change it.
    list.pstuDeviceInfo = const_cast<tagNET_SCADA_DEVICE_ENTRY*>(none);
    rows.push_back({5489, bufferOf(list), NET_ILLEGAL_PARAM});
    for (Row& row : rows) {
        // Starts at 5 to prove that the length is set to 0 on refusals as well.
        int got = 5;
        EXPECT_EQ(query(row.type, row.buffer, &got), code(row.result)) << row.type;
        EXPECT_EQ(got, 0) << row.type;
    }
    // The stream URLs and the network interfaces are asked whether or not
    // the device lists the methods: this device's objects answer empty lists.
    std::vector<char> urls = sized(64, 64);
    int got = 5;
    // The URL record is returned whole even with an empty list, whereas an empty interface list
    // returns a length of 0.
    EXPECT_EQ(query(83, urls, &got), 0);
    EXPECT_EQ(got, 64);
    got = 5;
    EXPECT_EQ(query(69, interfaces, &got), 0);
    EXPECT_EQ(got, 0);
    // None of these types may fall back to the state request of the binary protocol.
    EXPECT_TRUE(m_states.requests().empty());
}

TEST_F(StateTest, PtzViewRangeAndPresetsFromTheDevicesPtzObject)
{
    // Builds the reply of a factory method: the result is the object's number instead of true, and
    // 0 means that no object was made. The id and session of the request are repeated in the
    // reply.
    auto objectAnswer = [](const JsonRequest& r, uint32_t object) {
        return R"({"id":)" + std::to_string(r.id) + R"(,"result":)" + std::to_string(object) + R"(,"session":)" +
               std::to_string(r.session) + "}";
    };
    m_dev->setJsonMethod("ptz.factory.instance", [&](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                     const JsonRequest& r) {
        EXPECT_NE(text.find("\"channel\""), std::string::npos);
        return objectAnswer(r, 7);
    });
    m_dev->setJsonMethod("ptz.getViewRangeStatus", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                      const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"status":{"Distance":12.5,"AngelH":30,"InclinationH":0.5}})");
    });
    tagQX_OUT_PTZ_VIEW_RANGE_STATUS in{};
    in.dwSize = sizeof in;
    std::vector<char> b = bufferOf(in);
    int got = 0;
    ASSERT_EQ(query(81, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof in));
    const auto s = recordOf<tagQX_OUT_PTZ_VIEW_RANGE_STATUS>(b);
    EXPECT_DOUBLE_EQ(s.dbDistance, 12.5);
    // The angle 30 becomes 300, in tenths, and the inclination 0.5 becomes 450, which is 0.5 *
    // 900.
    EXPECT_EQ(s.nAngelH, 300);
    EXPECT_EQ(s.nInclinationH, 450);
    // The PTZ object is destroyed again.
    int destroys = 0;
    // The device keeps all requests of the test, so this count grows from 1 to 2 to 3 over the
    // queries below.
    for (const JsonRequest& r : m_dev->jsonRequests()) destroys += r.method == "ptz.destroy" ? 1 : 0;
    EXPECT_EQ(destroys, 1);

    // The preset list of the channel's PTZ object, of a device that lists it.
    m_dev->setJsonMethod("ptz.listMethod", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                              const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"method":["ptz.getStatus","ptz.getPresets"]})");
    });
    m_dev->setJsonMethod("ptz.getPresets", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                              const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"presets":[{"Index":1,"Name":"door"},{"Index":4,"Name":"yard"},)"
                                         R"({"Index":9,"Name":"gate"}]})");
    });
    // Two places for three presets: the caller learns that there are 3 and gets the first two.
    tagNET_PTZ_PRESET presets[2] = {};
    tagNET_PTZ_PRESET_LIST list{sizeof(tagNET_PTZ_PRESET_LIST), 2, 0, presets};
    std::vector<char> lb = bufferOf(list);
    ASSERT_EQ(query(87, lb, &got), 0);
    EXPECT_EQ(recordOf<tagNET_PTZ_PRESET_LIST>(lb).dwRetPresetNum, 3u);
    // The presets are read from the caller's own array, since the buffer carries only a pointer to
    // it.
    EXPECT_EQ(presets[1].nIndex, 4);
    EXPECT_STREQ(presets[1].szName, "yard");
    destroys = 0;
    for (const JsonRequest& r : m_dev->jsonRequests()) destroys += r.method == "ptz.destroy" ? 1 : 0;
    EXPECT_EQ(destroys, 2);

    // A refused request still destroys the object.
    m_dev->setJsonMethod("ptz.getViewRangeStatus", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                      const JsonRequest& r) {
        return DemoDevice::jsonError(r, 0x10000000u, "busy");
    });
    EXPECT_LT(query(81, b, &got), 0);
    EXPECT_EQ(got, 0);
    destroys = 0;
    for (const JsonRequest& r : m_dev->jsonRequests()) destroys += r.method == "ptz.destroy" ? 1 : 0;
    EXPECT_EQ(destroys, 3);

    // A device that makes no object.
    m_dev->setJsonMethod("ptz.factory.instance", [&](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                     const JsonRequest& r) { return objectAnswer(r, 0); });
    // An object number of 0 ends the query with its own error code.
    EXPECT_EQ(query(81, b, &got), code(NET_ERROR_GET_INSTANCE));
}

TEST_F(StateTest, PtzLocationTakesThePtzObjectsStatus)
{
    m_dev->setJsonMethod("ptz.listMethod", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                              const JsonRequest& r) {
        return DemoDevice::jsonResult(r, R"({"method":["ptz.getStatus","ptz.getPresets"]})");
    });
    m_dev->setJsonMethod("ptz.factory.instance", [](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                    const JsonRequest& r) {
        // The object must be made for the channel in the caller's record, 1.
        EXPECT_NE(text.find("\"channel\" : 1"), std::string::npos) << text;
        return R"({"id":)" + std::to_string(r.id) + R"(,"result":9,"session":)" + std::to_string(r.session) + "}";
    });
    m_dev->setJsonMethod("ptz.getStatus", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        // Expected below: Moving gives state 1, Tour gives action 2, Idle gives focus state 2, and
        // the third position value 0.5 gives zoom 64.
        return DemoDevice::jsonResult(r, R"({"status":{"PresetID":6,"MoveStatus":"Moving","Action":"Tour",)"
                                         R"("Postion":[0,0,0.5],"Focus":{"Status":"Idle"}}})");
    });
    QX_PTZ_LOCATION_INFO in{};
    in.nChannelID = 1;
    // The buffer is larger than the record, but the returned length is that of the record.
    std::vector<char> b = bufferOf(in, QX_PTZ_LOCATION_BUFFER);
    int got = 0;
    // The binary answer is missing: the object's status stands in, position
    // included.
    ASSERT_EQ(query(54, b, &got, 300), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof in));
    // Asked only after the device's PTZ method list said it has the status.
    bool listed = false;
    for (const JsonRequest& r : m_dev->jsonRequests()) listed = listed || r.method == "ptz.listMethod";
    EXPECT_TRUE(listed);
    auto p = recordOf<QX_PTZ_LOCATION_INFO>(b);
    EXPECT_EQ(p.dwPresetID, 6u);
    EXPECT_EQ(p.bState, 1);
    EXPECT_EQ(p.bAction, 2);
    EXPECT_EQ(p.bFocusState, 2);
    EXPECT_EQ(p.nPTZZoom, 64);
    // With the binary answer, its position stays and the states are the object's.
    m_states.setEchoReply(23, "Channel:1\r\nPTZPan:900\r\nPTZTilt:45\r\nPTZZoom:12\r\nPTZState:idle\r\n");
    b = bufferOf(in, QX_PTZ_LOCATION_BUFFER);
    ASSERT_EQ(query(54, b, &got), 0);
    p = recordOf<QX_PTZ_LOCATION_INFO>(b);
    EXPECT_EQ(p.nPTZPan, 900);
    EXPECT_EQ(p.nPTZZoom, 12);
    EXPECT_EQ(p.bState, 1);
    EXPECT_EQ(p.dwPresetID, 6u);
    // Without the object's status the binary result stands.
    m_states.clear();
    m_dev->setJsonMethod("ptz.getStatus", [](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
        return DemoDevice::jsonError(r, 0x10000000u, "no");
    });
    b = bufferOf(in, QX_PTZ_LOCATION_BUFFER);
    EXPECT_EQ(query(54, b, &got, 300), code(NET_NETWORK_ERROR));
}

TEST_F(HostStateTest, ChannelCountsBurnersAndBurnerStatesFromTheServices)
{
    tagNET_DEV_CHN_COUNT_INFO in{};
    in.dwSize = sizeof in;
    in.stuVideoIn.dwSize = in.stuVideoOut.dwSize = sizeof(tagNET_CHN_COUNT_INFO);
    // The service refers to this variable, so the test can change the answer for the outputs
    // between two queries.
    int outputs = static_cast<int>(NET_UNSUPPORTED);
    m_state.service = [&outputs](StateService what, void* buffer, int, int*, int) {
        switch (what) {
        case StateService::VideoInChannels: {
            auto* c = static_cast<tagNET_CHN_COUNT_INFO*>(buffer);
            c->nMaxTotal = 40;
            c->nCurLocal = 8;
            return 0;
        }
        // NET_UNSUPPORTED sends the module on to the production counts; another error does not.
        case StateService::VideoOutChannels: return outputs;
        case StateService::ProductionCounts: {
            const int32_t counts[3] = {8, 2, 32};  // inputs, outputs, remote decode channels
            std::memcpy(buffer, counts, sizeof counts);
            return 0;
        }
        case StateService::BurnerDevices: std::memset(buffer, 0x11, 8); return 0;
        case StateService::BurnerDoor:
        case StateService::BurnerDataCheck: return 0;
        default: return static_cast<int>(NET_UNSUPPORTED);
        }
    };
    // Inputs from the logic devices, outputs from the production definition.
    std::vector<char> b = bufferOf(in);
    int got = 0;
    ASSERT_EQ(ask(82, b, &got), 0);
    auto c = recordOf<tagNET_DEV_CHN_COUNT_INFO>(b);
    // The logic devices' 40 is used although the production counts say 8 inputs, because the first
    // source has answered.
    EXPECT_EQ(c.stuVideoIn.nMaxTotal, 40);
    EXPECT_EQ(c.stuVideoIn.nCurLocal, 8);
    // The outputs come from the second production count. The 32 remote decode channels must not
    // turn up as remote outputs.
    EXPECT_EQ(c.stuVideoOut.nMaxTotal, 2);
    EXPECT_EQ(c.stuVideoOut.nCurRemote, 0);
    // A listed method that fails ends the query.
    outputs = static_cast<int>(NET_NETWORK_ERROR);
    b = bufferOf(in);
    EXPECT_EQ(ask(82, b, &got), code(NET_NETWORK_ERROR));

    std::vector<char> burners(sizeof(_QX_BURNING_DEVINFO));
    ASSERT_EQ(ask(11, burners, &got), 0);
    // The last of the eight bytes the service wrote.
    EXPECT_EQ(burners[7], 0x11);
    static const char* name = "cd0";
    // The record carries the name as a pointer, so the name has to outlive the query.
    std::vector<char> door = bufferOf(tagNET_DEVSTATE_BURNERDOOR{sizeof(tagNET_DEVSTATE_BURNERDOOR), name, 0, {}});
    ASSERT_EQ(ask(75, door, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof(tagNET_DEVSTATE_BURNERDOOR)));
    std::vector<char> check(sizeof(tagNET_DEVSTATE_DATA_CHECK));
    const uint32_t checkSize = sizeof(tagNET_DEVSTATE_DATA_CHECK);
    // No burner is named, and yet the call succeeds because this host's service accepts it; the
    // check for the name is not the module's.
    std::memcpy(check.data(), &checkSize, 4);
    ASSERT_EQ(ask(76, check, &got), 0);
    EXPECT_EQ(got, static_cast<int>(checkSize));
}

}  // namespace

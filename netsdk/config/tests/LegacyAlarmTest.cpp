// The older alarm tables of devices below protocol 3 through the numbered
// commands against the demo device: the alarm inputs of table 7 with their
// input states, and motion, blind and video-loss detection sharing the
// records of table 6.
#include "netsdk/config/NumberedConfig.h"

#include "netsdk/config/tests/ConfigTestUtil.h"

#include <map>
#include <vector>

using namespace configtest;

namespace {

constexpr int kWait = 1000;
constexpr std::size_t kInput = 56;
constexpr std::size_t kVideo = 112;
constexpr uint8_t kInputPortWrite = 2;  // byte 8 of a port write that sets alarm inputs
constexpr uint8_t kNoPort = 2;           // a state byte the write leaves alone


// Alarm-input records: every byte the reader does not take marked, the
// word 48 of each record (104 bytes into the one before) set.
std::string inputTable(int records)
{
    std::string t;
    for (int i = 0; i < records; ++i) {
        std::string r(kInput, '\x5A');
        put32(r, 8, 0x10005);  // alarm outputs 0 and 2, and bit 16
        put32(r, 12, 0x3);     // record channels 0 and 1
        put32(r, 16, 30u + static_cast<uint32_t>(i));
        r[20] = static_cast<char>(i + 1);  // sensor type
        r[21] = 7;                          // record latch
        r[22] = static_cast<char>(i % 2);   // tip
        put32(r, 40, 0);
        put32(r, 44, 0);
        put32(r, 48, 0xC0DE0000u + static_cast<uint32_t>(i));
        r[52] = 1;  // tour
        r[53] = 0;  // mail
        r[54] = 1;  // action 0
        t += r;
    }
    return t;
}

// Combined video-detection records of every channel.
std::string videoTable(int records)
{
    std::string t;
    for (int i = 0; i < records; ++i) {
        std::string r(kVideo, '\x5A');
        put32(r, 8, 0x3);   // motion: record channels 0 and 1
        put32(r, 12, 0x1);  // motion: alarm output 0
        put32(r, 16, 9);    // motion: output latch
        for (std::size_t j = 0; j < 18; ++j) put32(r, 20 + 4 * j, 1u << j);
        put32(r, 92, 0x2);  // blind: alarm output 1
        put32(r, 96, 0x1);  // video loss: alarm output 0
        r[100] = static_cast<char>(4 + i);  // motion level
        r[103] = 1;                         // blind tip
        r[104] = 0;                         // video-loss tip
        r[105] = 1;                         // mail
        r[106] = 0;                         // action 0
        t += r;
    }
    return t;
}

class LegacyAlarmTest : public ConfigTest {
protected:
    void SetUp() override
    {
        auto o = deviceOptions();
        o.protocolVersion = 2;
        start(o);
        m_inputs = dev()->alarminputcount(dev());
        m_outputs = std::min(32, dev()->alarmoutputcount(dev()));
        m_channels = dev()->channelcount(dev());
        ASSERT_GE(m_inputs, 4) << "the demo device reports four alarm inputs";
        ASSERT_GE(m_outputs, 2) << "the demo device reports alarm outputs";
        // A region grid of 20 rows and 22 columns: the older record holds 18 rows.
        std::string grid(16, '\0');
        put32(grid, 0, 1);
        put32(grid, 4, 22);
        put32(grid, 8, 20);
        m_services.setSystemInfo(14, grid);
    }
    // 0 when the read delivered `size` bytes, else the error.
    int get(uint32_t command, int channel, void* out, uint32_t size)
    {
        uint32_t returned = 0;
        if (!CLIENT_GetDevConfig(m_login, command, channel, out, size, &returned, kWait))
            return static_cast<int>(CLIENT_GetLastError());
        return returned == size ? 0 : -1;
    }
    int set(uint32_t command, int channel, void* in, uint32_t size)
    {
        return CLIENT_SetDevConfig(m_login, command, channel, in, size, kWait) ? 0
                                                                               : static_cast<int>(CLIENT_GetLastError());
    }
    template <typename T>
    int get(uint32_t command, int channel, std::vector<T>& out)
    {
        return get(command, channel, out.data(), static_cast<uint32_t>(out.size() * sizeof(T)));
    }
    template <typename T>
    int set(uint32_t command, int channel, std::vector<T>& in)
    {
        return set(command, channel, in.data(), static_cast<uint32_t>(in.size() * sizeof(T)));
    }
    // The input states the device was sent, by input, once `ports` of them
    // arrived (the writes are not acknowledged).
    std::map<int, int> sentStates(std::size_t ports)
    {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        std::vector<talvo::demo::ConfigServices::PortWrite> writes;
        do {
            writes = m_services.portWrites();
            if (writes.size() >= ports) break;
            std::this_thread::yield();
        } while (std::chrono::steady_clock::now() < deadline);
        std::map<int, int> states;
        for (const auto& w : writes) {
            if (w.command != 0x23 || w.byte8 != kInputPortWrite) continue;
            for (std::size_t i = 0; i < w.states.size(); ++i)
                if (static_cast<uint8_t>(w.states[i]) != kNoPort) states[static_cast<int>(i)] = w.states[i];
        }
        return states;
    }

    int m_inputs = 0;
    int m_outputs = 0;
    int m_channels = 0;
};

}  // namespace

TEST_F(LegacyAlarmTest, InputsReadFromTheTableAndTheInputStates)
{
    m_services.setBlock(7, 0, inputTable(m_inputs));
    m_services.setAlarmStates(false, {0, 1, 0, 0});
    std::vector<QX_ALARMIN_CFG_EX> all(static_cast<std::size_t>(m_inputs));
    ASSERT_EQ(get(57, -1, all), 0);
    for (int i = 0; i < m_inputs; ++i) {
        const QX_ALARMIN_CFG_EX& in = all[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(in.bySensorType, i + 1);
        EXPECT_EQ(in.byAlarmEn, i == 1 ? 1 : 0);
        EXPECT_EQ(in.stHandle.dwActionMask, 251u);
        EXPECT_EQ(in.stHandle.dwActionFlag, QX_ALARM_ACTION_RECORD | QX_ALARM_ACTION_TOUR | QX_ALARM_ACTION_0 |
                                                  (i % 2 != 0 ? QX_ALARM_ACTION_TIP : 0u));
        EXPECT_EQ(std::vector<uint8_t>(in.stHandle.byAlarmOut, in.stHandle.byAlarmOut + 4),
                  (std::vector<uint8_t>{1, 0, 1, 0}));
        EXPECT_EQ(in.stHandle.byAlarmOut[16], 0);  // 16 structures: bits 0-15 (bit 16 stays the device's)
        EXPECT_EQ(std::vector<uint8_t>(in.stHandle.byRecord, in.stHandle.byRecord + 3),
                  (std::vector<uint8_t>{1, 1, 0}));
        EXPECT_EQ(in.stHandle.dwAlarmOutLatch, 30u + static_cast<uint32_t>(i));
        EXPECT_EQ(in.stHandle.dwRecordLatch, 7u);
    }
    // One input: its record and its state.
    for (int i : {0, 1}) {
        std::vector<QX_ALARMIN_CFG_EX> one(1);
        ASSERT_EQ(get(57, i, one), 0);
        EXPECT_EQ(one[0].bySensorType, i + 1);
        EXPECT_EQ(one[0].byAlarmEn, i);
        EXPECT_EQ(one[0].stHandle.dwActionMask, 251u);
    }
}

TEST_F(LegacyAlarmTest, InputWritesChangeOnlyTheirOwnRecord)
{
    // The table holds exactly the device's inputs, so the last one has no
    // record after it.
    const std::string table = inputTable(m_inputs);
    m_services.setBlock(7, 0, table);
    std::vector<QX_ALARMIN_CFG_EX> all(static_cast<std::size_t>(m_inputs));
    ASSERT_EQ(get(57, -1, all), 0);
    for (int input : {1, m_inputs - 1}) {
        SCOPED_TRACE(input);
        m_services.setBlock(7, 0, table);
        std::vector<QX_ALARMIN_CFG_EX> one{all[static_cast<std::size_t>(input)]};
        one[0].bySensorType = 0x77;
        one[0].stHandle.dwActionFlag |= QX_ALARM_ACTION_ALARM_OUT;
        ASSERT_EQ(set(57, input, one), 0) << std::hex << CLIENT_GetLastError();
        std::string expected = table;
        const std::size_t r = static_cast<std::size_t>(input) * kInput;
        expected[r + 20] = 0x77;
        const uint32_t link = input % 2 != 0 ? 0x3 : 0x2;  // output action, and the tip of odd inputs
        put32(expected, r + 40, link);
        put32(expected, r + 44, link);
        // Word 48 of the next record (and anything past the last) stays.
        EXPECT_EQ(m_services.block(7, 0), expected);
    }
}

TEST_F(LegacyAlarmTest, OneInputWriteSendsTheOtherInputsAsTheDeviceHasThem)
{
    m_services.setBlock(7, 0, inputTable(m_inputs));
    m_services.setAlarmStates(false, {0, 1, 0, 0});
    std::vector<QX_ALARMIN_CFG_EX> one(1);
    ASSERT_EQ(get(57, 2, one), 0);
    EXPECT_EQ(one[0].byAlarmEn, 0);
    one[0].byAlarmEn = 1;
    ASSERT_EQ(set(57, 2, one), 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(sentStates(4), (std::map<int, int>{{0, 0}, {1, 1}, {2, 1}, {3, 0}}));
}

TEST_F(LegacyAlarmTest, AllInputsWriteSendsEveryState)
{
    m_services.setBlock(7, 0, inputTable(m_inputs));
    m_services.setAlarmStates(false, {0, 1, 0, 0});
    std::vector<QX_ALARMIN_CFG_EX> all(static_cast<std::size_t>(m_inputs));
    ASSERT_EQ(get(57, -1, all), 0);
    const uint8_t enables[] = {1, 0, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) all[i].byAlarmEn = enables[i];
    ASSERT_EQ(set(57, -1, all), 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(sentStates(4), (std::map<int, int>{{0, 1}, {1, 0}, {2, 1}, {3, 1}}));
    // The records come back as they were but for the link words of the
    // inputs with the tip action.
    std::string expected = inputTable(m_inputs);
    for (int i = 1; i < m_inputs; i += 2) {
        put32(expected, static_cast<std::size_t>(i) * kInput + 40, 1);
        put32(expected, static_cast<std::size_t>(i) * kInput + 44, 1);
    }
    EXPECT_EQ(m_services.block(7, 0), expected);
}

TEST_F(LegacyAlarmTest, TablesOfTheWrongLengthOrUnreadableAreRefused)
{
    struct Case {
        const char* what;
        int type;
        std::size_t bytes;  // the device's table
        uint8_t status;     // the read's reply status (0: none)
        bool write;
        uint32_t command;
        int channel;
        int expected;
    };
    const Case cases[] = {
        {"inputs of 500 bytes", 7, 500, 0, false, 57, -1, code(NET_RETURN_DATA_ERROR)},
        {"input 3 of a table of three", 7, 3 * kInput, 0, false, 57, 3, code(NET_RETURN_DATA_ERROR)},
        {"write of input 3 of a table of three", 7, 3 * kInput, 0, true, 57, 3, code(NET_RETURN_DATA_ERROR)},
        {"write of an unreadable input table", 7, 4 * kInput, 1, true, 57, 1, code(0x80000019)},
        {"video of 1000 bytes", 6, 1000, 0, false, 59, -1, code(NET_RETURN_DATA_ERROR)},
        {"channel 3 of three records", 6, 3 * kVideo, 0, false, 61, 3, code(NET_RETURN_DATA_ERROR)},
        {"write of fewer records than channels", 6, 3 * kVideo, 0, true, 60, 0, code(NET_RETURN_DATA_ERROR)},
        {"write of an unreadable video table", 6, 4 * kVideo, 1, true, 59, 0, code(0x80000019)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_services.setBlock(c.type, 0, std::string(c.bytes, '\0'));
        m_services.setReadStatus(c.type, c.status);
        const std::size_t writes = m_services.writes();
        const std::size_t ports = m_services.portWrites().size();
        const std::size_t n = c.channel == -1 ? 16 : 1;
        int r = 0;
        if (c.command == 57) {
            std::vector<QX_ALARMIN_CFG_EX> v(n);
            r = c.write ? set(c.command, c.channel, v) : get(c.command, c.channel, v);
        } else {
            std::vector<QX_MOTION_DETECT_CFG_EX> v(n);  // the largest of the three
            const auto size = static_cast<uint32_t>(n * (c.command == 59 ? sizeof v[0] : sizeof(QX_BLIND_CFG_EX)));
            r = c.write ? set(c.command, c.channel, v.data(), size) : get(c.command, c.channel, v.data(), size);
        }
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(m_services.writes(), writes);
        EXPECT_EQ(m_services.portWrites().size(), ports);
        m_services.setReadStatus(c.type, 0);
    }
}

TEST_F(LegacyAlarmTest, VideoDetectionFromTheCombinedRecord)
{
    m_services.setBlock(6, 0, videoTable(m_channels));

    std::vector<QX_MOTION_DETECT_CFG_EX> motion(static_cast<std::size_t>(m_channels));
    ASSERT_EQ(get(59, -1, motion), 0);
    for (int i = 0; i < m_channels; ++i) {
        const QX_MOTION_DETECT_CFG_EX& m = motion[static_cast<std::size_t>(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(m.byMotionEn, 1);
        EXPECT_EQ(m.wSenseLevel, 4 + i);
        EXPECT_EQ(m.wMotionRow, 18);
        EXPECT_EQ(m.wMotionCol, 22);
        EXPECT_EQ(m.byDetected[17][17], 1);
        EXPECT_EQ(m.byDetected[17][16], 0);
        EXPECT_EQ(m.byDetected[18][18], 0);
        EXPECT_EQ(m.stHandle.dwActionMask, 75u);
        EXPECT_EQ(m.stHandle.dwActionFlag, QX_ALARM_ACTION_ALARM_OUT | QX_ALARM_ACTION_MAIL);
        EXPECT_EQ(m.stHandle.byAlarmOut[0], 1);
        EXPECT_EQ(m.stHandle.byRecord[1], 1);
        EXPECT_EQ(m.stHandle.dwAlarmOutLatch, 9u);
    }
    // Blind and video loss: the tip switch and the alarm outputs of their
    // own words, one channel and all.
    struct Case {
        uint32_t command;
        uint32_t flags;
        int output;  // the alarm output switched on
    };
    // The mail switch is the record's one for all three kinds.
    const uint32_t shown = QX_ALARM_ACTION_ALARM_OUT | QX_ALARM_ACTION_MAIL;
    for (const Case& c : {Case{61, shown | QX_ALARM_ACTION_TIP, 1}, Case{60, shown, 0}}) {
        SCOPED_TRACE(c.command);
        for (int channel : {-1, 2}) {
            std::vector<QX_BLIND_CFG_EX> v(channel == -1 ? static_cast<std::size_t>(m_channels) : 1);
            static_assert(sizeof(QX_BLIND_CFG_EX) == sizeof(QX_VIDEO_LOST_CFG_EX));
            ASSERT_EQ(get(c.command, channel, v), 0);
            const QX_MSG_HANDLE_EX& h = v.back().stHandle;
            EXPECT_EQ(v.back().byBlindEnable, 1);
            EXPECT_EQ(h.dwActionMask, 104u);
            EXPECT_EQ(h.dwActionFlag, c.flags);
            EXPECT_EQ(h.byAlarmOut[c.output], 1);
            EXPECT_EQ(h.byAlarmOut[1 - c.output], 0);
        }
    }
}

TEST_F(LegacyAlarmTest, EachVideoKindWritesOnlyItsOwnBytes)
{
    const std::string table = videoTable(m_channels);
    const std::size_t r = 2 * kVideo;  // channel 2
    struct Case {
        uint32_t command;
        std::vector<std::size_t> changed;  // bytes of record 2 the write may change
    };
    std::vector<std::size_t> motionBytes;
    for (std::size_t at = 8; at < 20 + 18 * 4; ++at) motionBytes.push_back(at);
    for (std::size_t at : {100u, 105u, 106u}) motionBytes.push_back(at);
    const Case cases[] = {
        {59, motionBytes},
        {61, {92, 93, 94, 95, 103, 105}},
        {60, {96, 97, 98, 99, 104, 105}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        m_services.setBlock(6, 0, table);
        // The motion structure is the largest of the three.
        std::vector<QX_MOTION_DETECT_CFG_EX> one(1);
        const uint32_t size = c.command == 59 ? sizeof(QX_MOTION_DETECT_CFG_EX) : sizeof(QX_BLIND_CFG_EX);
        ASSERT_EQ(get(c.command, 2, one.data(), size), 0);
        // Unchanged, the record goes back as it was.
        ASSERT_EQ(set(c.command, 2, one.data(), size), 0) << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(m_services.block(6, 0), table);
        // Every member the kind carries changed.
        QX_MSG_HANDLE_EX& h = c.command == 59 ? one[0].stHandle
                                              : reinterpret_cast<QX_BLIND_CFG_EX*>(one.data())->stHandle;
        h.dwActionFlag = QX_ALARM_ACTION_0 | (c.command == 59 ? QX_ALARM_ACTION_MAIL : QX_ALARM_ACTION_TIP);
        for (int j = 0; j < m_outputs; ++j) h.byAlarmOut[j] = h.byAlarmOut[j] != 0 ? 0 : 1;
        if (c.command == 59) {
            one[0].wSenseLevel = 0x1FF;
            h.dwAlarmOutLatch = 0x1234;
            h.byRecord[0] = 0;
            std::memset(one[0].byDetected, 1, sizeof one[0].byDetected);
        }
        ASSERT_EQ(set(c.command, 2, one.data(), size), 0) << std::hex << CLIENT_GetLastError();
        const std::string after = m_services.block(6, 0);
        ASSERT_EQ(after.size(), table.size());
        for (std::size_t at = 0; at < table.size(); ++at) {
            const bool own = at >= r && at < r + kVideo &&
                             std::find(c.changed.begin(), c.changed.end(), at - r) != c.changed.end();
            if (!own) {
                EXPECT_EQ(after[at], table[at]) << "byte " << at;
            }
        }
        if (c.command == 59) {
            EXPECT_EQ(after[r + 106], 1);  // action 0, motion's alone
            EXPECT_EQ(static_cast<unsigned char>(after[r + 100]), 0xFF);
            EXPECT_EQ(get32(after, r + 16), 0x1234u);
            EXPECT_EQ(get32(after, r + 8), 0x2u);
            EXPECT_EQ(get32(after, r + 20 + 4 * 17), (1u << 22) - 1);  // the device's 22 columns
            EXPECT_EQ(after[r + 105], 1);
        } else {
            EXPECT_EQ(after[r + (c.command == 61 ? 103 : 104)], 1);
            EXPECT_EQ(after[r + 105], 0);
        }
    }
}

TEST_F(LegacyAlarmTest, KindsWithoutAnOlderTableAreRefusedBeforeTheDevice)
{
    const std::size_t before = m_services.requests().size();
    std::vector<QX_ALARMIN_CFG_EX> network(16);
    EXPECT_EQ(get(58, -1, network), code(NET_UNSUPPORTED));
    network.resize(1);
    EXPECT_EQ(get(58, 0, network), code(NET_UNSUPPORTED));
    EXPECT_EQ(set(58, 0, network), code(NET_UNSUPPORTED));
    std::vector<QX_STATIC_DETECT_CFG_EX> still(1);
    EXPECT_EQ(get(72, 0, still), code(NET_UNSUPPORTED));
    EXPECT_EQ(set(72, 0, still), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_services.requests().size(), before);
}

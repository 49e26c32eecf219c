// A decoder's source-encoder lists (commands 64 and 123) through the SDK's
// own modules against the demo device: the decoder's answer, one request
// per channel, the lists written channel by channel, refusals before
// anything is sent. The split-screen tour switch (command 121) with a
// decoder host of the test's own, and the name "RemoteDevice" through the
// binary bridge with the converter of the request layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/config/DecoderList.h"
#include "netsdk/config/tests/DecoderTestUtil.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"

using namespace decodertest;

namespace {

using DecoderListTest = DecoderTest;

// Both numbers go to the same read and write calls as kCmdList, which comes from
// DecoderTestUtil.h. The command decides which record layout the buffer must have.
constexpr uint32_t kCmdTour = 121;
constexpr uint32_t kCmdListEx = 123;

// The entries and abilities of either list layout.
struct ListView {
    // The count and the ability are copies, but entries points into the record handed to viewOf,
    // so that vector must outlive the view and must not be resized meanwhile.
    int32_t count;
    const QX_ENCODER_CHANNEL* entries;
    QX_ENCODER_LIST_ABILITY ability;
};
// Reads either layout out of a plain byte buffer. The offset of the channel array is taken from
// the small layout for both commands, so this holds only while both structs put stuChannels at the
// same place.
ListView viewOf(uint32_t command, const std::vector<char>& record)
{
    ListView v{};
    std::memcpy(&v.count, record.data(), sizeof v.count);
    v.entries = reinterpret_cast<const QX_ENCODER_CHANNEL*>(record.data() + offsetof(__DEV_ENCODER_CFG, stuChannels));
    // The small layout has no ability member of its own here: its ability is read from the start
    // of byReserved, while the large layout has stuAbility.
    const std::size_t at = command == kCmdList ? offsetof(__DEV_ENCODER_CFG, byReserved)
                                               : offsetof(__DEV_ENCODER_CFG_EX, stuAbility);
    std::memcpy(&v.ability, record.data() + at, sizeof v.ability);
    return v;
}

// Any command other than kCmdList gets the size of the large layout, so a new command needs its
// own branch here and in viewOf.
uint32_t sizeOf(uint32_t command)
{
    return command == kCmdList ? sizeof(__DEV_ENCODER_CFG) : sizeof(__DEV_ENCODER_CFG_EX);
}

}  // namespace

// Each case sets the text of the decoder's answer, reads the list through the exported call and
// compares three things: the channels the device was asked for, the count and ability in the
// record, and the entries built from the per-channel answers.
TEST_F(DecoderListTest, TheListIsTheDecodersAnswerAndOneRequestPerChannel)
{
    struct Case {
        const char* what;
        uint32_t command;
        std::string lines;
        int32_t count;
        int channelsAsked;
        QX_ENCODER_LIST_ABILITY ability;
    };
    // The ability values follow the lines HDAbility, TVAdjust, tour and RemotePTZControl. For
    // example 260 is 0x104, whose low byte gives 4, while "TourMaxChn:9" without "DecodeTour:"
    // gives 0. A count of -2 is handed back unchanged and no channel is asked.
    const Case cases[] = {
        // Without "TVAdjust:" the decoder adjusts its TVs; the tour limit is
        // the low byte of "TourMaxChn:" when "DecodeTour:" is there too.
        {"40 channels, 32 in the small list", kCmdList,
         "ChannelNum:40\r\nHDAbility:2\r\nDecodeTour:1\r\nTourMaxChn:260\r\nRemotePTZControl:true\r\n", 40, 32,
         {2, 1, 4, 1}},
        {"40 channels in the large list", kCmdListEx, "ChannelNum:40\r\nTVAdjust:False\r\nRemotePTZControl:no\r\n", 40,
         40, {0, 0, 0, 0}},
        {"a tour limit without the tour", kCmdListEx, "ChannelNum:3\r\nTourMaxChn:9\r\nTVAdjust:TRUE\r\n", 3, 3,
         {0, 1, 0, 0}},
        {"no channels", kCmdList, "ChannelNum:-2\r\n", -2, 0, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        decodeLines = c.lines;
        // The fixture's log of asked channels grows over all cases, so each case looks only at
        // what was added after this point.
        const std::size_t before = asked().size();
        // Filling the record with 'x' makes untouched bytes visible: the check for an empty
        // address further down passes only if the read cleared the entry.
        std::vector<char> record(sizeOf(c.command), 'x');
        uint32_t returned = 0;
        ASSERT_EQ(get(c.command, record.data(), sizeOf(c.command), &returned), 0);
        EXPECT_EQ(returned, sizeOf(c.command));
        const auto all = asked();
        ASSERT_EQ(all.size() - before, static_cast<std::size_t>(c.channelsAsked));
        // The requests must come in ascending order from channel 0, without gaps or repeats.
        for (int i = 0; i < c.channelsAsked; ++i) EXPECT_EQ(all[before + static_cast<std::size_t>(i)], i);
        const ListView v = viewOf(c.command, record);
        EXPECT_EQ(v.count, c.count);
        // The ability is compared as raw bytes, so a stray value in any of its members fails the
        // case, not only in the one the case is about.
        EXPECT_EQ(std::memcmp(&v.ability, &c.ability, sizeof v.ability), 0);
        // Only the first and the last entry are checked: with 32 channels the step is 31, giving 0
        // and 31. The lower bound of 1 keeps the loop from standing still when a single channel is
        // asked.
        for (int i = 0; i < c.channelsAsked; i += std::max(1, c.channelsAsked - 1)) {
            const QX_ENCODER_CHANNEL& e = v.entries[i];
            EXPECT_EQ(std::string(e.szDevIp), "10.0.0." + std::to_string(i));
            EXPECT_EQ(e.wDevPort, 37000 + i);
            EXPECT_EQ(e.bDevChnEnable, 1);
            EXPECT_EQ(e.byDevChn, i % 7);
            EXPECT_EQ(e.nDevType, QX_ENCODER_PROTOCOL_TALVO_RTSP);
            EXPECT_EQ(std::string(e.szDevUser), "u" + std::to_string(i));
        }
        // Entries past the channels asked stay empty.
        const int capacity = c.command == kCmdList ? QX_MAX_ENCODER_CHANNELS : QX_MAX_ENCODER_CHANNELS_EX;
        // With 32 channels the small list is full and there is no entry to look at; with 40 in the
        // large list, entry 40 is the first that must be empty.
        if (c.channelsAsked < capacity) {
            EXPECT_EQ(v.entries[std::max(c.channelsAsked, 0)].szDevIp[0], '\0');
        }
    }
}

// A channel that does not answer fails the whole read with a network error, and a refusal made
// earlier in the read asks no channel at all.
TEST_F(DecoderListTest, AFailingChannelEndsTheList)
{
    decodeLines = "ChannelNum:4\r\n";
    // The handler logs the channel before it stays silent, which is why channel 1 still appears in
    // asked() although it never answers.
    silentChannel = 1;
    std::vector<char> record(sizeof(__DEV_ENCODER_CFG));
    uint32_t returned = 0;
    // The silent channel makes this read wait until its time is up, so it gets 300 ms instead of
    // the fixture's default of 1000.
    EXPECT_EQ(get(kCmdList, record.data(), sizeof(__DEV_ENCODER_CFG), &returned, 300), code(NET_NETWORK_ERROR));
    EXPECT_EQ(asked(), (std::vector<int>{0, 1})) << "channels after the failing one are not asked";
    EXPECT_EQ(returned, 0u);
    // The decoder's answer must name its channels.
    decodeLines = "HDAbility:1\r\n";
    // Channel 1 is still silent, but without "ChannelNum:" the read ends with a data error before
    // it gets to the channels.
    EXPECT_EQ(get(kCmdList, record.data(), sizeof(__DEV_ENCODER_CFG), &returned), code(NET_RETURN_DATA_ERROR));
    // One byte less than the record is refused as a parameter error.
    EXPECT_EQ(get(kCmdList, record.data(), sizeof(__DEV_ENCODER_CFG) - 1, &returned), code(NET_ILLEGAL_PARAM));
    // The two entries are those of the first read; neither of the two later calls added one.
    EXPECT_EQ(asked().size(), 2u);
}

// Writes a record with two filled entries under different counts and checks how many switches go
// out, in which order, and which of an entry's fields end up in the text.
TEST_F(DecoderListTest, ListsAreWrittenChannelByChannelFromTheCallersRecord)
{
    struct Case {
        const char* what;
        uint32_t command;
        int32_t count;
        int result;
        int sent;
    };
    // The count is cut to what the layout holds, so 40 becomes 32 and 200 becomes 128. Zero fails
    // with -1 and sends nothing. Read as unsigned, -5 is 4294967291 and is cut to 128 in the same
    // way.
    const Case cases[] = {
        {"two channels", kCmdList, 2, 0, 2},
        {"more than the small list holds", kCmdList, 40, 0, 32},
        {"more than the large list holds", kCmdListEx, 200, 0, 128},
        {"no channel", kCmdList, 0, -1, 0},
        // A negative count, taken unsigned, writes every entry of the record.
        {"a negative count", kCmdList, -1, 0, 32},
        {"a negative count, large list", kCmdListEx, -5, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t size = sizeOf(c.command);
        std::vector<char> record(size, '\0');
        std::memcpy(record.data(), &c.count, sizeof c.count);
        auto* entries = reinterpret_cast<QX_ENCODER_CHANNEL*>(record.data() + offsetof(__DEV_ENCODER_CFG, stuChannels));
        std::strcpy(entries[0].szDevIp, "10.1.1.1");
        std::strcpy(entries[1].szDevIp, "10.1.1.2");
        // The long address goes out when it is set; the short one is full
        // without a terminator.
        std::memset(entries[1].szDevIp, '9', sizeof entries[1].szDevIp);
        // Entry 0 leaves this field empty and so goes out with szDevIp, while entry 1 goes out
        // with this name. Its szDevIp has no terminator, so reading that as a string would run on
        // into the next member.
        std::strcpy(entries[1].szDevIpEx, "cam.example.test");
        entries[1].wDevPort = 554;
        entries[1].bDevChnEnable = 1;
        entries[1].nDevType = QX_ENCODER_PROTOCOL_TALVO_RTSP;
        std::strcpy(entries[1].szDevUser, "viewer");
        const std::vector<char> copy = record;
        // Like asked(), the log of switches is kept over all cases, so only the part after this
        // index belongs to the current one.
        const std::size_t before = switches().size();
        EXPECT_EQ(set(c.command, record.data(), size), c.result);
        EXPECT_EQ(record, copy) << "the caller's record is only read";
        const auto sent = switches();
        ASSERT_EQ(sent.size() - before, static_cast<std::size_t>(c.sent));
        for (int i = 0; i < c.sent; ++i)
            EXPECT_EQ(valueOf(sent[before + static_cast<std::size_t>(i)], "DisChn:"), std::to_string(i));
        // The case that sends nothing has no texts to index.
        if (c.sent >= 2) {
            // valueOf takes the first place where the key occurs, so the leading line break ties
            // "IP:" to the start of a line and keeps it from matching the tail of a longer key.
            EXPECT_EQ(valueOf(sent[before], "\r\nIP:"), "10.1.1.1");
            const std::string& second = sent[before + 1];
            EXPECT_EQ(valueOf(second, "\r\nIP:"), "cam.example.test");
            EXPECT_EQ(valueOf(second, "\r\nPort:"), "554");
            EXPECT_EQ(valueOf(second, "Enable:"), "True");
            EXPECT_EQ(valueOf(second, "UserName:"), "viewer");
            // The protocol number is written as its name, the same one the demo encoder uses in
            // its answers to reads.
            EXPECT_EQ(valueOf(second, "ProtoType:"), "TalvoRtsp");
        }
    }
}

// With the demo device both directions end in NET_UNSUPPORTED. A buffer that is too short, 5 bytes
// for the read or 4 for the write, gives NET_ILLEGAL_PARAM instead, so the length is judged first.
TEST_F(DecoderListTest, TheTourSwitchAnswersAsADecoderWithoutSplitScreens)
{
    tagQXDEV_TOUR_ENABLE tour{};
    tour.dwSize = sizeof tour;
    uint32_t returned = 0;
    EXPECT_EQ(get(kCmdTour, &tour, sizeof tour, &returned), code(NET_UNSUPPORTED));
    EXPECT_EQ(get(kCmdTour, &tour, 5, &returned), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(set(kCmdTour, &tour, sizeof tour), code(NET_UNSUPPORTED));
    EXPECT_EQ(set(kCmdTour, &tour, 4), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(tour.dwSize, sizeof tour);
}

// --- the tour switch with a decoder host of the test's own ---------------------------

namespace {

// Logs each call with its channel or object number, so a test can compare the whole sequence at
// once. Results and flags are set by the test before the call.
class SplitDecoder : public IDecoderHost {
public:
    int instance = 0;
    int enabledResult = 0;
    int startedResult = 0;
    bool enabled = true;
    bool running = true;
    std::vector<std::string> calls;
    bool lastEnable = false;

    int SplitInstance(afk_device_s*, int channel, uint32_t& object, int) override
    {
        calls.push_back("instance " + std::to_string(channel));
        // The object number is set even when the result is a failure, so a caller has to go by the
        // result. The fixed 77 shows in the log that later calls got this same object.
        object = 77;
        return instance;
    }
    int SplitIsTourEnabled(afk_device_s*, int, bool& out, uint32_t object, int) override
    {
        calls.push_back("enabled " + std::to_string(object));
        // A failed read leaves the caller's flag untouched, as does the one for the running flag.
        if (enabledResult >= 0) out = enabled;
        return enabledResult;
    }
    int SplitIsTourStarted(afk_device_s*, int, bool& out, uint32_t object, int) override
    {
        calls.push_back("started " + std::to_string(object));
        if (startedResult >= 0) out = running;
        return startedResult;
    }
    int SplitDestroy(afk_device_s*, uint32_t object, int) override
    {
        calls.push_back("destroy " + std::to_string(object));
        return 0;
    }
    int SplitEnableTour(afk_device_s*, int channel, bool enable, int) override
    {
        // Switching the tour takes the channel directly, so no split object is involved in a
        // write.
        calls.push_back("enable " + std::to_string(channel));
        lastEnable = enable;
        return 0;
    }
};

// Offers nothing but the decoder host: the text, service and stream queries all answer
// NET_UNSUPPORTED, so a tour command that leaned on one of them would fail here.
class SplitHost : public IDevConfigHost {
public:
    explicit SplitHost(IDecoderHost* decoder) : m_decoder(decoder) {}
    bool IsDeviceValid(afk_device_s*) override { return true; }
    int DefaultWaitMs() override { return kWait; }
    void SetLastError(uint32_t) override {}
    int TextQuery(afk_device_s*, TextRequest, const char*, char*, int, int*, int) override
    {
        return code(NET_UNSUPPORTED);
    }
    int ListServices(afk_device_s*, char*, int, int*, int) override { return code(NET_UNSUPPORTED); }
    int StreamMediaAbility(afk_device_s*, QX_STREAM_MEDIA_EN*, int) override { return code(NET_UNSUPPORTED); }
    IDecoderHost* DecoderHost() override { return m_decoder; }

private:
    // Not owned: the decoder must outlive this host, which is why the tests declare it first.
    IDecoderHost* m_decoder;
};

// The functions only hand the device on: any non-null pointer stands for it.
afk_device_s* anyDevice()
{
    // Static, so the address stays valid after the function returns. The fakes ignore the device
    // parameter.
    static char device;
    return reinterpret_cast<afk_device_s*>(&device);
}

}  // namespace

// Makes each step of the tour read fail in turn. Once SplitInstance has succeeded, the log must
// end with a destroy of object 77, whatever the reads returned.
TEST(DecoderTourSwitch, TheSplitObjectIsAlwaysDestroyed)
{
    const int failed = code(NET_NETWORK_ERROR);
    struct Case {
        const char* what;
        int instance, enabled, started;
        int result;
        std::vector<std::string> calls;
        uint8_t bEnable, bRunning;
    };
    // A failed enabled read skips the running read. When the running read fails, bEnable keeps the
    // 1 already read although the call as a whole fails. The result is that of the failed read,
    // not the 0 returned by the destroy. Without an object there is nothing to destroy.
    const Case cases[] = {
        {"both read", 0, 0, 0, 0, {"instance 3", "enabled 77", "started 77", "destroy 77"}, 1, 1},
        {"the enabled flag fails", 0, failed, 0, failed, {"instance 3", "enabled 77", "destroy 77"}, 0, 0},
        {"the running flag fails", 0, 0, failed, failed, {"instance 3", "enabled 77", "started 77", "destroy 77"}, 1,
         0},
        {"no object", failed, 0, 0, failed, {"instance 3"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitDecoder decoder;
        decoder.instance = c.instance;
        decoder.enabledResult = c.enabled;
        decoder.startedResult = c.started;
        tagQXDEV_TOUR_ENABLE tour{};
        tour.dwSize = sizeof tour;
        EXPECT_EQ(decodercfg::GetDevConfig_TourEnable(decoder, anyDevice(), 3, tour, kWait), c.result);
        EXPECT_EQ(decoder.calls, c.calls);
        EXPECT_EQ(tour.bEnable, c.bEnable);
        EXPECT_EQ(tour.bRunning, c.bRunning);
    }
}

TEST(DecoderTourSwitch, TheCallersSizeDecidesWhichFlagsItGets)
{
    struct Case {
        uint32_t dwSize;
        uint32_t length;
        uint8_t bEnable, bRunning;  // 9: left as it was
    };
    // The enable flag is the byte at offset 4 and the running flag the one at offset 5. A size of
    // 5 therefore reaches only the first, 4 reaches neither, and a size of 0 with a 6-byte buffer
    // reaches both.
    const Case cases[] = {
        {0, 6, 1, 1},                     // dwSize 0 takes the buffer's length
        {sizeof(tagQXDEV_TOUR_ENABLE), sizeof(tagQXDEV_TOUR_ENABLE), 1, 1},
        {5, 8, 1, 9},                     // the running flag lies beyond the caller's size
        {4, 8, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwSize);
        SplitDecoder decoder;
        SplitHost host(&decoder);
        tagQXDEV_TOUR_ENABLE tour{};
        tour.dwSize = c.dwSize;
        tour.bEnable = 9;
        tour.bRunning = 9;
        // A nonzero start value shows that the length is left alone, which a 0 could not tell from
        // a length written as 0.
        uint32_t returned = 5;
        ASSERT_EQ(decodercfg::ReadCommand(host, kCmdTour, anyDevice(), 2, reinterpret_cast<char*>(&tour), c.length,
                                          &returned, kWait),
                  0);
        EXPECT_EQ(returned, 5u) << "the tour switch reports no length";
        EXPECT_EQ(tour.bEnable, c.bEnable);
        EXPECT_EQ(tour.bRunning, c.bRunning);
    }
    // A failed read still leaves the buffer's length in a size of 0.
    {
        SplitDecoder decoder;
        // The read fails at its first step, so the 6 found in dwSize afterwards must have been
        // stored regardless of that failure.
        decoder.instance = code(NET_NETWORK_ERROR);
        SplitHost host(&decoder);
        tagQXDEV_TOUR_ENABLE tour{};
        uint32_t returned = 0;
        EXPECT_EQ(decodercfg::ReadCommand(host, kCmdTour, anyDevice(), 2, reinterpret_cast<char*>(&tour), 6,
                                          &returned, kWait),
                  code(NET_NETWORK_ERROR));
        EXPECT_EQ(tour.dwSize, 6u);
    }
    // The write takes the enable flag; a size of 0 becomes the buffer's length.
    for (const uint8_t flag : {0, 1}) {
        SplitDecoder decoder;
        SplitHost host(&decoder);
        tagQXDEV_TOUR_ENABLE tour{};
        tour.bEnable = flag;
        // Starts as the opposite of the expected value, so the check below passes only if
        // SplitEnableTour was really given the flag.
        decoder.lastEnable = !flag;
        ASSERT_EQ(decodercfg::WriteCommand(host, kCmdTour, anyDevice(), 5, reinterpret_cast<char*>(&tour),
                                           sizeof tour, kWait),
                  0);
        // The whole log is a single call: a write creates no split object and destroys none.
        EXPECT_EQ(decoder.calls, std::vector<std::string>{"enable 5"});
        EXPECT_EQ(decoder.lastEnable, flag != 0);
        EXPECT_EQ(tour.dwSize, sizeof tour);
    }
}

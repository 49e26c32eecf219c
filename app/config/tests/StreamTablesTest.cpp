// The stream configuration manager's tables and rules without a device: the
// bit-rate bounds, the resolution table, the resolution, encode-mode,
// frame-rate and bit-rate choices, the display texts; and the screen forms'
// copies of week schedules and channel masks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/Share/Manager/streamConfig/StreamConfigManager.h"
#include "app/config/Share/Manager/streamConfig/bitrate_range.h"
#include "app/config/Share/Manager/streamConfig/resolution.h"
#include "app/core/tests/AppCoreFixture.h"

namespace talvo::app::test {
namespace {

using TextList = std::vector<std::string>;

TEST(BitrateRangeTest, BoundsByTable)
{
    // The first two rows differ only in the compression code: 5 instead of 7 raises the minimum
    // from 768 to 2048 and leaves the maximum at 4096.
    struct Case {
        int fps, gop, w, h, compression, min, max;
    } cases[] = {
        {25, 50, 704, 576, 7, 768, 4096},     // PAL D1, H.264
        {25, 50, 704, 576, 5, 2048, 4096},    // MJPG: raw minimum 2184
        {15, 30, 352, 288, 7, 112, 640},      // CIF at 15
        {25, 50, 1920, 1080, 7, 3584, 20480}, // 1080
        {100, 200, 352, 288, 7, 768, 4096},   // an interval over 149 counts as 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.fps));
        // Both outputs start at -1, which no row expects, so a bound the call leaves unwritten
        // fails the comparison.
        int32_t lo = -1, hi = -1;
        get_bitrate_range(c.fps, c.gop, c.w, c.h, c.compression, &lo, &hi);
        EXPECT_EQ(lo, c.min);
        EXPECT_EQ(hi, c.max);
    }
    // A frame rate of 0 with its interval 0 gives no rate at all (the
    // interval is taken as 1 rather than divided by); a frame rate of 1
    // keeps its own bounds.
    int32_t lo = -1, hi = -1;
    get_bitrate_range(0, 0, 704, 576, 7, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    get_bitrate_range(1, 1, 704, 576, 7, &lo, &hi);
    EXPECT_EQ(lo, 80);
    EXPECT_EQ(hi, 512);
}

// The index and size lookups must undo each other under both standards. A new row that repeats
// another row's size breaks this, since res2idx answers one index for a size.
TEST(ResolutionTableTest, EveryRowUnderBothStandards)
{
    for (int row = 0; row < kResolutionRows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(res2idx(idx2res(row, 0)), row);
        EXPECT_EQ(res2idx(idx2res(row, 1)), row);
        const uint64_t packed = idx2res2(row, 1);
        EXPECT_EQ(static_cast<int32_t>(packed & 0xFFFFFFFFu), idx2res(row, 1).width);
        EXPECT_EQ(static_cast<int32_t>(packed >> 32), idx2res(row, 1).height);
    }
    EXPECT_EQ(res2idx({960, 720}), 29);
    EXPECT_EQ(res2idx({704, 480}), 0);
    EXPECT_EQ(res2idx({800, 600}), -1);
    EXPECT_EQ(idx2res(9, 0).height, 592);
    EXPECT_EQ(idx2res(15, 1).width, 1900);
    EXPECT_EQ(idx2res(28, 1).height, 480);
    EXPECT_STREQ(s_resolutionName[29], "960*720");
}

// Logs each request as stream:kind:source and answers with a suffix that differs by stream, so a
// text filed under the wrong stream is noticed.
class Delegate : public StreamConfigManagerDelegate {
public:
    std::optional<std::string> fixWithStreamtype(int stream, int kind, const std::string& source) override
    {
        calls.push_back(std::to_string(stream) + ":" + std::to_string(kind) + ":" + source);
        return source + (stream == 0 ? "-main" : "-extra");
    }
    std::vector<std::string> calls;
};

// Gives each test a manager with two known H.264 streams. The capabilities start as all zeros,
// which stands for no sizes, profiles or limits from the device; a test fills in just the fields
// it is about.
class StreamChoicesTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        m = std::make_unique<StreamConfigManager>();
        m->s_mainCaps = std::make_unique<tagNET_STREAM_CFG_CAPS>();
        m->s_assiCaps = std::make_unique<tagNET_STREAM_CFG_CAPS>();
        std::memset(m->s_mainCaps.get(), 0, sizeof(tagNET_STREAM_CFG_CAPS));
        std::memset(m->s_assiCaps.get(), 0, sizeof(tagNET_STREAM_CFG_CAPS));
        setStream(0, 7, 704, 576, 25.0f, 2048);
        setStream(1, 7, 352, 288, 15.0f, 512);
    }
    // Writes the first format entry of a stream; 0 is the main stream and other numbers reach the
    // extra one. Only the device-side struct changes, so the display texts keep their old values
    // until saveDeviceConifgToLocal runs.
    void setStream(int s, int compression, int w, int h, float fps, int bitrate)
    {
        tagCFG_VIDEOENC_OPT& o = s == 0 ? m->s_encInfo.stuMainStream[0] : m->s_encInfo.stuExtraStream[0];
        o.abVideoEnable = true;
        o.bVideoEnable = true;
        o.stuVideoFormat.emCompression = compression;
        o.stuVideoFormat.nWidth = w;
        o.stuVideoFormat.nHeight = h;
        o.stuVideoFormat.nFrameRate = fps;
        o.stuVideoFormat.nBitRate = bitrate;
        o.stuVideoFormat.emImageQuality = 4;
        o.stuVideoFormat.emBitRateControl = 1;
    }
    static void sizes(tagNET_STREAM_CFG_CAPS& caps, const std::vector<std::pair<int, int>>& list)
    {
        caps.nResolutionTypeNum = static_cast<int>(list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            caps.stuResolutionTypes[i] = {static_cast<uint16_t>(list[i].first), static_cast<uint16_t>(list[i].second)};
    }
    std::unique_ptr<StreamConfigManager> m;
};

TEST_F(StreamChoicesTest, ResolutionsSortedLargestFirstWithDuplicates)
{
    sizes(*m->s_mainCaps, {{352, 288}, {0, 480}, {704, 480}, {1920, 1080}, {704, 576}, {1000, 10}, {640, 0}});
    // 704 x 480 and 704 x 576 both name D1 and both stay. The two sizes with a zero side are
    // dropped, and 1000 x 10, which has no name, is written as its numbers and comes after CIF.
    EXPECT_EQ(m->getDeviceResolutionMaskCode(0), (TextList{"1080", "D1", "D1", "CIF", "1000*10"}));
    // Compression codes outside 0 to 8 give nothing.
    TextList list;
    m->getF6Resulution(list, 9, m->s_mainCaps.get());
    m->getF6Resulution(list, -1, m->s_mainCaps.get());
    EXPECT_TRUE(list.empty());
    // Per-compression lists, their counts capped at 64.
    m->s_mainCaps->bSupportIndividualResolution = true;
    m->s_mainCaps->nIndivResolutionNums[7] = 1000;
    // Just 64 entries are filled while the count claims 1000. They are all the same size, so a
    // result of 64 shows both the cap and that equal sizes are not merged.
    for (int i = 0; i < 64; ++i) m->s_mainCaps->stuIndividualResolutionTypes[7][i] = {352, 288};
    m->getF6Resulution(list, 7, m->s_mainCaps.get());
    EXPECT_EQ(list.size(), 64u);
}

TEST_F(StreamChoicesTest, EncodeModesAndProfiles)
{
    // Bit n stands for compression code n: bits 5, 7 and 8 give MJPG, H.264 and H.265.
    m->m_encodeMask = (1u << 5) | (1u << 7) | (1u << 8);
    const TextList modes = m->getDeviceEncodeMask();
    EXPECT_EQ(modes, (TextList{"MJPG", "H.264", "H.265"}));
    EXPECT_EQ(m->getH264Profile(0, modes), modes);  // no profiles
    m->s_mainCaps->nH264ProfileRankNum = 3;
    m->s_mainCaps->bH264ProfileRank[0] = 4;
    m->s_mainCaps->bH264ProfileRank[1] = 1;
    m->s_mainCaps->bH264ProfileRank[2] = 4;
    // Rank 1 gives H.264B and rank 4 gives H.264H. The repeated 4 adds nothing, the lower rank
    // comes first, and both take the place of the plain H.264 entry between MJPG and H.265.
    EXPECT_EQ(m->getH264Profile(0, modes), (TextList{"MJPG", "H.264B", "H.264H", "H.265"}));
    EXPECT_EQ(m->getH264Profile(0, TextList{"MJPG"}), (TextList{"MJPG"}));
}

TEST_F(StreamChoicesTest, DisplayTextsStopAtAValueOutsideItsList)
{
    Delegate d;
    m->m_delegate = &d;
    m->saveDeviceConifgToLocal();
    EXPECT_EQ(m->m_mainConfigDict[0], "H.264-main");
    EXPECT_EQ(m->m_assiConfigDict[0], "H.264-extra");
    EXPECT_EQ(m->m_mainConfigDict[3], "D1");
    EXPECT_EQ(m->m_assiConfigDict[3], "CIF");
    EXPECT_EQ(m->m_mainConfigDict[4], "25");
    EXPECT_EQ(m->m_mainConfigDict[7], "2048");
    EXPECT_EQ(d.calls, (std::vector<std::string>{"0:0:H.264", "1:0:H.264"}));
    m->m_mainConfigDict[6] = "old6";
    m->m_mainConfigDict[7] = "old7";
    // Texts are filled in index order. Quality 0 has no text, so the fill stops at 6: text 3 still
    // changes to the new size, while 7 keeps "old7" although the stream's 2048 is a valid bit
    // rate.
    m->s_encInfo.stuMainStream[0].stuVideoFormat.emImageQuality = 0;
    m->s_encInfo.stuMainStream[0].stuVideoFormat.nWidth = 960;
    m->s_encInfo.stuMainStream[0].stuVideoFormat.nHeight = 544;
    m->saveDeviceConifgToLocal();
    EXPECT_EQ(m->m_mainConfigDict[3], "960*544");
    EXPECT_EQ(m->m_mainConfigDict[6], "old6");
    EXPECT_EQ(m->m_mainConfigDict[7], "old7");
}

TEST_F(StreamChoicesTest, FrameRatesByTheDeviceLimits)
{
    m->saveDeviceConifgToLocal();
    // No overall and no per-size maximum: 1 to 25, nothing clamped.
    EXPECT_EQ(m->resetFrameRate(0).size(), 25u);
    EXPECT_EQ(m->m_mainConfigDict[4], "25");
    // The per-size maxima follow the device's resolution list.
    sizes(*m->s_mainCaps, {{1920, 1080}, {704, 576}});
    // Entry i limits size i of the list. The main stream is 704 x 576, entry 1, so 12 applies and
    // not 30, and the current 25 becomes 12 in the text and in the stream's format.
    m->s_mainCaps->nResolutionFPSMax[0] = 30;
    m->s_mainCaps->nResolutionFPSMax[1] = 12;
    EXPECT_EQ(m->resetFrameRate(0).size(), 12u);
    EXPECT_EQ(m->m_mainConfigDict[4], "12");
    EXPECT_EQ(m->s_encInfo.stuMainStream[0].stuVideoFormat.nFrameRate, 12.0f);
    // A size the list does not hold, with an overall maximum.
    setStream(0, 7, 960, 544, 25.0f, 2048);
    m->s_mainCaps->nFPSMax = 20;
    EXPECT_EQ(m->resetFrameRate(0).back(), "20");
}

TEST_F(StreamChoicesTest, BitRatesComputedOrFromTheDevice)
{
    m->saveDeviceConifgToLocal();
    // PAL D1 at 25 with no range from the device: 768 to 4096.
    const TextList computed = m->resetBitrateRangeWithStreamType(0);
    EXPECT_EQ(computed, (TextList{"768", "896", "1024", "1280", "1536", "1792", "2048", "4096"}));
    EXPECT_EQ(m->m_mainConfigDict[7], "2048");
    // A device range is used unchanged; an empty text counts as 0 and is raised.
    m->s_mainCaps->nMinBitRateOptions = 100;
    // From 100 to 500 the choices start at 128 and end at 448, the outermost values on offer
    // inside the range.
    m->s_mainCaps->nMaxBitRateOptions = 500;
    m->m_mainConfigDict[7] = "";
    EXPECT_EQ(m->resetBitrateRangeWithStreamType(0), (TextList{"128", "160", "192", "224", "256", "320", "384", "448"}));
    EXPECT_EQ(m->m_mainConfigDict[7], "128");
    EXPECT_EQ(m->s_encInfo.stuMainStream[0].stuVideoFormat.nBitRate, 128);
    m->m_mainConfigDict[7] = "9000";
    m->resetBitrateRangeWithStreamType(0);
    EXPECT_EQ(m->m_mainConfigDict[7], "448");
    // No value reaches the minimum.
    m->s_mainCaps->nMinBitRateOptions = 20000;
    EXPECT_TRUE(m->resetBitrateRangeWithStreamType(0).empty());
    // A size outside the table with a frame rate of 0: bounds of 0, no
    // choice and no fault; at 1 frame a second its own size gives choices.
    m->s_mainCaps->nMinBitRateOptions = 0;
    setStream(0, 7, 960, 544, 0.0f, 2048);
    // The device maximum is still 500, yet nothing is offered: with a minimum of 0 the device
    // range is not used and the bounds come from the stream's size and rate.
    EXPECT_TRUE(m->resetBitrateRangeWithStreamType(0).empty());
    setStream(0, 7, 960, 544, 1.0f, 2048);
    EXPECT_FALSE(m->resetBitrateRangeWithStreamType(0).empty());
}

TEST_F(StreamChoicesTest, APalSizeOnAnNtscDeviceUsesTheNtscRow)
{
    // Standard 1 is NTSC. The stream still says 704 x 576, but its row is 704 x 480 under NTSC, so
    // the choices run from 640 to 2048 instead of 768 to 4096.
    m->g_sysAttr.byVideoStandard = 1;
    m->saveDeviceConifgToLocal();
    EXPECT_EQ(m->resetBitrateRangeWithStreamType(0),
              (TextList{"640", "768", "896", "1024", "1280", "1536", "1792", "2048"}));
    // Sorting compares the rows' NTSC sizes: HD1 (352 x 480) above CIF.
    EXPECT_TRUE(StreamConfigManager::SortResolution("HD1", "CIF", *m));
    // Equal names must answer false: std::sort needs a strict order.
    EXPECT_FALSE(StreamConfigManager::SortResolution("CIF", "CIF", *m));
}

TEST_F(StreamChoicesTest, MjpgOffersConstantBitRateOnly)
{
    setStream(1, 5, 352, 288, 15.0f, 512);
    m->saveDeviceConifgToLocal();
    EXPECT_EQ(m->m_assiConfigDict[0], "MJPG");
    EXPECT_EQ(m->getBitControl(1).size(), 1u);
    // setStream left the control mode at 1; asking for the choices moves an MJPG stream to mode 0
    // and its text to the first option.
    EXPECT_EQ(m->s_encInfo.stuExtraStream[0].stuVideoFormat.emBitRateControl, 0);
    EXPECT_EQ(m->m_assiConfigDict[5], m->options[5][0]);
    EXPECT_EQ(m->getBitControl(0).size(), 2u);
}

TEST(ScreenFormTest, MasksAndWeekSchedulesSurviveTheRoundTrip)
{
    auto handler = std::make_unique<tagCFG_ALARM_MSG_HANDLE>();
    // Zeroing covers every byte, so the final memcmp over the whole struct compares no leftover
    // memory.
    std::memset(handler.get(), 0, sizeof *handler);
    // The channels sit at word edges: 0 and 31 in word 0, 32 in word 1, 511 as bit 31 of word 15.
    // The alarm outputs get the mirrored numbers, so exchanging the two masks would show.
    for (int channel : {0, 31, 32, 511}) {
        handler->dwRecordChannels[channel / 32] |= 1u << (channel % 32);
        handler->dwAlarmOutChannels[(511 - channel) / 32] |= 1u << ((511 - channel) % 32);
    }
    const auto before = std::make_unique<tagCFG_ALARM_MSG_HANDLE>(*handler);
    InterBaseConfig base{};
    EXPECT_TRUE(QXRemoteConfigHelper::sdk2MultiChannelMask(*handler, base));
    EXPECT_EQ(base.recordSelectMask[15], 1u << 31);
    EXPECT_EQ(base.recordSelectMask[1], 1u);
    // Only the two masks are cleared. The way back has to rebuild both and leave the other fields
    // of the handler as they were.
    std::memset(handler->dwRecordChannels, 0, sizeof handler->dwRecordChannels);
    std::memset(handler->dwAlarmOutChannels, 0, sizeof handler->dwAlarmOutChannels);
    EXPECT_TRUE(QXRemoteConfigHelper::inter2SDKMultiChannelMask(base, *handler));
    EXPECT_EQ(std::memcmp(handler.get(), before.get(), sizeof *handler), 0);

    tagCFG_TIME_SECTION week[7][6];
    // Each of the 42 sections gets its own mask, d * 6 + s, so a swapped day or section shows. The
    // top bit makes the mask negative as an int32_t and must survive that.
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 6; ++s)
            week[d][s] = {static_cast<uint32_t>(d * 6 + s) | 0x80000000u, d, s, 1, 23, 59, 58 - s};
    InterTimeSheet sheet{};
    QXRemoteConfigHelper::sdk2InterTime(week, sheet);
    EXPECT_EQ(sheet.timeSheet[6][5].mask, static_cast<int32_t>(41u | 0x80000000u));
    EXPECT_EQ(sheet.timeSheet[6][5].endSecond, 53);
    tagCFG_TIME_SECTION back[7][6] = {};
    QXRemoteConfigHelper::interTime2SDKTime(sheet, back);
    EXPECT_EQ(std::memcmp(back, week, sizeof week), 0);
}

}  // namespace
}  // namespace talvo::app::test

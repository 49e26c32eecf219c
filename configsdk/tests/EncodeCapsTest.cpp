// Encode capabilities ("encode.getCaps", "DspEncodeCap" with the size lists
// derived from its masks, "SnapInfo") and the watermark of a channel.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/EncodeFamily.h"
#include "configsdk/qxconfigsdk.h"

namespace {

namespace Json = NetSDK::Json;

// A text that does not parse is recorded as a failure together with the text, but the test goes on
// with whatever value the reader left.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// Builds a JSON array that repeats one entry: list(2, "4") gives "[4,4]", and a count of 0 gives
// "[]".
std::string list(int n, const std::string& entry)
{
    std::string t = "[";
    for (int i = 0; i < n; ++i) {
        t += (i ? "," : "") + entry;
    }
    return t + "]";
}

TEST(EncodeCaps, EncodeDevicesPreviewModeAndSplitList)
{
    struct Case {
        std::string caps;
        int devices;
        int mode;
        int splits;
        int firstSplit;
    };
    const std::string dev = R"({"MaxCIFPFrameSize":40,"MinCIFPFrameSize":7})";
    // A missing split list, or a string in its place, gives one entry of -1, while an empty list
    // gives none. Too long lists are cut: 300 devices to 256 and 10 splits to 8.
    const Case cases[] = {
        {R"({"VideoEncodeDevices":)" + list(3, dev) + R"(,"PreviewMode":"splitencode"})", 3, 2, 1, -1},
        {R"({"VideoEncodeDevices":)" + list(300, dev) + R"(,"PreviewSplitNumList":)" + list(10, "4") + "}", 256, 0, 8,
         4},
        {R"({"PreviewMode":"Mosaic","PreviewSplitNumList":[]})", 0, 0, 0, 0},
        {R"({"PreviewMode":"SplitSnap","PreviewSplitNumList":"1,4"})", 0, 3, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps.substr(0, 60));
        tagCFG_ENCODE_CAPS_INFO info;
        // The pattern shows which members the parser clears: in the case with an empty split list,
        // nSplitNums[0] must be 0 although nothing was read into it.
        std::memset(&info, 0x5A, sizeof info);
        unsigned int ret = 0;
        const std::string text = R"({"result":false,"params":{"caps":)" + c.caps + "}}";  // result not read
        ASSERT_EQ(CLIENT_ParseData("encode.getCaps", text.c_str(), &info, sizeof info, &ret), 1);
        EXPECT_EQ(ret, sizeof info);
        EXPECT_EQ(info.nEncodeDeviceCount, c.devices);
        // With no devices the index would be -1, so the last device is looked at only when there
        // is one.
        if (c.devices > 0) {
            EXPECT_EQ(info.stEncodeDevices[c.devices - 1].nMaxCIFPFrameSize, 40);
        }
        // Below 256 devices this looks at the slot behind the last one, which must be cleared.
        // With all 256 filled there is no such slot, so it looks at the last device and expects
        // its 7.
        EXPECT_EQ(info.stEncodeDevices[c.devices < 256 ? c.devices : 255].nMinCIFPFrameSize, c.devices < 256 ? 0 : 7);
        EXPECT_EQ(info.emPreviewMode, c.mode);
        EXPECT_EQ(info.nSplitNumCount, c.splits);
        EXPECT_EQ(info.nSplitNums[0], c.firstSplit);
    }
}

TEST(EncodeCaps, DspSizeListsFromTheMasksAndBack)
{
    auto dsp = std::make_unique<tagCFG_DSPENCODECAP_INFO>();
    unsigned int ret = 0;
    const char* text = R"({"DspEncodeCap":{"ImageSizeMask":5,"ImageSizeMask_Assi":[8,0,3],"EncodeCap":true,)"
                       R"("MaxSupportChannel":70000,"Resolution":[1,2,300]}})";
    ASSERT_EQ(CLIENT_ParseData("DspEncodeCap", text, dsp.get(), sizeof *dsp, &ret), 1);
    EXPECT_EQ(ret, sizeof *dsp);
    // Each set bit of the mask becomes its bit number, and 255 fills the unused places: mask 5 has
    // bits 0 and 2, giving 0, 2, 255, 255.
    const uint8_t sizes[] = {0, 2, 255, 255};
    EXPECT_EQ(std::memcmp(dsp->byImageSize, sizes, sizeof sizes), 0);
    // The masks 8, 0 and 3 fill two rows, {3} and {0, 1}. The zero mask takes no row, so a row's
    // index need not be its mask's index, and row 2 is empty and starts with 255.
    const uint8_t row0[] = {3, 255};
    const uint8_t row1[] = {0, 1, 255};
    EXPECT_EQ(std::memcmp(dsp->byImageSize_Assi[0], row0, sizeof row0), 0);
    EXPECT_EQ(std::memcmp(dsp->byImageSize_Assi[1], row1, sizeof row1), 0);
    EXPECT_EQ(dsp->byImageSize_Assi[2][0], 255);
    EXPECT_EQ(dsp->bEncodeCap, 1);
    // Numbers too large for their member keep their low bits: 70000 becomes 4464 in 16 bits, and
    // 300 below becomes 44 in 8 bits.
    EXPECT_EQ(dsp->wMaxSupportChannel, 70000 & 0xFFFF);
    EXPECT_EQ(dsp->byResolution[2], 300 & 0xFF);
    EXPECT_EQ(dsp->byResolution[3], 0);

    std::vector<char> out(1 << 18);
    ASSERT_EQ(CLIENT_PacketData("DspEncodeCap", dsp.get(), sizeof *dsp, out.data(), out.size()), 1);
    const Json::Value back = read(out.data())["DspEncodeCap"];
    // The filling 255 values end a list and are not written, and neither are empty rows.
    EXPECT_EQ(back["ImageSize"], read("[0,2]"));
    EXPECT_EQ(back["ImageSize_Assi"], read("[[3],[0,1]]"));
    EXPECT_EQ(back["EncodeCap"].asInt(), 1);
    // Resolution has no such end mark, so all 256 places are written although the answer gave
    // three.
    EXPECT_EQ(back["Resolution"].size(), 256u);
    // Read back with its lists given: the same record.
    auto again = std::make_unique<tagCFG_DSPENCODECAP_INFO>();
    ASSERT_EQ(CLIENT_ParseData("DspEncodeCap", out.data(), again.get(), sizeof *again, &ret), 1);
    EXPECT_EQ(std::memcmp(again.get(), dsp.get(), sizeof *dsp), 0);
    // A length one byte short of the record is refused.
    EXPECT_EQ(CLIENT_PacketData("DspEncodeCap", dsp.get(), sizeof *dsp - 1, out.data(), out.size()), 0);
    // Valid JSON of the wrong shape is still accepted, while a text that breaks off is refused.
    // The record may be overwritten by this call, so checks of the earlier contents belong above
    // it.
    EXPECT_EQ(CLIENT_ParseData("DspEncodeCap", "[1]", dsp.get(), sizeof *dsp, &ret), 1);
    EXPECT_EQ(CLIENT_ParseData("DspEncodeCap", "{", dsp.get(), sizeof *dsp, &ret), 0);
}

// An answer without its member is read as an empty one: one record.
TEST(EncodeCaps, AnswersWithoutTheirMemberAreOneEmptyRecord)
{
    unsigned int ret = 0;
    tagCFG_ENCODE_CAPS_INFO caps{};
    // The 7 shows that the parser clears the record; a record left alone would keep it. The key of
    // the watermark below serves the same end.
    caps.nEncodeDeviceCount = 7;
    ASSERT_EQ(CLIENT_ParseData("encode.getCaps", R"({"params":{}})", &caps, sizeof caps, &ret), 1);
    EXPECT_EQ(ret, sizeof caps);
    EXPECT_EQ(caps.nEncodeDeviceCount, 0);
    EXPECT_EQ(caps.nSplitNumCount, 1);
    EXPECT_EQ(caps.nSplitNums[0], -1);
    auto dsp = std::make_unique<tagCFG_DSPENCODECAP_INFO>();
    ret = 0;
    ASSERT_EQ(CLIENT_ParseData("DspEncodeCap", "{}", dsp.get(), sizeof *dsp, &ret), 1);
    EXPECT_EQ(ret, sizeof *dsp);
    // Without a mask the derived list is empty, so the end value 255 stands in its first place.
    EXPECT_EQ(dsp->byImageSize[0], 255);
    tagCFG_WATERMARK_INFO mark{};
    mark.nKey = 3;
    ret = 0;
    ASSERT_EQ(CLIENT_ParseData("WaterMark", "{}", &mark, sizeof mark, &ret), 1);
    EXPECT_EQ(ret, sizeof mark);
    EXPECT_EQ(mark.nKey, 0);
}

TEST(EncodeCaps, SnapInfoLists)
{
    tagCFG_SNAP_CAPS_INFO info{};
    unsigned int ret = 0;
    // The channel counts from 1 in the text and from 0 in the record. Lists are numbers split by
    // colons, kept either as values, as in Size, or as bits, as in Mode, where 0 and 1 give 1 + 2
    // = 3.
    const char* text = R"({"SnapInfo":{"Chn":2,"Size":"0:2:5","Mode":"0:1","Format":"-1:33:-40","Quality":"1"}})";
    ASSERT_EQ(CLIENT_ParseData("SnapInfo", text, &info, sizeof info, &ret), 1);
    EXPECT_EQ(ret, sizeof info);
    EXPECT_EQ(info.nChannel, 1);
    ASSERT_EQ(info.nSizeCount, 3);
    EXPECT_EQ(info.nSizes[2], 5);
    EXPECT_EQ(info.dwModeMask, 3u);
    EXPECT_EQ(info.dwFormatMask, 2u) << "33 sets bit 1; negative values set none";
    EXPECT_EQ(info.nQualityCount, 1);

    // The first "1" and the 1100 appended numbers make 1101 entries, more than the 1024 the record
    // keeps.
    std::string fps = "1";
    for (int i = 0; i < 1100; ++i) {
        fps += ":" + std::to_string(i % 30);
    }
    const std::string many = R"({"SnapInfo":{"FPS":")" + fps + "\"}}";
    ASSERT_EQ(CLIENT_ParseData("SnapInfo", many.c_str(), &info, sizeof info, &ret), 1);
    EXPECT_EQ(info.nFPSCount, 1024);

    // An empty Size list makes the whole call fail, yet the count is 0 and not the pattern, so the
    // record is cleared before the list is judged.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(CLIENT_ParseData("SnapInfo", R"({"SnapInfo":{"Size":""}})", &info, sizeof info, &ret), 0);
    EXPECT_EQ(info.nSizeCount, 0) << "left cleared";
    std::vector<char> out(256, 'x');
    // Packing this name returns 0 and must leave the caller's buffer as it was.
    EXPECT_EQ(CLIENT_PacketData("SnapInfo", &info, sizeof info, out.data(), out.size()), 0);
    EXPECT_EQ(out[0], 'x');
}

TEST(EncodeCaps, WaterMarkBothWays)
{
    tagCFG_WATERMARK_INFO mark{};
    unsigned int ret = 0;
    // Each member tests a conversion: channel 1 becomes 0, En 3 becomes true, and the 5000
    // characters are cut so that the last byte of szString is left for the zero.
    const std::string text =
        R"({"WaterMark":{"Chn":1,"En":3,"Stream":2,"Key":77,"String":")" + std::string(5000, 'w') + "\"}}";
    ASSERT_EQ(CLIENT_ParseData("WaterMark", text.c_str(), &mark, sizeof mark, &ret), 1);
    EXPECT_EQ(mark.nChannel, 0);
    EXPECT_TRUE(mark.bEnable);
    EXPECT_EQ(mark.nKey, 77);
    EXPECT_EQ(std::strlen(mark.szString), sizeof mark.szString - 1);
    std::strcpy(mark.szString, "site A");
    std::vector<char> out(8192);
    ASSERT_EQ(CLIENT_PacketData("WaterMark", &mark, sizeof mark, out.data(), out.size()), 1);
    // The packet adds the 1 back to the channel and writes En as a boolean, so the 3 that was read
    // does not return as a number.
    EXPECT_EQ(read(out.data()), read(R"({"WaterMark":{"Chn":1,"En":true,"Stream":2,"Key":77,"String":"site A"}})"));
    EXPECT_EQ(CLIENT_PacketData("WaterMark", &mark, sizeof mark - 1, out.data(), out.size()), 0);
}

}  // namespace

// Video inputs and their boundary, video outputs, display sources and output
// titles: each name's edge cases as one table, the mended faults and round
// trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_display.h"

namespace {

using namespace convert_test;

// The table cases each start from a fresh zeroed record. The steps after them share one record, so
// its later checks build on what the earlier parses left in it.
TEST(VideoIn, SignalTypesRegisterWaysAndTheUpperDevice)
{
    struct Case {
        const char* member;
        int32_t signal;
        int32_t way;
    };
    // Signal names compare with their letter case: "HDMI" gives 5, "hdmi" gives 0. A missing
    // RegisterWay ends as 0, the same result as the word "digital".
    const Case cases[] = {
        {R"("SignalType":"HDMI","RegisterWay":"DigitalDoubleCertificate")", 5, 2},
        {R"("SignalType":"hdmi","RegisterWay":"digital")", 0, 0},
        {R"("SignalType":"OPTRA")", 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        tagCFG_VIDEO_IN_INFO in{};
        ASSERT_EQ(Parse("VideoIn", Answer(std::string("{") + c.member + "}"), in), 1);
        EXPECT_EQ(in.emSignalType, c.signal);
        EXPECT_EQ(in.emRegisterWay, c.way);
    }
    tagCFG_VIDEO_IN_INFO in{};
    // Both members are set beforehand because the answer below names neither of them. A parser
    // that cleared the record first would lose "keep" and the 3.
    std::strcpy(in.szUpperDevice, "keep");
    in.nOutputChannel = 3;
    ASSERT_EQ(Parse("VideoIn", Answer(R"({"Name":"cam","Enable":1})"), in), 1);
    EXPECT_STREQ(in.szUpperDevice, "keep");
    EXPECT_EQ(in.nOutputChannel, 3);
    // Starting from 9 shows that the 0 was really written. A table that is a bare number still
    // counts as parsed, but reports no bytes.
    unsigned int ret = 9;
    EXPECT_EQ(Parse("VideoIn", Answer("5"), in, &ret), 1);
    EXPECT_EQ(ret, 0u);
    // The returned length is 0 before the answer is read, so also for a refused one.
    for (const char* refused : {R"({"result":false,"params":{"table":{}}})", "not json"}) {
        // The value has to be set again before each call, since the call before it left 0 there
        // and the check would then pass without any write.
        ret = 9;
        EXPECT_EQ(Parse("VideoIn", refused, in, &ret), 0);
        EXPECT_EQ(ret, 0u) << refused;
        tagCFG_VIDEO_IN_BOUNDARY b[2];
        ret = 9;
        EXPECT_EQ(Parse("VideoInBoundary", refused, b, &ret), 0);
        EXPECT_EQ(ret, 0u) << refused;
    }

    // Signal type 0 drops the member from the packet, which matches 0 being the result for the
    // unmatched "hdmi". Register way 7 has no name to write and reads as empty text.
    in.emSignalType = 0;
    in.emRegisterWay = 7;
    auto v = Doc(Pack("VideoIn", &in, sizeof in));
    EXPECT_FALSE(v.isMember("SignalType"));
    EXPECT_EQ(v["RegisterWay"].asString(), "");
    in.emSignalType = 8;
    EXPECT_EQ(Doc(Pack("VideoIn", &in, sizeof in))["SignalType"].asString(), "OPTRA");
    // One and a half records: one object.
    std::vector<uint8_t> half(sizeof in * 3 / 2);
    std::memcpy(half.data(), &in, sizeof in);
    // The trailing half record does not turn the packet into an array here, whereas the same one
    // and a half records of VideoInBoundary below give an array of one.
    EXPECT_TRUE(Doc(Pack("VideoIn", half.data(), half.size())).isObject());
}

TEST(VideoInBoundary, ArraysClearTheRestAndPacketsShape)
{
    tagCFG_VIDEO_IN_BOUNDARY b[4];
    // The pattern makes the zero in b[3] meaningful: the answer holds one boundary for a room of
    // four, so the other records must have been cleared by the parser.
    std::memset(b, 0x5A, sizeof b);
    unsigned int ret = 0;
    ASSERT_EQ(Parse("VideoInBoundary", Answer(R"([{"Left":1,"Up":2,"Right":3,"Bottom":4}])"), b, &ret), 1);
    // The returned length counts the records read, one of four, and not the room that was cleared.
    EXPECT_EQ(ret, sizeof b[0]);
    EXPECT_EQ(b[0].nBottom, 4);
    EXPECT_EQ(b[3].nLeft, 0);
    // The length decides the shape: exactly one record is written as a bare object, two records as
    // an array.
    EXPECT_TRUE(Doc(Pack("VideoInBoundary", b, sizeof b[0])).isObject());
    EXPECT_EQ(Doc(Pack("VideoInBoundary", b, 2 * sizeof b[0])).size(), 2u);
    // One and a half records: an array of the whole one.
    const auto half = Doc(Pack("VideoInBoundary", b, sizeof b[0] * 3 / 2));
    ASSERT_TRUE(half.isArray());
    EXPECT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0]["Bottom"].asInt(), 4);
}

TEST(VideoOut, FormatsMarginsScanFormatAndOlderCallers)
{
    AV_CFG_VideoOutAttr out{};
    // The caller states the size of its own record in nStructSize before each call, and the parser
    // uses it to tell which members that record has.
    out.nStructSize = sizeof out;
    // The three-number Margin leaves nMarginLeft at 0 and does not fail the parse. The lower-case
    // "vga" gives format 0, while "INTERLACE" is recognised and gives 1.
    ASSERT_EQ(Parse("VideoOut",
                    Answer(R"({"Margin":[1,2,3],"Mode":{"Format":"vga","ScanFormat":"INTERLACE","Width":1920},"IQIMode":true})"),
                    out),
              1);
    EXPECT_EQ(out.nMarginLeft, 0);
    EXPECT_EQ(out.nFormat, 0);
    EXPECT_EQ(out.nScanFormat, 1);
    EXPECT_EQ(out.bIQIMode, 1);
    unsigned int kept = 77;
    EXPECT_EQ(Parse("VideoOut", Answer("null"), out, &kept), 0);
    EXPECT_EQ(kept, 77u);  // a null table fails without a returned length
    EXPECT_EQ(Parse("VideoOut", Answer("3"), out), 0);

    // Format 3 is set by hand because the parse above left 0. The packet must write it by name,
    // "DVI".
    out.nFormat = 3;
    const auto v = Doc(Pack("VideoOut", &out, sizeof out));
    EXPECT_EQ(v["Mode"]["ScanFormat"].asString(), "INTERLACE");
    EXPECT_EQ(v["Mode"]["Format"].asString(), "DVI");
    EXPECT_EQ(v["Mode"]["Width"].asInt(), 1920);
    // Both records begin zeroed with the same nStructSize, so one memcmp covers the whole record
    // and catches a member that is lost or changed on the way.
    AV_CFG_VideoOutAttr back{};
    back.nStructSize = sizeof back;
    ASSERT_EQ(Parse("VideoOut", Answer(Pack("VideoOut", &out, sizeof out)), back), 1);
    EXPECT_EQ(std::memcmp(&out, &back, sizeof out), 0);

    // An older caller without the scan format: its stride is its own size.
    AV_CFG_VideoOutAttr older[2] = {};
    // Only the first record states its size, and that size is the step to the second one. The room
    // passed below is two such short records, not two full ones.
    older[0].nStructSize = offsetof(AV_CFG_VideoOutAttr, nScanFormat);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("VideoOut", Answer(R"([{"Mode":{"ScanFormat":"INTERLACE"}},{"Color":{"Hue":5}}])").c_str(),
                               older, 2 * offsetof(AV_CFG_VideoOutAttr, nScanFormat), &ret),
              1);
    EXPECT_EQ(ret, 2 * offsetof(AV_CFG_VideoOutAttr, nScanFormat));
    // The second short record begins exactly where older[0].nScanFormat lies. The 0 therefore
    // shows that the "INTERLACE" of the first output, which would be 1, was not written past the
    // end of its short record.
    EXPECT_EQ(older[0].nScanFormat, 0);
    EXPECT_EQ(Pack("VideoOut", &out, 0), "!");
}

TEST(DisplaySource, WindowsByPositionAndBoundedNumbers)
{
    auto src = std::make_unique<AV_CFG_ChannelDisplaySource>();
    src->nStructSize = sizeof *src;
    // The nested window records carry a size of their own, which has to be set as well as the
    // outer one.
    for (auto& s : src->stuSource) s.nStructSize = sizeof s;
    unsigned int ret = 0;
    // The outer list is by channel, the inner one by window. The null at position 1 takes no
    // record, so three entries give two windows, and the second keeps its place as nWindowID 2.
    ASSERT_EQ(Parse("DisplaySource",
                    Answer(R"([[{"Enable":true,"Device":"d","VideoStream":"Extra1"},null,{"VideoChannel":4}]])"), *src,
                    &ret),
              1);
    EXPECT_EQ(ret, sizeof *src);
    EXPECT_EQ(src->nWindowNum, 2);
    EXPECT_EQ(src->stuSource[1].nWindowID, 2);
    EXPECT_EQ(src->stuSource[1].nVideoChannel, 4);
    auto v = Doc(Pack("DisplaySource", src.get(), sizeof *src));
    // Packing puts each window back at the position in nWindowID: 0 and 2 give three entries, with
    // a null in the gap.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_TRUE(v[1].isNull());
    EXPECT_EQ(v[0]["VideoStream"].asString(), "Extra1");
    EXPECT_EQ(Parse("DisplaySource", Answer(R"({"a":1})"), *src), 0);

    // A window number of 100000 is left out instead of growing the array.
    src->stuSource[1].nWindowID = 100000;
    v = Doc(Pack("DisplaySource", src.get(), sizeof *src));
    EXPECT_EQ(v.size(), 1u);
    // The count is far beyond the windows the record can hold. The packet must still succeed, so
    // the count has to be bounded before it is used to walk stuSource.
    src->nWindowNum = INT32_MAX;
    EXPECT_NE(Pack("DisplaySource", src.get(), sizeof *src), "!");
    // Without a stated size the record cannot be read, so packing fails and the helper returns
    // "!".
    src->nStructSize = 0;
    EXPECT_EQ(Pack("DisplaySource", src.get(), sizeof *src), "!");
}

TEST(VideoOutputTitle, ArraysCutToTheBuffer)
{
    char titles[3][128];
    unsigned int ret = 0;
    // Five titles meet a buffer of three: 3 * 128 = 384 bytes are filled and returned, the last
    // one with "c", and "d" and "e" are dropped.
    ASSERT_EQ(Parse("VideoOutputTitle",
                    Answer(R"([{"Name":"a"},{"Name":"b"},{"Name":"c"},{"Name":"d"},{"Name":"e"}])"), titles, &ret),
              1);
    EXPECT_EQ(ret, 384u);
    EXPECT_STREQ(titles[2], "c");
    EXPECT_EQ(Doc(Pack("VideoOutputTitle", titles, 128))["Name"].asString(), "a");
    EXPECT_EQ(Doc(Pack("VideoOutputTitle", titles, 384)).size(), 3u);
    // One and a half titles: an array of the whole one.
    const auto half = Doc(Pack("VideoOutputTitle", titles, 192));
    ASSERT_TRUE(half.isArray());
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0]["Name"].asString(), "a");
    // One byte less than a title leaves no whole record to write, so the packet fails.
    EXPECT_EQ(Pack("VideoOutputTitle", titles, 127), "!");
}

// The output and tour packets write the text and its zero only: the caller's bytes
// behind them stay.
TEST(DisplayPackets, WriteOnlyTheTextAndItsZero)
{
    AV_CFG_VideoOutAttr out{};
    out.nStructSize = sizeof out;
    auto src = std::make_unique<AV_CFG_ChannelDisplaySource>();
    src->nStructSize = sizeof *src;
    for (auto& w : src->stuSource) w.nStructSize = sizeof w;
    src->nWindowNum = 1;
    char titles[2][128] = {"a", "b"};
    auto tour = std::make_unique<AV_CFG_MonitorTour>();
    tour->nStructSize = sizeof *tour;
    std::vector<AV_CFG_MonitorFavorite> favorites(1);
    favorites[0].nStructSize = sizeof favorites[0];
    std::strcpy(favorites[0].szName, "collection");
    favorites[0].bDir = 1;
    AV_CFG_MonitorCollection collection{};
    collection.nStructSize = sizeof collection;
    // The collection holds a pointer into the vector's storage, so the vector must neither grow
    // nor go away before the loop below has run.
    collection.pstuFavorite = favorites.data();
    collection.nMaxCount = 1;
    const struct {
        const char* name;
        const void* in;
        std::size_t length;
    } cases[] = {
        {"VideoOut", &out, sizeof out},
        {"DisplaySource", src.get(), sizeof *src},
        {"VideoOutputTitle", titles, sizeof titles},
        {"MonitorTour", tour.get(), sizeof *tour},
        {"MonitorCollection", &collection, sizeof collection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> text(4096, 'x');
        ASSERT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.length), text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        // For a text of 40 characters the newline is at 39, the zero at 40, and 41 is the first
        // byte that must still be 'x'. A writer that cleared the whole buffer would fail here.
        const std::size_t end = std::strlen(text.data());
        EXPECT_EQ(text[end - 1], '\n');
        EXPECT_EQ(text[end + 1], 'x');
        EXPECT_EQ(text.back(), 'x');
        // a text that does not fit leaves the buffer as it was
        std::vector<char> small(8, 'x');
        EXPECT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.length), small.data(), 8), 0);
        EXPECT_EQ(std::string(small.begin(), small.end()), "xxxxxxxx");
    }
}

// One output read from an object returns the full record's size, also to a
// caller of an older, smaller record, but never more than the caller's room.
TEST(VideoOut, OneObjectReturnsTheFullSize)
{
    AV_CFG_VideoOutAttr wide[2] = {};
    wide[0].nStructSize = offsetof(AV_CFG_VideoOutAttr, nScanFormat);
    unsigned int ret = 0;
    // The stated record is short but the room holds two full ones, so the object form returns the
    // full size. The array form above steps by the stated size instead.
    ASSERT_EQ(CLIENT_ParseData("VideoOut", Answer(R"({"Color":{"Hue":5}})").c_str(), wide, sizeof wide, &ret), 1);
    EXPECT_EQ(ret, sizeof(AV_CFG_VideoOutAttr));
    EXPECT_EQ(wide[0].nHue, 5);
    AV_CFG_VideoOutAttr older{};
    older.nStructSize = offsetof(AV_CFG_VideoOutAttr, nScanFormat);
    // Here the room itself is one short record, so the returned length is cut down to it.
    ASSERT_EQ(CLIENT_ParseData("VideoOut", Answer(R"({"Color":{"Hue":6}})").c_str(), &older,
                               offsetof(AV_CFG_VideoOutAttr, nScanFormat), &ret),
              1);
    EXPECT_EQ(ret, offsetof(AV_CFG_VideoOutAttr, nScanFormat));
    EXPECT_EQ(older.nHue, 6);
}

}  // namespace

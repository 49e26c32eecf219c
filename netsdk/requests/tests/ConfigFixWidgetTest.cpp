// The overlay and watermark configuration names of the fixed-name converter.
#include <memory>

#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"

using namespace fixtest;

namespace {

// Puts b0 in the lowest byte, whatever the byte order of the machine: bytes4(10, 20, 30, 40) is
// 0x281E140A. Each byte is widened to uint32_t before its shift, so that b3 << 24 cannot run into
// a sign bit.
uint32_t bytes4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t{b0} | uint32_t{b1} << 8 | uint32_t{b2} << 16 | uint32_t{b3} << 24;
}

}  // namespace

TEST(ConfigFixWidgetTest, TitleColoursRectanglesAndBlends)
{
    QXDEV_CHANNEL_CFG channel{};
    channel.stChannelOSD.rgbaFrontground = bytes4(10, 20, 30, 40);
    channel.stChannelOSD.rcRect = QX_RECT{-5, 0, 8191, 4096};
    channel.stChannelOSD.bShow = 1;
    channel.stTimeOSD.bExtFuncMask = 1;
    // "EncodeBlend" of a title comes from bShow, and 2 is chosen because it packs as false: being
    // nonzero is not enough here. "ShowWeek" comes from bExtFuncMask and is written for the time
    // title, not for the channel title.
    channel.stTimeOSD.bShow = 2;
    const Packed p = pack("VideoWidget_CHANNEL", channel);
    EXPECT_EQ(p.table["ChannelTitle"], reqtest::parse(R"({"FrontColor":[10,20,30,40],"BackColor":[0,0,0,0],
                                                          "Rect":[-5,0,8191,4096],"EncodeBlend":true})"));
    EXPECT_TRUE(p.table["TimeTitle"]["ShowWeek"].asBool());
    EXPECT_FALSE(p.table["TimeTitle"]["EncodeBlend"].asBool());

    // Parse changes a record in place, so starting from a filled copy shows which fields the text
    // leaves alone.
    QXDEV_CHANNEL_CFG back = channel;
    ASSERT_EQ(parse("VideoWidget_CHANNEL", R"({"ChannelTitle":{"FrontColor":[255,0,0,255],"BackColor":[1,2,3],
                                               "Rect":[-10,-20,30,40],"EncodeBlend":false}})", back), 1);
    EXPECT_EQ(back.stChannelOSD.rgbaFrontground, bytes4(255, 0, 0, 255));
    EXPECT_EQ(back.stChannelOSD.rgbaBackground, 0u);  // three entries change nothing
    // Title rectangles are read as unsigned 32-bit numbers (covers as signed).
    EXPECT_EQ(back.stChannelOSD.rcRect.left, 4294967286);
    // -20 is read as 2^32 - 20 = 4294967276 and stored in a 64-bit field, so it does not come back
    // negative.
    EXPECT_EQ(back.stChannelOSD.rcRect.top, 4294967276);
    EXPECT_EQ(back.stChannelOSD.rcRect.right, 30);
    // and pack back as the 32-bit values they were.
    EXPECT_EQ(pack("VideoWidget_CHANNEL", back).table["ChannelTitle"]["Rect"], reqtest::parse("[-10,-20,30,40]"));
    EXPECT_EQ(back.stChannelOSD.bShow, 0);
    // The text has no "TimeTitle", so that half of the record must stay the same byte for byte.
    EXPECT_TRUE(sameBytes(back.stTimeOSD, channel.stTimeOSD));
}

TEST(ConfigFixWidgetTest, CoversUseTheirOwnColourOrderAndCapacity)
{
    __QXDEV_VIDEOCOVER_CFG cfg{};
    // bTotalBlocks is the capacity that Parse respects, and bCoverCount is the number of covers in
    // use, which Parse sets and Pack follows.
    cfg.bTotalBlocks = 2;
    cfg.bCoverCount = 1;
    // Covers swap the first and third colour bytes compared with titles: 10, 20, 30, 40 packs as
    // [30,20,10,40] here, but as [10,20,30,40] in a title.
    cfg.stCoverBlock[0].nColor = bytes4(10, 20, 30, 40);
    cfg.stCoverBlock[0].bEncodeBlend = 1;
    // This block lies beyond both counts. It must not show up in the packed text, and it later
    // tells cleared records from kept ones.
    cfg.stCoverBlock[3].bBlockType = 7;
    const Packed p = pack("VideoWidget_COVER", cfg);
    EXPECT_EQ(p.table["Covers"][0]["FrontColor"], reqtest::parse("[30,20,10,40]"));
    EXPECT_EQ(p.table["Covers"].size(), 1u);

    ASSERT_EQ(parse("VideoWidget_COVER", R"({"Covers":[{"FrontColor":[255,0,0,255],"Rect":[1,2,3,4]},{},{},{}]})", cfg), 1);
    // Four entries arrive, but the capacity of 2 limits the count.
    EXPECT_EQ(cfg.bCoverCount, 2);
    EXPECT_EQ(cfg.stCoverBlock[0].nColor, bytes4(0, 0, 255, 255));
    EXPECT_EQ(cfg.stCoverBlock[0].rcBlock.bottom, 4);
    // The first entry has no "EncodeBlend", so the 1 set before the parse survives.
    EXPECT_EQ(cfg.stCoverBlock[0].bEncodeBlend, 1);
    // Cover rectangles are signed 32-bit numbers widened to 64 bits.
    ASSERT_EQ(parse("VideoWidget_COVER", R"({"Covers":[{"Rect":[-1,2,3,4]}]})", cfg), 1);
    EXPECT_EQ(cfg.stCoverBlock[0].rcBlock.left, -1);
    EXPECT_EQ(cfg.bCoverCount, 1);
    // Without "Covers" there are none: every cover record is cleared.
    ASSERT_EQ(parse("VideoWidget_COVER", R"({"ChannelTitle":{}})", cfg), 1);
    EXPECT_EQ(cfg.bCoverCount, 0);
    EXPECT_EQ(cfg.stCoverBlock[0].rcBlock.bottom, 0);
    EXPECT_EQ(cfg.stCoverBlock[3].bBlockType, 0);
    EXPECT_EQ(cfg.bTotalBlocks, 2);
    cfg.stCoverBlock[3].bBlockType = 7;
    // An empty array differs from a missing one: both set the count to 0, but the empty array
    // leaves the cover records as they were, so the 7 stays.
    ASSERT_EQ(parse("VideoWidget_COVER", R"({"Covers":[]})", cfg), 1);
    EXPECT_EQ(cfg.bCoverCount, 0);
    EXPECT_EQ(cfg.stCoverBlock[3].bBlockType, 7);
}

TEST(ConfigFixWidgetTest, CustomTitles)
{
    QX_DVR_VIDEOOSD_CFG cfg{};
    std::strcpy(cfg.stOSD[0].szText, "Gate");
    cfg.stOSD[0].rcRect = QX_RECT32{1, 2, 3, 4};
    // A blend flag of 2 packs as true for custom titles, unlike bShow of the channel and time
    // titles.
    cfg.stOSD[0].bPreviewBlend = 2;
    const Packed p = pack("VideoWidget_OSD", cfg);
    // All eight titles are written, including those with an empty text, so the position in the
    // array is the index into stOSD.
    ASSERT_EQ(p.table["CustomTitle"].size(), 8u);
    EXPECT_EQ(p.table["CustomTitle"][0]["Text"].asString(), "Gate");
    EXPECT_TRUE(p.table["CustomTitle"][0]["PreviewBlend"].asBool());
    EXPECT_EQ(p.table["CustomTitle"][0]["Rect"], reqtest::parse("[1,2,3,4]"));

    // The text below has three entries, so the title at index 3 lies past its end and has to keep
    // its content.
    std::strcpy(cfg.stOSD[3].szText, "kept");
    ASSERT_EQ(parse("VideoWidget_OSD", R"({"CustomTitle":[{"Text":7},{"Text":"Yard","Rect":[9,9,9,9]},{"EncodeBlend":true}]})",
                    cfg),
              1);
    EXPECT_STREQ(cfg.stOSD[0].szText, "");  // not a text: emptied
    EXPECT_STREQ(cfg.stOSD[1].szText, "Yard");
    EXPECT_EQ(cfg.stOSD[1].rcRect.bottom, 9);
    EXPECT_EQ(cfg.stOSD[2].bEncodeBlend, 1);
    EXPECT_STREQ(cfg.stOSD[3].szText, "kept");
    // The copy lets the whole record be compared: without "CustomTitle" nothing is cleared,
    // whereas a missing "Covers" clears the cover records.
    const QX_DVR_VIDEOOSD_CFG before = cfg;
    ASSERT_EQ(parse("VideoWidget_OSD", R"({})", cfg), 1);
    EXPECT_TRUE(sameBytes(cfg, before));
    // A title text keeps its terminator: at most 63 characters.
    ASSERT_EQ(parse("VideoWidget_OSD", R"({"CustomTitle":[{"Text":")" + std::string(70, 't') + R"("}]})", cfg), 1);
    EXPECT_EQ(std::string(cfg.stOSD[0].szText), std::string(63, 't'));
}

TEST(ConfigFixWidgetTest, WidgetInTheTextDocument)
{
    // The text form has its own names: "ChnTitle" becomes "ChannelTitle", "CoverBlock" becomes
    // "Covers", and "OSDs" becomes "CustomTitle". Colours and rectangles are objects with named
    // parts instead of arrays, and flags are 0 or 1.
    const std::string doc = R"({"Encode":{
        "ChnTitle":{"FrontColor":{"Red":1,"Green":2,"Blue":3,"Alpha":4},"Rect":{"Left":5,"Top":6,"Right":7,"Bottom":8},"Show":1},
        "TimeTitle":{"Show":0},
        "Covers":{"CoverBlock":[{"Rect":{"Left":1,"Top":1,"Right":2,"Bottom":2},"EncodeBlend":1,"PreviewBlend":0}]},
        "UserDefinedOSD":{"OSDs":[{"BackColor":{"Red":9,"Green":9,"Blue":9,"Alpha":9},"EncodeBlend":1}]}}})";
    const Packed p = packText("VideoWidget", doc);
    ASSERT_TRUE(p.result);
    // There is no "BackColor" because the document has none. The binary form always has the field
    // and writes [0,0,0,0].
    EXPECT_EQ(p.table["ChannelTitle"], reqtest::parse(R"({"FrontColor":[1,2,3,4],"Rect":[5,6,7,8],"EncodeBlend":true})"));
    EXPECT_FALSE(p.table["TimeTitle"]["EncodeBlend"].asBool());
    EXPECT_EQ(p.table["Covers"][0], reqtest::parse(R"({"Rect":[1,1,2,2],"EncodeBlend":true,"PreviewBlend":false})"));
    EXPECT_EQ(p.table["CustomTitle"][0]["BackColor"], reqtest::parse("[9,9,9,9]"));
    EXPECT_FALSE(packText("VideoWidget", "{oops").result);
    // A title the document lacks leaves no member, not a null one.
    EXPECT_FALSE(packText("VideoWidget", R"({"Encode":{"TimeTitle":{"Show":1}}})").table.isMember("ChannelTitle"));
    EXPECT_FALSE(pack("VideoWidget", doc).result);  // binary mode has no such record

    // In text mode the buffer is both input and output: Parse reads the document in it, merges the
    // new values and writes the result back. It therefore has to hold a document beforehand and
    // have room for a longer one.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s", doc.c_str());
    ASSERT_EQ(parseBytes("VideoWidget", R"({"TimeTitle":{"FrontColor":[7,7,7,7],"EncodeBlend":true}})", buffer,
                         sizeof buffer, 0, QX_FIX_MODE_TEXT),
              1);
    Value written = reqtest::parse(buffer)["Encode"];
    // "Show" goes from 0 to 1 because "EncodeBlend" maps onto it, and the colour array is spread
    // over named parts.
    EXPECT_EQ(written["TimeTitle"], reqtest::parse(R"({"Show":1,"FrontColor":{"Red":7,"Green":7,"Blue":7,"Alpha":7}})"));
    EXPECT_EQ(written["Covers"]["CoverBlock"].size(), 0u);  // no "Covers": no blocks
    EXPECT_EQ(written["UserDefinedOSD"]["OSDs"].size(), 0u);
    // This parse starts from the document the previous one left in the buffer, not from doc.
    ASSERT_EQ(parseBytes("VideoWidget", R"({"Covers":[],"CustomTitle":[{"Rect":[1,2,3,4],"PreviewBlend":true}]})", buffer,
                         sizeof buffer, 0, QX_FIX_MODE_TEXT),
              1);
    written = reqtest::parse(buffer)["Encode"];
    EXPECT_EQ(written["Covers"]["CoverBlock"].size(), 0u);
    EXPECT_EQ(written["UserDefinedOSD"]["OSDs"][0],
              reqtest::parse(R"({"Rect":{"Left":1,"Top":2,"Right":3,"Bottom":4},"PreviewBlend":1})"));
}

TEST(ConfigFixWidgetTest, WaterMarkBothForms)
{
    auto cfg = std::make_unique<__QXDEV_WATERMAKE_CFG>();
    std::memset(cfg.get(), 0, sizeof *cfg);
    cfg->nEnable = 1;
    // nKey has no member in the JSON. It is set to the data kind so that a switch to the text kind
    // can be seen below.
    cfg->nKey = QX_WATERMARK_DATA;
    std::strcpy(cfg->szString, "mark");
    const Packed p = packBytes("VideoWaterMark", cfg.get(), sizeof *cfg);
    EXPECT_EQ(p.table, reqtest::parse(R"({"Enable":true,"String":"mark"})"));
    // The settings may come as an array with one entry or as a bare object. Without "String", both
    // nKey and szString stay as they were.
    ASSERT_EQ(parseBytes("VideoWaterMark", R"([{"Enable":false}])", cfg.get(), sizeof *cfg), 1);
    EXPECT_EQ(cfg->nEnable, 0);
    EXPECT_EQ(cfg->nKey, QX_WATERMARK_DATA);
    EXPECT_STREQ(cfg->szString, "mark");
    ASSERT_EQ(parseBytes("VideoWaterMark", R"({"String":12})", cfg.get(), sizeof *cfg), 1);
    // The presence of "String" is enough to switch the kind to text. Its value 12 is not a text,
    // so the string is emptied.
    EXPECT_EQ(cfg->nKey, QX_WATERMARK_TEXT);
    EXPECT_STREQ(cfg->szString, "");

    EXPECT_EQ(packText("VideoWaterMark", R"({"WaterMark":[{"En":1,"String":"a"}]})").table,
              reqtest::parse(R"({"Enable":true,"String":"a"})"));
    char buffer[256] = R"({"WaterMark":[{"En":1,"String":"a"},{"En":1,"String":"b"}]})";
    ASSERT_EQ(parseBytes("VideoWaterMark", R"([{"Enable":false}])", buffer, sizeof buffer, 0, QX_FIX_MODE_TEXT), 1);
    // Only the first entry of the document's array is rewritten. A "String" that was not sent
    // becomes null here, while the binary record keeps its old text.
    EXPECT_EQ(reqtest::parse(buffer)["WaterMark"],
              reqtest::parse(R"([{"En":0,"String":null},{"En":1,"String":"b"}])"));
    // The document may also hold a single object instead of an array, and it keeps that shape when
    // written back.
    char object[256] = R"({"WaterMark":{"En":0,"String":"x"}})";
    ASSERT_EQ(parseBytes("VideoWaterMark", R"({"Enable":true,"String":"y"})", object, sizeof object, 0, QX_FIX_MODE_TEXT), 1);
    EXPECT_EQ(reqtest::parse(object)["WaterMark"], reqtest::parse(R"({"En":1,"String":"y"})"));
}

TEST(ConfigFixWidgetTest, RoundTripsOfRandomRecords)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        QXDEV_CHANNEL_CFG channel{};
        // scramble fills the record from the seed. Fields that the JSON carries in a narrower form
        // are then redrawn from values that survive the trip, such as 0 or 1 for a flag.
        scramble(channel, seed);
        for (tagENCODE_WIDGET* w : {&channel.stChannelOSD, &channel.stTimeOSD}) {
            w->bShow = gen() % 2;
            // Title rectangles go back as unsigned 32-bit numbers.
            w->rcRect = QX_RECT{int64_t(gen() % 0x80000000u), int64_t(gen() % 0x80000000u), int64_t(gen() % 0x80000000u),
                                int64_t(gen() % 0x80000000u)};
        }
        // The channel title's bExtFuncMask is not redrawn, because it is not packed and reaches
        // back through the copy below.
        channel.stTimeOSD.bExtFuncMask = gen() % 2;
        // Fields the JSON does not carry are equal from the start. The colour and the rectangle
        // edge changed next must be restored by Parse, otherwise the comparison would pass without
        // it doing anything.
        QXDEV_CHANNEL_CFG back = channel;
        back.stChannelOSD.rgbaFrontground ^= 0xFF00FF;
        back.stTimeOSD.rcRect.right += 3;
        ASSERT_EQ(parse("VideoWidget_CHANNEL", textOf(pack("VideoWidget_CHANNEL", channel).table), back), 1);
        EXPECT_TRUE(sameBytes(back, channel)) << seed;

        QX_DVR_VIDEOOSD_CFG osd{};
        scramble(osd, seed);
        for (VIDEO_OSD_ITEM& item : osd.stOSD) {
            item.bEncodeBlend = gen() % 2;
            item.bPreviewBlend = gen() % 2;
            // Scrambled bytes need not form a terminated text, so each title gets a proper random
            // one.
            randomText(item.szText, gen);
        }
        QX_DVR_VIDEOOSD_CFG osdBack = osd;
        // Flipping one bit of the first character makes this title differ, so Parse has to write
        // it back.
        osdBack.stOSD[5].szText[0] ^= 1;
        ASSERT_EQ(parse("VideoWidget_OSD", textOf(pack("VideoWidget_OSD", osd).table), osdBack), 1);
        EXPECT_TRUE(sameBytes(osdBack, osd)) << seed;
    }
}

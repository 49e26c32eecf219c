// "ChannelTitle", "VideoColor" and "VideoWidget": table shapes, older callers'
// records through the size-aware copy, the text alignment table, the list
// limits and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/MediaFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"

namespace {

namespace Json = NetSDK::Json;

std::string answer(const std::string& table)
{
    return "{\"result\":true,\"params\":{\"table\":" + table + "}}";
}

// A text that is not JSON is reported together with its content, and that is also how a "<failed>"
// from packet() shows up.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// A refused packet comes back as "<failed>" instead of ending the test here, so the check that
// uses the text is the one that fails.
std::string packet(const char* name, const void* in, std::size_t bytes)
{
    std::vector<char> text(1 << 18);
    if (CLIENT_PacketData(name, in, static_cast<unsigned int>(bytes), text.data(), text.size()) != 1) {
        return "<failed>";
    }
    return text.data();
}

// The brightness runs from base to base + n - 1, so entries and channels can be told apart. The
// other members are the same in each entry.
std::string colors(int n, int base)
{
    std::string t = "[";
    for (int i = 0; i < n; ++i) {
        t += std::string(i ? "," : "") + "{\"Brightness\":" + std::to_string(base + i) +
             ",\"Contrast\":50,\"Saturation\":40,\"Hue\":30,\"Gamma\":20,\"TimeSection\":\"1 00:00:00-12:00:00\"}";
    }
    return t + "]";
}

// Clearing has to come before Prepare, since it would wipe what Prepare sets. It also zeroes the
// padding.
template <typename T>
std::vector<T> records(std::size_t n, const ParamCopy::Layout& layout)
{
    std::vector<T> v(n);
    std::memset(v.data(), 0, sizeof(T) * n);
    for (T& r : v) {
        ParamCopy::Prepare(layout, &r);
    }
    return v;
}

TEST(MediaFamily, ChannelTitleShapesAndAnOlderCaller)
{
    auto titles = records<AV_CFG_ChannelName>(2, ParamCopy::kChannelName);
    unsigned int ret = 99;
    // The second name has 100 characters for a field that keeps 63 and the terminating zero.
    const std::string two =
        answer(R"([{"SerialNo":1,"Name":"gate"},{"SerialNo":2,"Name":")" + std::string(100, 'n') + "\"}]");
    ASSERT_EQ(CLIENT_ParseData("ChannelTitle", two.c_str(), titles.data(), sizeof(AV_CFG_ChannelName) * 2, &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof(AV_CFG_ChannelName));
    EXPECT_STREQ(titles[0].szName, "gate");
    EXPECT_EQ(std::strlen(titles[1].szName), 63u);
    // Exactly one record is written as a plain object, two as an array.
    EXPECT_EQ(read(packet("ChannelTitle", titles.data(), sizeof(AV_CFG_ChannelName)))["Name"].asString(), "gate");
    EXPECT_EQ(read(packet("ChannelTitle", titles.data(), 2 * sizeof(AV_CFG_ChannelName))).size(), 2u);

    EXPECT_EQ(CLIENT_ParseData("ChannelTitle", answer("5").c_str(), titles.data(), sizeof(AV_CFG_ChannelName), &ret),
              0);
    // A missing table is a success with length 0, whereas a table that is a number is refused just
    // above.
    ASSERT_EQ(CLIENT_ParseData("ChannelTitle", R"({"result":true,"params":{}})", titles.data(),
                               sizeof(AV_CFG_ChannelName), &ret),
              1);
    EXPECT_EQ(ret, 0u);

    // An older caller whose record holds the serial number only.
    struct Old {
        int32_t nStructSize;
        int32_t nSerial;
        // Directly follows the 8 declared bytes, where a newer record has its name. If "yard" were
        // written, these bytes would change.
        unsigned char guard[8];
    } old{8, 0, {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}};
    ASSERT_EQ(CLIENT_ParseData("ChannelTitle", answer(R"({"SerialNo":7,"Name":"yard"})").c_str(), &old, 8, &ret), 1);
    EXPECT_EQ(ret, 8u);
    EXPECT_EQ(old.nSerial, 7);
    EXPECT_EQ(old.guard[0], 0xA5);
    // The caller's record has no name field, so the packet takes the empty default and does not
    // read the guard bytes.
    EXPECT_EQ(read(packet("ChannelTitle", &old, 8)), read(R"({"SerialNo":7,"Name":""})"));
}

TEST(MediaFamily, VideoColorTableShapes)
{
    auto two = records<AV_CFG_ChannelVideoColor>(2, ParamCopy::kChannelVideoColor);
    const unsigned int room = sizeof(AV_CFG_ChannelVideoColor) * 2;
    unsigned int ret = 0;
    // A list of lists is one colour list per channel: two entries for the first and one for the
    // second. Brightness 11 is base 10 plus index 1.
    ASSERT_EQ(CLIENT_ParseData("VideoColor", answer("[" + colors(2, 10) + "," + colors(1, 20) + "]").c_str(),
                               two.data(), room, &ret),
              1);
    EXPECT_EQ(ret, room);
    EXPECT_EQ(two[0].nColorNum, 2);
    EXPECT_EQ(two[0].stuColor[1].nBrightness, 11);
    EXPECT_EQ(two[1].nColorNum, 1);
    EXPECT_EQ(two[1].stuColor[0].stuTimeSection.nEndHour, 12);
    const Json::Value back = read(packet("VideoColor", two.data(), room));
    ASSERT_EQ(back.size(), 2u);
    // Each channel has to be written from its own record, not twice from the same one.
    EXPECT_NE(back[0], back[1]);
    EXPECT_EQ(back[1], read(colors(1, 20)));

    auto one = records<AV_CFG_ChannelVideoColor>(1, ParamCopy::kChannelVideoColor);
    // A flat list of colours belongs to a single channel, so three entries fill one record. Here
    // room / 2 is the size of that record.
    ASSERT_EQ(CLIENT_ParseData("VideoColor", answer(colors(3, 0)).c_str(), one.data(), room / 2, &ret), 1);
    EXPECT_EQ(ret, room / 2);
    EXPECT_EQ(one[0].nColorNum, 3);
    // Thirty colours are cut to the 24 that a channel can hold, and the packet writes those 24.
    ASSERT_EQ(CLIENT_ParseData("VideoColor", answer(colors(30, 0)).c_str(), one.data(), room / 2, &ret), 1);
    EXPECT_EQ(one[0].nColorNum, 24);
    EXPECT_EQ(read(packet("VideoColor", one.data(), room / 2)).size(), 24u);

    struct Case {
        std::string table;
        unsigned int ret;
    };
    // Tables of a wrong or empty shape are no error: the call succeeds and reports a length of 0.
    // The 77 set before each call shows that this 0 is really written.
    for (const Case& c : {Case{"{}", 0}, Case{"[]", 0}, Case{"[1,2]", 0}, Case{"\"x\"", 0}}) {
        ret = 77;
        EXPECT_EQ(CLIENT_ParseData("VideoColor", answer(c.table).c_str(), one.data(), room / 2, &ret), 1) << c.table;
        EXPECT_EQ(ret, c.ret) << c.table;
    }
    ret = 77;
    EXPECT_EQ(CLIENT_ParseData("VideoColor", R"({"result":true,"params":{}})", one.data(), room / 2, &ret), 1);
    EXPECT_EQ(ret, 77u) << "a null table leaves the length alone";
    // The same empty table is refused when the buffer is shorter than a record, and again when the
    // record declares a size of 0.
    EXPECT_EQ(CLIENT_ParseData("VideoColor", answer("[]").c_str(), one.data(), 3, &ret), 0);
    one[0].nStructSize = 0;
    EXPECT_EQ(CLIENT_ParseData("VideoColor", answer("[]").c_str(), one.data(), room / 2, &ret), 0);
}

// Any length other than one record packs as an array of the whole records
// (one and a half: an array of one); "result" is read by the converter's
// boolean read.
TEST(MediaFamily, PacketLengthsAndTheResultRead)
{
    auto titles = records<AV_CFG_ChannelName>(2, ParamCopy::kChannelName);
    std::strcpy(titles[0].szName, "gate");
    const Json::Value half = read(packet("ChannelTitle", titles.data(), sizeof titles[0] * 3 / 2));
    ASSERT_TRUE(half.isArray());
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0]["Name"].asString(), "gate");
    EXPECT_TRUE(read(packet("ChannelTitle", titles.data(), sizeof titles[0])).isObject());
    auto colour = records<AV_CFG_ChannelVideoColor>(2, ParamCopy::kChannelVideoColor);
    unsigned int ret = 0;
    // "result" is the number 1 here instead of true.
    const std::string numeric = R"({"result":1,"params":{"table":)" + colors(2, 10) + "}}";
    ASSERT_EQ(CLIENT_ParseData("VideoColor", numeric.c_str(), colour.data(), sizeof colour[0], &ret), 1);
    EXPECT_EQ(colour[0].nColorNum, 2);
}

TEST(MediaFamily, TitleAlignTable)
{
    struct Case {
        int word;
        int align;
    };
    // Device word on the left, alignment on the right. The words are not in order: 2 gives 5,
    // while 16 gives 3. The last row has a word outside the table, which gives 0.
    const Case cases[] = {{0, 1}, {1, 2}, {16, 3}, {17, 4}, {2, 5}, {32, 6}, {64, 7}, {128, 8}, {256, 9}, {3, 0}};
    for (const Case& c : cases) {
        Json::Value title;
        title["TextAlign"] = c.word;
        // Starts at 5, so a word that is not in the table has to reset the value to 0 and not just
        // leave it.
        tagEM_TITLE_TEXT_ALIGN align = static_cast<tagEM_TITLE_TEXT_ALIGN>(5);
        ConfigSdk::GetTitleAlign(title, align);
        EXPECT_EQ(align, c.align) << c.word;
        Json::Value back(Json::objectValue);
        ConfigSdk::SetTitleAlign(back, align);
        // Alignment 0 has no word, so no member is written. The other nine have to return the word
        // they came from.
        EXPECT_EQ(back.isMember("TextAlign"), c.align != 0);
        if (c.align != 0) {
            EXPECT_EQ(back["TextAlign"].asInt(), c.word);
        }
    }
    tagEM_TITLE_TEXT_ALIGN kept = static_cast<tagEM_TITLE_TEXT_ALIGN>(5);
    // Without the member the old value is kept, unlike an unknown word, which sets 0.
    ConfigSdk::GetTitleAlign(Json::Value(Json::objectValue), kept);
    EXPECT_EQ(kept, 5);
    Json::Value none(Json::objectValue);
    // Ten is one past the last alignment in the table.
    ConfigSdk::SetTitleAlign(none, static_cast<tagEM_TITLE_TEXT_ALIGN>(10));
    EXPECT_FALSE(none.isMember("TextAlign"));
}

TEST(MediaFamily, VideoWidgetLimitsAndRoundTrip)
{
    std::string sensors = "[";
    // Three sensors with six descriptions each exceed both limits: two sensors are kept, with four
    // descriptions each.
    for (int i = 0; i < 3; ++i) {
        sensors += std::string(i ? "," : "") + R"({"PreviewBlend":true,"Rect":[1,2,3,4],"Description":)" +
                   R"([{"ID":1},{"ID":2},{"ID":3},{"ID":4},{"ID":5},{"ID":6}]})";
    }
    sensors += "]";
    const std::string widget =
        R"({"FontSize":24,"FontSizeScale":1.5,"ChannelTitle":{"EncodeBlend":true,"FrontColor":[1,2,3,4],)"
        R"("Rect":[0,0,100,100],"PreviewBlend":2},"TimeTitle":{"ShowWeek":true,"BackColor":[9,9]},)"
        R"("Covers":[{"Rect":[1,1,2]},{"EncodeBlendSnapshot":true}],)"
        R"("CustomTitle":[{"Text":"hello","TitleType":")" +
        std::string(40, 't') + R"(","TextAlign":17}],"SensorInfo":)" + sensors + "}";
    auto w = std::make_unique<AV_CFG_VideoWidget>();
    std::memset(w.get(), 0, sizeof *w);
    ConfigSdk::InitCfgVideoWidget(*w);  // the caller's sizes, nested ones included
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("VideoWidget", answer(widget).c_str(), w.get(), sizeof *w, &ret), 1);
    EXPECT_EQ(ret, sizeof *w);
    EXPECT_EQ(w->nFontSize, 24);
    EXPECT_EQ(w->dbFontSizeScale, 1.5);
    // The size fields of nested records are set by the caller and have to survive the parse.
    EXPECT_EQ(w->stChannelTitle.nStructSize, static_cast<int32_t>(sizeof(AV_CFG_VideoWidgetChannelTitle)));
    EXPECT_EQ(w->stChannelTitle.stFrontColor.nAlpha, 4);
    // The number is stored as it came, but the packet writes a boolean.
    EXPECT_EQ(w->stChannelTitle.nPreviewBlend, 2);
    EXPECT_EQ(w->stTimeTitle.bShowWeek, 1);
    // "BackColor" has only two numbers and they are still taken, in contrast to the three-number
    // rectangle checked below.
    EXPECT_EQ(w->stTimeTitle.stBackColor.nGreen, 9);
    EXPECT_EQ(w->nCoverNum, 2);
    EXPECT_EQ(w->stCovers[0].stRect.nRight, 0) << "a rectangle needs four numbers";
    EXPECT_EQ(w->nCustomTitleNum, 1);
    // Forty characters are cut to 31 and the terminating zero.
    EXPECT_EQ(std::strlen(w->stCustomTitles[0].szTitleType), 31u);
    // Word 17 is alignment 4, as in the table of the alignment test, and is written back as 17.
    EXPECT_EQ(w->stCustomTitles[0].emTextAlign, 4);
    EXPECT_EQ(w->nSensorInfoNum, 2);
    EXPECT_EQ(w->stSensorInfos[1].nDescriptionNum, 4);
    EXPECT_EQ(w->stSensorInfos[1].stDescriptions[3].nID, 4);

    const std::string text = packet("VideoWidget", w.get(), sizeof *w);
    const Json::Value doc = read(text);
    EXPECT_EQ(doc["CustomTitle"][0]["TextAlign"].asInt(), 17);
    EXPECT_TRUE(doc["ChannelTitle"]["PreviewBlend"].isBool());
    EXPECT_EQ(doc["SensorInfo"].size(), 2u);
    auto back = std::make_unique<AV_CFG_VideoWidget>();
    // Cleared and then initialised in the same order as the first record, so that padding and
    // unused slots are equal in the comparison below.
    std::memset(back.get(), 0, sizeof *back);
    ConfigSdk::InitCfgVideoWidget(*back);
    ASSERT_EQ(CLIENT_ParseData("VideoWidget", answer(text).c_str(), back.get(), sizeof *back, &ret), 1);
    w->stChannelTitle.nPreviewBlend = 1;  // written as a boolean
    EXPECT_EQ(std::memcmp(back.get(), w.get(), sizeof *w), 0);
    // A table that is a number is an error for this name, though "VideoColor" accepts shapes it
    // cannot use.
    EXPECT_EQ(CLIENT_ParseData("VideoWidget", answer("7").c_str(), back.get(), sizeof *back, &ret), 0);
    // A record that declares a size of 0 cannot be packed.
    back->nStructSize = 0;
    EXPECT_EQ(CLIENT_PacketData("VideoWidget", back.get(), sizeof *back, std::vector<char>(64).data(), 64), 0);
}

}  // namespace

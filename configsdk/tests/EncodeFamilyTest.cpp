// "Encode": the channel envelope, the presence flags of every stream member,
// the name tables (an unknown word leaves the member out of the packet), the
// picture size names, a golden answer judged by python3 and seeded round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "configsdk/EncodeFamily.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/requests/ImageSize.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;
using Info = tagCFG_ENCODE_INFO;

// Channel -1 stands for all channels and needs an array as its table. A number from 0 up names one
// channel, whose table is a single object.
std::string answer(const std::string& table, int channel)
{
    return "{\"result\":true,\"channel\":" + std::to_string(channel) + ",\"params\":{\"table\":" + table + "}}";
}

// Puts one stream into the first place of MainFormat, so the tests find it again in
// stuMainStream[0].
std::string channelOf(const std::string& mainStream)
{
    return "{\"MainFormat\":[" + mainStream + "]}";
}

// The length passed on is a whole number of records. A caller that does not ask for the returned
// length gets a local one, so the library has a place to write it in either case.
int parse(const std::string& text, Info* out, std::size_t count, unsigned int* ret = nullptr)
{
    unsigned int r = 0;
    const int ok = CLIENT_ParseData("Encode", text.c_str(), out, sizeof(Info) * count, ret ? ret : &r);
    return ok;
}

// On failure the result is a text that is not JSON, so handing it to read() also fails the test
// and shows "<failed>" in the message.
std::string packet(const Info* in, std::size_t count)
{
    std::vector<char> text(1 << 18);
    if (CLIENT_PacketData("Encode", in, sizeof(Info) * count, text.data(), text.size()) != 1) {
        return "<failed>";
    }
    return text.data();
}

// The failure is recorded with the text but does not stop the test, so a bad packet can also fail
// the comparisons after it.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// The path starts at the source directory, so the tests do not depend on the directory they are
// run from.
std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// Writes a stream as text with each flag as a digit. In the enable line a flag stands right before
// its value, so 10 means present but off. Values are printed even when their flag is clear, so two
// dumps agree only if the unflagged members agree too.
std::string dump(const tagCFG_VIDEOENC_OPT& s, const std::string& p)
{
    const tagCFG_VIDEO_FORMAT& v = s.stuVideoFormat;
    const tagCFG_AUDIO_FORMAT& a = s.stuAudioFormat;
    std::ostringstream o;
    o << p << "enable = " << int(s.abVideoEnable) << int(s.bVideoEnable) << " " << int(s.abAudioEnable)
      << int(s.bAudioEnable) << " " << int(s.abSnapEnable) << int(s.bSnapEnable) << "\n";
    o << p << "video =";
    // The digits follow this order, so 0100000000 means that only the width is present. The golden
    // dump is compared as text, so a changed order or spacing here needs a new golden file.
    const bool vf[] = {v.abCompression, v.abWidth,          v.abHeight,       v.abBitRateControl, v.abBitRate,
                       v.abFrameRate,   v.abIFrameInterval, v.abImageQuality, v.abFrameType,      v.abProfile};
    for (bool b : vf) {
        o << int(b);
    }
    o << " " << v.emCompression << " " << v.nWidth << "x" << v.nHeight << " " << v.emBitRateControl << " " << v.nBitRate
      << " " << v.nFrameRate << " " << v.nIFrameInterval << " " << v.emImageQuality << " " << v.nFrameType << " "
      << v.emProfile << "\n";
    o << p << "audio = " << int(s.abAudioFormat) << " ";
    const bool af[] = {a.abCompression, a.abDepth, a.abFrequency, a.abMode, a.abFrameType, a.abPacketPeriod};
    for (bool b : af) {
        o << int(b);
    }
    o << " " << a.emCompression << " " << a.nDepth << " " << a.nFrequency << " " << a.nMode << " " << a.nFrameType
      << " " << a.nPacketPeriod << "\n";
    return o.str();
}

// The channel's number and protocol version stand alone on the first line, and SeededRoundTrips
// relies on that to cut them off. The streams follow by index: main, extra and snap 0, then those
// of 1 and 2.
std::string dump(const Info* infos, std::size_t n)
{
    std::ostringstream o;
    for (std::size_t c = 0; c < n; ++c) {
        const Info& info = infos[c];
        o << "[" << c << "] nChannelID = " << info.nChannelID << " nProtocolVer = " << info.nProtocolVer << "\n";
        for (int i = 0; i < 3; ++i) {
            const std::string idx = std::to_string(i);
            o << dump(info.stuMainStream[i], "[" + std::to_string(c) + "].main" + idx + ".")
              << dump(info.stuExtraStream[i], "[" + std::to_string(c) + "].extra" + idx + ".")
              << dump(info.stuSnapFormat[i], "[" + std::to_string(c) + "].snap" + idx + ".");
        }
    }
    return o.str();
}

TEST(EncodeFamily, ChannelEnvelope)
{
    const std::string ch = channelOf(R"({"Video":{"BitRate":1024}})");
    // Four channels are offered to a room of three: the fourth is dropped, the call still
    // succeeds, and the returned length is three records.
    const std::string four = "[" + ch + "," + ch + "," + ch + "," + ch + "]";
    {
        std::vector<Info> out(3);
        unsigned int ret = 0;
        ASSERT_EQ(parse(answer(four, -1), out.data(), 3, &ret), 1);
        EXPECT_EQ(ret, 3 * sizeof(Info));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out[i].nChannelID, i);
            EXPECT_EQ(out[i].nProtocolVer, 3);
            EXPECT_EQ(out[i].stuMainStream[0].stuVideoFormat.nBitRate, 1024);
        }
    }
    {
        std::vector<Info> out(2);
        EXPECT_EQ(parse(answer(ch, -1), out.data(), 2), 0) << "all channels need an array";
    }
    {
        Info out{};
        unsigned int ret = 0;
        // For a single channel the number comes from the answer's "channel", here 2, and not from
        // the record's place in the output, which is 0.
        ASSERT_EQ(parse(answer(ch, 2), &out, 1, &ret), 1);
        EXPECT_EQ(ret, sizeof(Info));
        EXPECT_EQ(out.nChannelID, 2);
        EXPECT_EQ(out.nProtocolVer, 3);
    }
    {
        Info out{};
        // A null pointer for the returned length is passed together with a room one byte short of
        // a record, and the call must return 0.
        EXPECT_EQ(CLIENT_ParseData("Encode", answer(ch, 0).c_str(), &out, sizeof(Info) - 1, nullptr), 0);
        // Here a false result refuses the answer, unlike "encode.getCaps", where the result is not
        // looked at.
        const std::string failed = R"({"result":false,"params":{"table":)" + ch + "}}";
        EXPECT_EQ(parse(failed, &out, 1), 0);
        EXPECT_EQ(parse("not json", &out, 1), 0);
    }
}

TEST(EncodeFamily, StreamArraysFillAtMostThreeAndKeepTheRest)
{
    const std::string s = R"({"Video":{"Width":1920}})";
    Info out{};
    out.stuMainStream[2].stuVideoFormat.nBitRate = 77;  // stays as it was
    ASSERT_EQ(parse(answer(R"({"MainFormat":[)" + s + "]}", 0), &out, 1), 1);
    const tagCFG_VIDEO_FORMAT& v = out.stuMainStream[0].stuVideoFormat;
    EXPECT_TRUE(v.abWidth);
    EXPECT_EQ(v.nWidth, 1920);
    // The expected stream is built from zero with one flag and one value. Comparing the whole
    // stream catches any other flag the parser might set, which checks of single members would
    // miss.
    tagCFG_VIDEOENC_OPT expected{};
    expected.stuVideoFormat.abWidth = true;
    expected.stuVideoFormat.nWidth = 1920;
    EXPECT_EQ(std::memcmp(&out.stuMainStream[0], &expected, sizeof expected), 0) << "only Width is flagged";
    EXPECT_EQ(out.stuMainStream[2].stuVideoFormat.nBitRate, 77);

    Info five{};
    // The text stops before the number, and each use below adds one and closes the braces. Five
    // streams are offered, and the three places must hold the first three, 1 to 3.
    const std::string w = R"({"Video":{"BitRate":)";
    ASSERT_EQ(parse(answer(R"({"ExtraFormat":[)" + w + "1}}," + w + "2}}," + w + "3}}," + w + "4}}," + w + "5}}]}", 0),
                    &five, 1),
              1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(five.stuExtraStream[i].stuVideoFormat.nBitRate, i + 1);
    }
}

// Each member's word: what it parses to (flag, value) and what the packet
// writes back. An unknown word clears the flag and leaves the member out.
TEST(EncodeFamily, NameTablesOfTheStreamMembers)
{
    struct Case {
        const char* member;
        const char* word;
        bool flagged;
        int32_t value;
    };
    // The tables differ in how they compare: Compression and Profile need the exact letter case,
    // so "h.264" and "high" are unknown, while BitRateControl takes "vbr" as well as "CBR".
    const Case cases[] = {
        {"Compression", "H.264", true, 7},
        {"Compression", "H.265", true, 8},
        {"Compression", "MPEG2", true, 2},
        {"Compression", "MS-MPEG4", false, 0},  // no word of the table
        {"Compression", "FCC-MPEG4", false, 0},
        {"Compression", "h.264", false, 0},  // exact compare
        {"Compression", "VP9", false, 0},
        {"BitRateControl", "vbr", true, 1},  // letter case ignored
        {"BitRateControl", "CBR", true, 0},
        {"BitRateControl", "ABR", false, 0},
        {"Profile", "High", true, 4},
        {"Profile", "Main", true, 2},
        {"Profile", "high", false, 0},
        {"Pack", "PS", true, 1},
        {"Pack", "QXAV", true, 0},
        {"Pack", "TS", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.word);
        Info out{};
        // The -5 is no value of the table, so finding it afterwards shows that an unknown word
        // clears the flag without writing a value.
        out.stuMainStream[0].stuVideoFormat.emCompression = -5;  // untouched for an unknown word
        // The bit rate goes along in each case so that the Video object is still written when the
        // tested member is left out, as in {"BitRate":512} after "VP9".
        const std::string stream = std::string(R"({"Video":{"BitRate":512,")") + c.member + "\":\"" + c.word + "\"}}";
        ASSERT_EQ(parse(answer(channelOf(stream), 0), &out, 1), 1);
        const tagCFG_VIDEO_FORMAT& v = out.stuMainStream[0].stuVideoFormat;
        const std::string m = c.member;
        // The member called "Pack" is stored in abFrameType and nFrameType, which is why it is the
        // last branch of both choices.
        const bool flag = m == "Compression"      ? v.abCompression
                          : m == "BitRateControl" ? v.abBitRateControl
                          : m == "Profile"        ? v.abProfile
                                                  : v.abFrameType;
        const int32_t value = m == "Compression"      ? v.emCompression
                              : m == "BitRateControl" ? v.emBitRateControl
                              : m == "Profile"        ? v.emProfile
                                                      : v.nFrameType;
        EXPECT_EQ(flag, c.flagged);
        if (c.flagged) {
            EXPECT_EQ(value, c.value);
        } else if (m == "Compression") {
            EXPECT_EQ(value, -5);
        }
        const Json::Value back = read(packet(&out, 1))["MainFormat"][0]["Video"];
        EXPECT_EQ(back["BitRate"].asInt(), 512);
        EXPECT_EQ(back.isMember(c.member), c.flagged);
        // The bit rate control is left out of this check because its case is ignored on reading,
        // so the packet's spelling need not be the one that was read.
        if (c.flagged && std::strcmp(c.member, "BitRateControl") != 0) {
            EXPECT_EQ(back[c.member].asString(), c.word);
        }
    }
}

// Words the tables lack leave the member out (read as a guessed value it
// would be written back over the device's own); values outside the tables
// are written as the tables' default names.
TEST(EncodeFamily, AudioWordsAndValuesOutsideTheTables)
{
    Info out{};
    ASSERT_EQ(parse(answer(channelOf(R"({"Audio":{"Compression":"AAC","Depth":16,"Pack":"PS"}})"), 0), &out, 1), 1);
    EXPECT_TRUE(out.stuMainStream[0].abAudioFormat);
    EXPECT_EQ(out.stuMainStream[0].stuAudioFormat.emCompression, AUDIO_FORMAT_AAC);
    // The same record is used again on purpose: the AAC parse set abCompression, so the unknown
    // word must clear a flag that was already there, not merely leave it unset.
    ASSERT_EQ(parse(answer(channelOf(R"({"Audio":{"Compression":"OPUS","Depth":16}})"), 0), &out, 1), 1);
    EXPECT_FALSE(out.stuMainStream[0].stuAudioFormat.abCompression);
    EXPECT_FALSE(read(packet(&out, 1))["MainFormat"][0]["Audio"].isMember("Compression"));

    // Values a screen wrote that no table holds never index one: the
    // default names, and no "Pack" for a value that is neither 0 nor 1.
    Info in{};
    tagCFG_VIDEO_FORMAT& v = in.stuMainStream[0].stuVideoFormat;
    // The flags must be set, because the packet leaves out unflagged members and the odd values
    // below would then never reach the name tables.
    v.abCompression = v.abProfile = v.abBitRateControl = v.abFrameType = v.abBitRate = true;
    // Compression 9 is one above the 8 of "H.265", profile -1 lies below its table, and rate
    // control 2 is one above "VBR" at 1.
    v.emCompression = 9;
    v.emProfile = -1;
    v.emBitRateControl = 2;
    v.nFrameType = 2;
    v.nBitRate = 4096;
    in.stuMainStream[1].abAudioFormat = true;
    in.stuMainStream[1].stuAudioFormat.abCompression = true;
    // The largest 32-bit value makes any use as an unchecked index plain at once.
    in.stuMainStream[1].stuAudioFormat.emCompression = 0x7fffffff;
    const Json::Value doc = read(packet(&in, 1));
    EXPECT_EQ(doc["MainFormat"][0], read(R"({"Video":{"BitRate":4096,"BitRateControl":"CBR","Compression":"H.263",)"
                                         R"("Profile":"Baseline"}})"));
    EXPECT_EQ(doc["MainFormat"][1], read(R"({"Audio":{"Compression":"G.711A"}})"));
    // The values 1 and 6 lie inside the table's range but have no name of their own, so they too
    // are written as the default. The variable v refers into the record, so each change is seen by
    // the next packet.
    for (int32_t value : {1, 6}) {
        v.emCompression = value;
        EXPECT_EQ(read(packet(&in, 1))["MainFormat"][0]["Video"]["Compression"].asString(), "H.263");
    }
    // A stream flagged with nothing to write is an empty object, not null.
    Info flagged{};
    flagged.stuMainStream[0].abAudioFormat = true;
    EXPECT_TRUE(read(packet(&flagged, 1))["MainFormat"][0].isObject());
    // A member that is null is not there.
    Info nulls{};
    ASSERT_EQ(parse(answer(channelOf(R"({"VideoEnable":null,"Video":{"Width":null,"Height":5}})"), 0), &nulls, 1), 1);
    EXPECT_FALSE(nulls.stuMainStream[0].abVideoEnable);
    EXPECT_FALSE(nulls.stuMainStream[0].stuVideoFormat.abWidth);
    EXPECT_TRUE(nulls.stuMainStream[0].stuVideoFormat.abHeight);
}

TEST(EncodeFamily, PacketForms)
{
    Info empty[2]{};
    // The exact text is compared once: members in alphabetical order, a null for each of the three
    // places of a list without flags, spaces around the marks and a newline at the end.
    EXPECT_EQ(
        packet(empty, 1),
        "{ \"ExtraFormat\" : [ null, null, null ], \"MainFormat\" : [ null, null, null ], \"SnapFormat\" : [ null, "
        "null, null ] }\n");
    const Json::Value two = read(packet(empty, 2));
    EXPECT_TRUE(two.isArray());
    EXPECT_EQ(two.size(), 2u);
    // The pattern shows that this packet clears the whole buffer, even its last byte and even on
    // failure. The display packets instead leave the caller's bytes alone.
    std::vector<char> text(4096, 'x');
    EXPECT_EQ(CLIENT_PacketData("Encode", empty, sizeof(Info) - 1, text.data(), text.size()), 0)
        << "less than one record writes no text";
    EXPECT_EQ(text[0], 0) << "the output is cleared first";
    EXPECT_EQ(text[4095], 0);
    // One and a half records: an array of the whole one.
    std::vector<unsigned char> bytes(sizeof(Info) * 3 / 2, 0);
    ASSERT_EQ(CLIENT_PacketData("Encode", bytes.data(), bytes.size(), text.data(), text.size()), 1);
    ASSERT_TRUE(read(text.data()).isArray());
    EXPECT_EQ(read(text.data()).size(), 1u);
    EXPECT_TRUE(read(text.data())[0].isMember("MainFormat"));
    EXPECT_EQ(CLIENT_PacketData("Encode", empty, sizeof(Info), text.data(), 20), 0) << "text does not fit";

    Info fps{};
    // The reference is taken before the parse and points into the record, so it shows the parsed
    // values afterwards.
    tagCFG_VIDEO_FORMAT& v = fps.stuSnapFormat[2].stuVideoFormat;
    // The nulls take up their places, so the third entry lands in stuSnapFormat[2] and comes back
    // at index 2.
    ASSERT_EQ(parse(answer(R"({"SnapFormat":[null,null,{"Video":{"FPS":12.5},"SnapEnable":true}]})", 0), &fps, 1), 1);
    EXPECT_TRUE(v.abFrameRate);
    // The value 12.5 has an exact float form, so the comparison needs no tolerance.
    EXPECT_EQ(v.nFrameRate, 12.5f);
    EXPECT_EQ(read(packet(&fps, 1))["SnapFormat"][2], read(R"({"Video":{"FPS":12.5},"SnapEnable":true})"));
}

TEST(EncodeFamily, PictureSizeNames)
{
    using ConfigSdk::ParseResolution;
    struct Case {
        const char* text;
        int value;
        const char* written;
    };
    // Reading and writing are not exact opposites. Several spellings share a code, and the code is
    // written with one name: "1280x960" and "1280X960" both give 19, which is written as "1_3M".
    // Letter case is ignored, and unknown or empty text gives 33, which has no name.
    const Case cases[] = {
        {"1280x960", 19, "1_3M"},
        {"1280X960", 19, "1_3M"},
        {"d1", 0, "D1"},
        {"2CIF", 2, "BCIF"},
        {"2432x2048", 23, "5_0M"},
        {"ND1", 16, "ND1"},
        {"2592x2048", 32, "2592x2048"},
        {"1920x1080", 33, ""},
        {"", 33, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseResolution(c.text), c.value) << c.text;
        // The two directions are overloads of one name. An integer does not turn into the enum by
        // itself, so the cast is what selects the way from code to name.
        EXPECT_STREQ(ParseResolution(static_cast<tagCFG_CAPTURE_SIZE>(c.value)), c.written) << c.text;
    }
    // A null text is treated as an unknown name and gives the count of sizes. A code below the
    // first one gives an empty name.
    EXPECT_EQ(ParseResolution(static_cast<const char*>(nullptr)), IMAGE_SIZE_NR);
    EXPECT_STREQ(ParseResolution(static_cast<tagCFG_CAPTURE_SIZE>(-1)), "");
    // Every name has a size in the shared picture size table.
    for (int code = 0; code < IMAGE_SIZE_NR; ++code) {
        int w = 0;
        int h = 0;
        EXPECT_TRUE(imagesize::SizeOfCode(code, imagesize::PAL, w, h)) << code;
    }
}

TEST(EncodeFamily, GoldenAnswerParsesAndPacketsBack)
{
    const std::string text = talvo::test::readFile(golden("Encode.answer.json"));
    ASSERT_FALSE(text.empty());
    // The room is for three channels but the golden answer fills two, so the returned length must
    // follow the answer and not the room.
    std::vector<Info> out(3);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Encode", text.c_str(), out.data(), sizeof(Info) * 3, &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof(Info));
    EXPECT_EQ(dump(out.data(), 2), talvo::test::readFile(golden("Encode.dump.txt")));
    // A non-empty result means that something needed for the judge is missing. The skip stands
    // after the parse and dump checks, so those still run without python3.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    // The directory object has to live until the judge has read the file, so it stays in the scope
    // of the whole test.
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file("Encode.ours.json");
    ASSERT_TRUE(talvo::test::writeFile(ours, packet(out.data(), 2)));
    // The judge gets the packed text and the expected table as files and reports by its exit
    // status. Its output becomes the failure message.
    const talvo::test::CommandResult r = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden("Encode.table.json"), true);
    EXPECT_EQ(r.status, 0) << r.output;
}

// Random records whose flagged members hold values the tables know come back
// member for member after packet and parse.
TEST(EncodeFamily, SeededRoundTrips)
{
    // The fixed seed draws the same records on each run, so a failing round can be repeated.
    // Adding or removing a draw below changes all records after it.
    std::mt19937 rng(6011);
    auto coin = [&] { return (rng() & 1) != 0; };
    // Both ends are included: pick(0, 6) takes the remainder of 7. With a negative lower end the
    // sum wraps as an unsigned number, and the cast brings it back, so pick(-5, 1 << 20) can give
    // -5.
    auto pick = [&](int lo, int hi) { return static_cast<int32_t>(lo + rng() % (hi - lo + 1)); };
    for (int round = 0; round < 40; ++round) {
        // The rounds go through one, two and three records in turn, so both the single object and
        // the array form are tested.
        std::vector<Info> in(1 + round % 3);
        // Members without a flag must stay 0: the packet leaves them out, the parsed record keeps
        // its zero, and dump prints both.
        std::memset(in.data(), 0, sizeof(Info) * in.size());
        for (Info& info : in) {
            for (tagCFG_VIDEOENC_OPT* streams : {info.stuMainStream, info.stuExtraStream, info.stuSnapFormat}) {
                for (int i = 0; i < 3; ++i) {
                    tagCFG_VIDEOENC_OPT& s = streams[i];
                    tagCFG_VIDEO_FORMAT& v = s.stuVideoFormat;
                    tagCFG_AUDIO_FORMAT& a = s.stuAudioFormat;
                    // The single equals sign is meant: the flag is drawn and stored, and its value
                    // is drawn only if the flag is set, so an unflagged value stays 0.
                    if ((s.abVideoEnable = coin())) s.bVideoEnable = coin();
                    if ((s.abAudioEnable = coin())) s.bAudioEnable = coin();
                    if ((s.abSnapEnable = coin())) s.bSnapEnable = coin();
                    // The string serves as a list of seven codes: 0, 2, 3, 4, 5, 7 and, as the
                    // octal \10, 8. The values 1 and 6 are missing because they are written under
                    // the default name and would come back as another value.
                    if ((v.abCompression = coin())) v.emCompression = "\0\2\3\4\5\7\10"[pick(0, 6)];
                    if ((v.abWidth = coin())) v.nWidth = pick(0, 8192);
                    if ((v.abHeight = coin())) v.nHeight = pick(0, 8192);
                    if ((v.abBitRateControl = coin())) v.emBitRateControl = pick(0, 1);
                    if ((v.abBitRate = coin())) v.nBitRate = pick(-5, 1 << 20);
                    // Quarters from 0 to 60 have exact float and short decimal forms, so the way
                    // through text loses nothing.
                    if ((v.abFrameRate = coin())) v.nFrameRate = static_cast<float>(pick(0, 240)) / 4.0f;
                    if ((v.abIFrameInterval = coin())) v.nIFrameInterval = pick(1, 300);
                    if ((v.abImageQuality = coin())) v.emImageQuality = pick(1, 6);
                    // Values other than 0 and 1 have no "Pack" word and would be left out of the
                    // packet, so the flag would come back cleared.
                    if ((v.abFrameType = coin())) v.nFrameType = pick(0, 1);
                    if ((v.abProfile = coin())) v.emProfile = pick(1, 4);
                    if ((s.abAudioFormat = coin())) {
                        if ((a.abCompression = coin())) a.emCompression = pick(0, 4);
                        if ((a.abDepth = coin())) a.nDepth = pick(8, 32);
                        if ((a.abFrequency = coin())) a.nFrequency = pick(8000, 48000);
                        if ((a.abMode = coin())) a.nMode = pick(0, 3);
                        if ((a.abFrameType = coin())) a.nFrameType = pick(0, 1);
                        if ((a.abPacketPeriod = coin())) a.nPacketPeriod = pick(0, 100);
                        // An "Audio" object with nothing written reads back without members.
                        s.abAudioFormat = a.abCompression || a.abDepth || a.abFrequency || a.abMode || a.abFrameType ||
                                          a.abPacketPeriod;
                    }
                }
            }
        }
        const std::string text = packet(in.data(), in.size());
        const std::string table = in.size() == 1 ? text : text;
        std::vector<Info> back(in.size());
        std::memset(back.data(), 0, sizeof(Info) * back.size());
        // A lone record is packed as an object and needs a channel number, while several are
        // packed as an array and need -1. The wrong pairing is refused, as ChannelEnvelope shows.
        ASSERT_EQ(parse(answer(table, in.size() == 1 ? 0 : -1), back.data(), back.size()), 1);
        for (std::size_t c = 0; c < in.size(); ++c) {
            // The first line of each dump is cut off because its protocol version is not drawn:
            // the parser sets it to 3, while the input record has 0. The rest covers the nine
            // streams.
            EXPECT_EQ(dump(&back[c], 1).substr(dump(&back[c], 1).find('\n')),
                      dump(&in[c], 1).substr(dump(&in[c], 1).find('\n')))
                << "round " << round << " channel " << c;
        }
    }
}

}  // namespace

// The generic path: envelope, single object against array, buffer sizes and
// the written text, over the GPS, door-station, location, mosaic and
// scene-snapshot codecs; golden answers judged by python3; seeded round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "configsdk/GenericPath.h"
#include "configsdk/NameTables.h"
#include "configsdk/qxconfigsdk.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// The table goes in as raw JSON text, so callers can pass null, arrays or nested arrays and must
// supply valid JSON themselves.
std::string answerOf(const std::string& table, bool result = true)
{
    return std::string("{\"result\":") + (result ? "true" : "false") + ",\"params\":{\"table\":" + table + "}}";
}

// The number i ends up in SampleInterval, which lets a test tell which receivers survived a cut.
// The modes are raw JSON and must include their brackets.
std::string gpsEntry(int i, const char* modes = "[\"GPS\"]")
{
    return "{\"Enable\":true,\"SampleInterval\":" + std::to_string(i) +
           ",\"CurMode\":\"GLONASS\",\"SupportModes\":" + modes + "}";
}

// --- dumps: one "field = value" line per member

std::string dump(const tagCFG_GPS_INFO_ALL& a)
{
    // The receiver loop stops at 16 whatever nGps says. The two inner loops go by the record's own
    // counts, so a caller must hand in counts that fit their arrays, as parsed records and the
    // seeded ones do.
    std::ostringstream o;
    o << "nGps = " << a.nGps << "\n";
    for (int i = 0; i < a.nGps && i < 16; ++i) {
        const tagCFG_GPS_INFO& g = a.stuGpsInfo[i];
        const std::string p = "[" + std::to_string(i) + "].";
        // The int() casts make the one-byte flags print as numbers; streamed directly they would
        // come out as characters.
        o << p << "bEnable = " << int(g.bEnable) << "\n"
          << p << "nSampleInterval = " << g.nSampleInterval << "\n"
          << p << "nNotifyInterval = " << g.nNotifyInterval << "\n"
          << p << "bSyncTime = " << int(g.bSyncTime) << "\n"
          << p << "emCurMode = " << g.emCurMode << "\n"
          << p << "emSupportModes =";
        for (int m = 0; m < g.nSupportModes; ++m) {
            o << " " << g.emSupportModes[m];
        }
        o << "\n"
          << p << "szCurModule = " << g.szCurModule << "\n"
          << p << "bShowLocation = " << int(g.bShowLocation) << "\n"
          << p << "nSaveDays = " << g.nSaveDays << "\n"
          << p << "emTransferPlatform =";
        for (int m = 0; m < g.nTransferPlatform; ++m) {
            o << " " << g.emTransferPlatform[m];
        }
        o << "\n";
    }
    return o.str();
}

std::string dump(const tagCFG_VTO_BASIC_INFO& v)
{
    std::ostringstream o;
    o << "szNumber = " << v.szNumber << "\nemDeviceType = " << v.emDeviceType << "\nemType = " << v.emType
      << "\nszAnalogVersion = " << v.szAnalogVersion << "\nbFaceDetect = " << int(v.bFaceDetect)
      << "\nnPosition = " << v.nPosition << "\n";
    return o.str();
}

std::string dump(const tagCFG_LOCATION_VER_INFO& v)
{
    return "nVersion = " + std::to_string(v.nVersion) + "\n";
}

// These records carry no count of their own, so the caller passes the number to print.
std::string dump(const tagCFG_TRAFFIC_SNAP_MOSAIC_INFO* m, std::size_t n)
{
    std::ostringstream o;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string p = "[" + std::to_string(i) + "].";
        o << p << "bEnable = " << int(m[i].bEnable) << "\n"
          << p << "nPicCompressRate = " << m[i].nPicCompressRate << "\n"
          << p << "bUploadNormalSnap = " << int(m[i].bUploadNormalSnap) << "\n";
    }
    return o.str();
}

// --- golden answers

std::string golden(const std::string& file)
{
    // Each case has three files under one name: the answer to parse, the expected dump and the
    // table that the written text must equal.
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// The packet text is judged by python3: json.loads of ours equals the table.
void judge(const std::string& name, const char* text)
{
    if (!talvo::test::missingPython().empty()) {
        // The skip returns from judge() only. The parse and dump checks in goldenCase have run by
        // then, and the cases after this one still run, though the test is reported as skipped.
        GTEST_SKIP() << "python3 is missing";
    }
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file(name + ".ours.json");
    ASSERT_TRUE(talvo::test::writeFile(ours, text));
    const talvo::test::CommandResult r = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden(name + ".table.json"), true);
    // The script's exit status is the verdict, and its output goes into the failure message.
    EXPECT_EQ(r.status, 0) << r.output;
}

// Runs one golden case in both directions: the answer is parsed and its dump compared with the
// kept text, then the same records are packed and judged against the table. The packet half
// therefore depends on what the parse half produced.
template <typename T, typename Dump>
void goldenCase(const std::string& name, std::size_t records, Dump dumpOf)
{
    SCOPED_TRACE(name);
    const std::string answer = talvo::test::readFile(golden(name + ".answer.json"));
    ASSERT_FALSE(answer.empty());
    // One record more than the answer should fill, so a parse that filled too many would show up
    // in ret.
    std::vector<T> out(records + 1);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData(name.c_str(), answer.c_str(), out.data(), sizeof(T) * out.size(), &ret), 1);
    EXPECT_EQ(ret, sizeof(T) * records);
    EXPECT_EQ(dumpOf(out.data(), records), talvo::test::readFile(golden(name + ".dump.txt")));
    std::vector<char> text(1 << 16);
    // The length covers only the filled records, not the spare one, because the length decides how
    // many are written and whether the text is an object or an array.
    ASSERT_EQ(CLIENT_PacketData(name.c_str(), out.data(), sizeof(T) * records, text.data(), text.size()), 1);
    judge(name, text.data());
}

TEST(GenericPath, GoldenAnswersParseAndPacketBack)
{
    // The GPS structure is a single record that holds all its receivers, so the record count is 1
    // however many the answer lists.
    goldenCase<tagCFG_GPS_INFO_ALL>("GPS", 1, [](const tagCFG_GPS_INFO_ALL* p, std::size_t) { return dump(*p); });
    goldenCase<tagCFG_VTO_BASIC_INFO>("VTOBasicInfo", 1,
                                      [](const tagCFG_VTO_BASIC_INFO* p, std::size_t) { return dump(*p); });
    goldenCase<tagCFG_LOCATION_VER_INFO>("GPSLocationVersion", 1,
                                         [](const tagCFG_LOCATION_VER_INFO* p, std::size_t) { return dump(*p); });
    goldenCase<tagCFG_TRAFFIC_SNAP_MOSAIC_INFO>(
        "TrafficSnapMosaic", 2, [](const tagCFG_TRAFFIC_SNAP_MOSAIC_INFO* p, std::size_t n) { return dump(p, n); });
}

// The writer's text form, byte for byte, once: members sorted, spaces around
// separators, an empty array as "[]", control bytes as \u00XX, a line feed.
TEST(GenericPath, WriterFormIsPinned)
{
    tagCFG_GPS_INFO_ALL gps{};
    gps.nGps = 1;
    gps.stuGpsInfo[0].bEnable = 1;
    gps.stuGpsInfo[0].emCurMode = 9;  // no name: the empty text
    // The name is four bytes: a, the control byte 1, a double quote and b. Both middle bytes need
    // escaping in the written text.
    std::strcpy(gps.stuGpsInfo[0].szCurModule, "a\x01\"b");
    gps.stuGpsInfo[0].nTransferPlatform = 1;
    gps.stuGpsInfo[0].emTransferPlatform[0] = 2;
    char text[1024];
    ASSERT_EQ(CLIENT_PacketData("GPS", &gps, sizeof(gps), text, sizeof(text)), 1);
    // The zero count of modes gives the empty array with two spaces inside, and platform 2 is
    // written by its name "JTBB". The backslashes are doubled here only for the C++ literal.
    EXPECT_STREQ(text,
                 "[ { \"CurMode\" : \"\", \"CurModule\" : \"a\\u0001\\\"b\", \"Enable\" : true, "
                 "\"NotifyInterval\" : 0, \"SampleInterval\" : 0, \"SaveDays\" : 0, \"ShowLocation\" : false, "
                 "\"SupportModes\" : [  ], \"SyncTime\" : false, \"TransferPlatform\" : [ \"JTBB\" ] } ]\n");
}

TEST(GenericPath, GpsCutsReceiversModesAndPlatforms)
{
    std::string table = "[";
    for (int i = 0; i < 20; ++i) {
        table += (i ? "," : "") + gpsEntry(i);
    }
    table += "]";
    tagCFG_GPS_INFO_ALL gps;
    // The 0x7F fill makes any field that the parse fails to clear or write stand out.
    std::memset(&gps, 0x7F, sizeof(gps));
    ASSERT_EQ(CLIENT_ParseData("GPS", answerOf(table).c_str(), &gps, sizeof(gps), nullptr), 1);
    // Twenty receivers are sent and the first 16 kept; the last kept one has interval 15, its own
    // index.
    EXPECT_EQ(gps.nGps, 16);
    EXPECT_EQ(gps.stuGpsInfo[15].nSampleInterval, 15);
    EXPECT_EQ(gps.stuGpsInfo[15].emCurMode, 3);

    // Seven modes are sent and five kept. MIX is 4, "gps" and "Galileo" match no name and read 0
    // but still take a slot, GPS is 1 and BEIDOU 2; the last two are cut.
    const std::string modes = "[" + gpsEntry(0, R"(["MIX","gps","Galileo","GPS","BEIDOU","GLONASS","MIX"])") + "]";
    ASSERT_EQ(CLIENT_ParseData("GPS", answerOf(modes).c_str(), &gps, sizeof(gps), nullptr), 1);
    EXPECT_EQ(gps.nGps, 1);
    EXPECT_EQ(gps.stuGpsInfo[0].nSupportModes, 5);
    const int want[5] = {4, 0, 0, 1, 2};
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(gps.stuGpsInfo[0].emSupportModes[m], want[m]) << m;
    }
    // Cleared before reading: the second receiver of the earlier call is gone.
    EXPECT_EQ(gps.stuGpsInfo[1].nSampleInterval, 0);

    // A long module name is cut and keeps its terminator.
    const std::string longName = "[{\"CurModule\":\"" + std::string(100, 'm') + "\"}]";
    ASSERT_EQ(CLIENT_ParseData("GPS", answerOf(longName).c_str(), &gps, sizeof(gps), nullptr), 1);
    // The field has 64 bytes, so 63 of the 100 letters fit before the terminator.
    EXPECT_EQ(std::strlen(gps.stuGpsInfo[0].szCurModule), 63u);
}

TEST(GenericPath, GpsPacketTrustsNoCountBeyondItsCapacity)
{
    tagCFG_GPS_INFO_ALL gps{};
    char text[1 << 16];
    ASSERT_EQ(CLIENT_PacketData("GPS", &gps, sizeof(gps), text, sizeof(text)), 1);
    EXPECT_STREQ(text, "null\n");  // no receiver: the empty document

    gps.nGps = -1;  // taken as unsigned: all 16
    for (tagCFG_GPS_INFO& g : gps.stuGpsInfo) {
        // 1000 modes are cut to the 5 slots. The platform count -3 is a huge number when taken as
        // unsigned, so it is cut to the 3 slots and not read as none.
        g.nSupportModes = 1000;
        g.nTransferPlatform = -3;
        for (int& m : g.emSupportModes) {
            m = 1;
        }
    }
    std::memset(gps.stuGpsInfo[3].szCurModule, 'z', sizeof(gps.stuGpsInfo[3].szCurModule));  // no terminator
    ASSERT_EQ(CLIENT_PacketData("GPS", &gps, sizeof(gps), text, sizeof(text)), 1);
    NetSDK::Json::Value v;
    NetSDK::Json::Reader reader;
    ASSERT_TRUE(reader.parse(text, v, false));
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0]["SupportModes"].size(), 5u);
    EXPECT_EQ(v[0]["TransferPlatform"].size(), 3u);
    // Without a terminator the writer has to stop at the end of the field, which gives exactly 64
    // letters and nothing from the member behind it.
    EXPECT_EQ(v[3]["CurModule"].asString(), std::string(64, 'z'));
}

TEST(GenericPath, DoorStationRangesAndAbsentMembers)
{
    tagCFG_VTO_BASIC_INFO vto;
    // The nonzero fill is what gives the zeros below their meaning: they come from the parse, not
    // from the test.
    std::memset(&vto, 0x55, sizeof(vto));
    const std::string answer = answerOf(R"({"Number":"1","DeviceType":4,"Type":0})");
    ASSERT_EQ(CLIENT_ParseData("VTOBasicInfo", answer.c_str(), &vto, sizeof(vto), nullptr), 1);
    // The 4 in the answer is not taken over; the field reads 0 instead.
    EXPECT_EQ(vto.emDeviceType, 0);
    EXPECT_EQ(vto.emType, 0);
    EXPECT_EQ(vto.nPosition, 0);  // absent: as the clearing left it
    EXPECT_STREQ(vto.szAnalogVersion, "");
    EXPECT_STREQ(vto.szNumber, "1");
}

TEST(GenericPath, SingleObjectArraysAndBufferRoom)
{
    struct Case {
        const char* table;
        std::size_t room;  // records of room
        std::size_t filled;
        int firstRate;
    };
    // Three elements are cut to the room for two. An array that starts with null gives one record
    // with rate 0, although it has two elements and there is room for both, so the 7 is never
    // read.
    const Case cases[] = {
        {R"({"PicCompressRate":5})", 2, 1, 5},
        {R"([{"PicCompressRate":1},{"PicCompressRate":2},{"PicCompressRate":3}])", 2, 2, 1},
        {R"([])", 2, 0, 0},
        {R"(null)", 2, 0, 0},
        {R"([null,{"PicCompressRate":7}])", 2, 1, 0},
        {R"([[{"PicCompressRate":7}]])", 2, 1, 0},  // one level too deep: the table is the one element
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<tagCFG_TRAFFIC_SNAP_MOSAIC_INFO> out(c.room);
        // Since the records start as 0x33 bytes, a rate of 0 for an empty or null table proves
        // that the buffer was cleared.
        std::memset(out.data(), 0x33, out.size() * sizeof(out[0]));
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("TrafficSnapMosaic", answerOf(c.table).c_str(), out.data(),
                                   out.size() * sizeof(out[0]), &ret),
                  1);
        EXPECT_EQ(ret, c.filled * sizeof(out[0]));
        EXPECT_EQ(out[0].nPicCompressRate, c.firstRate);  // cleared first
    }
    // The returned length is added to, never set: a missing table leaves it as it was.
    tagCFG_TRAFFIC_SNAP_MOSAIC_INFO one{};
    // A start value other than 0 tells adding apart from setting: the empty object adds one record
    // to 100, and the null table then adds nothing.
    unsigned int ret = 100;
    ASSERT_EQ(CLIENT_ParseData("TrafficSnapMosaic", answerOf("{}").c_str(), &one, sizeof(one), &ret), 1);
    EXPECT_EQ(ret, 100 + sizeof(one));
    ASSERT_EQ(CLIENT_ParseData("TrafficSnapMosaic", answerOf("null").c_str(), &one, sizeof(one), &ret), 1);
    EXPECT_EQ(ret, 100 + sizeof(one));

    // "result" false fails after the buffer was cleared.
    std::memset(&one, 0x44, sizeof(one));
    EXPECT_EQ(CLIENT_ParseData("TrafficSnapMosaic", answerOf("{}", false).c_str(), &one, sizeof(one), nullptr), 0);
    EXPECT_EQ(one.nPicCompressRate, 0);
}

TEST(GenericPath, PacketOfOneIsAnObjectOfTwoAnArray)
{
    tagCFG_TRAFFIC_SNAP_MOSAIC_INFO two[2] = {{1, 10, 0}, {0, 20, 1}};
    char text[256];
    // The length alone picks the form: the size of one record gives an object, even though the
    // array behind the pointer holds two.
    ASSERT_EQ(CLIENT_PacketData("TrafficSnapMosaic", two, sizeof(two[0]), text, sizeof(text)), 1);
    EXPECT_EQ(text[0], '{');
    // The five spare bytes do not amount to a record and are ignored, so two records are written.
    ASSERT_EQ(CLIENT_PacketData("TrafficSnapMosaic", two, sizeof(two) + 5, text, sizeof(text)), 1);
    NetSDK::Json::Value v;
    NetSDK::Json::Reader reader;
    ASSERT_TRUE(reader.parse(text, v, false));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1]["PicCompressRate"].asInt(), 20);

    // Text exactly the buffer long: 0, and the buffer is left zeroed.
    const std::size_t len = std::strlen(text);
    std::vector<char> exact(len, 'q');
    EXPECT_EQ(CLIENT_PacketData("TrafficSnapMosaic", two, sizeof(two), exact.data(), len), 0);
    for (char ch : exact) {
        ASSERT_EQ(ch, 0);
    }
}

// Seeded random records in their valid domains: packet then parse gives the
// same dump, and changing one key of the text changes only its field.
TEST(GenericPath, SeededRoundTrips)
{
    // The fixed seed makes a failing round repeat with the same standard library. All picks share
    // this generator, so adding or moving one changes every record after it.
    std::mt19937 rng(20261213);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 200; ++round) {
        tagCFG_GPS_INFO_ALL gps{};
        // At least one receiver is needed: none would be written as null, and the choice of a
        // receiver further down needs a range that is not empty.
        gps.nGps = pick(1, 16);
        for (int i = 0; i < gps.nGps; ++i) {
            tagCFG_GPS_INFO& g = gps.stuGpsInfo[i];
            g.bEnable = static_cast<uint8_t>(pick(0, 1));
            g.nSampleInterval = pick(INT32_MIN, INT32_MAX);
            g.nNotifyInterval = pick(0, 100000);
            g.bSyncTime = static_cast<uint8_t>(pick(0, 1));
            // Mode 0 comes back as well, because a text that matches no name reads as 0.
            g.emCurMode = pick(0, 4);
            g.nSupportModes = pick(0, 5);
            for (int m = 0; m < g.nSupportModes; ++m) {
                g.emSupportModes[m] = pick(0, 4);
            }
            // At most 63 letters, so the zero from the initialisation always remains as
            // terminator. The range 0x20 to 0x7E includes the quote and the backslash, which puts
            // the escaping to the test.
            const int len = pick(0, 63);
            for (int k = 0; k < len; ++k) {
                g.szCurModule[k] = static_cast<char>(pick(0x20, 0x7E));
            }
            g.bShowLocation = static_cast<uint8_t>(pick(0, 1));
            g.nSaveDays = pick(-5, 3650);
            g.nTransferPlatform = pick(0, 3);
            for (int p = 0; p < g.nTransferPlatform; ++p) {
                g.emTransferPlatform[p] = pick(0, 2);
            }
        }
        std::vector<char> text(1 << 16);
        ASSERT_EQ(CLIENT_PacketData("GPS", &gps, sizeof(gps), text.data(), text.size()), 1);
        NetSDK::Json::Value table;
        NetSDK::Json::Reader reader;
        ASSERT_TRUE(reader.parse(text.data(), table, false));
        // The packet text is just the table, while the parser expects a whole answer, so the
        // envelope has to be put round it.
        NetSDK::Json::Value answer;
        answer["result"] = true;
        answer["params"]["table"] = table;
        tagCFG_GPS_INFO_ALL back;
        std::memset(&back, 0x6B, sizeof(back));
        ASSERT_EQ(CLIENT_ParseData("GPS", answer.toFastString().c_str(), &back, sizeof(back), nullptr), 1);
        // Comparing dumps leaves out padding and the unused slots behind each count, which a byte
        // comparison would include.
        ASSERT_EQ(dump(back), dump(gps)) << "round " << round;

        const int which = pick(0, gps.nGps - 1);
        // The largest value picked for SaveDays is 3650, so adding 1 cannot overflow. The whole
        // dump is compared again, so a change that spilled into another field or receiver would
        // fail.
        answer["params"]["table"][which]["SaveDays"] = gps.stuGpsInfo[which].nSaveDays + 1;
        ASSERT_EQ(CLIENT_ParseData("GPS", answer.toFastString().c_str(), &back, sizeof(back), nullptr), 1);
        tagCFG_GPS_INFO_ALL want = gps;
        want.stuGpsInfo[which].nSaveDays += 1;
        ASSERT_EQ(dump(back), dump(want));
    }
}

TEST(GenericPath, NameTablesAndTheInformationTable)
{
    using namespace ConfigSdk;
    EXPECT_EQ(IndexOf(kPositioningMode, "GLONASS"), 3);
    // No match gives 0, the same for wrong case and for empty text, so a table's real names are
    // found from 1 up.
    EXPECT_EQ(IndexOf(kPositioningMode, "glonass"), 0);
    EXPECT_EQ(IndexOf(kPositioningMode, ""), 0);
    EXPECT_EQ(IndexOf(kRegionOfInterest, "Center 75%"), 5);
    EXPECT_STREQ(TextOf(kThermalPalette, 4), "IceFire");
    // An index past the last name or below 0 gives empty text, never a null pointer.
    EXPECT_STREQ(TextOf(kThermalPalette, 5), "");
    EXPECT_STREQ(TextOf(kThermalPalette, -1), "");
    EXPECT_STREQ(TextOf(kMeasurementResult, 7), "ISO");

    using InfoMap = Static_info_map<ParsPack_tag, const char*, ParsPack_mapped>;
    const auto& map = InfoMap::get();
    // Each call to get() returns the same object, so a reference to it can be kept.
    EXPECT_EQ(&map, &InfoMap::get());
    ParsPack_mapped e{false, -9};
    EXPECT_EQ(map.find("ThermographyOptions", e), 1);
    EXPECT_TRUE(e.flag);
    EXPECT_EQ(e.value, 1);
    EXPECT_EQ(map.find("GPSLocationVersion", e), 1);
    EXPECT_FALSE(e.flag);
    // Reset before the misses, so that the -9 at the end shows that a failed lookup leaves the
    // output alone.
    e = {false, -9};
    EXPECT_EQ(map.find("thermographyoptions", e), 0);  // exact bytes
    EXPECT_EQ(map.find(nullptr, e), 0);
    EXPECT_EQ(e.value, -9);
}

// Threads converting the same names at once share nothing.
TEST(GenericPath, ThreadsConvertTheSameNameAtOnce)
{
    const std::string answer = talvo::test::readFile(golden("GPS.answer.json"));
    const std::string want = talvo::test::readFile(golden("GPS.dump.txt"));
    std::vector<std::thread> threads;
    // Sized before the threads start, so nothing moves while they run; each thread writes only its
    // own element, and the strings they share are only read.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                tagCFG_GPS_INFO_ALL gps;
                char text[8192];
                // The lower-case "gps" finds the same codec as "GPS", unlike the exact lookup in
                // the information table above. The record can start uninitialised because the
                // parse clears it first.
                if (CLIENT_ParseData("gps", answer.c_str(), &gps, sizeof(gps), nullptr) == 1 && dump(gps) == want &&
                    CLIENT_PacketData("GPS", &gps, sizeof(gps), text, sizeof(text)) == 1) {
                    ++good[t];
                }
            }
        });
    }
    // All threads are joined before the counts are read; a thread that failed any step in any of
    // its 100 rounds ends below 100.
    for (std::thread& th : threads) {
        th.join();
    }
    for (int g : good) {
        EXPECT_EQ(g, 100);
    }
}

}  // namespace

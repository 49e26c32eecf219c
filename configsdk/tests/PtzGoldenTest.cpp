// Golden answers of the PTZ, serial-port, lens and board names, judged by
// python3 after parse and pack; and round trips of seeded random records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/include/qxconfigsdk_traffic.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Checks that conversions lose nothing, in two ways. The golden test parses a stored answer, lets
// the case adjust the record, packs it and has a Python script compare the text with a stored
// table. The round-trip test goes the other way: it packs random records, parses the text and
// compares the bytes. In the golden test some records point into vectors owned by the test body,
// so preparation must come before the parse and those vectors must outlive the loop.
std::string ptzGoldenFile(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// One name with the buffer it needs and its hooks. The size may cover several records: rows with
// twice the record size give the parse room for two.
struct PtzGoldenCase {
    const char* name;
    std::size_t size;
    std::function<void(uint8_t*)> prepare;  // before parse
    std::function<void(uint8_t*)> adjust;   // between parse and pack
    bool reportsLength = true;              // false: the parse never writes the returned length
    // A nonzero value takes precedence over the flag above, because the loop tests it first.
    std::size_t returned = 0;               // the returned length when it is not the record's size
};

TEST(PtzGolden, AnswersParseAndPackBack)
{
    // Without Python nothing can judge the text, so the test is skipped before any parse.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    // Backing store for the records that hold pointers. The 64 slots are 16 filters of 4 PIDs, and
    // the capacities set in the hooks below must match these sizes.
    std::vector<int32_t> pids(64, 0);
    std::vector<tagCFG_PTZ_PRESET_ENTRY> presets(8);
    std::vector<tagCFG_PTZ_AUTOMOVE_CHANNEL> channels(4);
    // The hooks are called without a check, and an empty std::function would throw, so cases with
    // nothing to do need this one.
    const auto none = [](uint8_t*) {};
    const PtzGoldenCase cases[] = {
        {"Ptz", sizeof(tagCFG_PTZ_DECODER_INFO), none, none},
        {"Comm", sizeof(tagCFG_COMM_PORT_SET), none, none},
        {"VideoInZoom", sizeof(tagCFG_VIDEOIN_ZOOM_SET), none, none},
        {"VideoInFocus", sizeof(tagCFG_VIDEOIN_FOCUS_SET), none, none},
        {"InfraredBoard", sizeof(tagCFG_INFRARED_BOARD_SET), none, none},
        {"InfraredBoardTemplate", sizeof(tagCFG_INFRARED_TEMPLATE_SET), none, none},
        {"PtzTour", sizeof(tagCFG_PTZ_TOUR_SET), none, none},
        {"SplitTour", sizeof(tagCFG_MATRIX_TOUR_SET), none, none},
        {"WorkState", sizeof(tagCFG_WORKSTATE_INFO), none, none},
        {"TrafficGlobal", sizeof(tagCFG_TRAFFICGLOBAL_INFO), none, none, false},
        {"IntelliTrackScene", sizeof(tagCFG_INTELLITRACKSCENE_INFO),
         [](uint8_t* p) { ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, p); }, none},
        {"RainBrush", sizeof(tagCFG_RAINBRUSH_INFO), none, none, false},
        {"SnapSource", sizeof(tagCFG_SNAPSOURCE_INFO), none, none, false},
        {"VideoAnalyseSource", sizeof(tagCFG_ANALYSESOURCE_INFO), none, none},
        {"General", sizeof(tagCFG_DEV_GENERAL_INFO), none, none, false},
        {"ParkingSpaceLightState", sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO), none, none, false},
        {"ParkingSpaceScreen", 2 * sizeof(tagCFG_PARKINGSPACE_SCREEN_INFO), none, none},
        {"ParkingSpaceCellStatus", 2 * sizeof(tagCFG_PARKINGSPACE_STATUS_INFO), none, none},
        {"RainBrushMode", sizeof(tagCFG_RAINBRUSHMODE_INFO), none, none},
        {"LanesStateReport", sizeof(tagCFG_LANES_STATE_REPORT_INFO), none, none},
        {"AutoStartupDelay", sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO), none, none},
        {"TrafficVoiceBroadcast", sizeof(tagCFG_TRAFFICVOICE_INFO), none, none},
        {"ECKConfig", sizeof(tagCFG_ECKCONFIG_INFO), none, none},
        {"GuideScreen", sizeof(tagCFG_GUIDESCREEN_INFO), none, none},
        {"CalibrateMatrix", 2 * sizeof(tagCFG_CALIBRATE_MATRIX_INFO), none, none, true, 4},
        {"MasterSlaveTrackerGlobal", sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO),
         [](uint8_t* p) {
             // This record carries its own size in its first four bytes, and it has to be there
             // before the parse.
             const int32_t size = sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO);
             std::memcpy(p, &size, 4);
         },
         none},
        {"SpotMatrix", sizeof(tagCFG_MATRIX_TOUR_SET), none, none},
        {"IdleMotion", 2 * sizeof(tagCFG_IDLE_MOTION_INFO), none, none},
        {"StandingTime", sizeof(tagCFG_STANDING_TIME_INFO), none, none},
        {"EnclosureTimeSchedule", sizeof(tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO), none, none},
        {"PtzPreset", sizeof(tagCFG_PTZ_PRESET_SET),
         [&](uint8_t* p) {
             auto* s = reinterpret_cast<tagCFG_PTZ_PRESET_SET*>(p);
             s->nMaxPresetNum = 8;
             s->pstuPresets = presets.data();
         },
         none, false},
        {"PtzAutoMovement", sizeof(tagCFG_PTZ_AUTOMOVE_SET),
         [&](uint8_t* p) {
             auto* s = reinterpret_cast<tagCFG_PTZ_AUTOMOVE_SET*>(p);
             s->nMaxChannel = 4;
             s->pstuChannels = channels.data();
         },
         none, false},
        {"CANFilter", sizeof(tagCFG_CAN_FILTER_SET),
         [&](uint8_t* p) {
             auto* s = reinterpret_cast<tagCFG_CAN_FILTER_SET*>(p);
             s->nMaxFilter = 16;
             for (int i = 0; i < 16; ++i) {
                 // Filter i gets slots 4i to 4i+3, so filter 15 ends at slot 63, the last one.
                 s->stuFilters[i].pnPID = &pids[i * 4];
                 s->stuFilters[i].nMaxPID = 4;
             }
         },
         [](uint8_t* p) {
             // The caller writes back what it read.
             auto* s = reinterpret_cast<tagCFG_CAN_FILTER_SET*>(p);
             // Packing goes by the capacity members, so without this step it would write all 16
             // filters with 4 PIDs each. The copy is valid only while the stored answer fits: the
             // returned counts give what the answer held, which may be more than was stored.
             s->nMaxFilter = s->nRetFilter;
             for (int i = 0; i < 16; ++i) {
                 s->stuFilters[i].nMaxPID = s->stuFilters[i].nRetPIDNum;
             }
         }},
    };
    talvo::test::TempDir dir("configsdk");
    for (const PtzGoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = talvo::test::readFile(ptzGoldenFile(std::string(c.name) + ".answer.json"));
        ASSERT_FALSE(answer.empty());
        std::vector<uint8_t> record(c.size, 0);
        c.prepare(record.data());
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), record.data(), static_cast<unsigned>(record.size()), &ret), 1);
        // ParseData may report a length that is not the buffer size, 4 for "CalibrateMatrix". That
        // length is checked and then replaced, because the pack below uses this variable as its
        // input length.
        if (c.returned != 0) {
            ASSERT_EQ(ret, c.returned);
            ret = static_cast<unsigned>(record.size());
        } else if (c.reportsLength) {
            ASSERT_EQ(ret, record.size());
        } else {
            // The variable started at 0, so a 0 here means that the call reported no length.
            ASSERT_EQ(ret, 0u);
            ret = static_cast<unsigned>(record.size());
        }
        c.adjust(record.data());
        std::string text(1 << 20, '\0');
        ASSERT_EQ(CLIENT_PacketData(c.name, record.data(), ret, text.data(), static_cast<unsigned>(text.size())), 1);
        const std::string ours = dir.file(std::string(c.name) + ".ours.json");
        // Passing the C string cuts the one-megabyte buffer at its first zero byte, so the file
        // holds only the text.
        ASSERT_TRUE(talvo::test::writeFile(ours, text.c_str()));
        const talvo::test::CommandResult r =
            talvo::test::runCommand(talvo::test::python3() + " " + ptzGoldenFile("judge.py") + " " + ours + " " +
                                        ptzGoldenFile(std::string(c.name) + ".table.json"),
                                    true);
        // This check does not stop the loop, so the remaining names are still judged after a
        // mismatch. The assertions above end the test at once.
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// Random records whose members lie in their domains come back byte for byte
// after pack and parse.
template <typename T>
void ptzRoundTrip(const char* name, std::mt19937& rng, const std::function<void(T&, std::mt19937&)>& fill,
                  int rounds = 40)
{
    for (int i = 0; i < rounds; ++i) {
        // Starting from zero matters: the parsed record has zeros wherever the text says nothing,
        // so members that the filler leaves alone must be zero here too.
        T a{};
        fill(a, rng);
        std::string text(1 << 20, '\0');
        ASSERT_EQ(CLIENT_PacketData(name, &a, sizeof a, text.data(), static_cast<unsigned>(text.size())), 1) << name;
        // The packed text is a bare table, so it is put back into an envelope before it can be
        // parsed.
        const std::string answer = R"({"result":true,"params":{"table":)" + std::string(text.c_str()) + "}}";
        T b{};
        ASSERT_EQ(CLIENT_ParseData(name, answer.c_str(), &b, sizeof b, nullptr), 1) << name;
        // The comparison covers unused entries and the bytes after the end of a string, not just
        // the meaningful values. A failed assertion leaves only this helper, and the test goes on
        // with the next name.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << name << " round " << i << ": " << text.c_str();
    }
}

template <std::size_t N>
void ptzRandomText(char (&s)[N], std::mt19937& rng)
{
    // The length runs from 0 to N-1, so the last byte is never written and the zero already there
    // ends the string. The array must be zeroed beforehand.
    const std::size_t n = rng() % N;
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('A' + rng() % 26);
    }
}

tagCFG_COMM_PROP ptzRandomProp(std::mt19937& rng)
{
    // The moduli are the table sizes in member order: 4 data bits, 3 stop bits, 5 parities, 10
    // baud rates. A larger index would be packed as null and be lost.
    return {static_cast<uint8_t>(rng() % 4), static_cast<uint8_t>(rng() % 3), static_cast<uint8_t>(rng() % 5),
            static_cast<uint8_t>(rng() % 10)};
}

TEST(PtzRoundTrip, SeededRandomRecords)
{
    // The seed is fixed, so a failure repeats. All calls below share this generator, and one more
    // draw in an early filler changes every record after it.
    std::mt19937 rng(83);
    ptzRoundTrip<tagCFG_PTZ_DECODER_INFO>("Ptz", rng, [](tagCFG_PTZ_DECODER_INFO& d, std::mt19937& r) {
        d.bNumberInMatrixValid = r() % 2;
        // The number is packed only when its flag is set, so it must be 0 otherwise or it would
        // not come back. The same holds for the type below.
        d.nNumberInMatrix = d.bNumberInMatrixValid ? static_cast<int32_t>(r()) : 0;
        d.bPTZTypeValid = r() % 2;
        d.nPTZType = d.bPTZTypeValid ? static_cast<int32_t>(r() % 2) : 0;
        d.bEnable = r() % 2;
        ptzRandomText(d.szProtocolName, r);
        d.nDecoderAddress = static_cast<int32_t>(r());
        d.stuAttribute = ptzRandomProp(r);
        d.nPort = static_cast<int32_t>(r() % 100);
        // This gives -1 to 298. Anything below -1 would be packed as -1 and fail the comparison.
        d.nHomingPreset = static_cast<int32_t>(r() % 300) - 1;
        d.nHomingTime = static_cast<int32_t>(r() % 1000);
        d.emControlMode = static_cast<int32_t>(r() % 2);
    });
    ptzRoundTrip<tagCFG_COMM_PORT_SET>("Comm", rng, [](tagCFG_COMM_PORT_SET& s, std::mt19937& r) {
        // Counts run from 1 to 16. Zero is left out because an empty set is packed as null and not
        // as an array.
        s.nCommNum = static_cast<int32_t>(r() % 16 + 1);
        for (int i = 0; i < s.nCommNum; ++i) {
            ptzRandomText(s.stuComms[i].szProtocolName, r);
            s.stuComms[i].stuAttribute = ptzRandomProp(r);
            s.stuComms[i].nAddress = static_cast<int32_t>(r());
        }
    });
    ptzRoundTrip<tagCFG_VIDEOIN_FOCUS_SET>("VideoInFocus", rng, [](tagCFG_VIDEOIN_FOCUS_SET& s, std::mt19937& r) {
        s.nVideoInFocusNum = static_cast<int32_t>(r() % 32 + 1);
        for (int i = 0; i < s.nVideoInFocusNum; ++i) {
            s.stVideoInFocus[i] = {static_cast<int32_t>(r()), static_cast<int32_t>(r() % 9),
                                   static_cast<int32_t>(r() % 2), static_cast<int32_t>(r() % 2),
                                   static_cast<int32_t>(r())};
        }
    });
    ptzRoundTrip<tagCFG_VIDEOIN_ZOOM_SET>("VideoInZoom", rng, [](tagCFG_VIDEOIN_ZOOM_SET& s, std::mt19937& r) {
        s.nVideoInZoomNum = static_cast<int32_t>(r() % 32 + 1);
        for (int i = 0; i < s.nVideoInZoomNum; ++i) {
            // Speed and limit stay at 0 or above, since packing leaves out negative ones.
            s.stVideoInZoom[i].nSpeed = static_cast<int32_t>(r() % 100);
            s.stVideoInZoom[i].bDigitalZoom = r() % 2;
            s.stVideoInZoom[i].nZoomLimit = static_cast<int32_t>(r() % 100);
        }
    });
    ptzRoundTrip<tagCFG_INFRARED_BOARD_SET>("InfraredBoard", rng, [](tagCFG_INFRARED_BOARD_SET& s, std::mt19937& r) {
        s.nBoardNum = static_cast<int32_t>(r() % 16 + 1);
        for (int i = 0; i < s.nBoardNum; ++i) {
            tagCFG_INFRARED_BOARD& b = s.stuBoards[i];
            b.nID = r();
            ptzRandomText(b.szName, r);
            // Just the two named categories are drawn; any other number would be packed as an
            // empty name.
            b.emCategory = static_cast<int32_t>(r() % 2);
            // The port stays below 2147483647 and so fits a signed number, while the two
            // identifiers use all 32 bits.
            b.nCommPort = r() % 0x7fffffff;
            b.nTemplateID = r();
        }
    });
}

}  // namespace

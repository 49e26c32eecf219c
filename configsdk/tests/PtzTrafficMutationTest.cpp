// The PTZ and traffic names under fixed mutations, replayed by count: each
// device answer kept with the tests, bit-flipped, cut, stretched and
// overwritten, parses to 1 or 0 within the caller's buffer; records of
// seeded random bytes (the caller's array addresses cleared) pack to 1 or 0
// within the text buffer. The libFuzzer program explores further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/include/qxconfigsdk_traffic.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// The name picks both the converter and the golden answer file; the size is that of one record.
struct MutatedName {
    const char* name;
    std::size_t size;
    std::vector<std::size_t> addresses;  // offsets of the caller's array addresses
};

// The change goes by i % 6, so a count of 36 gives six of each kind. An empty seed yields nothing,
// which also keeps rng() % m.size() from dividing by zero.
std::vector<std::string> mutatedAnswers(const std::string& seed, std::mt19937& rng, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count && !seed.empty(); ++i) {
        std::string m = seed;
        // The position is below the size, so indexing, insert, substr and erase all stay valid.
        const std::size_t at = rng() % m.size();
        switch (i % 6) {
        case 0: m[at] = static_cast<char>(m[at] ^ (1 << (rng() % 8))); break;
        // Cutting at position 0 leaves an empty answer, which is a wanted input too.
        case 1: m.resize(at); break;
        // The list has 20 characters that matter to JSON, and the index stays below 20, so its
        // closing zero is not picked.
        case 2: m[at] = static_cast<char>("0123456789-\"[]{},:en"[rng() % 20]); break;
        // Eleven nines exceed 32 bits; put inside a number, they make it overflow, and elsewhere
        // they break the syntax.
        case 3: m.insert(at, "99999999999"); break;
        case 4: m.insert(at, m.substr(at, std::min<std::size_t>(64, m.size() - at))); break;
        // Removes one to eight characters, or fewer near the end.
        default: m.erase(at, std::min<std::size_t>(1 + rng() % 8, m.size() - at)); break;
        }
        out.push_back(std::move(m));
    }
    return out;
}

TEST(PtzTrafficMutation, AnswersAndRecordsRunClean)
{
    // The offsets are plain numbers for 8-byte addresses. CANFilter has sixteen, 32 bytes apart
    // from 24 to 504. If a record's layout changes they must change with it, or random bytes would
    // be left where an address is read.
    const std::vector<MutatedName> names = {
        {"Ptz", sizeof(tagCFG_PTZ_DECODER_INFO), {}},
        {"Comm", sizeof(tagCFG_COMM_PORT_SET), {}},
        {"VideoInZoom", sizeof(tagCFG_VIDEOIN_ZOOM_SET), {}},
        {"VideoInFocus", sizeof(tagCFG_VIDEOIN_FOCUS_SET), {}},
        {"InfraredBoard", sizeof(tagCFG_INFRARED_BOARD_SET), {}},
        {"CANFilter", sizeof(tagCFG_CAN_FILTER_SET), {24, 56, 88, 120, 152, 184, 216, 248, 280, 312, 344, 376, 408, 440, 472, 504}},
        {"PtzTour", sizeof(tagCFG_PTZ_TOUR_SET), {}},
        {"PtzPreset", sizeof(tagCFG_PTZ_PRESET_SET), {8}},
        {"PtzAutoMovement", sizeof(tagCFG_PTZ_AUTOMOVE_SET), {0}},
        {"IdleMotion", sizeof(tagCFG_IDLE_MOTION_INFO), {}},
        {"EnclosureTimeSchedule", sizeof(tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO), {}},
        {"SplitTour", sizeof(tagCFG_MATRIX_TOUR_SET), {}},
        {"CalibrateMatrix", sizeof(tagCFG_CALIBRATE_MATRIX_INFO), {}},
        {"MasterSlaveTrackerGlobal", sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO), {}},
        {"WorkState", sizeof(tagCFG_WORKSTATE_INFO), {}},
        {"ParkingSpaceScreen", sizeof(tagCFG_PARKINGSPACE_SCREEN_INFO), {}},
        {"RainBrushMode", sizeof(tagCFG_RAINBRUSHMODE_INFO), {}},
        {"TrafficVoiceBroadcast", sizeof(tagCFG_TRAFFICVOICE_INFO), {}},
        {"ECKConfig", sizeof(tagCFG_ECKCONFIG_INFO), {}},
        {"GuideScreen", sizeof(tagCFG_GUIDESCREEN_INFO), {}},
        {"General", sizeof(tagCFG_DEV_GENERAL_INFO), {}},
        {"ParkingSpaceLightState", sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO), {}},
        {"RainBrush", sizeof(tagCFG_RAINBRUSH_INFO), {}},
        {"SnapSource", sizeof(tagCFG_SNAPSOURCE_INFO), {}},
        {"VideoAnalyseSource", sizeof(tagCFG_ANALYSESOURCE_INFO), {144 + 944}},
        {"IntelliTrackScene", sizeof(tagCFG_INTELLITRACKSCENE_INFO), {}},
        {"TrafficGlobal", sizeof(tagCFG_TRAFFICGLOBAL_INFO), {}},
    };
    // One generator with a fixed seed runs through the whole list, so a failure repeats. Adding a
    // name or changing a count gives the names after it other inputs.
    std::mt19937 rng(83);
    std::vector<char> text(1 << 18);
    for (const MutatedName& n : names) {
        SCOPED_TRACE(n.name);
        const std::string seed =
            talvo::test::readFile(talvo::test::sourceDir() + "/configsdk/tests/golden/" + n.name + ".answer.json");
        // Without this check a missing golden file would give no mutations and the name would pass
        // untested.
        ASSERT_FALSE(seed.empty());
        // Parsing is told of two records' length, which gives array answers room for a second one;
        // the 16 bytes after that are not offered to it.
        std::vector<uint8_t> out(n.size * 2 + 16);
        for (const std::string& answer : mutatedAnswers(seed, rng, 36)) {
            // Cleared for each answer, so a result does not depend on what the previous one left.
            std::fill(out.begin(), out.end(), 0);
            // A versioned record says its own size.
            const int32_t size = static_cast<int32_t>(n.size);
            std::memcpy(out.data(), &size, 4);
            unsigned int ret = 0;
            const int r = CLIENT_ParseData(n.name, answer.c_str(), out.data(), static_cast<unsigned>(n.size * 2), &ret);
            ASSERT_TRUE(r == 0 || r == 1);
            ASSERT_LE(ret, n.size * 2);
        }
        std::vector<uint8_t> in(n.size);
        for (int round = 0; round < 8; ++round) {
            for (uint8_t& b : in) {
                // About a quarter of the bytes are fully random and the rest 0 to 2, so small,
                // plausible counts and flags occur beside wild ones.
                b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 3);
            }
            // Must come after the random fill and before packing, which may follow these
            // addresses.
            for (std::size_t at : n.addresses) {
                std::memset(in.data() + at, 0, 8);
            }
            const int r = CLIENT_PacketData(n.name, in.data(), static_cast<unsigned>(in.size()), text.data(),
                                            static_cast<unsigned>(text.size()));
            ASSERT_TRUE(r == 0 || r == 1);
            if (r == 1) {
                // A success must leave a text that ends inside the buffer.
                ASSERT_LT(std::strlen(text.data()), text.size());
            }
        }
    }
}

}  // namespace

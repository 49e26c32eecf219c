// The PTZ, serial-port, lens, board, master-slave and traffic equipment
// configurations of the converter beside plain NetSDK::Json.
//
// For each name, with the device answers kept with the converter's tests:
//   ours:   CLIENT_ParseData of the answer into the caller's records, then
//           CLIENT_PacketData of the records into a 256 KiB text buffer;
//   theirs: NetSDK::Json reading the same answer, copying its table member
//           by member and writing it with the fast writer (at most 1.3 x is
//           the aim).
// And InterfaceParamConvert of a tracking-scene record with 10 scenes beside
// memcpy of the same bytes, with the allocations it made counted by a malloc
// hook (none is the aim).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/include/qxconfigsdk_traffic.h"
#include "netsdk/transport/platform/JsonValue.h"

// Times turning device answers into the caller's records and back into text against a plain JSON
// read and rewrite of the same answers. One table, built on first use, holds for each
// configuration its name, buffer size, preparation step and answer text; the registered benchmarks
// pick entries by number, while the pair lines walk the whole table. After those comes a record
// copy set beside memcpy. That last step reads the shared allocation counter, which the replaced
// malloc raises for the whole process before passing the call on to glibc.
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);

namespace {
// Atomic because allocations may come from more than one thread. It is constant-initialised, so
// calls to malloc made before main already find it ready.
std::atomic<long> g_ptzAllocations{0};
}

// Replaces malloc for the whole program, including what operator new takes through it. Nothing in
// here may allocate, or the function would call itself without end. calloc and realloc are not
// replaced, so direct calls to them are not counted.
extern "C" void* malloc(size_t n)
{
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    g_ptzAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
// Must stay paired with the malloc above: blocks come from glibc's heap and have to go back to it.
// Blocks from calloc, such as the two records in pairLines, also end here.
extern "C" void free(void* p)
{
    __libc_free(p);
}

namespace {

using talvo::bench::PairTimes;

// Arrays that the prepared records point into. They are global so that they outlive each
// conversion, and their sizes must match the capacities the prepare steps announce: 64 ids are 16
// filters with 4 places each.
std::vector<int32_t> g_pids(64);
std::vector<tagCFG_PTZ_PRESET_ENTRY> g_presets(8);
std::vector<tagCFG_PTZ_AUTOMOVE_CHANNEL> g_channels(4);

struct BenchName {
    const char* name;
    // Size of the whole record buffer. It is twice the structure's size where room for two records
    // is given, as for IdleMotion.
    std::size_t bytes;
    // Runs on the record buffer before each parse, to set the capacities, pointers or sizes the
    // caller must supply. Most entries need nothing and use an empty step.
    std::function<void(unsigned char*)> prepare;
    std::string answer;
};

// Reads the whole file into a string. A file that cannot be opened gives an empty string, not an
// exception.
std::string readGolden(const char* name)
{
    std::ifstream f(std::string(TALVO_GOLDEN_DIR) + "/" + name + ".answer.json");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Builds the table and reads the answers once, on the first call; later calls return the same
// vector. The order of entries matters, because the benchmarks address them by position: 0 is Ptz
// and 32 is ParkingSpaceLightState.
std::vector<BenchName>& benchNames()
{
    static std::vector<BenchName> names = [] {
        const auto none = [](unsigned char*) {};
        std::vector<BenchName> v = {
            {"Ptz", sizeof(tagCFG_PTZ_DECODER_INFO), none, {}},
            {"Comm", sizeof(tagCFG_COMM_PORT_SET), none, {}},
            {"VideoInZoom", sizeof(tagCFG_VIDEOIN_ZOOM_SET), none, {}},
            {"VideoInFocus", sizeof(tagCFG_VIDEOIN_FOCUS_SET), none, {}},
            {"InfraredBoard", sizeof(tagCFG_INFRARED_BOARD_SET), none, {}},
            {"InfraredBoardTemplate", sizeof(tagCFG_INFRARED_TEMPLATE_SET), none, {}},
            {"CANFilter", sizeof(tagCFG_CAN_FILTER_SET),
             [](unsigned char* p) {
                 auto* s = reinterpret_cast<tagCFG_CAN_FILTER_SET*>(p);
                 // Room for the answer's two filters, as a caller that asked before.
                 s->nMaxFilter = 2;
                 for (int i = 0; i < 16; ++i) {
                     // Each filter gets its own stretch of 4 ids, so filter 5 starts at element 20
                     // and the last one at 60. The announced capacities of 3 and 1 stay inside
                     // that stretch.
                     s->stuFilters[i].pnPID = &g_pids[i * 4];
                     s->stuFilters[i].nMaxPID = i == 0 ? 3 : 1;
                 }
             },
             {}},
            {"PtzTour", sizeof(tagCFG_PTZ_TOUR_SET), none, {}},
            {"PtzPreset", sizeof(tagCFG_PTZ_PRESET_SET),
             [](unsigned char* p) {
                 auto* s = reinterpret_cast<tagCFG_PTZ_PRESET_SET*>(p);
                 // Must not exceed the size of g_presets, since the record only carries a bare
                 // pointer to it.
                 s->nMaxPresetNum = 8;
                 s->pstuPresets = g_presets.data();
             },
             {}},
            {"PtzAutoMovement", sizeof(tagCFG_PTZ_AUTOMOVE_SET),
             [](unsigned char* p) {
                 auto* s = reinterpret_cast<tagCFG_PTZ_AUTOMOVE_SET*>(p);
                 // Goes with the 4 elements of g_channels; change both together.
                 s->nMaxChannel = 4;
                 s->pstuChannels = g_channels.data();
             },
             {}},
            {"IdleMotion", 2 * sizeof(tagCFG_IDLE_MOTION_INFO), none, {}},
            {"StandingTime", sizeof(tagCFG_STANDING_TIME_INFO), none, {}},
            {"EnclosureTimeSchedule", sizeof(tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO), none, {}},
            {"SplitTour", sizeof(tagCFG_MATRIX_TOUR_SET), none, {}},
            {"SpotMatrix", sizeof(tagCFG_MATRIX_TOUR_SET), none, {}},
            {"MasterSlaveTrackerGlobal", sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO),
             [](unsigned char* p) {
                 // Writes the structure's own size into its first four bytes and leaves the rest
                 // of the buffer alone.
                 const int32_t size = sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO);
                 std::memcpy(p, &size, 4);
             },
             {}},
            {"CalibrateMatrix", 2 * sizeof(tagCFG_CALIBRATE_MATRIX_INFO), none, {}},
            {"WorkState", sizeof(tagCFG_WORKSTATE_INFO), none, {}},
            {"ParkingSpaceScreen", 2 * sizeof(tagCFG_PARKINGSPACE_SCREEN_INFO), none, {}},
            {"ParkingSpaceCellStatus", 2 * sizeof(tagCFG_PARKINGSPACE_STATUS_INFO), none, {}},
            {"RainBrushMode", sizeof(tagCFG_RAINBRUSHMODE_INFO), none, {}},
            {"LanesStateReport", sizeof(tagCFG_LANES_STATE_REPORT_INFO), none, {}},
            {"AutoStartupDelay", sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO), none, {}},
            {"TrafficVoiceBroadcast", sizeof(tagCFG_TRAFFICVOICE_INFO), none, {}},
            {"ECKConfig", sizeof(tagCFG_ECKCONFIG_INFO), none, {}},
            {"GuideScreen", sizeof(tagCFG_GUIDESCREEN_INFO), none, {}},
            {"General", sizeof(tagCFG_DEV_GENERAL_INFO), none, {}},
            {"TrafficGlobal", sizeof(tagCFG_TRAFFICGLOBAL_INFO), none, {}},
            {"IntelliTrackScene", sizeof(tagCFG_INTELLITRACKSCENE_INFO),
             [](unsigned char* p) { ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, p); }, {}},
            {"RainBrush", sizeof(tagCFG_RAINBRUSH_INFO), none, {}},
            {"SnapSource", sizeof(tagCFG_SNAPSOURCE_INFO), none, {}},
            {"VideoAnalyseSource", sizeof(tagCFG_ANALYSESOURCE_INFO), none, {}},
            {"ParkingSpaceLightState", sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO), none, {}},
        };
        for (BenchName& n : v) {
            n.answer = readGolden(n.name);
        }
        return v;
    }();
    return names;
}

// One full round trip; false when either direction fails. The buffers are reused from run to run
// without being cleared, so prepare has to come first each time to restore what the caller
// supplies. What the parse stores in ret is handed on to the packing.
bool ours(const BenchName& n, std::vector<unsigned char>& records, std::vector<char>& text)
{
    unsigned int ret = 0;
    n.prepare(records.data());
    if (CLIENT_ParseData(n.name, n.answer.c_str(), records.data(), static_cast<unsigned>(records.size()), &ret) != 1) {
        return false;
    }
    return CLIENT_PacketData(n.name, records.data(), ret, text.data(), static_cast<unsigned>(text.size())) == 1;
}

bool plain(const BenchName& n)
{
    NetSDK::Json::Reader reader;
    NetSDK::Json::Value root;
    if (!reader.parse(n.answer.data(), n.answer.data() + n.answer.size(), root, false)) {
        return false;
    }
    // Answers without "params" keep their configuration at the root.
    const NetSDK::Json::Value table = root.isMember("params") ? root["params"]["table"] : root;
    NetSDK::Json::FastWriter writer;
    const std::string text = writer.write(table);
    // Keeps the compiler from dropping the written text as an unused result.
    benchmark::DoNotOptimize(text.data());
    return !text.empty();
}

// Conversions in one timed sample of the pair lines. The printed label is built from it, so the
// two cannot drift apart.
constexpr int kRepeat = 200;

void BM_PtzTrafficConverter(benchmark::State& state)
{
    // Fetched before the timing loop, so the reading of the answer files stays out of the
    // measurement.
    const BenchName& n = benchNames()[static_cast<std::size_t>(state.range(0))];
    std::vector<unsigned char> records(n.bytes);
    std::vector<char> text(256 * 1024);
    for (auto _ : state) {
        if (!ours(n, records, text)) {
            // The library requires the loop to be left after an error is reported, hence the
            // break.
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetLabel(n.name);
}
// Both ends are included: 0 to 32 are the 33 entries of the table. A new entry needs a higher
// bound, and a bound beyond the table would index past the vector.
BENCHMARK(BM_PtzTrafficConverter)->DenseRange(0, 32)->Unit(benchmark::kMicrosecond);

void BM_PtzTrafficPlainJson(benchmark::State& state)
{
    const BenchName& n = benchNames()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        plain(n);
    }
    state.SetLabel(n.name);
}
BENCHMARK(BM_PtzTrafficPlainJson)->DenseRange(0, 32)->Unit(benchmark::kMicrosecond);

// Times both sides of each table entry in alternation and prints one line per name, then does the
// record copy. A failed conversion ends its sample early by returning false.
void pairLines()
{
    for (const BenchName& n : benchNames()) {
        std::vector<unsigned char> records(n.bytes);
        std::vector<char> text(256 * 1024);
        PairTimes times;
        talvo::bench::alternate(
            9,
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRepeat; ++i) {
                        if (!ours(n, records, text)) {
                            return false;
                        }
                    }
                    return true;
                });
            },
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRepeat; ++i) {
                        plain(n);
                    }
                    return true;
                });
            },
            times);
        talvo::bench::printPair(std::string(n.name) + " x" + std::to_string(kRepeat), "parse + packet",
                                "NetSDK::Json parse + copy the table + write", times);
    }

    // The size-aware copy of a tracking-scene record with 10 scenes.
    auto* src = static_cast<tagCFG_INTELLITRACKSCENE_INFO*>(std::calloc(1, sizeof(tagCFG_INTELLITRACKSCENE_INFO)));
    auto* dst = static_cast<tagCFG_INTELLITRACKSCENE_INFO*>(std::calloc(1, sizeof(tagCFG_INTELLITRACKSCENE_INFO)));
    // Source and destination both go through Prepare before the copy, after calloc has zeroed
    // them.
    ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, src);
    ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, dst);
    // Must agree with the loop below, which fills exactly these 10 scenes with preset ids 0 to 9.
    src->nSceneNum = 10;
    for (int i = 0; i < 10; ++i) {
        std::strcpy(src->stuScene[i].szSceneName, "scene");
        src->stuScene[i].nScenePresetID = i;
    }
    talvo::bench::printCopyBesideMemcpy(
        "IntelliTrackScene copy x1000 (" + std::to_string(sizeof(tagCFG_INTELLITRACKSCENE_INFO)) + " bytes, 10 scenes)", src, dst, 1000, [](auto* from, auto* to) { InterfaceParamConvert(from, to); }, g_ptzAllocations);
    std::free(src);
    std::free(dst);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs whatever benchmark filter was given on the command line, since these lines are not
    // registered with the library.
    pairLines();
    return 0;
}

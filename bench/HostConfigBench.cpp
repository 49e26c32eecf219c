// The alarm-host, access-control, intercom, camera and diagnosis names of the
// converter beside plain NetSDK::Json.
//
// For each name with a golden answer (configsdk/tests/golden), 16 times:
//   ours:   CLIENT_ParseData of the device's answer, then CLIENT_PacketData
//           of the records read;
//   theirs: NetSDK::Json parsing the same answer text and writing its table
//           with the fast writer (the JSON work alone; at most 1.3 x is the
//           aim).
// Then the largest records: "AccessControl" with 64 doors, each with its 7 x 4
// opening sections, and "VideoDiagnosisTask" at capacity (32 tasks of 16
// sources with remote devices of 4 inputs), in the caller's arrays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/HostGoldenNames.h"
#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_camera.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_intercom.h"
#include "netsdk/transport/platform/JsonValue.h"

#ifndef TALVO_SOURCE_DIR
// This fallback makes the golden paths relative to the working directory, so without a definition
// from the build the program must be started in the source root.
#define TALVO_SOURCE_DIR "."
#endif

namespace {

using talvo::bench::PairTimes;

using Name = hosttest::GoldenName;
constexpr const auto& kNames = hosttest::kGoldenNames;

// A file that cannot be opened gives an empty string rather than an error here, so a wrong
// directory shows up only later, in the conversion of that name.
std::string readGolden(const std::string& name)
{
    std::ifstream f(std::string(TALVO_SOURCE_DIR) + "/configsdk/tests/golden/" + name + ".answer.json");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One conversion job, handed to both contenders so that they start from the same answer and end in
// the same output buffer. The two name pointers are not owned and must outlive the job.
struct Work {
    const char* name;
    // Key under "params" whose value theirs() writes back; ours() goes by the name alone.
    const char* member;
    std::string answer;
    // Records written by the parse and read by the packet step; theirs() does not use it.
    std::vector<uint8_t> buffer;
    std::vector<char> text;
    int calls;
};

// Parses into the buffer and packs straight from it. The buffer is not cleared between rounds, so
// each parse after the first writes over the records of the one before.
bool ours(Work& w)
{
    for (int c = 0; c < w.calls; ++c) {
        unsigned int ret = 0;
        // The length the parse reports in ret becomes the input length of the packet call, so the
        // order matters; after a failed parse the || skips the packing.
        if (CLIENT_ParseData(w.name, w.answer.c_str(), w.buffer.data(), static_cast<unsigned>(w.buffer.size()), &ret) !=
                1 ||
            CLIENT_PacketData(w.name, w.buffer.data(), ret, w.text.data(), static_cast<unsigned>(w.text.size())) != 1) {
            return false;
        }
    }
    return true;
}

// Reader, value tree and writer are built anew in each round, so their construction and
// destruction count towards the time.
bool theirs(Work& w)
{
    for (int c = 0; c < w.calls; ++c) {
        NetSDK::Json::Reader reader;
        NetSDK::Json::Value root;
        if (!reader.parse(w.answer, root, false)) {
            return false;
        }
        NetSDK::Json::FastWriter writer;
        const std::string text = writer.write(root["params"][w.member]);
        // Equality fails too, because the copy below also takes the terminating zero: a buffer of
        // 32768 characters holds a text of at most 32767.
        if (text.size() >= w.text.size()) {
            return false;
        }
        std::memcpy(w.text.data(), text.c_str(), text.size() + 1);
    }
    return true;
}

Work goldenWork(const Name& n)
{
    // Names marked exactLength get a buffer of exactly one size; the others get room for four
    // times that.
    return Work{n.name, n.member, readGolden(n.name), std::vector<uint8_t>(n.exactLength ? n.size : n.size * 4, 0), std::vector<char>(32 * 1024),
                16};
}

// 64 doors with every section and mode.
Work doorsWork()
{
    // The answer is assembled by hand. In each list a comma goes before every element but the
    // first, and the line breaks inside the raw strings fall between JSON tokens, where they are
    // plain white space.
    std::string doors = "[";
    for (int d = 0; d < 64; ++d) {
        std::string week = "[";
        for (int day = 0; day < 7; ++day) {
            week += std::string(day ? "," : "") + "[";
            for (int s = 0; s < 4; ++s) {
                // Section 0 runs from 00:00:00 to 10:30:00 and section 3 from 06:00:00 to
                // 19:30:00. The fixed leading 0 of the start hour fits only while s * 2 stays
                // below 10.
                week += std::string(s ? "," : "") + R"({"TimeSection":"0)" + std::to_string(s * 2) + ":00:00-" +
                        std::to_string(10 + s * 3) + R"(:30:00","Method":)" + std::to_string(s) + "}";
            }
            week += "]";
        }
        week += "]";
        doors += std::string(d ? "," : "") + R"({"Name":"Door )" + std::to_string(d) +
                 R"(","State":"Normal","Mode":"SafeRoom","EnableMode":1,"SnapshotEnable":true,"Method":2,
            "UnlockHoldInterval":3000,"CloseTimeout":60,"OpenAlwaysTime":1,"HolidayTime":2,"BreakInAlarmEnable":true,
            "RepeatEnterAlarm":false,"DoorNotClosedAlarmEnable":true,"DuressAlarmEnable":true,"SensorEnable":true,
            "RemoteCheck":false,"CloseCheckSensor":true,"TimeSchedule":)" +
                 week + R"(,"FirstEnter":{"Enable":true,"Status":"KeepOpen","Time":3},
            "RemoteDetail":{"TimeOut":30,"TimeOutDoorStatus":"Close"},"Handicap":{"UnlockHoldInterval":9000,"CloseTimeout":120},
            "AutoRemoteCheck":{"Enable":true,"Time":10}})";
    }
    doors += "]";
    return Work{"AccessControl",
                "table",
                R"({"id":1,"result":true,"params":{"table":)" + doors + "}}",
                std::vector<uint8_t>(64 * sizeof(tagCFG_ACCESS_EVENT_INFO), 0),
                std::vector<char>(1 << 20),
                1};
}

// 32 tasks of 16 sources, each with a remote device of 4 inputs; the caller's
// arrays live beside the work.
struct TaskArrays {
    // Three flat arrays hold 32 tasks, 512 sources and 2048 inputs, linked by raw pointers that
    // the constructor sets. Resizing a vector or copying the whole object afterwards would leave
    // pointers into other storage.
    std::vector<tagCFG_DIAGNOSIS_TASK> tasks = std::vector<tagCFG_DIAGNOSIS_TASK>(32);
    std::vector<tagCFG_TASK_SOURCE> sources = std::vector<tagCFG_TASK_SOURCE>(32 * 16);
    std::vector<tagCFG_TASK_VIDEO_INPUT> inputs = std::vector<tagCFG_TASK_VIDEO_INPUT>(32 * 16 * 4);
    tagCFG_VIDEODIAGNOSIS_TASK_TABLE table{32, 0, nullptr};
    TaskArrays()
    {
        table.tasks = tasks.data();
        for (int t = 0; t < 32; ++t) {
            tasks[t].totalSourceCount = 16;
            // Each task owns a run of 16 sources: task 2 starts at sources[32].
            tasks[t].sources = &sources[static_cast<std::size_t>(t) * 16];
            for (int s = 0; s < 16; ++s) {
                tagCFG_TASK_REMOTEDEVICE& d = sources[static_cast<std::size_t>(t) * 16 + s].deviceInfo;
                // Each source owns a run of 4 inputs: task 1, source 2 starts at (1 * 16 + 2) * 4
                // = 72, and the last source of all at 2044, which ends exactly at 2048.
                d.videoInputs = &inputs[(static_cast<std::size_t>(t) * 16 + s) * 4];
                d.maxVideoInputCount = 4;
            }
        }
    }
};

// Here the table is an object keyed by task name, "task00" to "task31", and not an array as for
// the doors. The counts must match TaskArrays, whose capacities they fill.
std::string tasksAnswer()
{
    std::string tasks = "{";
    for (int t = 0; t < 32; ++t) {
        std::string sources = "[";
        for (int s = 0; s < 16; ++s) {
            sources += std::string(s ? "," : "") + R"({"VideoChannel":)" + std::to_string(s) +
                       R"(,"VideoStream":"Main","Duration":30,"StartTime":"2026-12-13 08:00:00",
                "DeviceInfo":{"Address":"192.0.2.)" +
                       std::to_string(s + 1) +
                       R"(","Port":37777,"UserName":"admin","Password":"pw","ProtocolType":"Private",
                "VideoInputs":[{"Name":"a","ServiceType":"TCP","MainStreamUrl":"rtsp://192.0.2.1/a"},{"Name":"b"},
                {"Name":"c","ServiceType":"UDP"},{"Name":"d","Enable":1}]}})";
        }
        sources += "]";
        char name[16];
        std::snprintf(name, sizeof name, "task%02d", t);
        tasks += std::string(t ? "," : "") + "\"" + name + R"(":{"Profile":"day","Sources":)" + sources + "}";
    }
    tasks += "}";
    return R"({"id":2,"result":true,"params":{"table":)" + tasks + "}}";
}

// Unlike ours(), this packs with the size of the table head and not with ret, since the records
// lie behind the pointers in the table.
bool tasksOurs(TaskArrays& a, const std::string& answer, std::vector<char>& text)
{
    unsigned int ret = 0;
    return CLIENT_ParseData("VideoDiagnosisTask", answer.c_str(), &a.table, sizeof a.table, &ret) == 1 &&
           CLIENT_PacketData("VideoDiagnosisTask", &a.table, sizeof a.table, text.data(),
                             static_cast<unsigned>(text.size())) == 1;
}

void BM_Golden(benchmark::State& state)
{
    // Built before the loop, so reading the file and allocating the buffers are not timed. One
    // iteration covers all 16 rounds of the job.
    Work w = goldenWork(kNames[state.range(0)]);
    for (auto _ : state) {
        if (!ours(w)) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    // The argument is only an index into the name table, so the label tells which name a row
    // belongs to.
    state.SetLabel(w.name);
}
// DenseRange includes its upper end, hence the - 1.
BENCHMARK(BM_Golden)->DenseRange(0, static_cast<int>(std::size(kNames)) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The pairs below are not registered benchmarks, so a benchmark filter on the command line
    // does not leave them out.
    benchmark::RunSpecifiedBenchmarks();
    // Every name in one pair: all golden answers, 16 times each.
    std::vector<Work> all;
    for (const Name& n : kNames) {
        all.push_back(goldenWork(n));
    }
    PairTimes t;
    const bool ok = talvo::bench::alternate(
        15,
        [&] {
            return talvo::bench::timed([&] {
                for (Work& w : all) {
                    if (!ours(w)) {
                        // The pair as a whole gives only one result, so the failing name is
                        // printed here.
                        std::printf("%s failed\n", w.name);
                        return false;
                    }
                }
                return true;
            });
        },
        [&] {
            return talvo::bench::timed([&] {
                for (Work& w : all) {
                    if (!theirs(w)) {
                        return false;
                    }
                }
                return true;
            });
        },
        t);
    // A failed pair prints no ratio, and the remaining pairs still run.
    if (ok) {
        talvo::bench::printPair(std::to_string(all.size()) + " names x16", "parse + packet",
                                "NetSDK::Json parse + write the table", t);
    }
    // The same jobs again, one name at a time, to show which names pull the joint ratio up or
    // down.
    for (Work& w : all) {
        PairTimes one;
        if (talvo::bench::alternate(
                9, [&] { return talvo::bench::timed([&] { return ours(w); }); },
                [&] { return talvo::bench::timed([&] { return theirs(w); }); }, one)) {
            talvo::bench::printPair(std::string(w.name) + " x16", "parse + packet", "NetSDK::Json parse + write", one);
        }
    }
    Work doors = doorsWork();
    PairTimes d;
    if (talvo::bench::alternate(
            15, [&] { return talvo::bench::timed([&] { return ours(doors); }); },
            [&] { return talvo::bench::timed([&] { return theirs(doors); }); }, d)) {
        talvo::bench::printPair("AccessControl, 64 doors", "parse + packet", "NetSDK::Json parse + write the table", d);
    }
    TaskArrays arrays;
    const std::string answer = tasksAnswer();
    std::vector<char> text(1 << 22);
    // The record buffer stays empty because only theirs() runs on this job; the other side works
    // in the caller's arrays and writes to its own text buffer of the same 4 MiB.
    Work tasksJson{"VideoDiagnosisTask", "table", answer, {}, std::vector<char>(1 << 22), 1};
    PairTimes k;
    if (talvo::bench::alternate(
            15, [&] { return talvo::bench::timed([&] { return tasksOurs(arrays, answer, text); }); },
            [&] { return talvo::bench::timed([&] { return theirs(tasksJson); }); }, k)) {
        talvo::bench::printPair("VideoDiagnosisTask, 32 tasks x 16 sources", "parse + packet",
                                "NetSDK::Json parse + write the table", k);
    } else {
        std::printf("VideoDiagnosisTask: a side failed\n");
    }
    return 0;
}

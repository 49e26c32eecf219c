// The alarm configurations of the converter beside plain NetSDK::Json.
//
// For each name, 16 channels (one answer and one record per channel; the
// power-fault list holds 8 and the sensor alarms 16 entries in one answer):
//   ours:   CLIENT_ParseData of the device's answer, then CLIENT_PacketData
//           of the record;
//   theirs: NetSDK::Json parsing the same answer text and writing, with the
//           fast writer, the same document our packet writes (the JSON work
//           alone; at most 1.3 x is the aim).
// Records are heap blocks (a linkage is about 330 KiB); the conversion takes
// no working copy of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace {

using talvo::bench::PairTimes;

const char* const kHandler =
    R"("EventHandler":{"TimeSection":[["1 00:00:00-23:59:59","0 00:00:00-00:00:00"],["1 08:00:00-18:00:00"]],)"
    R"("RecordEnable":true,"RecordChannels":[0,1,2,3],"RecordLatch":10,"AlarmOutEnable":true,"AlarmOutChannels":[0],)"
    R"("AlarmOutLatch":10,"SnapshotEnable":true,"SnapshotChannels":[0,1],"PtzLinkEnable":true,)"
    R"("PtzLink":[["Preset",1,0,0,0],["Tour",2,0,0,0]],"MailEnable":true,"LogEnable":true,"Dejitter":5,)"
    R"("MailDetail":{"AttachmentType":"picture","MaxSize":1024,"MaxTimeLength":30}})";

struct Name {
    const char* name;
    std::size_t recordSize;
    bool oneAnswer;       // one answer holds all entries
    std::size_t records;  // records of that answer
    std::string table;
};

std::string perChannel(const char* members)
{
    return std::string("{") + members + "," + kHandler + "}";
}

std::vector<Name> names()
{
    std::string sensors = "[";
    std::string faults = "[";
    for (int i = 0; i < 16; ++i) {
        sensors += std::string(i ? "," : "") + R"({"Name":"sensor)" + std::to_string(i) +
                   R"(","Enable":true,"Normal":[10.5,70],"EventHandler":{"RecordEnable":true,"RecordChannels":[1]}})";
        faults += std::string(i ? "," : "") + perChannel(R"("Enable":true)");
    }
    sensors += "]";
    faults += "]";
    return {
        {"Alarm", sizeof(tagCFG_ALARMIN_INFO), false, 1,
         perChannel(R"("Enable":true,"Name":"door","SensorType":"NO","SenseMethod":"DoorMagnetism","Slot":1)")},
        {"MotionDetect", sizeof(tagCFG_MOTION_INFO), false, 1,
         perChannel(R"("Enable":true,"Level":3,"Region":[4194303,4194303,4194303,4194303,4194303,4194303])")},
        {"LossDetect", sizeof(tagCFG_VIDEO_LOSS_INFO), false, 1, perChannel(R"("Enable":true)")},
        {"IPConflict", sizeof(tagCFG_LINKED_ALARM_INFO), false, 1, perChannel(R"("Enable":true)")},
        {"PowerFault", sizeof(tagCFG_POWERFAULT_INFO), true, 1, faults},
        {"TemperatureAlarm", sizeof(tagAV_CFG_TemperatureAlarm), true, 16, sensors},
    };
}

std::string answerOf(const std::string& table)
{
    return R"({"id":12,"result":true,"params":{"channel":0,"table":)" + table + "}}";
}

struct Work {
    Name n;
    std::string answer;
    std::size_t records;
    std::vector<uint8_t> buffer;
    std::vector<char> text;
    NetSDK::Json::Value packed;  // the document our packet writes, for the plain side to write too
};

bool ours(Work& w);

Work prepare(const Name& n)
{
    // the text buffer the app passes: 32 KiB for one channel, more for a whole list
    Work w{n, answerOf(n.table), n.records, {}, std::vector<char>(n.oneAnswer ? 128 * 1024 : 32 * 1024), {}};
    w.buffer.assign(w.records * n.recordSize, 0);
    for (std::size_t i = 0; i < w.records; ++i) {
        const uint32_t size = static_cast<uint32_t>(n.recordSize);
        std::memcpy(w.buffer.data() + i * n.recordSize, &size, 4);  // versioned records carry their size
    }
    // Both sides write the same document: the plain side writes what our
    // packet wrote, read back once here outside the timing.
    NetSDK::Json::Reader reader;
    if (!ours(w) || !reader.parse(std::string(w.text.data()), w.packed, false)) {
        w.packed = NetSDK::Json::Value();
    }
    return w;
}

bool ours(Work& w)
{
    const int calls = w.n.oneAnswer ? 1 : 16;
    for (int c = 0; c < calls; ++c) {
        unsigned int ret = 0;
        if (CLIENT_ParseData(w.n.name, w.answer.c_str(), w.buffer.data(), static_cast<unsigned>(w.buffer.size()),
                             &ret) != 1 ||
            CLIENT_PacketData(w.n.name, w.buffer.data(), ret, w.text.data(), static_cast<unsigned>(w.text.size())) !=
                1) {
            return false;
        }
    }
    return true;
}

bool theirs(Work& w)
{
    const int calls = w.n.oneAnswer ? 1 : 16;
    for (int c = 0; c < calls; ++c) {
        NetSDK::Json::Reader reader;
        NetSDK::Json::Value root;
        if (!reader.parse(w.answer, root, false)) {
            return false;
        }
        NetSDK::Json::FastWriter writer;
        const std::string text = writer.write(w.packed);
        if (text.size() >= w.text.size()) {
            return false;
        }
        std::memcpy(w.text.data(), text.c_str(), text.size() + 1);
    }
    return true;
}

void BM_Ours(benchmark::State& state)
{
    Work w = prepare(names()[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        if (!ours(w)) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetLabel(w.n.name);
}
BENCHMARK(BM_Ours)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_PlainJson(benchmark::State& state)
{
    Work w = prepare(names()[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        if (!theirs(w)) {
            state.SkipWithError("json failed");
            break;
        }
    }
    state.SetLabel(w.n.name);
}
BENCHMARK(BM_PlainJson)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const Name& n : names()) {
        Work w = prepare(n);
        PairTimes t;
        if (!talvo::bench::alternate(
                41, [&] { return talvo::bench::timed([&] { return ours(w); }); },
                [&] { return talvo::bench::timed([&] { return theirs(w); }); }, t)) {
            std::printf("%s: a side failed\n", n.name);
            continue;
        }
        talvo::bench::printPair(std::string(n.name) + " x16", "parse + packet", "NetSDK::Json parse + write the same document",
                                t);
    }
    return 0;
}

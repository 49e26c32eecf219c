// Record sets and SCADA readers beside the JSON library doing the same
// document by hand: an import of 1,000 GPS records built and written (field
// tables and the request's envelope against Values filled member by member
// and written with the same writer), and a 256-point SCADA list read (the
// reader with its capacities against a bare parse that walks the same
// members into the same record). Each should cost at most twice the bare
// JSON work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "netsdk/requests/ReqRecordUpdater.h"
#include "netsdk/requests/ReqScada.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace {

using NetSDK::Json::Value;

// Compares the request classes with hand-written JSON code on two jobs: writing an import of 1000
// generated GPS records, and reading a generated reply with 256 points. Each job has a pair of
// functions that take the same input, and both the registered benchmarks and the alternated
// timings in main call them. The inputs are built before timing starts, so only the writing or
// reading is measured, together with the objects each side creates for it.
std::vector<tagNET_RECORD_GPS_LOCATION_INFO> gpsRecords()
{
    std::vector<tagNET_RECORD_GPS_LOCATION_INFO> v(1000);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i].dwSize = sizeof v[i];
        v[i].dbLongitude = 120.0 + static_cast<double>(i) * 1e-4;
        v[i].dbLatitude = 30.0 + static_cast<double>(i) * 1e-4;
        std::snprintf(v[i].szPlaceName, sizeof v[i].szPlaceName, "place %zu", i);
        // Cycles through 50 to 56, so record 10 gets "53".
        std::snprintf(v[i].szRadius, sizeof v[i].szRadius, "%zu", 50 + i % 7);
    }
    return v;
}

// Returns the length of the written request. The record array is passed by pointer with its size
// in bytes, not as a count, so the vector must stay alive and unchanged until Serialize is done.
std::size_t importOurs(std::vector<tagNET_RECORD_GPS_LOCATION_INFO>& records)
{
    CReqRcordUpdaterImport req;
    // The same session, id and object numbers appear in importTheirs; keep them in step so that
    // both sides write the same envelope. The id works out as 0x12342B, because 43 is 0x2B and
    // fills the low byte.
    req.SetRequestInfo({77, (0x1234u << 8) | 43u, 0x5101},
                       {sizeof(tagNET_CTRL_RECORDSET_PARAM), NET_RECORD_GPS_LOCATION, records.data(),
                        static_cast<int32_t>(records.size() * sizeof records[0])});
    int length = 0;
    // Serialize hands over an array the caller has to release; the unique_ptr does so with
    // delete[].
    std::unique_ptr<char[]> text(req.Serialize(length));
    return static_cast<std::size_t>(length);
}

std::size_t importTheirs(const std::vector<tagNET_RECORD_GPS_LOCATION_INFO>& records)
{
    Value root;
    root["id"] = (0x1234u << 8) | 43u;
    root["method"] = "RecordUpdater.import";
    root["object"] = 0x5101u;
    root["session"] = 77u;
    // A reference into root, so the entries added below land directly in the document. Taking a
    // copy here would leave the request without records.
    Value& list = root["params"]["records"];
    for (std::size_t i = 0; i < records.size(); ++i) {
        Value& e = list[static_cast<unsigned>(i)];
        e["Longitude"] = records[i].dbLongitude;
        e["Latitude"] = records[i].dbLatitude;
        e["PlaceName"] = records[i].szPlaceName;
        e["Radius"] = records[i].szRadius;
    }
    NetSDK::Json::FastWriter w;
    return w.write(root).size();
}

// Builds the reply as text. Point 5 becomes {"Index":[5,6],"Path":"/scada/meter/5"}, and the comma
// is left out before point 0 only, which keeps the array valid.
std::string scadaReply()
{
    std::string s = R"({"id":1,"result":true,"session":77,"params":{"info":[)";
    for (int i = 0; i < 256; ++i)
        s += std::string(i ? "," : "") + R"({"Index":[)" + std::to_string(i) + "," + std::to_string(i + 1) +
             R"(],"Path":"/scada/meter/)" + std::to_string(i) + R"("})";
    return s + "]}}";
}

// Returns the number of points read, or -1 when Deserialize reports anything but 0. The result
// stays in the caller's request object.
int scadaOurs(const std::string& reply, CReqSCADAGetPointList& req)
{
    return req.Deserialize(reply.c_str(), static_cast<int>(reply.size())) == 0 ? req.m_out.nPointListNum : -1;
}

// Walks the parsed tree into the caller's record and returns the point count, or -1 when the text
// does not parse. The count is the reply's own, while at most 256 points and 8 indexes per point
// are copied.
int scadaTheirs(const std::string& reply, tagNET_OUT_SCADA_POINT_LIST_INFO& out)
{
    Value root;
    if (!NetSDK::Json::Reader().parse(reply, root, false)) return -1;
    const Value& info = root["params"]["info"];
    out.nPointListNum = static_cast<int32_t>(info.size());
    for (unsigned i = 0; i < info.size() && i < 256; ++i) {
        const Value& idx = info[i]["Index"];
        out.stuPointList[i].nIndexNum = static_cast<int32_t>(idx.size());
        for (unsigned j = 0; j < idx.size() && j < 8; ++j) out.stuPointList[i].anIndex[j] = idx[j].asInt();
        const std::string path = info[i]["Path"].asString();
        // The extra byte takes the terminating zero along: "/scada/meter/255" has 16 characters,
        // so 17 bytes are copied.
        std::memcpy(out.stuPointList[i].szPath, path.c_str(), std::min<std::size_t>(path.size() + 1, 256));
    }
    return out.nPointListNum;
}

void BM_GpsImportOurs(benchmark::State& state)
{
    auto records = gpsRecords();
    for (auto _ : state) benchmark::DoNotOptimize(importOurs(records));
}
BENCHMARK(BM_GpsImportOurs)->Unit(benchmark::kMicrosecond);

void BM_GpsImportBareJson(benchmark::State& state)
{
    const auto records = gpsRecords();
    for (auto _ : state) benchmark::DoNotOptimize(importTheirs(records));
}
BENCHMARK(BM_GpsImportBareJson)->Unit(benchmark::kMicrosecond);

void BM_ScadaListOurs(benchmark::State& state)
{
    const std::string reply = scadaReply();
    for (auto _ : state) {
        // A new request for each pass, so its construction is part of the measured time. The bare
        // JSON side creates its output record inside the loop as well.
        auto req = std::make_unique<CReqSCADAGetPointList>();
        benchmark::DoNotOptimize(scadaOurs(reply, *req));
    }
}
BENCHMARK(BM_ScadaListOurs)->Unit(benchmark::kMicrosecond);

void BM_ScadaListBareJson(benchmark::State& state)
{
    const std::string reply = scadaReply();
    for (auto _ : state) {
        auto out = std::make_unique<tagNET_OUT_SCADA_POINT_LIST_INFO>();
        benchmark::DoNotOptimize(scadaTheirs(reply, *out));
    }
}
BENCHMARK(BM_ScadaListBareJson)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto records = gpsRecords();
    const std::string reply = scadaReply();
    // Passes per timed sample. The "x20" in the printed labels is typed by hand, so change it
    // together with this number.
    constexpr int kRounds = 20;
    talvo::bench::PairTimes gps;
    // The line is printed only when alternate returns true.
    if (talvo::bench::alternate(
            15,
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(importOurs(records));
                    return true;
                });
            },
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(importTheirs(records));
                    return true;
                });
            },
            gps))
        talvo::bench::printPair("GPS import of 1000 records x20", "field tables + request", "NetSDK::Json by hand + write",
                                gps);
    talvo::bench::PairTimes scada;
    if (talvo::bench::alternate(
            15,
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRounds; ++i) {
                        auto req = std::make_unique<CReqSCADAGetPointList>();
                        // Any count other than the 256 points of scadaReply, including the -1 of a
                        // failed read, ends the sample with false. The other side makes the same
                        // check.
                        if (scadaOurs(reply, *req) != 256) return false;
                    }
                    return true;
                });
            },
            [&] {
                return talvo::bench::timed([&] {
                    for (int i = 0; i < kRounds; ++i) {
                        auto out = std::make_unique<tagNET_OUT_SCADA_POINT_LIST_INFO>();
                        if (scadaTheirs(reply, *out) != 256) return false;
                    }
                    return true;
                });
            },
            scada))
        talvo::bench::printPair("SCADA list of 256 points x20", "reader", "NetSDK::Json parse + walk", scada);
    return 0;
}

// A media-file search reply of 32 records, parsed and written through the
// SDK's JSON layer beside plain jsoncpp on the same text. The layer should
// cost at most 1.3 times plain jsoncpp.
//
// Both sides do the same work: the parse benchmarks read the same text; the
// write benchmarks write the same document in the same form (no spaces, one
// final line feed: jsoncpp's FastWriter and the layer's tight form). What
// differs is what devices expect of the layer: "\/" for every slash and
// reals as "%#.16g" (0.5000000000000000). jsoncpp reads the layer's text
// back to the same value, and both report bytes written per second, so a
// longer text is not a slower writer.
#include "netsdk/requests/ReqSearch.h"
#include "netsdk/transport/platform/JsonValue.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string makeReply()
{
    std::string infos;
    for (int i = 0; i < 32; ++i) {
        char entry[1024];
        std::snprintf(entry, sizeof(entry),
                      "%s{\"Channel\": %d, \"StartTime\": \"2016-03-05 07:%02d:00\", \"EndTime\": \"2016-03-05 07:%02d:59\", "
                      "\"Type\": \"dav\", \"Length\": %d, \"Disk\": 1, \"Partition\": 0, \"Cluster\": %d, "
                      "\"FilePath\": \"/mnt/sd/2016-03-05/001/dav/07/07.%02d.00-07.%02d.59[R][0@0][0].dav\", "
                      "\"VideoStream\": \"Main\", \"Flags\": [\"Timing\", \"Event\"], \"Events\": [\"VideoMotion\", "
                      "\"AlarmLocal\"], \"Synopsis\": {\"MaxTime\": 0, \"MinTime\": 0, \"SnapPicPath\": \"\"}, "
                      "\"SummaryNew\": [{\"Key\": \"VideoMotion\", \"Value\": {\"Region\": [1, 2, 3, 4], \"Level\": 0.5}}]}",
                      i ? ", " : "", i % 4, i, i, 1048576 + i * 4096, 1000 + i, i, i);
        infos += entry;
    }
    return "{\"id\": 12311, \"result\": true, \"session\": 7, \"params\": {\"found\": 32, \"infos\": [" + infos + "]}}";
}

const std::string& reply()
{
    static const std::string text = makeReply();
    return text;
}

::Json::CharReader& plainReader()
{
    static std::unique_ptr<::Json::CharReader> r(::Json::CharReaderBuilder().newCharReader());
    return *r;
}

void BM_ParsePlainJsoncpp(benchmark::State& state)
{
    const std::string& text = reply();
    for (auto _ : state) {
        ::Json::Value root;
        std::string errors;
        plainReader().parse(text.data(), text.data() + text.size(), &root, &errors);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePlainJsoncpp);

void BM_ParseSdkLayer(benchmark::State& state)
{
    const std::string& text = reply();
    for (auto _ : state) {
        NetSDK::Json::Value root;
        NetSDK::Json::Reader reader;
        reader.parse(text, root, false);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSdkLayer);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_WritePlainJsoncpp(benchmark::State& state)
{
    ::Json::Value root;
    std::string errors;
    plainReader().parse(reply().data(), reply().data() + reply().size(), &root, &errors);
    ::Json::FastWriter writer;
    size_t written = 0;
    for (auto _ : state) {
        std::string text = writer.write(root);
        written = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    state.counters["text_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_WritePlainJsoncpp);
#pragma GCC diagnostic pop

void BM_WriteSdkLayer(benchmark::State& state)
{
    NetSDK::Json::Value root;
    NetSDK::Json::Reader().parse(reply(), root, false);
    NetSDK::Json::FastWriter writer;
    writer.setTight(true);
    {
        // The same document: jsoncpp reads the layer's text back to the value
        // it wrote from.
        ::Json::Value plain, back;
        std::string errors;
        plainReader().parse(reply().data(), reply().data() + reply().size(), &plain, &errors);
        const std::string text = writer.write(root);
        if (!plainReader().parse(text.data(), text.data() + text.size(), &back, &errors) || back != plain) {
            state.SkipWithError("the layer's text is not the same document");
            return;
        }
    }
    size_t written = 0;
    for (auto _ : state) {
        std::string text = writer.write(root);
        written = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    state.counters["text_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_WriteSdkLayer);

// Reading every member of the 32 entries after parsing (what a reply decoder
// does), through each library's own access.
void BM_ReadMembersPlainJsoncpp(benchmark::State& state)
{
    ::Json::Value root;
    std::string errors;
    plainReader().parse(reply().data(), reply().data() + reply().size(), &root, &errors);
    for (auto _ : state) {
        int64_t sum = 0;
        const ::Json::Value& infos = root["params"]["infos"];
        for (::Json::ArrayIndex i = 0; i < infos.size(); ++i) {
            const ::Json::Value& e = infos[i];
            sum += e["Channel"].asInt() + e["Length"].asUInt() + e["Cluster"].asUInt() + e["Disk"].asUInt();
            sum += static_cast<int64_t>(e["FilePath"].asString().size() + e["StartTime"].asString().size());
            sum += e["Flags"].size() + e["Events"].size();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadMembersPlainJsoncpp);

void BM_ReadMembersSdkLayer(benchmark::State& state)
{
    NetSDK::Json::Value root;
    NetSDK::Json::Reader().parse(reply(), root, false);
    const NetSDK::Json::Value& croot = root;
    for (auto _ : state) {
        int64_t sum = 0;
        const NetSDK::Json::Value& infos = croot["params"]["infos"];
        for (NetSDK::Json::ArrayIndex i = 0; i < infos.size(); ++i) {
            const NetSDK::Json::Value& e = infos[i];
            sum += e["Channel"].asInt() + e["Length"].asUInt() + e["Cluster"].asUInt() + e["Disk"].asUInt();
            sum += static_cast<int64_t>(e["FilePath"].asString().size() + e["StartTime"].asString().size());
            sum += e["Flags"].size() + e["Events"].size();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadMembersSdkLayer);

// The whole decode of the reply into 32 NET_OUT_MEDIA_QUERY_FILE records (for
// reference; no jsoncpp counterpart).
void BM_DecodeSearchReply(benchmark::State& state)
{
    const std::string& text = reply();
    for (auto _ : state) {
        CReqSearch search;
        search.m_requestKind = MEDIA_SEARCH_FILE;
        benchmark::DoNotOptimize(search.Deserialize(text.c_str(), static_cast<int>(text.size())));
    }
}
BENCHMARK(BM_DecodeSearchReply);

}  // namespace

BENCHMARK_MAIN();

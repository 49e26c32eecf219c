// The fixed-name configuration converter over all 51 configuration names for
// 16 channels, both ways (record to reply text, table text to record), beside
// plain jsoncpp building (copying and writing) and parsing the same
// documents. The converter should cost at most 1.3 times plain jsoncpp.
#include "netsdk/requests/ReqConfigProtocolFix.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 16;
// The length of a binary record and of the output buffer alike, so an input copied into the output
// fits.
constexpr std::size_t kRecordBytes = 32768;

// Text-mode names serve the older protocol's documents only.
const char* const kTextDocuments[][2] = {
    {"HealthMail", R"({"HealthMail":{"En":1,"Interval":30}})"},
    {"VideoWidget", R"({"Encode":{"ChnTitle":{"FrontColor":{"Red":1,"Green":2,"Blue":3,"Alpha":4},
        "Rect":{"Left":0,"Top":0,"Right":100,"Bottom":50},"Show":1},"TimeTitle":{"Show":0},
        "Covers":{"CoverBlock":[{"Rect":{"Left":1,"Top":1,"Right":2,"Bottom":2},"EncodeBlend":1}]}}})"},
};

// One name on one channel, with what both benchmarks need prepared beforehand. It owns its texts
// and bytes; requests just point into it.
struct Conversion {
    std::string name;
    int mode = QX_FIX_MODE_BINARY;
    int channel = 0;
    std::vector<char> input;  // the record, or the document text
    std::string table;        // the table text the converter wrote for it
    ::Json::Value document;   // its reply, as plain jsoncpp holds it
};

// The request borrows the name and the input, so the Conversion has to stay alive and unchanged
// while the converter uses it. The output fields stay zero, which suffices for writing a reply;
// reading one back needs them set.
PROTOCOL_FIX_INFO requestOf(Conversion& c)
{
    PROTOCOL_FIX_INFO info{};
    info.nMode = c.mode;
    info.pszName = c.name.c_str();
    info.nChannel = c.channel;
    info.pInBuffer = c.input.data();
    info.nInBufferLen = static_cast<int>(c.input.size());
    return info;
}

std::vector<Conversion> makeConversions()
{
    // A fixed seed, so each run works on the same records.
    std::mt19937 gen(7);
    std::vector<Conversion> all;
    for (int i = 0; i < CReqConfigProtocolFix::NameCount(); ++i) {
        for (int channel = 0; channel < kChannels; ++channel) {
            Conversion c;
            c.name = CReqConfigProtocolFix::NameAt(i);
            c.channel = channel;
            c.input.resize(kRecordBytes);
            for (char& b : c.input) {
                // Letters from 'a' to 'z', so a record holds no zero byte and its text fields are
                // filled to the end.
                b = static_cast<char>('a' + gen() % 26);
            }
            for (const auto& [name, doc] : kTextDocuments) {
                if (c.name == name) {
                    c.mode = QX_FIX_MODE_TEXT;
                    // For the text-mode names the document replaces the random record. The + 1
                    // takes the terminating zero along, so it counts in nInBufferLen.
                    c.input.assign(doc, doc + std::strlen(doc) + 1);
                }
            }
            CReqConfigProtocolFix fix;
            fix.SetRequestInfo(requestOf(c));
            int length = 0;
            const char* reply = fix.Serialize(length);
            std::unique_ptr<::Json::CharReader> reader(::Json::CharReaderBuilder().newCharReader());
            std::string errors;
            // The reply is parsed while fix is still alive, as the pointer comes from it.
            reader->parse(reply, reply + length, &c.document, &errors);
            ::Json::FastWriter writer;
            // The way back is fed with the table alone, not the whole reply, in both benchmarks.
            c.table = writer.write(c.document["params"]["table"]);
            all.push_back(std::move(c));
        }
    }
    return all;
}

std::vector<Conversion>& conversions()
{
    // Prepared once and shared, so both benchmarks see the same documents.
    static std::vector<Conversion> all = makeConversions();
    return all;
}

void BM_ConverterBothWays(benchmark::State& state)
{
    std::vector<Conversion>& all = conversions();
    std::vector<char> output(kRecordBytes);
    for (auto _ : state) {
        for (Conversion& c : all) {
            PROTOCOL_FIX_INFO info = requestOf(c);
            // Puts the input's bytes back at the start of the output, so reading the table does
            // not begin with the previous conversion's result there. A text document is shorter
            // and covers just the beginning.
            std::memcpy(output.data(), c.input.data(), c.input.size());
            info.pOutBuffer = output.data();
            info.nOutBufferLen = static_cast<int>(output.size());
            // A new converter for each conversion, so its construction is measured. The request
            // must be set before either direction runs.
            CReqConfigProtocolFix fix;
            fix.SetRequestInfo(info);
            int length = 0;
            benchmark::DoNotOptimize(fix.Serialize(length));
            benchmark::DoNotOptimize(fix.Deserialize(c.table.c_str(), static_cast<int>(c.table.size())));
        }
    }
    // One item is a conversion both ways: 51 names on 16 channels make 816 per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ConverterBothWays)->Unit(benchmark::kMillisecond);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_PlainJsoncppBothWays(benchmark::State& state)
{
    std::vector<Conversion>& all = conversions();
    // Reader and writer are created once, outside the timing, while the values they fill or write
    // are new for each conversion.
    std::unique_ptr<::Json::CharReader> reader(::Json::CharReaderBuilder().newCharReader());
    ::Json::FastWriter writer;
    for (auto _ : state) {
        for (Conversion& c : all) {
            ::Json::Value built = c.document;
            // The copy above stands for building the reply; writing it completes the first
            // direction, and parsing the table below is the second.
            benchmark::DoNotOptimize(writer.write(built));
            ::Json::Value parsed;
            std::string errors;
            reader->parse(c.table.data(), c.table.data() + c.table.size(), &parsed, &errors);
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
#pragma GCC diagnostic pop
BENCHMARK(BM_PlainJsoncppBothWays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

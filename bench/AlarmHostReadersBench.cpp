// The alarm-host readers beside a bare parse of the same text by jsoncpp:
//  - an "alarm.getChannelsState" reply of 256 channels of each kind, read
//    into the caller's state arrays (extension channels with their positions);
//  - an arming refusal whose "detail" names 256 alarm sources and 256 links,
//    read into the caller's output part.
// Each text is small: 200 of them per timed run. The readers should cost at
// most twice the bare parse.
#include "bench/PairRatio.h"
#include "netsdk/requests/ReqAlarmHost.h"

#include <benchmark/benchmark.h>

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sizes the JSON lists, the caller's arrays and the counts checked after reading, so these change
// together.
constexpr int kChannels = 256;
constexpr int kRepeat = 200;

// Builds a JSON array that is true at indexes divisible by 3 and false elsewhere, with a null
// closing each group of nullEvery entries; 0 means no nulls. The null test comes first: with
// nullEvery 7, index 6 is null although 6 is divisible by 3.
std::string boolList(int n, int nullEvery)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        s += nullEvery > 0 && i % nullEvery == nullEvery - 1 ? "null" : (i % 3 ? "false" : "true");
    }
    return s + "]";
}

// Gives n consecutive numbers, so numberList(3, 1000) is [1000,1001,1002] and a reader's check can
// work out any entry.
std::string numberList(int n, int base)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(base + i);
    return s + "]";
}

// The text is built on the first call and then reused. ExIn has 36 nulls among its 256 entries and
// ExOut has 51, so those lists yield fewer states than entries.
const std::string& statesText()
{
    static const std::string text =
        R"({"id":1193003,"result":true,"session":77,"params":{"states":{"In":)" + boolList(kChannels, 0) +
        ",\"Out\":" + boolList(kChannels, 0) + ",\"Bell\":" + boolList(kChannels, 0) + ",\"ExIn\":" +
        boolList(kChannels, 7) + ",\"ExOut\":" + boolList(kChannels, 5) + "}}}";
    return text;
}

// Sources run from 1000 to 1255 and links from 5000 to 5255; the separate ranges keep the two
// lists distinguishable.
const std::string& detailText()
{
    static const std::string text = R"({"id":1193003,"result":true,"session":77,"params":{"detail":{"AlarmSource":)" +
                                    numberList(kChannels, 1000) + ",\"AlarmLink\":" + numberList(kChannels, 5000) +
                                    "}}}";
    return text;
}

::Json::CharReader& bareReader()
{
    // One reader serves all parses, so building it does not count against each of them.
    static std::unique_ptr<::Json::CharReader> r(::Json::CharReaderBuilder().newCharReader());
    return *r;
}

bool bareParse(const std::string& text)
{
    ::Json::Value root;
    std::string errors;
    const bool ok = bareReader().parse(text.data(), text.data() + text.size(), &root, &errors);
    // Keeps the compiler from dropping the parsed tree as unused.
    benchmark::DoNotOptimize(root);
    return ok;
}

// The caller's arrays, room for every channel.
struct CallerStates {
    bool in[kChannels], out[kChannels], bell[kChannels], exIn[kChannels], exOut[kChannels];
    int32_t exInAt[kChannels], exOutAt[kChannels];
    // The returned record points into this object's arrays, so the object must outlive it. The
    // counts passed in state the room available, not a number of results.
    tagNET_CLIENT_ALARM_CHANNELS_STATE state()
    {
        // Zeroing also clears the returned counts, so a read that fills nothing in fails the check
        // in readStates.
        tagNET_CLIENT_ALARM_CHANNELS_STATE s{};
        s.dwSize = sizeof s;
        s.nAlarmInCount = s.nAlarmOutCount = s.nAlarmBellCount = s.nExAlarmInCount = s.nExAlarmOutCount = kChannels;
        s.pbAlarmInState = in;
        s.pbAlarmOutState = out;
        s.pbAlarmBellState = bell;
        s.pbExAlarmInState = exIn;
        s.pnExAlarmInIndex = exInAt;
        s.pbExAlarmOutState = exOut;
        s.pnExAlarmOutIndex = exOutAt;
        return s;
    }
};

// Takes the whole path of a call: the caller's record is converted into a working copy, the
// request parses the reply, and its result is converted back into the caller's record. Both
// conversions are therefore part of the measured cost.
bool readStates(CallerStates& caller)
{
    tagNET_CLIENT_ALARM_CHANNELS_STATE mine = caller.state();
    CReqAlarmGetChannelsState request;
    tagNET_CLIENT_ALARM_CHANNELS_STATE copy{};
    copy.dwSize = sizeof copy;
    CReqAlarmGetChannelsState::InterfaceParamConvert(&mine, &copy);
    // 77 and 1193003 are the session and id written in the reply text.
    request.SetRequestInfo({77, 1193003, 0x7101}, copy);
    const std::string& text = statesText();
    if (request.Deserialize(text.c_str(), static_cast<int>(text.size())) != 0) return false;
    CReqAlarmGetChannelsState::InterfaceParamConvert(&request.m_state, &mine);
    // ExOut has a null at indexes 4, 9 and so on up to 254, which is 51 of them, so 256 - 51 = 205
    // states must come back.
    return mine.nExAlarmOutRetCount == kChannels - kChannels / 5;
}

// The order is the reverse of a normal read: Deserialize has to report failure, and the result is
// still taken from the request afterwards.
bool readDetail(tagCTRL_ARM_DISARM_PARAM_EX_OUT& out)
{
    CReqSetArmModeEx request;
    const std::string& text = detailText();
    // A refusal: the reply fails and names what stood in the way.
    if (request.Deserialize(text.c_str(), static_cast<int>(text.size())) == 0) return false;
    CReqSetArmModeEx::InterfaceParamConvert(request.GetResult(), &out);
    // The last link must be 5000 + 255 = 5255, which shows that the list was carried over to its
    // end.
    return out.dwSourceNum == kChannels && out.nLink[kChannels - 1] == 5000 + kChannels - 1;
}

// Runs one reading 200 times as a single timed unit and stops at the first failure. The closure
// keeps its own copy of one, because the argument may be a temporary that is gone before the
// closure runs.
std::function<bool()> many(const std::function<bool()>& one)
{
    return [one] {
        for (int i = 0; i < kRepeat; ++i)
            if (!one()) return false;
        return true;
    };
}

void BM_ChannelStatesRead(benchmark::State& state)
{
    // Allocated once outside the loop, so the iterations measure reading and not allocation.
    auto caller = std::make_unique<CallerStates>();
    for (auto _ : state)
        if (!readStates(*caller)) state.SkipWithError("states not read");
}
BENCHMARK(BM_ChannelStatesRead)->Unit(benchmark::kMicrosecond);

// The baseline for BM_ChannelStatesRead: the same text is parsed, but no values are picked out.
void BM_ChannelStatesBareParse(benchmark::State& state)
{
    for (auto _ : state)
        if (!bareParse(statesText())) state.SkipWithError("states not parsed");
}
BENCHMARK(BM_ChannelStatesBareParse)->Unit(benchmark::kMicrosecond);

void BM_ArmingDetailRead(benchmark::State& state)
{
    auto out = std::make_unique<tagCTRL_ARM_DISARM_PARAM_EX_OUT>();
    // The record's size is set once here, and the same record is passed to each read.
    out->dwSize = sizeof *out;
    for (auto _ : state)
        if (!readDetail(*out)) state.SkipWithError("detail not read");
}
BENCHMARK(BM_ArmingDetailRead)->Unit(benchmark::kMicrosecond);

// The baseline for BM_ArmingDetailRead, on the same refusal text.
void BM_ArmingDetailBareParse(benchmark::State& state)
{
    for (auto _ : state)
        if (!bareParse(detailText())) state.SkipWithError("detail not parsed");
}
BENCHMARK(BM_ArmingDetailBareParse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The registered benchmarks run first; the paired comparisons below are separate measurements
    // with their own output records.
    benchmark::RunSpecifiedBenchmarks();
    using talvo::bench::PairTimes;
    auto caller = std::make_unique<CallerStates>();
    PairTimes stateTimes;
    // Both sides get the same repeat count and the same clock, threadCpuSeconds, so the ratio
    // reflects the work and not the way it was timed. The lambdas hold caller by reference, so it
    // has to live until alternate returns.
    if (talvo::bench::alternate(
            21,
            [&] { return talvo::bench::timed(many([&] { return readStates(*caller); }), talvo::bench::threadCpuSeconds); },
            [&] { return talvo::bench::timed(many([] { return bareParse(statesText()); }), talvo::bench::threadCpuSeconds); },
            stateTimes))
        talvo::bench::printPair("getChannelsState, 256 channels of each kind x200", "read into caller arrays",
                                "jsoncpp parse of the same text", stateTimes);
    auto out = std::make_unique<tagCTRL_ARM_DISARM_PARAM_EX_OUT>();
    out->dwSize = sizeof *out;
    PairTimes detailTimes;
    // Same arrangement for the refusal, with times of its own so that the two comparisons do not
    // mix.
    if (talvo::bench::alternate(
            21, [&] { return talvo::bench::timed(many([&] { return readDetail(*out); }), talvo::bench::threadCpuSeconds); },
            [&] { return talvo::bench::timed(many([] { return bareParse(detailText()); }), talvo::bench::threadCpuSeconds); },
            detailTimes))
        talvo::bench::printPair("arming refusal, 256 sources + 256 links x200", "read into the caller's output part",
                                "jsoncpp parse of the same text", detailTimes);
    return 0;
}

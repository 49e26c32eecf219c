// Door and call-state exchanges built and read through the request rows
// beside the same texts written and read with the SDK's JSON value alone.
// One exchange: the door object's instance request and its reply, the door
// opening and its reply, the call-state request and its reply (state text to
// number). Both sides write the same documents (compact, keys sorted as the
// value keeps them) and read the same replies. The rows should cost at most
// 1.5 times the bare JSON work.
#include "netsdk/requests/ReqAccessControl.h"
#include "netsdk/requests/ReqVideoTalkPhone.h"
#include "netsdk/transport/platform/JsonValue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

constexpr uint32_t kSession = 77;
constexpr uint32_t kId = (0x1234u << 8) | 43u;
constexpr uint32_t kObject = 0x5101;
const char kInstanceReply[] = R"({"id":1193003,"result":20737,"session":77})";
const char kOpenReply[] = R"({"id":1193003,"result":true,"params":null,"session":77})";
const char kStateReply[] = R"({"id":1193003,"result":true,"params":{"callState":"Ringing"},"session":77})";

// The length of a request text (freed here); with DOMAIN_BENCH_PRINT set the
// first texts are printed, to compare both sides.
std::size_t take(IPDU& request)
{
    int length = 0;
    std::unique_ptr<char[]> owned(request.Serialize(length));
    if (std::getenv("DOMAIN_BENCH_PRINT") != nullptr) std::printf("rows: %s\n", owned.get());
    return static_cast<std::size_t>(length);
}
std::size_t take(const std::string& text)
{
    if (std::getenv("DOMAIN_BENCH_PRINT") != nullptr) std::printf("json: %s\n", text.c_str());
    return text.size();
}

void BM_ExchangesThroughRows(benchmark::State& state)
{
    tagNET_GET_VTP_CALLSTATE query{};
    query.dwSize = sizeof query;
    std::strcpy(query.szCallID, "call-0001");
    std::size_t bytes = 0;
    for (auto _ : state) {
        CReqAccessControlInstance instance(1);
        instance.SetRequestInfo({kSession, kId, 0});
        bytes += take(instance);
        benchmark::DoNotOptimize(instance.Deserialize(kInstanceReply, sizeof kInstanceReply - 1));

        CReqAccessControlOpenDoor open;
        open.SetRequestInfo({kSession, kId, instance.m_object});
        bytes += take(open);
        benchmark::DoNotOptimize(open.Deserialize(kOpenReply, sizeof kOpenReply - 1));

        CReqVTPCallState call;
        call.SetRequestInfo({kSession, kId, kObject}, query);
        bytes += take(call);
        benchmark::DoNotOptimize(call.Deserialize(kStateReply, sizeof kStateReply - 1));
        benchmark::DoNotOptimize(call.m_info.emCallState);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExchangesThroughRows)->Iterations(100000);

std::string envelope(const char* method, uint32_t object, const NetSDK::Json::Value& params)
{
    NetSDK::Json::Value root;
    root["method"] = method;
    root["session"] = kSession;
    root["id"] = kId;
    if (object != 0) root["object"] = object;
    root["params"] = params;
    return root.toFastString();
}

void BM_ExchangesWithTheJsonValueAlone(benchmark::State& state)
{
    static const char* const kStates[] = {"",           "Idle",        "Calling",   "Called", "Ringing",
                                          "Connecting", "Connecting2", "Disconnect"};
    std::size_t bytes = 0;
    for (auto _ : state) {
        NetSDK::Json::Value params;
        params["Channel"] = 1;
        std::string text = envelope("accessControl.factory.instance", 0, params);
        bytes += take(text);
        NetSDK::Json::Value reply;
        NetSDK::Json::Reader().parse(kInstanceReply, reply, false);
        const uint32_t object = reply["result"].asUInt();

        text = envelope("accessControl.openDoor", object, NetSDK::Json::Value());
        bytes += take(text);
        NetSDK::Json::Value open;
        NetSDK::Json::Reader().parse(kOpenReply, open, false);
        benchmark::DoNotOptimize(open["result"].asBool());

        NetSDK::Json::Value call;
        call["callID"] = "call-0001";
        text = envelope("VideoTalkPhone.getCallState", kObject, call);
        bytes += take(text);
        NetSDK::Json::Value st;
        NetSDK::Json::Reader().parse(kStateReply, st, false);
        const std::string word = st["params"]["callState"].asString();
        int found = 0;
        for (int i = 0; i < 8; ++i)
            if (::strcasecmp(kStates[i], word.c_str()) == 0) found = i;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExchangesWithTheJsonValueAlone)->Iterations(100000);

}  // namespace

BENCHMARK_MAIN();

// The door opening on the main road, CLIENT_ControlDevice(254), against the
// demo device on loopback, beside the same three exchanges (the door object,
// the opening, the object's end) sent as bare JSON-RPC calls. Real time per
// opening; the SDK's road should cost at most 1.2 times the bare calls.
#include <benchmark/benchmark.h>

#include <memory>

#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/requests/ReqAccessControl.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoVideoTalk.h"

namespace {

using talvo::demo::DemoDevice;
using talvo::demo::DemoDomain;
using talvo::demo::DemoVideoTalk;

struct Station {
    Station()
    {
        domain.install(device);
        device.start();
        CLIENT_Init(nullptr, 0);
        int error = 0;
        login = CLIENT_LoginEx2("127.0.0.1", device.port(), "bench", "bench", 20, nullptr, nullptr, &error);
    }
    ~Station()
    {
        CLIENT_Logout(login);
        CLIENT_Cleanup();
    }
    DemoDomain domain{DemoVideoTalk::objects()};
    DemoVideoTalk phone{domain};
    DemoDevice device;
    LLONG login = 0;
};

Station& station()
{
    static Station s;
    return s;
}

void BM_ControlDevice254(benchmark::State& state)
{
    Station& s = station();
    tagNET_CTRL_ACCESS_OPEN open{sizeof open, 1, {nullptr}};
    for (auto _ : state) {
        if (CLIENT_ControlDevice(s.login, 254, &open, 2000) == 0) state.SkipWithError("door refused");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ControlDevice254)->UseRealTime()->Iterations(2000);

void BM_BareJsonRpcCalls(benchmark::State& state)
{
    Station& s = station();
    auto* device = reinterpret_cast<afk_device_s*>(s.login);
    for (auto _ : state) {
        CReqAccessControlInstance instance(1);
        instance.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
        if (qxcore::JsonRpcCall(device, &instance, 2000) < 0) state.SkipWithError("no object");
        CReqAccessControlOpenDoor open;
        open.SetRequestInfo(qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx));
        if (qxcore::JsonRpcCall(device, &open, 2000) < 0) state.SkipWithError("door refused");
        CReqAccessControlDestroy destroy;
        destroy.SetRequestInfo(qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx));
        qxcore::JsonRpcCall(device, &destroy, -1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BareJsonRpcCalls)->UseRealTime()->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();

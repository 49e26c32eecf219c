// The bridge to the outside network library, against the test stand-in
// library (libavnetsdk.so beside this program, its call log off):
//
//   TalkSendData: 100,000 CLIENT_TalkSendData of 320-byte frames on a talk
//     of a bridge device, beside 100,000 direct calls of the library's
//     "AV_SendTalkData" with the same frames. The bridge should cost at most
//     1.5 times the direct call.
//   ControlDevice: 1,000 waited CLIENT_ControlDevice(0) on a device of the
//     SDK's own (the demo device on loopback) while 1,000 devices of the
//     library are logged in, beside the same with none logged in. At most
//     1.1 times.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/avnetsdk-standin/StandIn.h"
#include "tools/demo-device/DemoControl.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

constexpr int kFrames = 100000;
constexpr int kFrameSize = 320;
constexpr int kCommands = 1000;
constexpr int kBridgeDevices = 1000;

// Starting a talk takes a callback, but the benchmark has no use for what arrives.
void onTalk(LLONG, char*, uint32_t, uint8_t, LLONG) {}

// The input record handed directly to the library's send entry. On a 64-bit platform its fields
// take 4 + 4 + 8 + 4 + 4 = 24 bytes; reserved0 fills the space that aligns the pointer, so the
// order and widths must stay as they are.
struct SendTalkIn {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pData;
    int32_t nDataLen;
    uint32_t reserved1;
};

// Times sending on one talk in two ways, through the SDK call and through the library's own entry.
// Returns 0 once the pair is printed and 1 when the setup or either side fails.
int benchTalk()
{
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = "bench";
    o.password = "bench";
    o.forcedRefusal = 10;
    o.thirdProtocolPort = 37777;
    talvo::demo::DemoDevice device(o);
    if (!device.start()) return 1;
    avstandin::Reset();
    avstandin::SetLogin({true, 0, 0, "x", 4, 0, 0, 0, 0});
    int error = 0;
    const LLONG login = CLIENT_LoginEx2("127.0.0.1", device.port(), "bench", "bench", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                                        nullptr, &error);
    // A login that succeeds is not enough: the manager must know the handle, or the talk would not
    // go through the bridge being measured.
    if (login == 0 || !GetAVNetSDKMgr().IsDeviceValid(login)) {
        std::fprintf(stderr, "no bridge login (%d)\n", error);
        return 1;
    }
    const LLONG talk = CLIENT_StartTalkEx(login, onTalk, 0);
    using FnSend = int (*)(void*, const void*);
    // Opening a library that is already loaded gives another reference to the same copy, so the
    // direct calls see the talk the bridge opened. The dlclose below gives back this reference.
    void* lib = ::dlopen((CAVNetSDKMgr::LibraryFolder() + "/" + CAVNetSDKMgr::LibraryName()).c_str(), RTLD_NOW);
    auto send = lib != nullptr ? reinterpret_cast<FnSend>(::dlsym(lib, "AV_SendTalkData")) : nullptr;
    if (talk == 0 || send == nullptr) {
        std::fprintf(stderr, "no talk or no library entry\n");
        return 1;
    }
    // Turned off after the setup and before the timing, so that logging adds no cost to either
    // side.
    avstandin::SetRecording(false);
    std::vector<char> frame(kFrameSize, 0x55);
    talvo::bench::PairTimes times;
    const bool ok = talvo::bench::alternate(
        21,
        [&] {
            return talvo::bench::timed([&] {
                // Each send is checked, so a run of quickly failing calls cannot pass for a fast
                // one.
                for (int i = 0; i < kFrames; ++i)
                    if (CLIENT_TalkSendData(talk, frame.data(), kFrameSize) != kFrameSize) return false;
                return true;
            });
        },
        [&] {
            return talvo::bench::timed([&] {
                // The talk handle is passed to the library as its pointer, so both sides send on
                // the same talk. This relies on the SDK handle having the library handle's value.
                void* handle = reinterpret_cast<void*>(static_cast<intptr_t>(talk));
                for (int i = 0; i < kFrames; ++i) {
                    // The 24 is the record's size and must follow any change to SendTalkIn.
                    SendTalkIn in{24, 0, frame.data(), kFrameSize, 0};
                    if (send(handle, &in) == 0) return false;
                }
                return true;
            });
        },
        times);
    // Teardown comes before the test of ok, so a failed side still closes its talk and login.
    CLIENT_StopTalkEx(talk);
    CLIENT_Logout(login);
    ::dlclose(lib);
    if (!ok) {
        std::fprintf(stderr, "a talk side failed\n");
        return 1;
    }
    talvo::bench::printPair("Talk frames 320 B x100000", "CLIENT_TalkSendData through the bridge",
                            "AV_SendTalkData of the library called directly", times);
    return 0;
}

// Times the same commands on the same login with and without a crowd of bridge devices, to show
// whether their number slows a device that does not use the bridge.
int benchControl()
{
    talvo::demo::DemoDevice device;
    talvo::demo::DemoControl control;
    control.install(device);
    if (!device.start()) return 1;
    avstandin::Reset();
    avstandin::SetRecording(false);
    int error = 0;
    const LLONG login = CLIENT_LoginEx2("127.0.0.1", device.port(), "bench", "bench", 20, nullptr, nullptr, &error);
    // The opposite of the check in benchTalk: here the handle must not belong to the bridge.
    if (login == 0 || GetAVNetSDKMgr().IsDeviceValid(login)) {
        std::fprintf(stderr, "no login of the SDK's own (%d)\n", error);
        return 1;
    }
    std::vector<LLONG> bridged;
    // Tops the list up to 1,000, so a call with the list already full logs nothing in. The count
    // must match exactly, which also catches a device left over from elsewhere.
    auto loginBridged = [&] {
        while (bridged.size() < static_cast<std::size_t>(kBridgeDevices)) {
            int e = 0;
            LLONG h = GetAVNetSDKMgr().Login("127.0.0.2", 37777, 37777, "bench", "bench", nullptr, &e);
            if (h == 0) return false;
            bridged.push_back(h);
        }
        return GetAVNetSDKMgr().DeviceCount() == static_cast<std::size_t>(kBridgeDevices);
    };
    // Works on an empty list too, when it merely confirms that the manager holds no device.
    auto logoutBridged = [&] {
        for (LLONG h : bridged) CLIENT_Logout(h);
        bridged.clear();
        return GetAVNetSDKMgr().DeviceCount() == 0;
    };
    auto commands = [&] {
        for (int i = 0; i < kCommands; ++i) {
            if (CLIENT_ControlDevice(login, 0, nullptr, 2000) == 0) return false;
            // Clears after commands 100, 200 and so on up to 1,000, ten times a run, so both sides
            // carry the same cost.
            if (i % 100 == 99) control.clear();  // the device's log stays small
        }
        return true;
    };
    talvo::bench::PairTimes times;
    // Logging the devices in or out happens before timed starts, so the figures hold the commands
    // alone. A side that cannot reach its device count returns -1.0 in place of a time.
    const bool ok = talvo::bench::alternate(
        21, [&] { return loginBridged() ? talvo::bench::timed(commands) : -1.0; },
        [&] { return logoutBridged() ? talvo::bench::timed(commands) : -1.0; }, times);
    // Devices may still be logged in, depending on which side ran last or failed, so they are
    // released before the SDK's own login ends.
    logoutBridged();
    CLIENT_Logout(login);
    if (!ok) {
        std::fprintf(stderr, "a control side failed\n");
        return 1;
    }
    talvo::bench::printPair("Control type 0 x1000 on an SDK device", "with 1,000 bridge devices logged in",
                            "with no bridge device", times);
    return 0;
}

}  // namespace

int main()
{
    // The library is checked first, so the SDK is not started without it.
    if (!GetAVNetSDKMgr().IsLoaded() || CLIENT_Init(nullptr, 0) != 1) {
        std::fprintf(stderr, "the stand-in library is not beside this program, or the SDK did not start\n");
        return 1;
    }
    int rc = benchTalk();
    // The control benchmark runs only after a successful talk benchmark, while the cleanup runs in
    // both cases.
    if (rc == 0) rc = benchControl();
    CLIENT_Cleanup();
    return rc;
}

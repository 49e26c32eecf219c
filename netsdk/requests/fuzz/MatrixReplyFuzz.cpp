// libFuzzer entry point: one device reply read by a matrix reader: the camera
// list (and its copy into caller records), the product definition, the
// picture-in-picture channels, the composite capabilities, the monitor-wall
// configuration, the screen information, the power state or the channel
// counts. The first byte picks the reader; the rest is the reply text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "netsdk/requests/ProductDefinition.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/ReqDevCaps.h"
#include "netsdk/requests/ReqMatrix.h"

namespace {

// Parses one reply with the chosen matrix reader, or with a plain JSON parse followed by
// deserialize for the two structures that are read from "params" directly. The results are then
// held against their limits: counts, enum ranges, size members and closed texts. The camera branch
// goes one step further and copies each kept camera into a caller's record, which tests the copy's
// own limits too.
void terminatedText(const char* text, std::size_t size)
{
    if (::strnlen(text, size) == size) __builtin_trap();
}

// Two caller cameras of two inputs each, the way an application lays them out.
void copyCameras(const CReqMatrixGetCameraAll& r)
{
    tagQX_VIDEO_INPUTS inputs[2];
    // The clearing comes before dwSize is set, since it would wipe the sizes.
    std::memset(static_cast<void*>(inputs), 0, sizeof inputs);
    inputs[0].dwSize = inputs[1].dwSize = sizeof inputs[0];
    auto camera = std::make_unique<tagQX_MATRIX_CAMERA_INFO>();
    for (const QXCameraInfo& c : r.m_cameras) {
        // Each camera starts from a cleared record, so values of the previous one can't hide a
        // missing write. This also wipes the sizes, the pointer and the room, which is why they
        // are set again on every turn.
        std::memset(static_cast<void*>(camera.get()), 0, sizeof *camera);
        camera->dwSize = sizeof *camera;
        camera->stuRemoteDevice.dwSize = sizeof camera->stuRemoteDevice;
        camera->stuRemoteDevice.pstuVideoInputs = inputs;
        // Must match the length of inputs, as it is the only thing that tells the copy how many
        // entries it may fill.
        camera->stuRemoteDevice.nMaxVideoInputCount = 2;
        CReqMatrixGetCameraAll::CopyCameraInfo(c, *camera);
        terminatedText(camera->szName, sizeof camera->szName);
        terminatedText(camera->stuRemoteDevice.szAddress, sizeof camera->stuRemoteDevice.szAddress);
        terminatedText(camera->stuRemoteDevice.szPassword, sizeof camera->stuRemoteDevice.szPassword);
        if (camera->stuRemoteDevice.nRetVideoInputCount > 2) __builtin_trap();
        if (camera->emStreamType < 0 || camera->emStreamType > 9 || camera->emChannelType < 0 ||
            camera->emChannelType > 5)
            __builtin_trap();
        // The second entry is the last one with room. The array is not cleared between cameras, so
        // this may be the text of an earlier one, which must be closed as well.
        terminatedText(inputs[1].szMainStreamUrl, sizeof inputs[1].szMainStreamUrl);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int length = static_cast<int>(reply.size());
    switch (data[0] % 8) {
    case 0: {
        CReqMatrixGetCameraAll r;
        // The limit has to be set before the reading it applies to.
        r.SetKeepLimit(4);
        r.Deserialize(reply.c_str(), length);
        // The total may exceed what was kept, but not the other way round: 4 kept of 10 passes, 4
        // kept of 3 traps.
        if (r.m_cameras.size() > 4 || r.m_total < static_cast<int>(r.m_cameras.size())) __builtin_trap();
        copyCameras(r);
        break;
    }
    case 1: {
        NetSDK::Json::Value v;
        // The parser's result is not looked at, so deserialize also meets whatever value a broken
        // text leaves behind.
        NetSDK::Json::Reader().parse(reply, v, false);
        auto d = std::make_unique<tagQX_PRODUCTION_DEFNITION>();
        deserialize(v["params"], *d);
        terminatedText(d->szDevType, sizeof d->szDevType);
        terminatedText(d->szPtzProtocolList, sizeof d->szPtzProtocolList);
        for (const auto& scene : d->stuVideoAnalyse.szSupportScenes) terminatedText(scene, sizeof scene);
        if (d->dwVideoStandards > 3 || d->dwLightingControlMode > 7) __builtin_trap();
        break;
    }
    case 2: {
        NetSDK::Json::Value v;
        NetSDK::Json::Reader().parse(reply, v, false);
        auto p = std::make_unique<PICINPIC_CHANNEL>();
        deserialize(v["params"], *p);
        // A count of 255 is accepted only from a list at least that long: 300 entries may end up
        // as 255, 10 entries may not.
        if (p->byChannelNum == 255 && v["params"]["definition"].size() < 255) __builtin_trap();
        break;
    }
    case 3: {
        auto r = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
        r->Deserialize(reply.c_str(), length);
        if (r->m_out.nModeCount < 0 || r->m_out.nModeCount > 64) __builtin_trap();
        break;
    }
    case 4: {
        CReqGetPowerState r;
        r.Deserialize(reply.c_str(), length);
        for (const tagQX_POWER_INFO& p : r.m_powers)
            if (p.dwSize != sizeof p) __builtin_trap();
        break;
    }
    case 5: {
        CReqMonitorWallGetTVInfo r;
        r.Deserialize(reply.c_str(), length);
        break;
    }
    case 6: {
        CReqLogicDevMgrGetVideoInChn r;
        r.Deserialize(reply.c_str(), length);
        break;
    }
    // Only remainder 7 gets here.
    default: {
        CReqConfigMonitorWall r(true);
        r.Deserialize(reply.c_str(), length);
        break;
    }
    }
    return 0;
}

// The matrix module's split-screen objects: "split" requests over JSON-RPC.
#include <memory>
#include <string>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/requests/ReqSplit.h"

namespace {

constexpr int kNoDevice = static_cast<int>(NET_INVALID_HANDLE);
constexpr int kByChannel = 0;
constexpr int kByCompositeId = 1;
constexpr const char* kInstanceByComposite = "split.factory.instanceByCompositeID";

// The caller's split object, or one made for the channel and destroyed
// when the call is over.
class SplitObject {
public:
    SplitObject(CMatrixFunMdl& matrix, afk_device_s* device, int channel, uint32_t object, int waitMs)
        : m_matrix(matrix), m_device(device), m_object(object), m_waitMs(waitMs)
    {
        if (m_object == 0) {
            m_result = m_matrix.SplitInstance(device, channel, m_object, waitMs);
            m_own = m_result >= 0;
        }
    }
    ~SplitObject()
    {
        if (m_own) m_matrix.SplitDestroy(m_device, m_object, m_waitMs);
    }
    SplitObject(const SplitObject&) = delete;
    SplitObject& operator=(const SplitObject&) = delete;
    // 0, or why there is no object.
    int Result() const { return m_result; }
    uint32_t Id() const { return m_object; }

private:
    CMatrixFunMdl& m_matrix;
    afk_device_s* m_device;
    uint32_t m_object;
    int m_waitMs;
    int m_result = 0;
    bool m_own = false;
};

// One tour request on the split object: `request` is sent with the object's
// id when the device lists its method.
int OnSplitObject(CMatrixFunMdl& matrix, afk_device_s* device, int channel, uint32_t object, int waitMs, IREQ& request)
{
    if (device == nullptr) return kNoDevice;
    if (!matrix.IsMethodSupported(device, request.m_method, waitMs)) return qxcore::kUnsupported;
    SplitObject split(matrix, device, channel, object, waitMs);
    if (split.Result() < 0) return split.Result();
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, split.Id(), ChannelKind::JsonCallEx));
    return qxcore::JsonRpcCall(device, &request, waitMs);
}

}  // namespace

int CMatrixFunMdl::SplitInstance(afk_device_s* device, const SPLIT_INSTANCE_PARAM& param, uint32_t& object, int waitMs)
{
    if (device == nullptr) return kNoDevice;
    std::string composite;
    if (param.nType == kByCompositeId) {
        if (param.pszCompositeID == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
        if (!IsMethodSupported(device, kInstanceByComposite, waitMs)) return qxcore::kUnsupported;
        composite = param.pszCompositeID;
    } else if (!IsCompositeChannel(device, param.nChannel, &composite)) {
        // An output channel of its own (no method check, as for a
        // composite channel).
        CReqSplitInstance request(param.nChannel);
        request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
        const int r = qxcore::JsonRpcCall(device, &request, waitMs);
        if (r < 0) return r;
        object = request.m_object;
        return 0;
    }
    // A composite screen of a monitor wall, by its id.
    CReqSplitInstance request(composite.c_str());
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    const int r = qxcore::JsonRpcCall(device, &request, waitMs);
    if (r < 0) return r;
    object = request.m_object;
    return 0;
}

int CMatrixFunMdl::SplitInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs)
{
    return SplitInstance(device, SPLIT_INSTANCE_PARAM{kByChannel, channel, nullptr}, object, waitMs);
}

int CMatrixFunMdl::SplitDestroy(afk_device_s* device, uint32_t object, int waitMs)
{
    if (device == nullptr) return kNoDevice;
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    CReqSplitDestroy request;
    request.SetRequestInfo(p.nSessionID, p.nRequestID, p.nObjectID);
    return qxcore::BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
}

int CMatrixFunMdl::SplitEnableTour(afk_device_s* device, int channel, bool enable, uint32_t object, int waitMs)
{
    CReqSplitEnableTour request;
    request.m_enable = enable;
    return OnSplitObject(*this, device, channel, object, waitMs, request);
}

int CMatrixFunMdl::SplitIsTourEnabled(afk_device_s* device, int channel, bool& enabled, uint32_t object, int waitMs)
{
    CReqSplitIsTourEnabled request;
    const int r = OnSplitObject(*this, device, channel, object, waitMs, request);
    if (r >= 0) enabled = request.m_enable;
    return r;
}

int CMatrixFunMdl::SplitIsTourStarted(afk_device_s* device, int channel, bool& running, uint32_t object, int waitMs)
{
    CReqSplitIsTourStarted request;
    const int r = OnSplitObject(*this, device, channel, object, waitMs, request);
    if (r >= 0) running = request.m_started;
    return r;
}

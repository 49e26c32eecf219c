// The request objects as the codecs of the capability types: each codec
// lets its request object write the request's "params" and read the reply,
// then copies the request's record into the reader's full-length one.
#include <memory>
#include <new>

#include "netsdk/config/DevCaps.h"
#include "netsdk/requests/ReqDevCaps.h"

using NetSDK::Json::Value;

namespace {

// The members the request object writes under "params", over those the
// reader wrote already.
bool mergeParams(IREQ& request, Value& params)
{
    Value root;
    // On a false return params is untouched, because nothing is copied until the request object
    // has finished writing.
    if (!request.OnSerialize(root)) return false;
    const Value& written = root["params"];
    // Copying key by key keeps the members the request object does not name and replaces those it
    // does: params {a:1, b:2} merged with {b:3} gives {a:1, b:3}.
    for (const std::string& key : written.getMemberNames()) params[key] = written[key];
    return true;
}

template <typename T>
const T& inOf(const DevCapsQuery& query)
{
    // The cast is unchecked: query.in must be non-null and point to the T that belongs to the
    // capability type being asked.
    return *static_cast<const T*>(query.in);
}

// A request that reads its answer into its own record `m_caps`.
template <typename Request, typename Out>
DevCapsCodec answerInto()
{
    // Only answer is assigned here; request keeps the value DevCapsCodec gives it by default.
    DevCapsCodec c;
    c.answer = [](const DevCapsQuery&, const Value& reply, void* out) {
        Request request;
        if (!request.OnDeserialize(reply)) return false;
        // The conversion runs only after a successful read, so a refused reply leaves the caller's
        // record as it was.
        Request::InterfaceParamConvert(&request.m_caps, static_cast<Out*>(out));
        return true;
    };
    return c;
}

// Shared by both lambdas below, so the request and the reading of its reply use the same
// capability name.
constexpr char kFishEye[] = "VideoInFishEye";

DevCapsCodec fishEye()
{
    DevCapsCodec c;
    c.request = [](const DevCapsQuery&, Value& params) {
        CReqDevVideoInGetCapsEx request;
        request.SetRequestInfo({}, kFishEye);
        mergeParams(request, params);
    };
    c.answer = [](const DevCapsQuery&, const Value& reply, void* out) {
        // The object that wrote the request no longer exists at this point, so a new one is given
        // the same name before it reads the reply.
        CReqDevVideoInGetCapsEx request;
        request.SetRequestInfo({}, kFishEye);
        if (!request.OnDeserialize(reply)) return false;
        CReqDevVideoInGetCapsEx::InterfaceParamConvert(request.GetCaps(),
                                                       static_cast<tagNET_OUT_VIDEOIN_FISHEYE_CAPS*>(out));
        return true;
    };
    return c;
}

DevCapsCodec composite()
{
    DevCapsCodec c;
    c.request = [](const DevCapsQuery& query, Value& params) {
        auto request = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
        request->SetRequestInfo({}, inOf<tagNET_IN_COMPOSITE_CAPS>(query));
        mergeParams(*request, params);
    };
    c.answer = [](const DevCapsQuery&, const Value& reply, void* out) {
        auto request = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
        if (!request->OnDeserialize(reply)) return false;
        CReqMonitorWallManagerGetCompositeCaps::InterfaceParamConvert(&request->m_out,
                                                                      static_cast<tagNET_OUT_COMPOSITE_CAPS*>(out));
        return true;
    };
    return c;
}

DevCapsCodec encode()
{
    DevCapsCodec c;
    c.request = [](const DevCapsQuery& query, Value& params) {
        std::unique_ptr<CReqEncodeGetCfgCaps> request(new (std::nothrow) CReqEncodeGetCfgCaps);
        // The nothrow allocation gives null instead of throwing; params then stays as the reader
        // wrote it.
        if (request == nullptr) return;
        request->SetRequestInfo({}, inOf<tagNET_IN_ENCODE_CFG_CAPS>(query), query.videoStandard);
        mergeParams(*request, params);
    };
    c.answer = [](const DevCapsQuery& query, const Value& reply, void* out) {
        std::unique_ptr<CReqEncodeGetCfgCaps> request(new (std::nothrow) CReqEncodeGetCfgCaps);
        if (request == nullptr) return false;
        // The input record and video standard are set again on this new object, so query.in must
        // still be valid when the reply is read, not only when the request is written.
        request->SetRequestInfo({}, inOf<tagNET_IN_ENCODE_CFG_CAPS>(query), query.videoStandard);
        if (!request->OnDeserialize(reply)) return false;
        CReqEncodeGetCfgCaps::InterfaceParamConvert(&request->m_out, static_cast<tagNET_OUT_ENCODE_CFG_CAPS*>(out));
        return true;
    };
    return c;
}

// Thermography and radiometry: the free readers and writers of their records.
template <typename In, typename Out>
DevCapsCodec typed()
{
    DevCapsCodec c;
    // The free writer fills params directly, so no merge step is needed.
    c.request = [](const DevCapsQuery& query, Value& params) { serialize(inOf<In>(query), params); };
    c.answer = [](const DevCapsQuery&, const Value& reply, void* out) {
        // The free reader takes only the "params" member, whereas the request objects above are
        // handed the whole reply.
        return deserialize(reply["params"], *static_cast<Out*>(out));
    };
    return c;
}

}  // namespace

// Ties each capability type to its codec. The records pass through void pointers, so the compiler
// cannot check the pairing: the In and Out types named here must be the ones callers supply for
// that type.
void CDevCaps::ConnectRequestObjects()
{
    SetCodec(NET_DEVCAPS_SEQPOWER, answerInto<CReqSequencePowerGetCaps, tagNET_OUT_CAP_SEQPOWER>());
    SetCodec(NET_DEVCAPS_ENCODE_CFG, encode());
    SetCodec(NET_DEVCAPS_VIDEOIN_FISHEYE, fishEye());
    SetCodec(NET_DEVCAPS_COMPOSITE, composite());
    SetCodec(NET_DEVCAPS_VIDEO_DETECT, answerInto<CReqDevVideoDetect, tagNET_OUT_VIDEO_DETECT_CAPS>());
    SetCodec(NET_DEVCAPS_THERMOGRAPHY, typed<tagNET_IN_THERMO_GETCAPS, tagNET_OUT_THERMO_GETCAPS>());
    SetCodec(NET_DEVCAPS_RADIOMETRY, typed<tagNET_IN_RADIOMETRY_GETCAPS, tagNET_OUT_RADIOMETRY_GETCAPS>());
}

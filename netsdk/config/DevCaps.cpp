// Device capabilities by type.
#include "netsdk/config/DevCaps.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "netsdk/config/NewConfigUtil.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/ImageSize.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

const int kInvalidHandle = code(NET_INVALID_HANDLE);
const int kNoInstance = code(NET_ERROR_GET_INSTANCE);
const int kBadSize = code(NET_ERROR_INVALID_DWSIZE);

constexpr uint32_t kTraceSize = 0x9000001e;
// Sizes the heap buffer that Call allocates for one JSON reply; the text route in
// GetDevCaps_EncodeCfgCaps_F5 uses the larger buffer below.
constexpr uint32_t kReplySize = 64 * 1024;
constexpr uint32_t kTextReplySize = 102400;

// The device attribute block and its video standard.
constexpr int kAttributeType = 0;
constexpr int kAttributeLength = 22;
// Index of the video standard byte within the 22-byte attribute block, so it has to stay below
// kAttributeLength.
constexpr int kAttributeStandard = 10;
// Ability word whose non-zero value offers the text protocol.
constexpr int kWordTextEncodeCaps = 30;
// Bits of an image-size mask: one picture-size code each.
constexpr int kMaskBits = 32;
// At most this many "ImageSizeMask_Assi" masks are read.
constexpr unsigned kMaxAssiMasks = 32;

// Reads the leading dwSize of a record whose type is not known here. The copy through memcpy asks
// nothing of the pointer's alignment, but the record must be non-null, have at least four readable
// bytes and begin with its size.
uint32_t sizeOf(const void* record)
{
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    return size;
}

// A zeroed record of the full length with its size set.
template <typename T>
void resetRecord(T& record)
{
    // Clearing comes before setting dwSize, because the memset wipes the size as well.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.dwSize = sizeof record;
}

// The caller's record as a full-length copy.
template <typename T>
T fullCopy(const void* caller)
{
    T copy;
    resetRecord(copy);
    // ParamConvert leaves dwSize alone, so the copy keeps its full size whatever the caller
    // declared. Members beyond the end of a shorter caller record stay zero, and the checks made
    // on the copy see them as zero or null.
    CDevCaps::ParamConvert(caller, &copy);
    return copy;
}

// The stream entries carry a dwSize of their own, which the clearing of the outer record sets to
// zero, so each one is set again here. The reset also returns the resolution counts to 0, which
// appendSizes needs for a fresh list.
void resetEncodeOut(tagNET_OUT_ENCODE_CFG_CAPS& out)
{
    resetRecord(out);
    for (auto& e : out.stuMainFormatCaps) e.dwSize = sizeof e;
    for (auto& e : out.stuExtraFormatCaps) e.dwSize = sizeof e;
    for (auto& e : out.stuSnapFormatCaps) e.dwSize = sizeof e;
}

// Appends the picture size of every set bit of the mask, in rising order.
void appendSizes(tagNET_STREAM_CFG_CAPS& caps, uint32_t mask, int standard, const std::function<int(int)>& frameRate)
{
    // The bit number is itself the picture-size code. A mask of 0x5 has bits 0 and 2 set and
    // appends two entries, for code 0 and then code 2.
    for (int bit = 0; bit < kMaskBits; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        // The count comes from the record and indexes two arrays, so it is checked before each
        // write. Once the arrays are full the remaining higher bits are dropped.
        if (caps.nResolutionTypeNum < 0 || caps.nResolutionTypeNum >= NET_MAX_CAPTURE_SIZE_NUM) return;
        QX_RESOLUTION_INFO& r = caps.stuResolutionTypes[caps.nResolutionTypeNum];
        int width = 0, height = 0;
        imagesize::SizeOfCode(bit, standard, width, height);
        r.nWidth = static_cast<uint16_t>(width);
        r.nHeight = static_cast<uint16_t>(height);
        // The frame rate goes to the same index as the size above, and the count rises only after
        // both are written, so the two arrays stay parallel.
        caps.nResolutionFPSMax[caps.nResolutionTypeNum] = frameRate(bit);
        ++caps.nResolutionTypeNum;
    }
}

// The standards the table knows; any other counts as PAL.
int knownStandard(int standard) { return standard == imagesize::NTSC ? imagesize::NTSC : imagesize::PAL; }

// Names read from an array as their index in a table (0 when absent).
template <std::size_t N>
int namesToCodes(const Value& names, const std::array<const char*, N>& table, int32_t* codes, int capacity)
{
    // Anything but an array counts as an empty list and leaves the codes untouched.
    if (!names.isArray()) return 0;
    // Names beyond the capacity of the record's array are ignored, and the returned count is the
    // clamped one.
    const int n = std::min(static_cast<int>(names.size()), capacity);
    for (int i = 0; i < n; ++i) {
        const Value& name = names[static_cast<unsigned>(i)];
        // An unknown or non-string entry keeps its place with code 0 and is still counted. With
        // kPosConnectTypes, the names "RS485" and "foo" give the codes 3 and 0 and a count of 2.
        codes[i] = 0;
        if (!name.isString()) continue;
        // The search starts at 1 because index 0 stands for no match.
        for (std::size_t k = 1; k < N; ++k)
            if (name.asString() == table[k]) codes[i] = static_cast<int32_t>(k);
    }
    return n;
}

// The position in the table is the code written to the record, so "RS232" gives 2. Reordering the
// entries would change the codes callers receive.
constexpr std::array<const char*, 4> kPosConnectTypes = {"", "Net", "RS232", "RS485"};
constexpr std::array<const char*, 3> kPosProtocols = {"", "NONE", "POS"};

}  // namespace

// --- the table -------------------------------------------------------------------

namespace {
// Links a capability type to its reader. A new type needs a row here, and if it goes through
// RemoteObjectCaps or TypedRequestCaps also a row in kRemoteRows or kTypedRows.
constexpr CDevCaps::Row arCapFnList[] = {
    {NET_DEVCAPS_SEQPOWER, &CDevCaps::GetDevCaps_SequecePower},
    {NET_DEVCAPS_ENCODE_CFG, &CDevCaps::GetDevCaps_EncodeCfgCaps},
    {NET_DEVCAPS_VIDEOIN_FISHEYE, &CDevCaps::GetDevCaps_VideoInFishEyeCaps},
    {NET_DEVCAPS_COMPOSITE, &CDevCaps::GetDevCaps_CompositeCaps},
    {NET_DEVCAPS_VIDEO_DETECT, &CDevCaps::GetDevCaps_VideoDetectCaps},
    {NET_DEVCAPS_THERMOGRAPHY, &CDevCaps::GetDevCaps_ThermographyManagergetCaps},
    {NET_DEVCAPS_RADIOMETRY, &CDevCaps::GetDevCaps_RadiometryManagergetCaps},
    {NET_DEVCAPS_POS, &CDevCaps::GetDevCaps_PosCaps},
    {NET_DEVCAPS_USER_MNG, &CDevCaps::GetDevCaps_UserMngCaps},
};
}  // namespace

// Entry point for all types. The null check on the device is made here and not repeated in the
// readers, although Call dereferences the device; a direct call to a reader must therefore pass a
// valid one. A type without a row in the table is answered with kIllegalParam.
int CDevCaps::GetDevCaps(afk_device_s* device, int type, void* in, void* out, int waitMs)
{
    if (device == nullptr) return kInvalidHandle;
    if (in == nullptr || out == nullptr) return kIllegalParam;
    for (const Row& row : arCapFnList)
        if (row.type == type) return (this->*row.reader)(device, in, out, waitMs);
    return kIllegalParam;
}

bool CDevCaps::ParamConvert(const void* from, void* to)
{
    const uint32_t fromSize = sizeOf(from), toSize = sizeOf(to);
    // Both sizes must cover dwSize itself, otherwise the subtraction below would wrap round to a
    // huge length.
    if (fromSize < sizeof(uint32_t) || toSize < sizeof(uint32_t)) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceSize, "_ParamConvert: invalid dwSize");
        return false;
    }
    // A source of 12 bytes and a destination of 20 give 12 - 4 = 8 bytes to copy. The last 8 bytes
    // of the destination and its dwSize keep their values. Each dwSize must match real memory,
    // since nothing else bounds the copy.
    const uint32_t n = std::min(fromSize, toSize) - static_cast<uint32_t>(sizeof(uint32_t));
    std::memmove(static_cast<char*>(to) + sizeof(uint32_t), static_cast<const char*>(from) + sizeof(uint32_t), n);
    return true;
}

// A codec without an answer function is treated like no codec, so the readers call answer on a
// found codec without testing it, while request is optional and tested before use. The pointer
// refers into m_codecs, where adding other types does not move it.
const DevCapsCodec* CDevCaps::CodecOf(int type) const
{
    auto it = m_codecs.find(type);
    return it == m_codecs.end() || !it->second.answer ? nullptr : &it->second;
}

// --- one exchange ------------------------------------------------------------------

int CDevCaps::Call(afk_device_s* device, const char* method, uint32_t object, const Value& params, Value& reply,
                   int waitMs)
{
    // One sequence number serves both the request id and the transport call below, so the two must
    // come from the same PacketSequence result.
    const uint32_t sequence = m_host->PacketSequence();
    uint32_t session = 0;
    // The session stays 0 when the device has no get_info callback.
    if (device->get_info != nullptr) device->get_info(device, DeviceInfo::SessionId, &session);
    Value request;
    request["id"] = RequestId(sequence);
    request["method"] = method;
    // Object 0 means that no remote object is addressed, as in factory calls, and the member is
    // then left out.
    if (object != 0) request["object"] = object;
    request["params"] = params;
    request["session"] = session;
    const std::string text = WriteJson(request);
    // The non-throwing form of new turns an allocation failure into kNoMemory instead of an
    // exception.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReplySize]);
    if (buffer == nullptr) return kNoMemory;
    int length = 0, status = 0, restart = 0;
    const int r = m_newConfig.SysConfigInfo_Json(device, text.c_str(), sequence, buffer.get(), kReplySize, &length,
                                                 &status, &restart, waitMs, nullptr);
    if (r < 0) return r;
    // The reply has to be a JSON object before its members can be looked up by name; valid JSON of
    // another kind is refused too.
    if (!ParseJson(buffer.get(), reply) || reply.type() != NetSDK::Json::objectValue) return kRefused;
    const Value& result = reply["result"];
    // Just an explicit false is an error. A missing "result" or a number, such as the object id a
    // factory returns, passes as success.
    if (result.isBool() && !result.asBool()) return static_cast<int>(ParseErrorCode(reply));
    return 0;
}

// Asks a factory for a remote object and returns its id. Zero stands for a failed call as well as
// for an unusable id, so the reason for the failure is not passed on.
uint32_t CDevCaps::Instance(afk_device_s* device, const char* factory, const Value& params, int waitMs)
{
    Value reply;
    if (Call(device, factory, 0, params, reply, waitMs) < 0) return 0;
    const Value& id = reply["result"];
    // A plain true reports success but carries no id, so booleans are excluded before the
    // conversion to a number.
    return id.isIntegral() && !id.isBool() ? id.asUInt() : 0;
}

// --- the remote-object readers (types 1, 3, 4, 5) ------------------------------------

// How the factory and capability requests of a remote-object reader are made.
enum class FactoryParams { DeviceId, Channel, None };
// Selects the members RemoteObjectCaps itself puts into the capability request; the codec's
// request function may add more.
enum class CapsParams { None, FishEyeName, Composite };

// Describes the life of one remote object: factory, capability method, destroy. The type also
// picks the member of RemoteIn and RemoteOut in use, so the other columns must agree with it:
// DeviceId reads seqPower, Channel reads fishEye or detect, and Composite reads composite.
struct CDevCaps::RemoteCaps {
    int type;
    const char* factory;
    FactoryParams factoryParams;
    const char* method;
    CapsParams capsParams;
    const char* destroy;
};

namespace {
constexpr CDevCaps::RemoteCaps kRemoteRows[] = {
        {NET_DEVCAPS_SEQPOWER, "SequencePower.factory.instance", FactoryParams::DeviceId, "SequencePower.getCaps",
         CapsParams::None, "SequencePower.destroy"},
        {NET_DEVCAPS_VIDEOIN_FISHEYE, "devVideoInput.factory.instance", FactoryParams::Channel,
         "devVideoInput.getCapsEx", CapsParams::FishEyeName, "devVideoInput.destroy"},
        {NET_DEVCAPS_COMPOSITE, "monitorWallManager.factory.instance", FactoryParams::None,
         "monitorWallManager.getCompositeCaps", CapsParams::Composite, "monitorWallManager.destroy"},
        {NET_DEVCAPS_VIDEO_DETECT, "devVideoDetect.factory.instance", FactoryParams::Channel, "devVideoDetect.getCaps",
         CapsParams::None, "devVideoDetect.destroy"},
};

const CDevCaps::RemoteCaps& remoteRow(int type)
{
    for (const auto& r : kRemoteRows)
        if (r.type == type) return r;
    // Not reached by the four readers, each of which passes a type that has a row.
    return kRemoteRows[0];
}

// The full-length in record of a remote-object reader, its own members
// checked; false when the caller's record fails the check.
struct RemoteIn {
    tagNET_IN_CAP_SEQPOWER seqPower;
    tagNET_IN_VIDEOIN_FISHEYE_CAPS fishEye;
    tagNET_IN_COMPOSITE_CAPS composite;
    tagNET_IN_VIDEO_DETECT_CAPS detect;
    // Points at the one member filled by takeRemoteIn, inside this same object. A copied RemoteIn
    // would still point into the original.
    const void* record = nullptr;
};

bool takeRemoteIn(int type, const void* in, RemoteIn& r)
{
    switch (type) {
    case NET_DEVCAPS_SEQPOWER:
        r.seqPower = fullCopy<tagNET_IN_CAP_SEQPOWER>(in);
        r.record = &r.seqPower;
        // The copy is shallow: the device id string stays in the caller's memory and must live
        // until the call returns. A record too short to reach the pointer has null here and is
        // rejected.
        return r.seqPower.pszDeviceID != nullptr && *r.seqPower.pszDeviceID != '\0';
    case NET_DEVCAPS_VIDEOIN_FISHEYE:
        r.fishEye = fullCopy<tagNET_IN_VIDEOIN_FISHEYE_CAPS>(in);
        r.record = &r.fishEye;
        return true;
    case NET_DEVCAPS_COMPOSITE:
        r.composite = fullCopy<tagNET_IN_COMPOSITE_CAPS>(in);
        r.record = &r.composite;
        // The layout and count must be positive, which also turns away records that end before
        // these members.
        return r.composite.nChannelCount > 0 && r.composite.nLayoutWidth > 0 && r.composite.nLayoutHeight > 0;
    case NET_DEVCAPS_VIDEO_DETECT:
        r.detect = fullCopy<tagNET_IN_VIDEO_DETECT_CAPS>(in);
        r.record = &r.detect;
        return r.detect.nChannel >= 0;
    default: return false;
    }
}

// Meant for rows with FactoryParams::Channel. For the other types neither of the two members read
// here has been filled.
int channelOf(int type, const RemoteIn& r)
{
    return type == NET_DEVCAPS_VIDEOIN_FISHEYE ? r.fishEye.nChannel : r.detect.nChannel;
}

// The full-length out record of a type, zeroed with its size set.
union RemoteOut {
    // One member is in use at a time, the one resetRemoteOut chose by type. Since the members
    // share one address and start with dwSize, the codec and ParamConvert can be given the address
    // of the union.
    tagNET_OUT_CAP_SEQPOWER seqPower;
    tagNET_OUT_VIDEOIN_FISHEYE_CAPS fishEye;
    tagNET_OUT_COMPOSITE_CAPS composite;
    tagNET_OUT_VIDEO_DETECT_CAPS detect;
};

// The dwSize set here limits how much ParamConvert later copies to the caller, so the case must
// match the member the codec fills.
void resetRemoteOut(int type, RemoteOut& out)
{
    switch (type) {
    case NET_DEVCAPS_SEQPOWER: resetRecord(out.seqPower); break;
    case NET_DEVCAPS_VIDEOIN_FISHEYE: resetRecord(out.fishEye); break;
    case NET_DEVCAPS_COMPOSITE: resetRecord(out.composite); break;
    default: resetRecord(out.detect); break;
    }
}
}  // namespace

// Checks the caller's records, creates the remote object, asks it for its capabilities, decodes
// the reply into a local record and destroys the object. The caller's out record is written just
// after a successful decode, so it stays untouched on failure.
int CDevCaps::RemoteObjectCaps(afk_device_s* device, const RemoteCaps& row, void* in, void* out, int waitMs)
{
    if (in == nullptr || out == nullptr || sizeOf(in) == 0 || sizeOf(out) == 0) return kIllegalParam;
    RemoteIn request;
    if (!takeRemoteIn(row.type, in, request)) return kIllegalParam;
    const DevCapsCodec* codec = CodecOf(row.type);
    // The codec is looked up first, so a type without one causes no traffic to the device.
    if (codec == nullptr || !m_host->IsMethodSupported(device, row.method, waitMs)) return kUnsupported;

    Value factoryParams;
    switch (row.factoryParams) {
    case FactoryParams::DeviceId: factoryParams["DeviceID"] = request.seqPower.pszDeviceID; break;
    case FactoryParams::Channel: factoryParams["channel"] = channelOf(row.type, request); break;
    case FactoryParams::None: break;
    }
    // From here on the device holds an object for this call. Later failures are kept in r instead
    // of returning at once, so that the code reaches DestroyInstance.
    const uint32_t object = Instance(device, row.factory, factoryParams, waitMs);
    if (object == 0) return kNoInstance;

    Value params;
    if (row.capsParams == CapsParams::FishEyeName) {
        params["Name"] = "VideoInFishEye";
    } else if (row.capsParams == CapsParams::Composite) {
        const tagNET_IN_COMPOSITE_CAPS& c = request.composite;
        // The caller's count is limited to the size of anChannels before the array is read.
        const int n = std::min(c.nChannelCount, static_cast<int32_t>(NET_COMPOSITE_MAX_CHANNELS));
        for (int i = 0; i < n; ++i) params["channels"][static_cast<unsigned>(i)] = c.anChannels[i];
        // A layout of width 3 and height 2 is sent as "3x2".
        params["layout"] = std::to_string(c.nLayoutWidth) + "x" + std::to_string(c.nLayoutHeight);
    }
    const DevCapsQuery query{request.record, 0};
    // Runs after the built-in members are set, so the codec sees them and can extend them.
    if (codec->request) codec->request(query, params);
    Value reply;
    int r = Call(device, row.method, object, params, reply, waitMs);
    if (r >= 0) {
        RemoteOut full;
        resetRemoteOut(row.type, full);
        if (!codec->answer(query, reply, &full)) r = kRefused;
        else if (!ParamConvert(&full, out)) r = kBadSize;
    }
    // Runs after a failed exchange or decode too. Its outcome does not replace r, which still
    // reports the capability call.
    m_newConfig.DestroyInstance(device, row.destroy, object, waitMs);
    return r;
}

int CDevCaps::GetDevCaps_SequecePower(afk_device_s* device, void* in, void* out, int waitMs)
{
    return RemoteObjectCaps(device, remoteRow(NET_DEVCAPS_SEQPOWER), in, out, waitMs);
}
int CDevCaps::GetDevCaps_VideoInFishEyeCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return RemoteObjectCaps(device, remoteRow(NET_DEVCAPS_VIDEOIN_FISHEYE), in, out, waitMs);
}
int CDevCaps::GetDevCaps_CompositeCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return RemoteObjectCaps(device, remoteRow(NET_DEVCAPS_COMPOSITE), in, out, waitMs);
}
int CDevCaps::GetDevCaps_VideoDetectCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return RemoteObjectCaps(device, remoteRow(NET_DEVCAPS_VIDEO_DETECT), in, out, waitMs);
}

// --- the typed request readers (types 6 to 9) ------------------------------------------

enum class TypedParams { ChannelAll, TypeAll, Null };

// Here the method names are built from the object name: "POS" becomes "POS.getCaps". With instance
// set, ".factory.instance" and ".destroy" are added to the same name.
struct CDevCaps::TypedCaps {
    int type;
    const char* object;
    bool instance;  // the remote object is made first
    TypedParams params;
};

namespace {
// Thermography is the one row that creates a remote object; the other three call getCaps without
// one.
constexpr CDevCaps::TypedCaps kTypedRows[] = {
    {NET_DEVCAPS_THERMOGRAPHY, "ThermographyManager", true, TypedParams::ChannelAll},
    {NET_DEVCAPS_RADIOMETRY, "RadiometryManager", false, TypedParams::ChannelAll},
    {NET_DEVCAPS_POS, "POS", false, TypedParams::TypeAll},
    {NET_DEVCAPS_USER_MNG, "userManager", false, TypedParams::Null},
};

const CDevCaps::TypedCaps& typedRow(int type)
{
    for (const auto& r : kTypedRows)
        if (r.type == type) return r;
    // Not reached by the four typed readers, whose types all have a row.
    return kTypedRows[0];
}

// The channel of the thermography and radiometry in records.
struct ChannelIn {
    uint32_t dwSize;
    int32_t nChannel;
};
// One structure stands in for both in records, and the codecs receive it as theirs. The check
// compares sizes alone, so the position of nChannel must be kept equal by hand.
static_assert(sizeof(ChannelIn) == sizeof(tagNET_IN_THERMO_GETCAPS) &&
                  sizeof(ChannelIn) == sizeof(tagNET_IN_RADIOMETRY_GETCAPS),
              "channel in records");

union TypedOut {
    tagNET_OUT_THERMO_GETCAPS thermo;
    tagNET_OUT_RADIOMETRY_GETCAPS radiometry;
    tagNET_OUT_POS_GETCAPS pos;
    tagNET_OUT_USER_MNG_GETCAPS user;
};
}  // namespace

// Expects a record already reset by the caller: without a "caps" object nothing is written, and a
// "MaxNum" that is not an integer leaves nMaxNum as it was.
void CDevCaps::DeserializePosCaps(const Value& params, tagNET_OUT_POS_GETCAPS& out)
{
    const Value& caps = params["caps"];
    if (!caps.isObject()) return;
    out.nConnectTypeNum = namesToCodes(caps["ConnectType"], kPosConnectTypes, out.emConnectTypes, NET_POS_MAX_TYPES);
    out.nProtocolNum = namesToCodes(caps["Protocol"], kPosProtocols, out.emProtocols, NET_POS_MAX_TYPES);
    if (caps["MaxNum"].isIntegral()) out.nMaxNum = caps["MaxNum"].asInt();
}

// Serves two kinds of type: thermography and radiometry are decoded by a codec, POS and user
// management directly in the switch below. As in RemoteObjectCaps, the answer is built in a local
// record and copied out on success.
int CDevCaps::TypedRequestCaps(afk_device_s* device, const TypedCaps& row, void* in, void* out, int waitMs)
{
    if (in == nullptr || out == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "Parameters invalid!");
        return kIllegalParam;
    }
    const DevCapsCodec* codec = nullptr;
    // The default case of the switch below uses codec without a null test and relies on this
    // check. A further type decoded by a codec has to be added here as well.
    if (row.type == NET_DEVCAPS_THERMOGRAPHY || row.type == NET_DEVCAPS_RADIOMETRY) {
        codec = CodecOf(row.type);
        if (codec == nullptr) return kUnsupported;
    }
    // Channel 0 remains when the caller's record ends right after dwSize.
    ChannelIn channelIn{sizeof(ChannelIn), 0};
    const bool hasChannel = row.params == TypedParams::ChannelAll;
    if (hasChannel && !ParamConvert(in, &channelIn)) return kBadSize;
    // For the types without a channel nothing else of the in record is read, but a size below 4 is
    // rejected just as ParamConvert does for the others.
    if (!hasChannel && sizeOf(in) < sizeof(uint32_t)) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceSize, "_ParamConvert: invalid dwSize");
        return kBadSize;
    }
    const std::string object = row.object;
    uint32_t id = 0;
    if (row.instance) {
        Value factoryParams;
        factoryParams["channel"] = channelIn.nChannel;
        id = Instance(device, (object + ".factory.instance").c_str(), factoryParams, waitMs);
    }
    Value params;
    switch (row.params) {
    case TypedParams::ChannelAll:
        params["channel"] = channelIn.nChannel;
        params["name"] = "All";
        break;
    case TypedParams::TypeAll: params["type"] = "All"; break;
    case TypedParams::Null: break;
    }
    const DevCapsQuery query{&channelIn, 0};
    if (codec != nullptr && codec->request) codec->request(query, params);
    Value reply;
    int r = Call(device, (object + ".getCaps").c_str(), id, params, reply, waitMs);
    if (r >= 0) {
        // The union starts uninitialised, so each case resets its member before anything is filled
        // in.
        TypedOut full;
        const Value& answer = reply["params"];
        switch (row.type) {
        case NET_DEVCAPS_POS:
            resetRecord(full.pos);
            DeserializePosCaps(answer, full.pos);
            break;
        case NET_DEVCAPS_USER_MNG: {
            resetRecord(full.user);
            const Value& caps = answer["caps"];
            // Members that are missing or of another type are skipped and keep the zero from the
            // reset.
            if (caps["AccountLimitation"].isBool()) full.user.bAccountLimitation = caps["AccountLimitation"].asBool();
            if (caps["IndividualAccessFilter"].isBool())
                full.user.bIndividualAccessFilter = caps["IndividualAccessFilter"].asBool();
            if (caps["MaxPageSize"].isIntegral()) full.user.dwMaxPageSize = caps["MaxPageSize"].asUInt();
            break;
        }
        default:
            if (row.type == NET_DEVCAPS_THERMOGRAPHY) resetRecord(full.thermo);
            else resetRecord(full.radiometry);
            // The codec gets the whole reply, whereas the two direct cases read its "params".
            if (!codec->answer(query, reply, &full)) r = kRefused;
            break;
        }
        if (r >= 0 && !ParamConvert(&full, out)) r = kBadSize;
    }
    // The id is 0 when the row asks for no object or the factory returned none, and then there is
    // nothing to destroy.
    if (id != 0) m_newConfig.DestroyInstance(device, (object + ".destroy").c_str(), id, waitMs);
    return r;
}

int CDevCaps::GetDevCaps_ThermographyManagergetCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return TypedRequestCaps(device, typedRow(NET_DEVCAPS_THERMOGRAPHY), in, out, waitMs);
}
int CDevCaps::GetDevCaps_RadiometryManagergetCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return TypedRequestCaps(device, typedRow(NET_DEVCAPS_RADIOMETRY), in, out, waitMs);
}
int CDevCaps::GetDevCaps_PosCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return TypedRequestCaps(device, typedRow(NET_DEVCAPS_POS), in, out, waitMs);
}
int CDevCaps::GetDevCaps_UserMngCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    return TypedRequestCaps(device, typedRow(NET_DEVCAPS_USER_MNG), in, out, waitMs);
}

// --- encode capabilities (type 2) ---------------------------------------------------------

int CDevCaps::GetDevCaps_EncodeCfgCaps(afk_device_s* device, void* in, void* out, int waitMs)
{
    if (in == nullptr || out == nullptr || sizeOf(in) == 0 || sizeOf(out) == 0) return kIllegalParam;
    tagNET_IN_ENCODE_CFG_CAPS request = fullCopy<tagNET_IN_ENCODE_CFG_CAPS>(in);
    // Zeroed so that the standard reads as 0, PAL, when no attribute callback is set.
    unsigned char attribute[kAttributeLength] = {};
    if (m_binary.queryAttribute) {
        int got = 0;
        m_binary.queryAttribute(device, reinterpret_cast<char*>(attribute), kAttributeLength, &got, waitMs);
    }
    const int standard = attribute[kAttributeStandard];
    // The record holds several arrays of stream capabilities, each with its own resolution lists,
    // so it is kept on the heap.
    auto full = std::make_unique<tagNET_OUT_ENCODE_CFG_CAPS>();
    resetEncodeOut(*full);

    // A device that lists this method is asked through it alone: an error here is returned and
    // does not lead on to the older routes below.
    if (m_host->IsMethodSupported(device, "encode.getConfigCaps", waitMs)) {
        const DevCapsCodec* codec = CodecOf(NET_DEVCAPS_ENCODE_CFG);
        if (codec == nullptr) return kUnsupported;
        const DevCapsQuery query{&request, standard};
        Value params;
        if (codec->request) codec->request(query, params);
        Value reply;
        int r = Call(device, "encode.getConfigCaps", 0, params, reply, waitMs);
        if (r >= 0 && !codec->answer(query, reply, full.get())) r = kRefused;
        if (r >= 0 && !ParamConvert(full.get(), out)) r = kBadSize;
        return r;
    }

    int r = kUnsupported;
    bool done = false;
    if (m_host->AbilityWord(device, kWordTextEncodeCaps, false, waitMs) != 0) {
        r = GetDevCaps_EncodeCfgCaps_F5(device, &request, full.get(), standard, waitMs);
        // The text route can return success without having filled anything, for instance on an
        // empty answer. A non-zero encode mode mask is the sign that it delivered; otherwise the
        // binary route is tried.
        done = r >= 0 && full->stuMainFormatCaps[0].dwEncodeModeMask != 0;
    }
    if (!done) {
        // The binary answer lists the sizes afresh: what the text answer
        // left behind would otherwise come twice.
        resetEncodeOut(*full);
        r = GetDevCaps_EncodeCfgCaps_V2(device, &request, full.get(), standard, waitMs);
    }
    // Runs whatever r is. After a failed binary read the caller receives the freshly reset record,
    // unlike the JSON-RPC route, which leaves the caller's record alone on failure.
    ParamConvert(full.get(), out);
    return r;
}

int CDevCaps::GetDevCaps_EncodeCfgCaps_F5(afk_device_s* device, tagNET_IN_ENCODE_CFG_CAPS* in,
                                          tagNET_OUT_ENCODE_CFG_CAPS* out, int videoStandard, int waitMs)
{
    if (in == nullptr || out == nullptr || in->dwSize == 0 || out->dwSize == 0) return kIllegalParam;
    std::unique_ptr<char[]> answer(new (std::nothrow) char[kTextReplySize]);
    if (answer == nullptr) return -1;
    // The text request counts channels from 1, so channel 0 of the record is asked for as 1.
    const std::string text = F5RequestText(in->nChannelId + 1, "DspEncodeCap", "GetConfig");
    int length = 0, status = 0, restart = 0;
    const int r = m_newConfig.SysConfigInfo_New(device, 0, text.c_str(), answer.get(), kTextReplySize, &length,
                                                &status, &restart, waitMs);
    // An empty or unreadable answer returns the transport's own non-negative result with the
    // record unfilled; the caller notices by the zero mode mask.
    if (r < 0 || answer[0] == '\0') return r;
    Value root;
    if (!ParseJson(answer.get(), root) || root.type() != NetSDK::Json::objectValue) return r;
    out->nMainFormCaps = 1;
    out->nExtraFormCaps = 1;
    const int standard = knownStandard(videoStandard);
    const Value& caps = root["DspEncodeCap"];
    if (!caps.isObject()) return 0;
    tagNET_STREAM_CFG_CAPS& main = out->stuMainFormatCaps[0];
    tagNET_STREAM_CFG_CAPS& extra = out->stuExtraFormatCaps[0];
    if (caps["EncodeModeMask"].isIntegral()) {
        // The answer has one encode mode mask, which applies to the main and the extra stream
        // alike.
        main.dwEncodeModeMask = caps["EncodeModeMask"].asUInt();
        extra.dwEncodeModeMask = main.dwEncodeModeMask;
    }
    const Value& frames = caps["MaxFrameOfImageSize"];
    // The array is indexed by picture-size code. With 20 entries, code 25 lies beyond the end and
    // gets a rate of 0.
    auto frameRate = [&frames](int code) {
        if (!frames.isArray() || static_cast<unsigned>(code) >= frames.size()) return 0;
        const Value& f = frames[static_cast<unsigned>(code)];
        return f.isIntegral() ? f.asInt() : 0;
    };
    if (caps["ImageSizeMask"].isIntegral()) appendSizes(main, caps["ImageSizeMask"].asUInt(), standard, frameRate);
    const Value& assi = caps["ImageSizeMask_Assi"];
    if (assi.isArray()) {
        // The masks are merged before sizes are appended, so a size present in several of them is
        // listed once: 0x3 and 0x6 merge to 0x7, three sizes rather than four.
        uint32_t mask = 0;
        for (unsigned i = 0; i < assi.size() && i < kMaxAssiMasks; ++i)
            if (assi[i].isIntegral()) mask |= assi[i].asUInt();
        appendSizes(extra, mask, standard, frameRate);
    }
    return 0;
}

// Fills the same members as the text route, from the fixed binary structure. It appends to the
// lists in out, so their counts must be 0 on entry, and it writes to out only after the device
// read has succeeded.
int CDevCaps::GetDevCaps_EncodeCfgCaps_V2(afk_device_s* device, tagNET_IN_ENCODE_CFG_CAPS* in,
                                          tagNET_OUT_ENCODE_CFG_CAPS* out, int videoStandard, int waitMs)
{
    if (in == nullptr || out == nullptr || in->dwSize == 0 || out->dwSize == 0) return kIllegalParam;
    if (!m_binary.queryEncodeState) return kUnsupported;
    QXDEV_DSP_ENCODE_CAPS state{};
    int got = 0;
    const int r = m_binary.queryEncodeState(device, reinterpret_cast<char*>(&state), sizeof state, &got, waitMs);
    if (r < 0) return r;
    const uint32_t mainMask = state.dwImageSizeMask;
    const uint32_t modeMask = state.dwEncodeModeMask;
    uint32_t extraMask = 0;
    // Merged for the same reason as in the text route, so that no size is listed twice for the
    // extra stream.
    for (uint32_t m : state.dwImageSizeMask_Assi) extraMask |= m;
    out->nMainFormCaps = 1;
    out->nExtraFormCaps = 1;
    out->stuMainFormatCaps[0].dwEncodeModeMask = modeMask;
    out->stuExtraFormatCaps[0].dwEncodeModeMask = modeMask;
    const int standard = knownStandard(videoStandard);
    // appendSizes passes codes from 0 to 31 and there is no range check here, so the table must
    // have an entry for each mask bit.
    auto frameRate = [&state](int code) { return static_cast<int>(state.bMaxFrameOfImageSize[code]); };
    appendSizes(out->stuMainFormatCaps[0], mainMask, standard, frameRate);
    appendSizes(out->stuExtraFormatCaps[0], extraMask, standard, frameRate);
    return 0;
}

// Remote devices ("RemoteDevice", keyed by device identifier, each with the
// caller's array of video inputs) and the local channels they feed
// ("RemoteChannel").
#include <algorithm>
#include <cstring>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/requests/ReqConfig.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The order of the tests matters: text is checked for null before its first character is read, and
// the result flag is looked at only once root has been filled.
bool openAnswer(const char* text, Json::Value& root)
{
    return text != nullptr && *text != '\0' && ReadAnswer(text, root) && detail::ResultTrue(root);
}

// Writes straight into the caller's video-input array, with no working copy between. The presence
// tests therefore keep what the caller had for every key the device omits.
void readVideoInput(const Json::Value& in, AV_CFG_RemoteDeviceVideoInput& v)
{
    detail::TextIfPresent(in["Name"], v.szName);
    detail::TextIfPresent(in["ControlID"], v.szControlID);
    detail::TextIfPresent(in["MainStreamUrl"], v.szMainStreamUrl);
    detail::TextIfPresent(in["ExtraStreamUrl"], v.szExtraStreamUrl);
    if (detail::Present(in["Enable"])) {
        v.bEnable = in["Enable"].asInt() != 0 ? 1 : 0;  // a number or a boolean
    }
    // Has no presence test, unlike the members above, so the service type is replaced on every
    // read.
    v.nServiceType = ConvertConnetType(in["ServiceType"].asString());
}

}  // namespace

// Text to number, the opposite direction of the overload below; the mapping itself belongs to
// CReqConfigRemoteDevice. The two must agree for a service type to survive a read followed by a
// write.
int ConvertConnetType(const std::string& text)
{
    return CReqConfigRemoteDevice::ConvertConnetType(text);
}

// Every number other than 0, 1 and 2, negative ones included, is written as "AUTO".
const char* ConvertConnetType(int type)
{
    switch (type) {
    case 0: return "TCP";
    case 1: return "UDP";
    case 2: return "MCAST";
    default: return "AUTO";
    }
}

// The record is input as well as output: pstVideoInputs and nMaxVideoInputs must be set before the
// call, because they say where the video inputs go and how many fit. The other members are filled
// from the device's entry, and the result is always 1.
int ParseRemoteDevice(const Json::Value& in, AV_CFG_RemoteDevice& d)
{
    d.nStructSize = sizeof(AV_CFG_RemoteDevice);
    d.bEnable = in["Enable"].asBool() ? 1 : 0;
    detail::Text(in["Address"], d.szAddress);
    detail::Text(in["ProtocolType"], d.szProtocolType);
    detail::Text(in["UserName"], d.szUserName);
    detail::Text(in["Password"], d.szPassword);
    detail::Text(in["SerialNo"], d.szSerialNo);
    detail::Text(in["DeviceClass"], d.szDeviceClass);
    detail::Text(in["DeviceType"], d.szDeviceType);
    detail::Text(in["Name"], d.szName);
    detail::Text(in["MachineAddress"], d.szMachineAddress);
    detail::Text(in["MachineGroup"], d.szMachineGroup);
    d.nPort = in["Port"].asInt();
    d.nRtspPort = in["RtspPort"].asInt();
    d.nVideoInputChannels = in["VideoInputChannels"].asInt();
    d.nAudioInputChannels = in["AudioInputChannels"].asInt();
    d.nHttpPort = in["HttpPort"].asInt();
    detail::TextIfPresent(in["Vendor"], d.szVendor);
    // A text other than these two leaves nDefinition as it was. In the other direction,
    // PacketRemoteDevice writes 1 as "High" and every other number as "Standard".
    const std::string definition = in["Definition"].asString();
    if (definition == "Standard") {
        d.nDefinition = 0;
    } else if (definition == "High") {
        d.nDefinition = 1;
    }
    // The flag records whether the device sent this object at all, not a value inside it.
    // PacketRemoteDevice mirrors this by leaving the object out when the flag is 0.
    const Json::Value& gb = in["GB28181"];
    d.bGB28181 = detail::Present(gb) ? 1 : 0;
    if (d.bGB28181 != 0) {
        d.nGB28181Port = gb["Port"].asInt();
        detail::Text(gb["DeviceNo"], d.szGB28181DeviceNo);
    }
    const Json::Value& inputs = in["VideoInputs"];
    if (inputs.type() == Json::arrayValue) {
        // No array or a negative maximum means room for none. With 16 inputs from the device and
        // nMaxVideoInputs of 4, four are read and nRetVideoInputs becomes 4.
        const int capacity = d.pstVideoInputs == nullptr ? 0 : std::max(d.nMaxVideoInputs, 0);
        const int count = std::min<int>(static_cast<int>(inputs.size()), capacity);
        for (int j = 0; j < count; ++j) {
            readVideoInput(inputs[j], d.pstVideoInputs[j]);
        }
        d.nRetVideoInputs = count;
    }
    return 1;
}

int PacketRemoteDevice(const AV_CFG_RemoteDevice& d, Json::Value& out)
{
    out["Enable"] = d.bEnable != 0;
    out["Address"] = detail::Str(d.szAddress);
    out["Port"] = d.nPort;
    out["ProtocolType"] = detail::Str(d.szProtocolType);
    out["UserName"] = detail::Str(d.szUserName);
    out["Password"] = detail::Str(d.szPassword);
    out["SerialNo"] = detail::Str(d.szSerialNo);
    out["DeviceClass"] = detail::Str(d.szDeviceClass);
    out["DeviceType"] = detail::Str(d.szDeviceType);
    out["Name"] = detail::Str(d.szName);
    out["MachineAddress"] = detail::Str(d.szMachineAddress);
    out["MachineGroup"] = detail::Str(d.szMachineGroup);
    out["Definition"] = d.nDefinition == 1 ? "High" : "Standard";
    out["VideoInputChannels"] = d.nVideoInputChannels;
    out["AudioInputChannels"] = d.nAudioInputChannels;
    out["RtspPort"] = d.nRtspPort;
    out["HttpPort"] = d.nHttpPort;
    out["Vendor"] = detail::Str(d.szVendor);
    if (d.bGB28181 != 0) {
        out["GB28181"]["Port"] = d.nGB28181Port;
        out["GB28181"]["DeviceNo"] = detail::Str(d.szGB28181DeviceNo);
    }
    // Both numbers come from the caller, so the filled count is held to the array's stated
    // capacity: nRetVideoInputs of 8 with nMaxVideoInputs of 4 writes 4. A count of 0 leaves
    // "VideoInputs" out of the entry.
    const int count = d.pstVideoInputs == nullptr
                          ? 0
                          : std::min(detail::Capped(d.nRetVideoInputs, INT32_MAX), std::max(d.nMaxVideoInputs, 0));
    for (int j = 0; j < count; ++j) {
        const AV_CFG_RemoteDeviceVideoInput& v = d.pstVideoInputs[j];
        Json::Value& e = out["VideoInputs"][j];
        e["Name"] = detail::Str(v.szName);
        e["Enable"] = v.bEnable != 0;
        e["ControlID"] = detail::Str(v.szControlID);
        e["MainStreamUrl"] = detail::Str(v.szMainStreamUrl);
        e["ExtraStreamUrl"] = detail::Str(v.szExtraStreamUrl);
        e["ServiceType"] = ConvertConnetType(v.nServiceType);
    }
    return 1;
}

int ParseRemoteChannel(const Json::Value& in, AV_CFG_RemoteChannel& c)
{
    c.nStructSize = sizeof(AV_CFG_RemoteChannel);
    c.bEnable = in["Enable"].asBool() ? 1 : 0;
    c.nChannel = in["Channel"].asInt();
    detail::Text(in["Device"], c.szDeviceID);
    return 1;
}

// A channel with no device identifier adds nothing to out. Within an array its element stays null,
// which keeps the later channels at their own index: three records with the middle one unassigned
// give object, null, object.
int PacketRemoteChannel(const AV_CFG_RemoteChannel& c, Json::Value& out)
{
    if (c.szDeviceID[0] == '\0') {
        return 1;
    }
    out["Device"] = detail::Str(c.szDeviceID);
    out["Enable"] = c.bEnable != 0;
    out["Channel"] = c.nChannel;
    return 1;
}

// Builds the device in a full-size local record and then copies it out within reach, so a caller
// with a shorter record is not written past its end. The video inputs are the exception: they go
// directly to the caller's own array through the borrowed pointer.
void FillRemoteDeviceElement(const std::string& id, const Json::Value& entry, uint8_t* element, uint64_t reach)
{
    AV_CFG_RemoteDevice local{};
    ParamCopy::Prepare(ParamCopy::kRemoteDevice, &local);
    // The caller's video-input array and capacity, where its record holds them.
    if (reach >= offsetof(AV_CFG_RemoteDevice, nRetVideoInputs)) {
        // Copied as bytes because element is only a byte position inside the caller's buffer. Both
        // members must be in place before ParseRemoteDevice runs, which otherwise sees no room and
        // reads no inputs.
        std::memcpy(&local.pstVideoInputs, element + offsetof(AV_CFG_RemoteDevice, pstVideoInputs),
                    sizeof local.pstVideoInputs);
        std::memcpy(&local.nMaxVideoInputs, element + offsetof(AV_CFG_RemoteDevice, nMaxVideoInputs),
                    sizeof local.nMaxVideoInputs);
    }
    // The identifier is the entry's key in the table, so it is not set by ParseRemoteDevice. It is
    // cut to leave one byte, which the zeroed record already holds as the terminator.
    const std::size_t n = std::min(id.size(), sizeof local.szID - 1);
    std::memcpy(local.szID, id.data(), n);
    ParseRemoteDevice(entry, local);
    ParamCopy::Copy(ParamCopy::kRemoteDevice, &local, sizeof local, element, reach);
}

// Resets local on every call because Device_RemoteDevice_Packet reuses one record for the whole
// loop. Without the reset, members that a short element lacks could carry over from the previous
// device.
void ReadRemoteDeviceElement(const uint8_t* element, uint64_t reach, AV_CFG_RemoteDevice& local)
{
    local = AV_CFG_RemoteDevice{};
    ParamCopy::Prepare(ParamCopy::kRemoteDevice, &local);
    ParamCopy::Copy(ParamCopy::kRemoteDevice, element, reach, &local, sizeof local);
}

int Device_RemoteDevice_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t stride = 0;
    // The stride found here is the distance between the caller's records and a divisor further
    // down, so nothing may go on without it.
    if (text == nullptr || *text == '\0' || !detail::CallerStride(out, outLength, stride)) {
        return 0;
    }
    Json::Value root;
    if (!openAnswer(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        if (returnedLength != nullptr) {
            *returnedLength = 0;
        }
        return 1;
    }
    if (table.type() != Json::objectValue) {
        return 0;
    }
    // Only whole records count: an outLength of 2500 with a stride of 1000 gives room for 2.
    const std::size_t room = outLength / stride;
    std::size_t i = 0;
    for (const std::string& name : table.getMemberNames()) {
        if (i >= room) {
            break;
        }
        const Json::Value& entry = table[name];
        // A null entry uses up no slot, since i advances only after a record is filled. Entries A,
        // null and C end up in records 0 and 1, and the returned length is two strides.
        if (entry.isNull()) {
            continue;
        }
        FillRemoteDeviceElement(name, entry, out + i * stride, detail::ElementReach(out, outLength, stride, i));
        ++i;
    }
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(i * stride);
    }
    return 1;
}

int Device_RemoteDevice_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    // Input without a whole record builds nothing: the text "null" would be
    // stored over the device's list.
    if (out == nullptr || outLength == 0 || !detail::CallerStride(in, inLength, stride)) {
        return 0;
    }
    Json::Value doc;
    AV_CFG_RemoteDevice local{};
    const std::size_t count = inLength / stride;
    for (std::size_t i = 0; i < count; ++i) {
        ReadRemoteDeviceElement(in + i * stride, detail::ElementReach(in, inLength, stride, i), local);
        // The identifier becomes the member name. Two records with the same identifier therefore
        // share one member, and the values written later replace the earlier ones.
        PacketRemoteDevice(local, doc[detail::Str(local.szID)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int Device_RemoteChannel_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // The table walk, record sizes and copying are left to ParseWith, driven by this description;
    // the lambda only converts one entry into a record of the full declared size.
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = sizeof(AV_CFG_RemoteChannel);
    d.layout = &ParamCopy::kRemoteChannel;
    return ParseWith(
        d,
        [](const Json::Value& in, void* record) {
            return ParseRemoteChannel(in, *static_cast<AV_CFG_RemoteChannel*>(record)) != 0;
        },
        text, out, outLength, returnedLength);
}

int Device_RemoteChannel_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    // Input without a whole record builds nothing: the text "null" would be
    // stored over the device's channel list.
    if (out == nullptr || outLength == 0 || !detail::CallerStride(in, inLength, stride)) {
        return 0;
    }
    // Exactly one stride of input is written as a bare object, anything longer as an array. With a
    // stride of 100, 100 bytes give an object and 250 bytes an array of two.
    const bool one = inLength == stride;
    const std::size_t count = one ? 1 : inLength / stride;
    Json::Value doc = one ? Json::Value() : Json::Value(Json::arrayValue);
    AV_CFG_RemoteChannel local{};
    for (std::size_t i = 0; i < count; ++i) {
        // The record is cleared on each pass so that a short element does not inherit the previous
        // channel's device identifier.
        local = AV_CFG_RemoteChannel{};
        ParamCopy::Prepare(ParamCopy::kRemoteChannel, &local);
        ParamCopy::Copy(ParamCopy::kRemoteChannel, in + i * stride, detail::ElementReach(in, inLength, stride, i),
                        &local, sizeof local);
        if (one) {
            PacketRemoteChannel(local, doc);
        } else {
            PacketRemoteChannel(local, doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

// The reader of one "RemoteDevice" entry (a camera behind a matrix or a
// recorder) and the record's deep copy.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/ReqSplit.h"
#include "netsdk/transport/platform/SdkTables.h"

using NetSDK::Json::Value;

namespace {

// Paired by position with kCodes in ConvertConnetType, so an entry added here needs a code there.
const char* const arServiceType[] = {"AUTO", "TCP", "UDP", "MCAST"};
const char* const g_szManufactoryTalvo = "Talvo";
const char* const kHintNames[] = {"Normal", "Alarm"};

// Accepts real arrays only and takes the capacity from the type, so the limit handed to
// CopyJsonText always equals the field's size.
template <std::size_t N>
void copyText(const Value& v, char (&field)[N])
{
    CopyJsonText(v, field, static_cast<int>(N));
}

constexpr int kUrlBytes = sizeof(QXRemoteVideoInput::szOptionalMainUrls[0]);

// Returns the number of slots written, at most QX_MAX_OPTIONAL_URL_NUM; further URLs are dropped.
// A member that is not an array gives 0, and slots past the count are not cleared here.
int readUrls(const Value& urls, char (*slots)[kUrlBytes])
{
    if (urls.type() != NetSDK::Json::arrayValue) {
        return 0;
    }
    const int count = static_cast<int>(std::min<unsigned>(urls.size(), QX_MAX_OPTIONAL_URL_NUM));
    for (int i = 0; i < count; ++i) {
        CopyJsonText(urls[i], slots[i], kUrlBytes);
    }
    return count;
}

void readVideoInput(const Value& e, QXRemoteVideoInput& in)
{
    in.bEnable = e["Enable"].asInt() != 0 ? 1 : 0;
    copyText(e["Name"], in.szName);
    copyText(e["ControlID"], in.szControlID);
    copyText(e["MainStreamUrl"], in.szMainStreamUrl);
    copyText(e["ExtraStreamUrl"], in.szExtraStreamUrl);
    in.nServiceType = CReqConfigRemoteDevice::ConvertConnetType(e["ServiceType"].asString());
    in.nOptionalMainUrlNum = readUrls(e["OptionalMainUrls"], in.szOptionalMainUrls);
    in.nOptionalExtraUrlNum = readUrls(e["OptionalExtraUrls"], in.szOptionalExtraUrls);
}

}  // namespace

QXRemoteDevice::~QXRemoteDevice()
{
    // The record owns this array, so whatever is stored in pstVideoInputs must come from new[] and
    // belong to one record only.
    delete[] pstVideoInputs;
}

// Leaves the work to the assignment, which frees the current pstVideoInputs; the copy therefore
// depends on that member starting out null.
QXRemoteDevice::QXRemoteDevice(const QXRemoteDevice& other)
{
    *this = other;
}

// Copies the input array as well, so both records can be destroyed independently. The members are
// listed by hand, and one added to the record must be added here or it will not be copied.
QXRemoteDevice& QXRemoteDevice::operator=(const QXRemoteDevice& other)
{
    if (this == &other) {
        return *this;
    }
    // Pointer and count are filled together and stored together at the end. If the allocation
    // fails, the copy ends up with no inputs and a count of 0 while its other members are still
    // copied, and the caller gets no sign of it.
    QXRemoteVideoInput* inputs = nullptr;
    int count = 0;
    if (other.pstVideoInputs != nullptr && other.nVideoInputNum > 0) {
        inputs = new (std::nothrow) QXRemoteVideoInput[static_cast<std::size_t>(other.nVideoInputNum)];
        if (inputs != nullptr) {
            std::copy_n(other.pstVideoInputs, other.nVideoInputNum, inputs);
            count = other.nVideoInputNum;
        }
    }
    // The old array is released only after the new one has been built.
    delete[] pstVideoInputs;
    std::memcpy(szName, other.szName, sizeof szName);
    bEnable = other.bEnable;
    nDefinition = other.nDefinition;
    nProtocolType = other.nProtocolType;
    nVideoInputChannels = other.nVideoInputChannels;
    nAudioInputChannels = other.nAudioInputChannels;
    std::memcpy(szAddress, other.szAddress, sizeof szAddress);
    nPort = other.nPort;
    std::memcpy(szUserName, other.szUserName, sizeof szUserName);
    std::memcpy(szPassword, other.szPassword, sizeof szPassword);
    std::memcpy(szDeviceClass, other.szDeviceClass, sizeof szDeviceClass);
    std::memcpy(szDeviceType, other.szDeviceType, sizeof szDeviceType);
    nHttpPort = other.nHttpPort;
    nRtspPort = other.nRtspPort;
    std::memcpy(szMachineAddress, other.szMachineAddress, sizeof szMachineAddress);
    std::memcpy(szSerialNo, other.szSerialNo, sizeof szSerialNo);
    nVendor = other.nVendor;
    nHint = other.nHint;
    pstVideoInputs = inputs;
    nVideoInputNum = count;
    return *this;
}

int CReqConfigRemoteDevice::ConvertConnetType(const std::string& name)
{
    // "AUTO" maps to -1, which is also the result for an unknown name; "TCP", "UDP" and "MCAST"
    // give 0, 1 and 2.
    static const int kCodes[] = {-1, 0, 1, 2};
    for (std::size_t i = 0; i < std::size(arServiceType); ++i) {
        if (name == arServiceType[i]) {
            return kCodes[i];
        }
    }
    return -1;
}

int CReqConfigRemoteDevice::ConvertManufactory(const std::string& name)
{
    // The one name held here is code 0 and skips the lookup; every other name is left to
    // TranslateIPCType.
    return name == g_szManufactoryTalvo ? 0 : TranslateIPCType(name.c_str());
}

// Fills a record that must already be constructed, because its old input array may be freed here.
// Returns 0 only when the new array cannot be allocated, and by then the plain members have
// already been overwritten.
int CReqConfigRemoteDevice::ParseRemoteDevice(const Value& entry, QXRemoteDevice& device)
{
    copyText(entry["Name"], device.szName);
    device.bEnable = entry["Enable"].asBool() ? 1 : 0;
    device.nDefinition = CReqSplitSetSource::ConvertDefinitionToInt(entry["Definition"].asString());
    device.nProtocolType = CReqSplitSetSource::ConvertProtocolTypeToInt(entry["ProtocolType"].asString());
    device.nVideoInputChannels = entry["VideoInputChannels"].asInt();
    device.nAudioInputChannels = entry["AudioInputChannels"].asInt();
    copyText(entry["Address"], device.szAddress);
    device.nPort = entry["Port"].asInt();
    copyText(entry["UserName"], device.szUserName);
    copyText(entry["Password"], device.szPassword);
    copyText(entry["DeviceClass"], device.szDeviceClass);
    copyText(entry["DeviceType"], device.szDeviceType);
    device.nHttpPort = entry["HttpPort"].asUInt();
    device.nRtspPort = entry["RtspPort"].asUInt();
    copyText(entry["MachineAddress"], device.szMachineAddress);
    copyText(entry["SerialNo"], device.szSerialNo);
    device.nVendor = ConvertManufactory(entry["Vendor"].asString());
    const std::string hint = entry["Hint"].asString();
    // Any text other than "Alarm", including a missing one, counts as normal.
    device.nHint = hint == kHintNames[1] ? 1 : 0;

    const Value& inputs = entry["VideoInputs"];
    // Without a non-empty array the record keeps the inputs and the count it had before, and the
    // call still succeeds. A caller reusing a record for several entries has to expect that.
    if (inputs.type() != NetSDK::Json::arrayValue || inputs.size() == 0) {
        return 1;
    }
    delete[] device.pstVideoInputs;
    // Cleared at once so that a failed allocation does not leave a freed pointer for the
    // destructor to delete again.
    device.pstVideoInputs = nullptr;
    // Capped: every input is a 4,888-byte record, so a long array of empty
    // objects from the device asked for 1,600 times the reply's size and
    // could exhaust the process's memory.
    device.nVideoInputNum = static_cast<int32_t>(std::min<unsigned>(inputs.size(), QX_MAX_REMOTE_VIDEO_INPUTS));
    // The trailing parentheses value-initialise the records, which matters because readUrls leaves
    // the slots past its count untouched.
    device.pstVideoInputs = new (std::nothrow) QXRemoteVideoInput[static_cast<std::size_t>(device.nVideoInputNum)]();
    if (device.pstVideoInputs == nullptr) {
        return 0;
    }
    for (int i = 0; i < device.nVideoInputNum; ++i) {
        readVideoInput(inputs[i], device.pstVideoInputs[i]);
    }
    return 1;
}

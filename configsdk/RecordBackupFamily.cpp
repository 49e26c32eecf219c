// Record backup to remote devices ("RecordBackupRestore"): the bit-rate
// limit and the devices the backup goes to, an object whose member names are
// the devices' identifiers. The devices go into the caller's remote-device
// array (element i at i times its first element's size, at most its
// capacity), in the order of their identifiers.
#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/RecordFamily.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The caller's device array: its base, stride and bytes (0 when unusable).
struct DeviceArray {
    uint8_t* base = nullptr;
    uint32_t stride = 0;
    unsigned int length = 0;
    int capacity = 0;
};

DeviceArray callerDevices(const tagAV_CFG_RecordBackup& b)
{
    DeviceArray a;
    if (b.pstDevices == nullptr || b.nMaxDevice < 1) {
        return a;
    }
    auto* base = reinterpret_cast<uint8_t*>(b.pstDevices);
    int32_t first = 0;
    std::memcpy(&first, base, sizeof first);
    if (first < 1) {
        return a;
    }
    // The array's bytes as its capacity and first size give them (bounded so
    // that a hostile count cannot overflow the length).
    const uint64_t bytes = static_cast<uint64_t>(first) * static_cast<uint64_t>(b.nMaxDevice);
    if (bytes > 0x7FFFFFFFu) {
        return a;
    }
    a.base = base;
    a.stride = static_cast<uint32_t>(first);
    a.length = static_cast<unsigned int>(bytes);
    a.capacity = b.nMaxDevice;
    return a;
}

bool parseBackup(const Json::Value& in, void* record)
{
    auto& b = *static_cast<tagAV_CFG_RecordBackup*>(record);
    b.nBitrateLimit = in["BitrateLimit"].asUInt();
    b.nRetDevice = 0;
    const Json::Value& devices = in["BackupDevices"];
    const DeviceArray a = callerDevices(b);
    if (devices.type() != Json::objectValue || a.base == nullptr) {
        return true;
    }
    int i = 0;
    for (const std::string& id : devices.getMemberNames()) {  // in the order of the identifiers
        if (i >= a.capacity) {
            break;
        }
        const Json::Value& entry = devices[id];
        // A null device keeps its place and fills nothing.
        if (!entry.isNull()) {
            FillRemoteDeviceElement(id, entry, a.base + static_cast<std::size_t>(i) * a.stride,
                                    detail::ElementReach(a.base, a.length, a.stride, static_cast<std::size_t>(i)));
        }
        ++i;
    }
    b.nRetDevice = i;
    return true;
}

bool writeBackup(const void* record, Json::Value& out)
{
    const auto& b = *static_cast<const tagAV_CFG_RecordBackup*>(record);
    out["BitrateLimit"] = b.nBitrateLimit;
    Json::Value& devices = out["BackupDevices"];
    devices = Json::Value(Json::objectValue);
    const DeviceArray a = callerDevices(b);
    AV_CFG_RemoteDevice local{};
    for (int i = 0; i < a.capacity; ++i) {
        ReadRemoteDeviceElement(a.base + static_cast<std::size_t>(i) * a.stride,
                                detail::ElementReach(a.base, a.length, a.stride, static_cast<std::size_t>(i)), local);
        const std::string id = detail::Str(local.szID);
        if (id.empty()) {
            continue;  // a device without an identifier cannot be named
        }
        PacketRemoteDevice(local, devices[id]);
    }
    return true;
}

Descriptor backupDescriptor()
{
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = ParamCopy::kRecordBackup.size;
    d.layout = &ParamCopy::kRecordBackup;
    d.shape = PacketShape::AlwaysObject;
    return d;
}

}  // namespace

int Media_RecordBackup_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t size = 0;
    if (text == nullptr || *text == '\0' || !detail::CallerStride(out, outLength, size)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    // A missing table reads as a limit of 0 and no devices. A table of
    // another kind is refused: read the same way, a malformed answer would
    // be reported as the device's empty backup list.
    const Json::Value& table = AnswerTable(root);
    if (!table.isNull() && table.type() != Json::objectValue) {
        return 0;
    }
    // The caller's record as far as it reaches: its device array and
    // capacity are read from it, the rest is filled and copied back.
    tagAV_CFG_RecordBackup local{};
    ParamCopy::Prepare(ParamCopy::kRecordBackup, &local);
    ParamCopy::Copy(ParamCopy::kRecordBackup, out, size, &local, sizeof local);
    parseBackup(table, &local);
    ParamCopy::Copy(ParamCopy::kRecordBackup, &local, sizeof local, out, size);
    if (returnedLength != nullptr) {
        *returnedLength = size;
    }
    return 1;
}

int Media_RecordBackup_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    static const Descriptor d = backupDescriptor();
    return PacketWith(d, writeBackup, in, inLength, out, outLength);
}

}  // namespace ConfigSdk

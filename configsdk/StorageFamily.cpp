// Where a recorder stores its recordings: the storage points of each kind of
// recording, RAID arrays, storage groups with their channel paths, groups of
// storage devices, the channel-to-group assignment and network storage.
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/StorageFamily.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// Upper limits for counts that come from a device or a caller, applied before a count is used as
// an index. A limit may not exceed the length of the array it guards.
constexpr int kStoragePoints = 32;
constexpr int kRaidMembers = 32;
constexpr int kGroupChannels = 1024;
constexpr int kNasServers = 16;

// The position is the value of EM_STORAGEPOINT_TYPE: "CardRecord" is 4. The bounds 12 and 11 in
// the two conversions below are written out by hand and have to follow the length of this table.
const char* const kStorageTypes[] = {"TimingRecord",   "ManualRecord",        "VideoDetectRecord", "AlarmRecord",
                                     "CardRecord",     "EventRecord",         "TimingSnapShot",    "ManualSnapShot",
                                     "VideoDetectSnapShot", "AlarmSnapShot",  "CardSnapShot",      "EventSnapShot"};

// The members of a storage point after its size word, in declared order.
struct PointMember {
    uint32_t offset;
    uint32_t width;
};
// Takes offset and width from the declaration itself, so the table below follows a change in a
// member's size.
#define CV_POINT(m) \
    PointMember { offsetof(tagCFG_STORAGEPOINT_ENTRY, m), sizeof(tagCFG_STORAGEPOINT_ENTRY::m) }
// The order matters: ConvertParamStorage stops at the first member that does not fit, so a member
// listed ahead of one with a lower offset could cut that one off.
const PointMember kPointMembers[] = {CV_POINT(emStoragePointType), CV_POINT(nLocal),          CV_POINT(szCompressServer),
                                     CV_POINT(szRedundantServer),  CV_POINT(szRemoteServer),  CV_POINT(bAutoSync),
                                     CV_POINT(nAutoSyncRange),     CV_POINT(bLocalEmergency), CV_POINT(nCompressBefore)};
#undef CV_POINT

// Members that are absent keep the entry's value, which is zero because Storage_Point_Parse passes
// a freshly created entry. The type and the size word are set by the caller, not here.
void readPoint(const Json::Value& v, tagCFG_STORAGEPOINT_ENTRY& e)
{
    if (Present(v, "Local")) e.nLocal = static_cast<int8_t>(v["Local"].asInt());
    if (Present(v, "RealtimeCompress")) ReadText(v["RealtimeCompress"], e.szCompressServer, sizeof e.szCompressServer);
    if (Present(v, "Redundant")) ReadText(v["Redundant"], e.szRedundantServer, sizeof e.szRedundantServer);
    if (Present(v, "Remote")) ReadText(v["Remote"], e.szRemoteServer, sizeof e.szRemoteServer);
    if (Present(v, "AutoSync")) e.bAutoSync = v["AutoSync"].asBool();
    if (Present(v, "AutoSyncRange")) e.nAutoSyncRange = v["AutoSyncRange"].asInt();
    if (Present(v, "LocalForEmergency")) e.bLocalEmergency = v["LocalForEmergency"].asInt() != 0;
    if (Present(v, "CompressBefore")) e.nCompressBefore = v["CompressBefore"].asInt();
}

// --- "NAS"

const char* const kNasProtocols[] = {"FTP", "SMB", "ISCSI", "NFS"};
const char* const kNasEncodings[] = {"UTF-8", "GB2312"};
// Slot 0 stands for no cloud protocol. The reader searches from index 1 and the writer leaves the
// member out for 0.
const char* const kCloudProtocols[] = {"", "BaiduCloud", "GoogleDrive", "Dropbox"};

// Finds the position of a word, with letter case significant: "NFS" in kNasProtocols gives 3. A
// value that is no string or is unknown gives 0, which for protocols and encodings is also the
// first real entry, so the two cases look alike to the caller.
template <std::size_t N>
int32_t indexIn(const char* const (&table)[N], const Json::Value& v, std::size_t from = 0)
{
    if (!v.isString()) {
        return 0;
    }
    for (std::size_t i = from; i < N; ++i) {
        if (std::strcmp(table[i], v.asCString()) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// Most members are assigned whether or not they are there; only the cloud protocol and the
// subdirectory are tested first. For those two the record must be cleared beforehand, as
// Storage_NAS_Parse does with the whole output.
void readNasServer(const Json::Value& v, tagCFG_NAS_SERVER& s)
{
    s.bEnable = v["Enable"].asInt() != 0;
    ReadText(v["Name"], s.szName, sizeof s.szName);
    ReadText(v["Address"], s.szAddress, sizeof s.szAddress);
    ReadText(v["UserName"], s.szUserName, sizeof s.szUserName);
    ReadText(v["Password"], s.szPassword, sizeof s.szPassword);
    ReadText(v["Directory"], s.szDirectory, sizeof s.szDirectory);
    s.nProtocol = indexIn(kNasProtocols, v["Protocol"]);
    s.nPort = v["Port"].asInt();
    s.nCharEncoding = indexIn(kNasEncodings, v["CharacterEncoding"]);
    // Read through 64 bits so that values above 2147483647 keep their bits in the unsigned field.
    // A timeout of -1 is stored as 4294967295.
    s.nTimeOut = static_cast<uint32_t>(v["TimeOut"].asInt64());
    s.nStreamID = static_cast<uint32_t>(v["StreamID"].asInt64());
    GetJsonTime(v["UpdateTime"], s.stuUpdateTime);
    if (Present(v, "CloudProtocol")) s.nCloudProtocol = indexIn(kCloudProtocols, v["CloudProtocol"], 1);
    if (Present(v, "SubDirectory")) ReadText(v["SubDirectory"], s.szSubDirectory, sizeof s.szSubDirectory);
}

void writeNasServer(const tagCFG_NAS_SERVER& s, Json::Value& v)
{
    v["Enable"] = s.bEnable != 0;
    v["Name"] = TextOf(s.szName, sizeof s.szName);
    // Index 3 writes "NFS"; 0 and every value outside the table write "FTP", so the member is
    // always a valid protocol name.
    v["Protocol"] = s.nProtocol >= 1 && s.nProtocol <= 3 ? kNasProtocols[s.nProtocol] : "FTP";
    v["Address"] = TextOf(s.szAddress, sizeof s.szAddress);
    v["Port"] = s.nPort;
    v["UserName"] = TextOf(s.szUserName, sizeof s.szUserName);
    v["Password"] = TextOf(s.szPassword, sizeof s.szPassword);
    v["Directory"] = TextOf(s.szDirectory, sizeof s.szDirectory);
    v["CharacterEncoding"] = s.nCharEncoding == 1 ? "GB2312" : "UTF-8";
    // Written as signed, the reverse of the reader: a stored 4294967295 goes out as -1 again. The
    // stream number below is written unsigned.
    v["TimeOut"] = static_cast<int32_t>(s.nTimeOut);
    v["StreamID"] = s.nStreamID;
    SetJsonTime(v["UpdateTime"], s.stuUpdateTime);
    // The range test guards the lookup and also decides whether the member is written at all.
    if (s.nCloudProtocol >= 1 && s.nCloudProtocol <= 3) {
        v["CloudProtocol"] = kCloudProtocols[s.nCloudProtocol];
    }
    v["SubDirectory"] = TextOf(s.szSubDirectory, sizeof s.szSubDirectory);
}

}  // namespace

// A name that is not in the table gives the timing record type instead of an error, so the caller
// cannot tell it from "TimingRecord".
EM_STORAGEPOINT_TYPE ConvertStorageType(const std::string& text)
{
    for (int i = 0; i < 12; ++i) {
        if (text == kStorageTypes[i]) {
            return static_cast<EM_STORAGEPOINT_TYPE>(i);
        }
    }
    return EM_STORAGEPOINT_TYPE_TIMING_RECORD;
}

bool ConvertStorageType2Str(EM_STORAGEPOINT_TYPE type, std::string& text)
{
    // Out of range leaves text untouched and returns false; Storage_Point_Packet uses that to skip
    // the entry.
    if (type < 0 || type > 11) {
        return false;
    }
    text = kStorageTypes[type];
    return true;
}

// Brings a caller's record, whose entries may be shorter or longer than the declaration here, into
// the full layout. The source is walked by bytes, using the size word at the head of each entry.
// Only members the source covers are written, so dst has to be zeroed beforehand for the others to
// get defaults.
int ConvertParamStorage(const tagCFG_RECORDTOSTORAGEPOINT_INFO* src, uint64_t srcLength,
                        tagCFG_RECORDTOSTORAGEPOINT_INFO* dst)
{
    if (src == nullptr || dst == nullptr) {
        return 0;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(src);
    constexpr uint64_t kFirst = offsetof(tagCFG_RECORDTOSTORAGEPOINT_INFO, stStoragePoints);
    // The count is read only when its four bytes lie inside the source, and is held to the 32
    // entries dst can take.
    const int32_t count = srcLength >= 4 ? Capped(src->nStoragePointNum, kStoragePoints) : 0;
    dst->nStoragePointNum = count;
    uint32_t stride = 0;
    // The first entry's size word is the distance between all entries, because the caller's array
    // was laid out with one declaration.
    if (srcLength >= kFirst + 4) {
        std::memcpy(&stride, base + kFirst, 4);
    }
    if (stride < 1 || stride > 0x7FFFFFFF) {
        return 1;  // a stride that does not count: no entry is read
    }
    for (int32_t i = 0; i < count; ++i) {
        // With a stride of 100, entry 2 starts 200 bytes after the first. The product is formed in
        // 64 bits, as 31 times the largest stride would overflow 32.
        const uint64_t at = kFirst + static_cast<uint64_t>(i) * stride;
        // Four more bytes must be there for the size word; a source that ends earlier ends the
        // walk and leaves the remaining entries at their defaults.
        if (at + 4 > srcLength) {
            break;
        }
        uint32_t own = 0;
        std::memcpy(&own, base + at, 4);
        // The readable part of an entry is the smallest of its own size, the stride and what is
        // left of the source. With 120, 100 and 60 the cover is 60: a four-byte member at offset
        // 56 is still copied, one at offset 60 is not.
        const uint64_t cover = std::min<uint64_t>({own, stride, srcLength - at});
        tagCFG_STORAGEPOINT_ENTRY& to = dst->stStoragePoints[i];
        // The copy has the full layout whatever size the caller declared, so it carries the full
        // size.
        to.dwSize = sizeof(tagCFG_STORAGEPOINT_ENTRY);
        for (const PointMember& m : kPointMembers) {
            // A member that is only partly covered is not copied in part. Stopping is enough,
            // since the members after it lie further on.
            if (m.offset + m.width > cover) {
                break;
            }
            // Copied as bytes because the caller's stride may put an entry at an address that does
            // not suit the member's type.
            std::memcpy(reinterpret_cast<uint8_t*>(&to) + m.offset, base + at + m.offset, m.width);
        }
    }
    return 1;
}

// --- "RecordStoragePoint"

int Storage_Point_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Needs room for the complete record: the entries are addressed through the declared type, not
    // through a stride the caller gives.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_RECORDTOSTORAGEPOINT_INFO)) {
        return 0;
    }
    auto* caller = static_cast<tagCFG_RECORDTOSTORAGEPOINT_INFO*>(out);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        // Text that cannot be read still sets the caller's count to 0. The refusals before and
        // after this one leave the output untouched.
        caller->nStoragePointNum = 0;
        return 0;
    }
    // "result" is not read, but an error answer without a table is refused:
    // read as no storage points it would report the device's failure as
    // success.
    if (ErrorAnswer(root) && AnswerTable(static_cast<const Json::Value&>(root)).isNull()) {
        return 0;
    }
    auto work = std::make_unique<tagCFG_RECORDTOSTORAGEPOINT_INFO>();
    const Json::Value& table = AnswerTable(root);
    // Each member name is a storage type and its value the point. Only an object has names to ask
    // for; a table of any other kind counts as no points and the call succeeds.
    const Json::Value::Members names = table.type() == Json::objectValue ? table.getMemberNames() : Json::Value::Members();
    work->nStoragePointNum = Capped(static_cast<int64_t>(names.size()), kStoragePoints);
    // Remembers which indices were really read, so that the copy to the caller can tell a null
    // member from one with default values.
    std::vector<bool> filled(kStoragePoints, false);
    for (int32_t i = 0; i < work->nStoragePointNum; ++i) {
        const Json::Value& v = table[names[i]];
        // The index is not closed up: with three names of which the second is null, the count
        // stays 3 and entry 1 reaches the caller cleared, with only its size set.
        if (v.isNull()) {
            continue;
        }
        tagCFG_STORAGEPOINT_ENTRY& e = work->stStoragePoints[i];
        e.dwSize = sizeof e;
        e.emStoragePointType = ConvertStorageType(names[i]);
        readPoint(v, e);
        filled[i] = true;
    }
    // The caller's entries lie at the full size; an entry whose member was
    // null is cleared rather than left with the caller's old content (counted
    // and sized as read, those old bytes would pass for a storage point the
    // device gave: a plainly wrong result).
    caller->nStoragePointNum = work->nStoragePointNum;
    for (int32_t i = 0; i < work->nStoragePointNum; ++i) {
        caller->stStoragePoints[i] = filled[i] ? work->stStoragePoints[i] : tagCFG_STORAGEPOINT_ENTRY{};
        // Set again for every counted entry, as a cleared one has a size of 0. Entries past the
        // count are left as the caller had them.
        caller->stStoragePoints[i].dwSize = sizeof(tagCFG_STORAGEPOINT_ENTRY);
    }
    SetReturned(returnedLength, sizeof(tagCFG_RECORDTOSTORAGEPOINT_INFO));
    return 1;
}

// Writes one member per storage type. The caller's entries first pass through ConvertParamStorage,
// so the loop sees only full-size entries with defaults where the caller's were shorter.
int Storage_Point_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_RECORDTOSTORAGEPOINT_INFO)) {
        return 0;
    }
    auto work = std::make_unique<tagCFG_RECORDTOSTORAGEPOINT_INFO>();
    ConvertParamStorage(static_cast<const tagCFG_RECORDTOSTORAGEPOINT_INFO*>(in), inLength, work.get());
    // Starting as an object makes a record without points come out as an empty object rather than
    // null.
    Json::Value doc(Json::objectValue);
    for (int32_t i = 0; i < work->nStoragePointNum; ++i) {
        const tagCFG_STORAGEPOINT_ENTRY& e = work->stStoragePoints[i];
        std::string name;
        if (!ConvertStorageType2Str(static_cast<EM_STORAGEPOINT_TYPE>(e.emStoragePointType), name)) {
            continue;
        }
        Json::Value& v = doc[name];
        // A fresh object each time: if two entries have the same type, the later one replaces the
        // earlier completely.
        v = Json::Value(Json::objectValue);
        // Widened so that the signed byte is written as a number; a -1 taken in by readPoint goes
        // out as -1.
        v["Local"] = static_cast<int32_t>(e.nLocal);
        v["RealtimeCompress"] = TextOf(e.szCompressServer, sizeof e.szCompressServer);
        v["Redundant"] = TextOf(e.szRedundantServer, sizeof e.szRedundantServer);
        v["Remote"] = TextOf(e.szRemoteServer, sizeof e.szRemoteServer);
        v["AutoSync"] = e.bAutoSync != 0;
        v["AutoSyncRange"] = static_cast<uint32_t>(e.nAutoSyncRange);
        v["LocalForEmergency"] = e.bLocalEmergency != 0;
        v["CompressBefore"] = static_cast<uint32_t>(e.nCompressBefore);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// --- "Raid"

int Storage_Raid_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    // Fills an array of caller-sized records, one for each named array in the table. The stride
    // CallerSize yields governs both the count and the placing, and it has to be nonzero for the
    // division below.
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t stride = 0;
    if (text == nullptr || *text == '\0' || !ParamCopy::CallerSize(out, outLength, stride)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A null table is a success with no records, reported through a returned length of 0 while the
    // output stays untouched.
    if (table.isNull()) {
        SetReturned(returnedLength, 0);
        return 1;
    }
    const Json::Value::Members names = table.type() == Json::objectValue ? table.getMemberNames() : Json::Value::Members();
    // Only whole records are filled: 1000 bytes at a stride of 300 hold 3, so of five arrays the
    // last two are dropped and the returned length is 900.
    const std::size_t count = std::min<std::size_t>(names.size(), outLength / stride);
    // One working record serves the loop and is reset at the top of each pass; otherwise the
    // members of a longer array would show up in the shorter one after it.
    auto work = std::make_unique<AV_CFG_Raid>();
    for (std::size_t i = 0; i < count; ++i) {
        *work = AV_CFG_Raid{};
        work->nStructSize = sizeof(AV_CFG_Raid);
        CopyName(names[i], work->szName, sizeof work->szName);
        const Json::Value& v = table[names[i]];
        work->nLevel = v["Level"].asInt();
        const Json::Value& members = v["Members"];
        // Anything but a list leaves the member count at 0 from the reset. A list longer than 32
        // is cut before it indexes szMembers.
        if (members.type() == Json::arrayValue) {
            work->nMemberNum = Capped(members.size(), kRaidMembers);
            for (int32_t k = 0; k < work->nMemberNum; ++k) {
                ReadText(members[static_cast<Json::ArrayIndex>(k)], work->szMembers[k], sizeof work->szMembers[k]);
            }
        }
        const uint64_t at = i * static_cast<uint64_t>(stride);
        // The copy turns the full layout into the caller's size. Since the count was divided by
        // the stride, at plus stride never passes outLength.
        ParamCopy::Copy(ParamCopy::kRaid, work.get(), sizeof(AV_CFG_Raid), out + at,
                        std::min<uint64_t>(stride, outLength - at));
    }
    SetReturned(returnedLength, count * static_cast<uint64_t>(stride));
    return 1;
}

int Storage_Raid_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    if (out == nullptr || outLength == 0 || !ParamCopy::CallerSize(in, inLength, stride)) {
        // Nothing to write is a failure, never the text "null": reported as
        // a success, that text was stored over the device's arrays.
        return 0;
    }
    Json::Value doc(Json::objectValue);
    auto work = std::make_unique<AV_CFG_Raid>();
    // Bytes after the last whole record are ignored.
    const std::size_t count = inLength / stride;
    for (std::size_t i = 0; i < count; ++i) {
        *work = AV_CFG_Raid{};
        work->nStructSize = sizeof(AV_CFG_Raid);
        ParamCopy::Copy(ParamCopy::kRaid, in + i * stride, stride, work.get(), sizeof(AV_CFG_Raid));
        // The array's name becomes the member name, so two records with the same name share one
        // object and the later values win.
        Json::Value& v = doc[TextOf(work->szName, sizeof work->szName)];
        v["Level"] = work->nLevel;
        Json::Value& members = v["Members"];
        // Makes an array without members an empty list instead of null.
        members = Json::Value(Json::arrayValue);
        for (int32_t k = 0; k < Capped(work->nMemberNum, kRaidMembers); ++k) {
            members[static_cast<Json::ArrayIndex>(k)] = TextOf(work->szMembers[k], sizeof work->szMembers[k]);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// --- "StorageGroup"

int Storage_Group_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    // Works like Storage_Raid_Parse with caller-sized records, but the table is a list, so a
    // group's position in the device's list is its position in the output.
    auto* out = static_cast<uint8_t*>(outPtr);
    uint32_t stride = 0;
    if (text == nullptr || *text == '\0' || !ParamCopy::CallerSize(out, outLength, stride)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A null table and one of any other kind are treated alike: success with no groups.
    if (table.type() != Json::arrayValue) {
        SetReturned(returnedLength, 0);
        return 1;
    }
    const std::size_t count = std::min<std::size_t>(table.size(), outLength / stride);
    // One working group for the whole call (some 40 KiB: never on the stack).
    std::unique_ptr<AV_CFG_StorageGroup> work(new (std::nothrow) AV_CFG_StorageGroup);
    // The allocation reports failure as a null pointer instead of throwing, so running out of
    // memory ends as an ordinary 0.
    if (!work) {
        return 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Plain new leaves the record's content undefined, and later passes find the previous
        // group in it; clearing each time removes both. Prepare follows because the clearing would
        // undo it.
        std::memset(work.get(), 0, sizeof(AV_CFG_StorageGroup));
        ParamCopy::Prepare(ParamCopy::kStorageGroup, work.get());
        const Json::Value& v = table[static_cast<Json::ArrayIndex>(i)];
        ReadText(v["Name"], work->szName, sizeof work->szName);
        ReadText(v["Memo"], work->szMemo, sizeof work->szMemo);
        work->nFileHoldTime = v["FileHoldTime"].asInt();
        work->bOverWrite = v["OverWrite"].asBool() ? 1 : 0;
        ReadText(v["RecordPathRule"], work->szRecordPathRule, sizeof work->szRecordPathRule);
        ReadText(v["PicturePathRule"], work->szPicturePathRule, sizeof work->szPicturePathRule);
        // Channels only from a list: "Channels" of another kind (an object)
        // counted by its member size gave that many empty channels, which a
        // write-back sent over the device's paths.
        const Json::Value& channels = v["Channels"];
        work->nChannelCount = Capped(channels.type() == Json::arrayValue ? channels.size() : 0, kGroupChannels);
        for (int32_t k = 0; k < work->nChannelCount; ++k) {
            const Json::Value& c = channels[static_cast<Json::ArrayIndex>(k)];
            work->stuChannels[k].nMaxPictures = c["MaxPictures"].asInt();
            ReadText(c["Path"], work->stuChannels[k].szPath, sizeof work->stuChannels[k].szPath);
        }
        const uint64_t at = i * static_cast<uint64_t>(stride);
        // Channels are read into the full layout first and cut to the caller's record size only
        // here, so the loop above needs no checks against the stride.
        ParamCopy::Copy(ParamCopy::kStorageGroup, work.get(), sizeof(AV_CFG_StorageGroup), out + at,
                        std::min<uint64_t>(stride, outLength - at));
    }
    SetReturned(returnedLength, count * static_cast<uint64_t>(stride));
    return 1;
}

int Storage_Group_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    if (out == nullptr || outLength == 0 || !ParamCopy::CallerSize(in, inLength, stride)) {
        return 0;
    }
    std::unique_ptr<AV_CFG_StorageGroup> work(new (std::nothrow) AV_CFG_StorageGroup);
    if (!work) {
        return 0;
    }
    // A list, with group i at index i, so the order of the caller's records is the order the
    // device gets.
    Json::Value doc(Json::arrayValue);
    const std::size_t count = inLength / stride;
    for (std::size_t i = 0; i < count; ++i) {
        // The clearing matters for callers with a shorter record: members their size does not
        // cover would otherwise repeat the previous group's values.
        std::memset(work.get(), 0, sizeof(AV_CFG_StorageGroup));
        ParamCopy::Prepare(ParamCopy::kStorageGroup, work.get());
        ParamCopy::Copy(ParamCopy::kStorageGroup, in + i * stride, stride, work.get(), sizeof(AV_CFG_StorageGroup));
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        v["Name"] = TextOf(work->szName, sizeof work->szName);
        v["Memo"] = TextOf(work->szMemo, sizeof work->szMemo);
        v["FileHoldTime"] = work->nFileHoldTime;
        // Only the exact value 1 counts as set, which is what the parse side stores for true.
        v["OverWrite"] = work->bOverWrite == 1;
        v["RecordPathRule"] = TextOf(work->szRecordPathRule, sizeof work->szRecordPathRule);
        v["PicturePathRule"] = TextOf(work->szPicturePathRule, sizeof work->szPicturePathRule);
        // (a channel count of 0 writes no "Channels" member)
        for (int32_t k = 0; k < Capped(work->nChannelCount, kGroupChannels); ++k) {
            Json::Value& c = v["Channels"][static_cast<Json::ArrayIndex>(k)];
            c["MaxPictures"] = work->stuChannels[k].nMaxPictures;
            c["Path"] = TextOf(work->stuChannels[k].szPath, sizeof work->stuChannels[k].szPath);
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// --- "StorageDevGroup"

int StorageDevGroup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // The records are input as well as output: the caller sets pMembers and nMaxMember in each one
    // before the call and owns those buffers. That is why the output is not cleared here.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_STORAGE_DEV_GROUP)) {
        return 0;
    }
    // Set to 0 ahead of reading, so a failed call reports no records; it then grows with each one
    // filled.
    SetReturned(returnedLength, 0);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.type() != Json::arrayValue || table.size() == 0) {
        return 0;
    }
    auto* groups = static_cast<tagCFG_STORAGE_DEV_GROUP*>(out);
    const std::size_t room = outLength / sizeof(tagCFG_STORAGE_DEV_GROUP);
    std::size_t record = 0;
    // Two counters: i walks the device's list, record the output. For a group, a null and another
    // group, records 0 and 1 are filled and the length is two records.
    for (Json::ArrayIndex i = 0; i < table.size() && record < room; ++i) {
        tagCFG_STORAGE_DEV_GROUP& g = groups[record];
        if (g.pMembers != nullptr && g.nMaxMember > 0) {
            // Slots that receive no member stay 0xFF instead of 0, which a device number could
            // equally be.
            std::memset(g.pMembers, 0xFF, static_cast<std::size_t>(g.nMaxMember));
        }
        g.nRetMember = 0;
        const Json::Value& v = table[i];
        if (v.isNull()) {
            continue;  // the record waits for the next element
        }
        if (Present(v, "Name")) ReadText(v["Name"], g.szGroupName, sizeof g.szGroupName);
        if (Present(v, "Index")) g.nIndex = v["Index"].asInt();
        const Json::Value& members = v["Members"];
        if (members.type() == Json::arrayValue && g.pMembers != nullptr) {
            // Holds the number the device reported, not the number stored: 20 members with room
            // for 16 give 20 here and 16 bytes in the buffer, so the caller can see that its
            // buffer was too small.
            g.nRetMember = static_cast<int32_t>(std::min<Json::ArrayIndex>(members.size(), INT32_MAX));
            const int32_t n = Capped(g.nRetMember, g.nMaxMember);
            for (int32_t k = 0; k < n; ++k) {
                g.pMembers[k] = static_cast<uint8_t>(members[static_cast<Json::ArrayIndex>(k)].asInt());
            }
        }
        ++record;
        SetReturned(returnedLength, record * sizeof(tagCFG_STORAGE_DEV_GROUP));
    }
    return 1;
}

// Refuses the whole call, with nothing written, if one storage device appears twice, whether
// within a group or across groups.
int StorageDevGroup_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_STORAGE_DEV_GROUP)) {
        return 0;
    }
    const auto* groups = static_cast<const tagCFG_STORAGE_DEV_GROUP*>(in);
    const std::size_t count = inLength / sizeof(tagCFG_STORAGE_DEV_GROUP);
    Json::Value doc(Json::arrayValue);
    std::set<uint8_t> seen;  // a storage device belongs to one group only
    for (std::size_t i = 0; i < count; ++i) {
        const tagCFG_STORAGE_DEV_GROUP& g = groups[i];
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        v["Name"] = TextOf(g.szGroupName, sizeof g.szGroupName);
        Json::Value& members = v["Members"];
        // The returned count may exceed the buffer after a parse, so the smaller of the two bounds
        // the loop: 20 returned with room for 16 writes 16. Without a buffer no member is read.
        const int32_t n = g.pMembers != nullptr ? std::min(Capped(g.nRetMember, INT32_MAX), g.nMaxMember) : 0;
        for (int32_t k = 0; k < n; ++k) {
            // The set lives across the outer loop, so groups {1, 2} and {2, 3} fail at the second
            // 2. This happens before WriteText, and the output is still untouched.
            if (!seen.insert(g.pMembers[k]).second) {
                return 0;
            }
            members[static_cast<Json::ArrayIndex>(k)] = static_cast<int32_t>(g.pMembers[k]);
        }
        v["Index"] = g.nIndex;
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// --- "RecordToGroup"

int RecordToGroup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Fills fixed-size records from a list of channel assignments. An answer without a non-empty
    // list is a failure here, not an empty success.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_RECORD_TO_GROUP)) {
        return 0;
    }
    // The whole buffer can be cleared because these records carry no pointers from the caller. The
    // members skipped below rely on it for their zeros.
    std::memset(out, 0, outLength);
    SetReturned(returnedLength, 0);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.type() != Json::arrayValue || table.size() == 0) {
        return 0;
    }
    auto* records = static_cast<tagCFG_RECORD_TO_GROUP*>(out);
    const std::size_t room = outLength / sizeof(tagCFG_RECORD_TO_GROUP);
    std::size_t n = 0;
    for (Json::ArrayIndex i = 0; i < table.size() && n < room; ++i) {
        const Json::Value& v = table[i];
        if (v.isNull()) {
            continue;
        }
        // The output index moves only for an element that is not null, so gaps are closed up and
        // the records lie without holes.
        tagCFG_RECORD_TO_GROUP& r = records[n++];
        // The device numbers channels from 1 and the record from 0: 1 becomes 0. An absent
        // "Channel" leaves the cleared 0, which is the first channel as well.
        if (Present(v, "Channel")) r.nChannel = v["Channel"].asInt() - 1;
        if (Present(v, "Enable")) r.bEnable = v["Enable"].asBool();
        if (Present(v, "GroupName")) ReadText(v["GroupName"], r.szGroupName, sizeof r.szGroupName);
        if (Present(v, "Index")) r.nIndex = v["Index"].asInt();
        SetReturned(returnedLength, n * sizeof(tagCFG_RECORD_TO_GROUP));
    }
    return 1;
}

int RecordToGroup_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_RECORD_TO_GROUP)) {
        return 0;
    }
    const auto* records = static_cast<const tagCFG_RECORD_TO_GROUP*>(in);
    Json::Value doc(Json::arrayValue);
    for (std::size_t i = 0; i < inLength / sizeof(tagCFG_RECORD_TO_GROUP); ++i) {
        const tagCFG_RECORD_TO_GROUP& r = records[i];
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        // Undoes the shift made on reading, so 0 goes out as 1. The addition is done in 64 bits
        // because the largest int plus one would overflow.
        v["Channel"] = static_cast<int32_t>(static_cast<int64_t>(r.nChannel) + 1);
        v["Enable"] = r.bEnable != 0;
        v["GroupName"] = TextOf(r.szGroupName, sizeof r.szGroupName);
        v["Index"] = r.nIndex;
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// --- "NAS"

int Storage_NAS_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Accepts two kinds of answer and records which one came in nNasType: 0 for a single legacy
    // setting, 1 for a list of servers. Only the matching part of the record is filled; the other
    // stays zero from the clearing.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_NAS_GROUP_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    auto* info = static_cast<tagCFG_NAS_GROUP_INFO*>(out);
    // Set as soon as the text has been read, so the length is also there when a later step returns
    // 0.
    SetReturned(returnedLength, sizeof(tagCFG_NAS_GROUP_INFO));
    // Tested before "result", because the legacy form is handed over as the original text and
    // Net_NAS_Parse alone decides whether it succeeds.
    if (root.type() == Json::objectValue && root.isMember("NAS")) {
        info->nNasType = 0;
        // No length is asked for: the one already set covers the whole group record, not just the
        // legacy part.
        return Net_NAS_Parse(text, &info->stuNasOld, sizeof(tagCFG_NAS_LEGACY_SETTINGS), nullptr);
    }
    info->nNasType = 1;
    if (!ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A table of any other kind leaves the server count at 0 and the call still succeeds.
    if (table.type() == Json::arrayValue) {
        const Json::ArrayIndex n = std::min<Json::ArrayIndex>(table.size(), kNasServers);
        for (Json::ArrayIndex c = 0; c < n; ++c) {
            if (table[c].isNull()) {
                // A gap keeps its index and the count reaches the last filled
                // server: counting only the filled ones would leave that
                // server past the count, and the next write would drop it.
                continue;
            }
            readNasServer(table[c], info->stuNasServer[c]);
            // With servers at 0 and 2 and a null at 1, the count ends at 3 and server 1 stays
            // zeroed. Trailing nulls do not raise the count.
            info->nNasServerNum = static_cast<int32_t>(c + 1);
        }
    }
    return 1;
}

// Writes the server list by position, which together with the gaps kept on reading puts each
// server back at the index it came from.
int Storage_NAS_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_NAS_GROUP_INFO)) {
        return 0;
    }
    const auto* info = static_cast<const tagCFG_NAS_GROUP_INFO*>(in);
    Json::Value doc(Json::arrayValue);
    // The count is the caller's, so it is held to the 16 servers before it indexes the array; with
    // 0 the text is an empty list.
    for (int32_t i = 0; i < Capped(info->nNasServerNum, kNasServers); ++i) {
        writeNasServer(info->stuNasServer[i], doc[static_cast<Json::ArrayIndex>(i)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

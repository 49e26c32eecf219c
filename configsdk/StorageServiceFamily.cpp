// A recorder's storage services: the metadata server, the limits on remote
// storage with their per-channel schedules, the folders of special files, and
// the capabilities of the file manager and of the log service.
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/StorageFamily.h"
#include "netsdk/include/qxconfigsdk_record.h"

namespace ConfigSdk {

namespace {

using namespace detail;

constexpr int kLimits = 16;
constexpr int kLimitChannels = 256;
constexpr int kDays = 7;
constexpr int kDaySections = 2;
// One channel's week takes 7 * 2 = 14 sections, laid end to end in a flat buffer. The parser and
// the packer of the remote limits both index by this layout, so they have to change together.
constexpr int kChannelSections = kDays * kDaySections;

// Each key is tested on its own, so one the device leaves out keeps the value its member had
// before the call.
void readLogServiceCaps(const Json::Value& c, tagCFG_LOG_SERVICE_CAPS& record)
{
    auto* caps = &record;
    if (Present(c, "MaxSize")) caps->nMaxSize = c["MaxSize"].asInt();
    if (Present(c, "MaxPageSize")) caps->nMaxPageSize = c["MaxPageSize"].asInt();
    if (Present(c, "SupportStartNo")) caps->bSupportStartNo = c["SupportStartNo"].asBool();
    if (Present(c, "SupportTypeFilter")) caps->bSupportTypeFilter = c["SupportTypeFilter"].asBool();
    if (Present(c, "SupportTimeFilter")) caps->bSupportTimeFilter = c["SupportTimeFilter"].asBool();
}

// The record is input as well as output: nMaxChannel and pstuTimeSection of each entry are read
// here to learn how many channels fit and where their schedules go. The caller has to set both
// before parsing.
void readRemoteStorageLimits(const Json::Value& table, tagCFG_REMOTE_STORAGE_LIMIT_GROUP& record)
{
    auto* group = &record;
    // Entries and channels only from lists: a table or "Channels" of another
    // kind (an object) counted by its member size reported entries and
    // channels the device never sent, holding the caller's old content.
    group->nLimitCount = Capped(table.type() == Json::arrayValue ? table.size() : 0, kLimits);
    for (int32_t i = 0; i < group->nLimitCount; ++i) {
        const Json::Value& v = table[static_cast<Json::ArrayIndex>(i)];
        tagCFG_REMOTE_STORAGE_LIMIT& limit = group->stuRemoteStorageLimit[i];
        if (Present(v, "Name")) ReadText(v["Name"], limit.szName, sizeof limit.szName);
        // A value of another kind, such as a text, is passed over and the member stays as it was.
        if (v["FileLength"].isIntegral()) limit.nFileLength = v["FileLength"].asInt();
        if (v["Interval"].isIntegral()) limit.nInterval = v["Interval"].asInt();
        const Json::Value& channels = v["Channels"];
        // The count is set before the section buffer is looked at, so an entry without a buffer
        // still reports its channels. Storage_RemoteLimit_Packet refuses such an entry as long as
        // its channel count is above 0.
        limit.nRetChannel = Capped(channels.type() == Json::arrayValue ? channels.size() : 0, limit.nMaxChannel);
        if (limit.pstuTimeSection == nullptr) {
            // No section buffer: its schedules are skipped, and later entries
            // are still read (stopping here would leave them, counted, with
            // the caller's old content: a plainly wrong result).
            continue;
        }
        for (int32_t j = 0; j < limit.nRetChannel; ++j) {
            const Json::Value& days = channels[static_cast<Json::ArrayIndex>(j)]["TimeSchedule"];
            const int nd = Capped(days.type() == Json::arrayValue ? days.size() : 0, kDays);
            for (int k = 0; k < nd; ++k) {
                const Json::Value& day = days[static_cast<Json::ArrayIndex>(k)];
                // A day has room for two sections only. A third one on day 0 would get index 2,
                // which is the first section of day 1.
                const int ns = Capped(day.type() == Json::arrayValue ? day.size() : 0, kDaySections);
                for (int l = 0; l < ns; ++l) {
                    const Json::Value& s = day[static_cast<Json::ArrayIndex>(l)];
                    // A skipped element keeps its slot: the sections after it are not moved up,
                    // and the slot holds what the caller had there.
                    if (!s.isString()) {
                        continue;
                    }
                    // Channel 1, day 3, section 1 lands at 1 * 14 + 3 * 2 + 1 = 21.
                    tagCFG_TIME_SECTION& section = limit.pstuTimeSection[j * kChannelSections + k * kDaySections + l];
                    // The usual form of the text is tried first, and getTimeScheduleFromStr takes
                    // what that reader turns down. The packer pairs WriteUsualSection and
                    // SetTimeSection in the same way.
                    if (!ReadUsualSection(s.asCString(), section)) {
                        getTimeScheduleFromStr(section, s.asCString());
                    }
                    // The record plan's mask map, every bit carried: dropping
                    // the bits beyond the first three would lose them from
                    // the device when the limits are written back.
                    section.dwRecordMask = RecordMaskFromDevice(section.dwRecordMask);
                }
            }
        }
    }
}

}  // namespace

// The answer is read into a local record and copied out at the end, so a refused answer leaves the
// caller's buffer and returned length untouched. The buffer must hold the whole record, although
// the packer also takes shorter ones.
int MetaData_Server_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(__tagCFG_METADATA_SERVER)) {
        return 0;
    }
    Json::Value root;
    // The table has to be there: without this test an answer lacking one would be handed over as a
    // server with empty members, and as a success.
    if (!ReadAnswer(text, root) || !ResultTrue(root) || !Present(AnswerParams(root), "table")) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    __tagCFG_METADATA_SERVER work{};
    work.nStructSize = sizeof work;
    work.bEnable = t["Enable"].asBool();
    ReadText(t["Address"], work.szAddress, sizeof work.szAddress);
    work.nPort = t["Port"].asInt();
    ReadText(t["UserName"], work.szUserName, sizeof work.szUserName);
    ReadText(t["Password"], work.szPassword, sizeof work.szPassword);
    ReadText(t["DeviceID"], work.szDeviceID, sizeof work.szDeviceID);
    ParamCopy::Copy(ParamCopy::kMetaDataServer, &work, sizeof work, out, outLength);
    // The length reported is that of the full record, even when the caller's buffer is larger.
    SetReturned(returnedLength, sizeof work);
    return 1;
}

int MetaData_Server_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The size word itself needs 4 bytes; the record then goes no further
    // than the bytes given. A size of 0 is refused: no member covered, a
    // zeroed server (address, user, password) would be stored over the
    // device's.
    uint32_t callerSize = 0;
    // callerSize serves only as a check here; the copy below is bounded by inLength.
    if (out == nullptr || outLength == 0 || !ParamCopy::CallerSize(in, inLength, callerSize)) {
        return 0;
    }
    // Starting from zeros matters for a caller whose record is shorter than this one: the members
    // it does not cover are written as 0 or as empty text, not as stray memory.
    __tagCFG_METADATA_SERVER work{};
    work.nStructSize = sizeof work;
    ParamCopy::Copy(ParamCopy::kMetaDataServer, in, inLength, &work, sizeof work);
    Json::Value doc(Json::objectValue);
    // The comparison turns whatever nonzero value the caller stored into a JSON true.
    doc["Enable"] = work.bEnable != 0;
    doc["Address"] = TextOf(work.szAddress, sizeof work.szAddress);
    doc["Port"] = work.nPort;
    doc["UserName"] = TextOf(work.szUserName, sizeof work.szUserName);
    doc["Password"] = TextOf(work.szPassword, sizeof work.szPassword);
    doc["DeviceID"] = TextOf(work.szDeviceID, sizeof work.szDeviceID);
    return WriteText(doc, out, outLength, Output::Kept);
}

// The rule does not ask for the buffer to be cleared, and must not: clearing would wipe the
// nMaxChannel and pstuTimeSection that readRemoteStorageLimits needs from the caller. With
// .untested set, "result" is not looked at.
CONFIGSDK_OBJECT_ANSWER_RULE(Storage_RemoteLimit_Parse, tagCFG_REMOTE_STORAGE_LIMIT_GROUP,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .untested = true}),
                             readRemoteStorageLimits)

int Storage_RemoteLimit_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_REMOTE_STORAGE_LIMIT_GROUP)) {
        return 0;
    }
    const auto* group = static_cast<const tagCFG_REMOTE_STORAGE_LIMIT_GROUP*>(in);
    // Created as an array so that a group with no limits is still written as an empty list, not as
    // null.
    Json::Value doc(Json::arrayValue);
    for (int32_t i = 0; i < Capped(group->nLimitCount, kLimits); ++i) {
        const tagCFG_REMOTE_STORAGE_LIMIT& limit = group->stuRemoteStorageLimit[i];
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        v["Name"] = TextOf(limit.szName, sizeof limit.szName);
        // Never more channels than the caller's section buffer holds (its
        // capacity): past it the sections would be read outside the buffer.
        const int32_t channels = std::min(Capped(limit.nRetChannel, kLimitChannels), std::max(limit.nMaxChannel, 0));
        // Channels without a buffer fail the whole packet, so no limit is sent with its schedules
        // silently missing. An entry with 0 channels passes with a null buffer and gets no
        // "Channels" key.
        if (channels > 0 && limit.pstuTimeSection == nullptr) {
            return 0;
        }
        for (int32_t j = 0; j < channels; ++j) {
            Json::Value& days = v["Channels"][static_cast<Json::ArrayIndex>(j)]["TimeSchedule"];
            // All 14 sections of a channel are written, whether or not a parse filled them. The
            // caller's buffer therefore needs meaningful values in every slot of the channels it
            // counts.
            for (int k = 0; k < kDays; ++k) {
                for (int l = 0; l < kDaySections; ++l) {
                    // A copy is taken because the mask is converted for the device; converting in
                    // place would change the caller's buffer, and a second packet would convert it
                    // again.
                    tagCFG_TIME_SECTION s = limit.pstuTimeSection[j * kChannelSections + k * kDaySections + l];
                    s.dwRecordMask = RecordMaskToDevice(s.dwRecordMask);
                    Json::Value& text = days[static_cast<Json::ArrayIndex>(k)][static_cast<Json::ArrayIndex>(l)];
                    if (!WriteUsualSection(s, text)) {
                        SetTimeSection(text, s);
                    }
                }
            }
        }
        v["FileLength"] = limit.nFileLength;
        v["Interval"] = limit.nInterval;
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int SpecialDirectoryDefineParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_SPECIAL_DIRECTORY_DEFINE)) {
        return 0;
    }
    // Clears all outLength bytes, not just the record, and does so before the answer is read. An
    // answer refused below thus leaves zeros, where MetaData_Server_Parse leaves the old content.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    auto* d = static_cast<tagCFG_SPECIAL_DIRECTORY_DEFINE*>(out);
    const Json::Value& t = AnswerTable(root);
    // The key is spelled "Backgroud" here and in the packer. Changing one side alone would keep a
    // packed directory from being read back.
    ReadText(t["BackgroudImageDirectory"], d->szBackgroudImageDirectory, sizeof d->szBackgroudImageDirectory);
    ReadText(t["WindowIconDirectory"], d->szWindowIconDirectory, sizeof d->szWindowIconDirectory);
    ReadText(t["EventVoiceDirectory"], d->szEventVoiceDirectory, sizeof d->szEventVoiceDirectory);
    SetReturned(returnedLength, sizeof(tagCFG_SPECIAL_DIRECTORY_DEFINE));
    return 1;
}

int SpecialDirectoryDefinePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // A longer input is accepted, but only the first record in it is written.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_SPECIAL_DIRECTORY_DEFINE)) {
        return 0;
    }
    const auto* d = static_cast<const tagCFG_SPECIAL_DIRECTORY_DEFINE*>(in);
    Json::Value doc(Json::objectValue);
    doc["BackgroudImageDirectory"] = TextOf(d->szBackgroudImageDirectory, sizeof d->szBackgroudImageDirectory);
    doc["WindowIconDirectory"] = TextOf(d->szWindowIconDirectory, sizeof d->szWindowIconDirectory);
    doc["EventVoiceDirectory"] = TextOf(d->szEventVoiceDirectory, sizeof d->szEventVoiceDirectory);
    return WriteText(doc, out, outLength, Output::Kept);
}

// The output is not a record but a single 32-bit integer, which is why the size check and the
// returned length are both 4.
int FileManager_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < 4) {
        return 0;
    }
    Json::Value root;
    // The size must be present, since a missing one reported as 0 could not be told from a real
    // limit of 0.
    if (!ReadAnswer(text, root) || !ResultTrue(root) || !Present(AnswerCaps(root), "MaxUploadFileSize")) {
        return 0;
    }
    const int32_t size = AnswerCaps(root)["MaxUploadFileSize"].asInt();
    // Copying the bytes makes no demand on the alignment of the caller's buffer, which a store
    // through an int pointer would.
    std::memcpy(out, &size, sizeof size);
    SetReturned(returnedLength, 4);
    return 1;
}

// The reader is given the "caps" member of the answer, not a table.
CONFIGSDK_OBJECT_ANSWER_RULE(LogService_Parse, tagCFG_LOG_SERVICE_CAPS,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .member = "caps", .readEmpty = true}),
                             readLogServiceCaps)

}  // namespace ConfigSdk

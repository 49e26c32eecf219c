// Burning recordings to optical discs: the container format of burned
// recordings, burning on several burners at once, the burn manager's
// capabilities and the burn plan.
#include <strings.h>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/StorageFamily.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// Both directions use this limit: readBurnPlan caps the list it reads with it, and BurnPlan_Packet
// caps the caller's count with it before indexing stuSessions.
constexpr int kSessions = 32;
constexpr int kSessionList = 32;

// A name's position is the number kept in the session record, so "MP4" is 4 and "TS" is 5. Moving
// an entry changes the meaning of stored numbers in both directions; new names belong at the end.
const char* const kRecordPacks[] = {"UNKNOWN", "QXAV", "PS", "ASF", "MP4", "TS"};
const char* const kBurnModes[] = {"Unknown", "Sync", "Turn", "Cycle"};

// Case ignored; 0 for a text outside the table.
template <std::size_t N>
int32_t lookupNoCase(const char* const (&table)[N], const Json::Value& v)
{
    // A missing or non-text member goes through the same search with a substitute text, so
    // asCString is called on strings only.
    const char* text = v.isString() ? v.asCString() : "";
    // The search starts at 1 because entry 0 is the fallback name. With kRecordPacks "ts" gives 5;
    // with kBurnModes "turn" gives 2.
    for (std::size_t i = 1; i < N; ++i) {
        if (strcasecmp(table[i], text) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// Reverse of lookupNoCase. A number with no entry gets the name at 0: for kRecordPacks, where N is
// 6, both 6 and -1 give "UNKNOWN". The result points into the static table, so nobody has to free
// it.
template <std::size_t N>
const char* nameOf(const char* const (&table)[N], int32_t value)
{
    return value >= 1 && static_cast<std::size_t>(value) < N ? table[value] : table[0];
}

// "Recordpack" and "Starttime" are spelled so by the devices.
void readSession(const Json::Value& v, tagCFG_BURNPLAN_SESSION& s)
{
    s.nSessionId = v["SessionId"].asInt();
    const Json::Value& devices = v["Devices"];
    // The count is stored after the cap, so a list of 40 devices is reported as 32 and the number
    // never exceeds the entries copied below. A missing list gives 0.
    s.nDevicesNum = Capped(devices.type() == Json::arrayValue ? devices.size() : 0, kSessionList);
    for (int32_t k = 0; k < s.nDevicesNum; ++k) {
        s.nDevices[k] = devices[static_cast<Json::ArrayIndex>(k)].asInt();
    }
    const Json::Value& channels = v["Channels"];
    // Channels are counted apart from devices; the two lists may differ in length and no pairing
    // is checked.
    s.nChannelsNum = Capped(channels.type() == Json::arrayValue ? channels.size() : 0, kSessionList);
    for (int32_t k = 0; k < s.nChannelsNum; ++k) {
        s.nChannels[k] = channels[static_cast<Json::ArrayIndex>(k)].asInt();
    }
    // Both enum members are assigned in every case, so a missing or unknown name leaves 0 and not
    // the value the record held before.
    s.emRecordPack = lookupNoCase(kRecordPacks, v["Recordpack"]);
    s.emMode = lookupNoCase(kBurnModes, v["Mode"]);
    GetJsonTime(v["Starttime"], s.stuStarttime);
}

// Counterpart of readSession. It fills v in place, so the caller passes the list entry it wants
// written.
void writeSession(const tagCFG_BURNPLAN_SESSION& s, Json::Value& v)
{
    v["SessionId"] = s.nSessionId;
    // This count comes from the caller, so it is capped again before it indexes the fixed array.
    // With a count of 0 the loop never touches v["Devices"] and the key is left out, which
    // readSession takes as no devices.
    for (int32_t k = 0; k < Capped(s.nDevicesNum, kSessionList); ++k) {
        v["Devices"][static_cast<Json::ArrayIndex>(k)] = s.nDevices[k];
    }
    for (int32_t k = 0; k < Capped(s.nChannelsNum, kSessionList); ++k) {
        v["Channels"][static_cast<Json::ArrayIndex>(k)] = s.nChannels[k];
    }
    // The table's own spelling goes out: a pack read as "mp4" is written as "MP4".
    v["Recordpack"] = nameOf(kRecordPacks, s.emRecordPack);
    v["Mode"] = nameOf(kBurnModes, s.emMode);
    SetJsonTime(v["Starttime"], s.stuStarttime);
}

// "result" is not read, but an error answer without its table is refused:
// read as no entries it would report the device's failure as success.
bool readAnswer(const char* text, Json::Value& root)
{
    // ReadAnswer fills root, so it has to come first; on text it can't read the && stops before
    // root is looked at. An error answer that does carry a table still passes.
    return ReadAnswer(text, root) &&
           !(ErrorAnswer(root) && AnswerTable(static_cast<const Json::Value&>(root)).isNull());
}

// The pack is kept here as text and not looked up in kRecordPacks, so a name the table doesn't
// know survives reading and writing. Without a text member the field is left alone.
void readBurnRecordFormat(const Json::Value& t, tagCFG_BURN_RECORD_FORMAT& record)
{
    const Json::Value& pack = t["RecordPack"];
    if (pack.isString()) {
        auto* f = &record;
        ReadText(pack, f->szRecordPack, sizeof f->szRecordPack);
    }
}

void readBurnManagerCaps(const Json::Value& c, tagCFG_BURN_MANAGER_CAPS& record)
{
    auto* caps = &record;
    // Only a JSON boolean counts: a number such as 1 is passed over and the field keeps its value.
    if (c["SupportMultiBurn"].isBool()) caps->bSupportMultiBurn = c["SupportMultiBurn"].asBool();
    if (Present(c, "MultiBurnGroups")) caps->nMultiBurnGroups = c["MultiBurnGroups"].asInt();
}

void readBurnPlan(const Json::Value& table, tagCFG_BURNPLAN_INFO& record)
{
    auto* plan = &record;
    // A table that is no list holds no sessions: an object's member count
    // taken as sessions would report sessions never read.
    plan->nSessionNum = Capped(table.type() == Json::arrayValue ? table.size() : 0, kSessions);
    // Entries of stuSessions past nSessionNum are not written, so a user of the record must go by
    // the count.
    for (int32_t i = 0; i < plan->nSessionNum; ++i) {
        readSession(table[static_cast<Json::ArrayIndex>(i)], plan->stuSessions[i]);
    }
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER_RULE(Burn_RecordFormat_Parse, tagCFG_BURN_RECORD_FORMAT,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .untested = true, .exactLength = true}),
                             readBurnRecordFormat)

int Burn_RecordFormat_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The length must match exactly, because one record is expected; Burn_Multi_Packet differs,
    // since it takes an array of records.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength != sizeof(tagCFG_BURN_RECORD_FORMAT)) {
        return 0;
    }
    const auto* f = static_cast<const tagCFG_BURN_RECORD_FORMAT*>(in);
    Json::Value doc(Json::objectValue);
    doc["RecordPack"] = TextOf(f->szRecordPack, sizeof f->szRecordPack);
    return WriteText(doc, out, outLength, Output::Kept);
}

int Burn_Multi_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_MULTIBURN_INFO)) {
        return 0;
    }
    Json::Value root;
    if (!readAnswer(text, root)) {
        return 0;
    }
    // A table that is no list fills nothing: an object's member count taken
    // as records would report records never read.
    const Json::Value& table = AnswerTable(root);
    // outLength says how many whole records fit, and the smaller of room and list length wins:
    // room for 4 and a list of 6 gives 4, a list of 2 gives 2. Bytes left over after the last
    // whole record are not used.
    const std::size_t n = std::min<std::size_t>(outLength / sizeof(tagCFG_MULTIBURN_INFO),
                                                table.type() == Json::arrayValue ? table.size() : 0);
    auto* records = static_cast<tagCFG_MULTIBURN_INFO*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        const Json::Value& v = table[static_cast<Json::ArrayIndex>(i)];
        // Each field is set only from a value of the right JSON type, and nothing here clears the
        // records first. The caller should initialise them, or a member absent from the answer
        // shows what was in the buffer.
        if (v["Enable"].isBool()) records[i].bEnable = v["Enable"].asBool();
        if (v["DataCheck"].isBool()) records[i].bDataCheck = v["DataCheck"].asBool();
        if (v["DataCheckSpeed"].isString()) {
            ReadText(v["DataCheckSpeed"], records[i].szDataCheckSpeed, sizeof records[i].szDataCheckSpeed);
        }
    }
    // The caller gets the number of records by dividing this length by the record size. An empty
    // list gives length 0 together with a return value of 1.
    SetReturned(returnedLength, n * sizeof(tagCFG_MULTIBURN_INFO));
    return 1;
}

int Burn_Multi_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_MULTIBURN_INFO)) {
        return 0;
    }
    const auto* records = static_cast<const tagCFG_MULTIBURN_INFO*>(in);
    Json::Value doc(Json::arrayValue);
    // The count comes from inLength alone: the bytes of three records write three entries, and a
    // trailing part of a record is dropped. The check above ensures at least one entry.
    for (std::size_t i = 0; i < inLength / sizeof(tagCFG_MULTIBURN_INFO); ++i) {
        Json::Value& v = doc[static_cast<Json::ArrayIndex>(i)];
        // The comparison makes this a JSON boolean. Burn_Multi_Parse takes nothing else for the
        // two flags, so writing the plain number would lose them on the way back.
        v["Enable"] = records[i].bEnable != 0;
        v["DataCheck"] = records[i].bDataCheck != 0;
        v["DataCheckSpeed"] = TextOf(records[i].szDataCheckSpeed, sizeof records[i].szDataCheckSpeed);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

CONFIGSDK_OBJECT_ANSWER_RULE(Burn_ManagerCap_Parse, tagCFG_BURN_MANAGER_CAPS,
                             (AnswerRule{.missing = Missing::ReadAsRecord,
                                         .member = "caps",
                                         .untested = true,
                                         .exactLength = true,
                                         .keepReturnedLength = true}),
                             readBurnManagerCaps)

CONFIGSDK_OBJECT_ANSWER_RULE(BurnPlan_Parse, tagCFG_BURNPLAN_INFO,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .untested = true, .exactLength = true}),
                             readBurnPlan)

int BurnPlan_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength != sizeof(tagCFG_BURNPLAN_INFO)) {
        return 0;
    }
    const auto* plan = static_cast<const tagCFG_BURNPLAN_INFO*>(in);
    // doc starts as null and becomes a list with the first index used, so a plan without sessions
    // passes null to WriteText, not an empty list.
    Json::Value doc;
    for (int32_t i = 0; i < Capped(plan->nSessionNum, kSessions); ++i) {
        writeSession(plan->stuSessions[i], doc[static_cast<Json::ArrayIndex>(i)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

// "AccessControlGeneral", "AccessWorkMode", "AccessTimeSchedule" and the two
// capability queries of an access-control device.
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_access.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Converts access-control settings between the device's JSON text and the fixed C records a caller
// hands in. The parse side checks the reply, picks the table and lets a reader fill the record;
// the packet side builds a JSON value from the record and writes it as text to the caller's
// buffer. Both sides share the name tables below, so a key or mode name changed here changes in
// both directions. Many reader steps skip an absent key and leave the field as it was. Results are
// 1 for success and 0 for refused input.
const char* const arrAccessProperty[2] = {"bidirect", "unidirect"};
// The index is the emMode value. Slot 0 is not a mode name: the parser compares from 1 and the
// packet writes 1 to 3, so the order of the names must not change.
const char* const kWorkModes[4] = {"", "Normal", "Clean", "Decoration"};

// Pairs a key under "Sound" with the record field that holds its text. The member type fixes the
// field size at 256, so a field of another size does not compile into the table and the length
// passed in readGeneral stays right.
struct SoundKey {
    const char* key;
    char (tagCFG_ACCESS_GENERAL_INFO::*member)[256];
};
const SoundKey kSounds[6] = {
    {"OpenDoor", &tagCFG_ACCESS_GENERAL_INFO::szSoundOpenDoor},
    {"CloseDoor", &tagCFG_ACCESS_GENERAL_INFO::szSoundCloseDoor},
    {"InUsed", &tagCFG_ACCESS_GENERAL_INFO::szSoundInUsed},
    {"NotInUsed", &tagCFG_ACCESS_GENERAL_INFO::szSoundNotInUsed},
    {"NotClosed", &tagCFG_ACCESS_GENERAL_INFO::szSoundNotClosed},
    {"Waiting", &tagCFG_ACCESS_GENERAL_INFO::szSoundWaiting},
};

void readGeneral(const Json::Value& t, tagCFG_ACCESS_GENERAL_INFO& g)
{
    const Json::Value& property = t["AccessProperty"];
    // The ab flags record whether the device sent the key. writeGeneral tests them, so a setting
    // the device lacks is not sent back to it.
    g.abAccessProperty = property.isNull() ? 0 : 1;
    g.emAccessProperty = 0;
    if (!property.isNull()) {
        // The cut to 15 characters cannot cause a false match, because both names are shorter than
        // that.
        const std::string text = property.asString().substr(0, 15);
        for (int i = 0; i < 2; ++i) {
            if (EqualNoCase(text.c_str(), arrAccessProperty[i])) {
                // Values start at 1: "unidirect" sits at index 1 and gives 2. An unknown text
                // leaves 0 while the presence flag stays 1.
                g.emAccessProperty = i + 1;
            }
        }
    }
    for (const SoundKey& s : kSounds) {
        parseJsonNodeToStr(t["Sound"][s.key], g.*s.member, 256);
    }
    // An absent interval keeps what the record already held, whereas writeGeneral sends both
    // intervals without a test.
    if (!t["UnlockReloadInterval"].isNull()) {
        g.nUnlockReloadInterval = t["UnlockReloadInterval"].asInt();
    }
    if (!t["UnlockHoldInterval"].isNull()) {
        g.nUnlockHoldInterval = t["UnlockHoldInterval"].asInt();
    }
    g.abProjectPassword = t["ProjectPassword"].isNull() ? 0 : 1;
    readTextIf(t["ProjectPassword"], g.szProjectPassword);
    const Json::Value& lock = t["ABLock"];
    g.abABLock = lock.isNull() ? 0 : 1;
    if (!lock.isNull()) {
        if (!lock["Enable"].isNull()) {
            g.stuABLock.bEnable = lock["Enable"].asBool() ? 1 : 0;
        }
        const Json::Value& doors = lock["Doors"];
        if (doors.type() == Json::arrayValue) {
            // The clamped count is both stored and used as the loop bound, so groups past the
            // eighth are dropped and stuDoors is not indexed beyond 7.
            g.stuABLock.nDoors = clampCount(doors.size(), 8);
            for (int i = 0; i < g.stuABLock.nDoors; ++i) {
                const Json::Value& group = doors[static_cast<Json::ArrayIndex>(i)];
                if (group.type() != Json::arrayValue) {
                    // Record slots follow the JSON positions: a group that is not a list still
                    // counts in nDoors, and its slot is left untouched.
                    continue;
                }
                tagCFG_ABLOCK_DOOR_INFO& d = g.stuABLock.stuDoors[i];
                d.nDoorCount = clampCount(group.size(), 4);
                for (int j = 0; j < d.nDoorCount; ++j) {
                    d.anDoors[j] = group[static_cast<Json::ArrayIndex>(j)].asInt();
                }
            }
        }
    }
}

void writeGeneral(const tagCFG_ACCESS_GENERAL_INFO& g, Json::Value& t)
{
    for (const SoundKey& s : kSounds) {
        writeText(t["Sound"][s.key], g.*s.member);
    }
    t["UnlockReloadInterval"] = g.nUnlockReloadInterval;
    t["UnlockHoldInterval"] = g.nUnlockHoldInterval;
    if (g.abProjectPassword) {
        writeText(t["ProjectPassword"], g.szProjectPassword);
    }
    // The range test is needed besides the flag: a property that was present but unknown has value
    // 0, which would index slot -1. Value 2 writes slot 1, "unidirect".
    if (g.abAccessProperty && (g.emAccessProperty == 1 || g.emAccessProperty == 2)) {
        t["AccessProperty"] = arrAccessProperty[g.emAccessProperty - 1];
    }
    if (g.abABLock) {
        Json::Value& lock = t["ABLock"];
        lock["Enable"] = g.stuABLock.bEnable != 0;
        Json::Value& doors = lock["Doors"];
        // Starting from null means that with no groups "Doors" is written as null; the first
        // indexed write below turns it into a list.
        doors = Json::Value();
        const int n = clampCount(g.stuABLock.nDoors, 8);
        for (int i = 0; i < n; ++i) {
            const tagCFG_ABLOCK_DOOR_INFO& d = g.stuABLock.stuDoors[i];
            const int k = clampCount(d.nDoorCount, 4);
            for (int j = 0; j < k; ++j) {
                // Elements come into being on this write. With door counts 2, 0, 1 the middle
                // group is never written itself and shows up as null, which readGeneral passes
                // over.
                doors[static_cast<Json::ArrayIndex>(i)][static_cast<Json::ArrayIndex>(j)] = d.anDoors[j];
            }
        }
    }
}

// Shared body of the two capability queries: the answer is one 32-bit integer found under key, not
// a record.
int capabilityParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, const char* key)
{
    if (text == nullptr || out == nullptr || outLength < 4) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const Json::Value& v = AnswerCaps(root)[key];
    // A missing key still counts as success with length 4, but out is not written, so a caller who
    // needs to tell the cases apart must preset it.
    if (!v.isNull()) {
        const int32_t value = v.asInt();
        // Copying bytes makes no demand on the alignment of the caller's buffer.
        std::memcpy(out, &value, sizeof value);
    }
    setLength(returnedLength, 4);
    return 1;
}

void readAccessTimeSchedule(const Json::Value& table, tagCFG_ACCESS_TIMESCHEDULE_INFO& s)
{
    const Json::Value& week = table["TimeSchedule"];
    if (week.type() == Json::arrayValue) {
        for (Json::ArrayIndex d = 0; d < 7; ++d) {
            for (Json::ArrayIndex k = 0; k < 4; ++k) {
                const Json::Value& section = week[d][k];
                // Days or sections missing from the lists read as null here, so their slots in
                // stuTime keep their contents.
                if (section.isString()) {
                    GetTimeSection(section.asCString(), s.stuTime[d][k]);
                }
            }
        }
    }
    if (!table["Enable"].isNull()) {
        s.bEnable = table["Enable"].asBool() ? 1 : 0;
    }
}

// The record is read whole: an input shorter than one record is refused.
void writeAccessTimeSchedule(const tagCFG_ACCESS_TIMESCHEDULE_INFO& s, Json::Value& t)
{
    // The helper takes the table as one flat run of 7 times 4 sections: day 2, section 1 is
    // element 2 * 4 + 1 = 9.
    SetJsonTimeSchedule(t["TimeSchedule"], &s.stuTime[0][0], 7, 4);
    t["Enable"] = s.bEnable != 0;
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER(Access_General_Parse, tagCFG_ACCESS_GENERAL_INFO, Succeeds, readGeneral)

// The record is read whole: an input shorter than one record is refused
// (reading a whole record from it ran past the caller's input).
int Access_General_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_ACCESS_GENERAL_INFO)) {
        return 0;
    }
    Json::Value t;
    writeGeneral(*static_cast<const tagCFG_ACCESS_GENERAL_INFO*>(in), t);
    return writeKeep(t, out, outLength);  // the buffer around the text is left as it was
}

int Access_Word_Mode_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    constexpr std::size_t S = sizeof(tagCFG_ACCESS_WORK_MODE_INFO);
    // Room for one record is required up front, because the single-object branch writes modes[0]
    // without a further check.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < S) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        return 0;
    }
    auto* modes = static_cast<tagCFG_ACCESS_WORK_MODE_INFO*>(out);
    auto ParseWorkMode = [](const Json::Value& v, tagCFG_ACCESS_WORK_MODE_INFO& m) {
        // A null element leaves its slot as it was, while any other element first resets emMode to
        // 0.
        if (v.isNull()) {
            return 0;
        }
        m.emMode = 0;
        if (v["Mode"].isString()) {
            const std::string mode = v["Mode"].asString();
            for (int i = 1; i < 4; ++i) {
                // This comparison respects case, unlike the one for "AccessProperty": "normal"
                // stays 0.
                if (mode == kWorkModes[i]) {
                    m.emMode = i;
                }
            }
        }
        return 1;
    };
    std::size_t n = 1;
    if (table.type() == Json::arrayValue) {
        // The smaller of room and table size wins: room for 3 records and 5 elements reads 3. An
        // empty list gives 0 records, a returned length of 0 and still success.
        n = std::min<std::size_t>(outLength / S, table.size());
        for (std::size_t i = 0; i < n; ++i) {
            ParseWorkMode(table[static_cast<Json::ArrayIndex>(i)], modes[i]);
        }
    } else {
        ParseWorkMode(table, modes[0]);
    }
    setLength(returnedLength, n * S);
    return 1;
}

int Access_Word_Mode_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetRecordTable<tagCFG_ACCESS_WORK_MODE_INFO>(
        in, inLength, out, outLength, false, [](const tagCFG_ACCESS_WORK_MODE_INFO& m, Json::Value& v) {
            // Keeps the index inside kWorkModes and leaves "Mode" out when the parser found no
            // known name.
            if (m.emMode >= 1 && m.emMode <= 3) {
                v["Mode"] = kWorkModes[m.emMode];
            }
        });
}

CONFIGSDK_OBJECT_ANSWER(Access_Time_Schedule_Parse, tagCFG_ACCESS_TIMESCHEDULE_INFO, ReadAsRecord,
                        readAccessTimeSchedule)

CONFIGSDK_OBJECT_PACKET(Access_Time_Schedule_Packet, tagCFG_ACCESS_TIMESCHEDULE_INFO, writeAccessTimeSchedule)

int AccessControlManager_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return capabilityParse(text, out, outLength, returnedLength, "AccessControlChannels");
}

int RecordFinderCap_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return capabilityParse(text, out, outLength, returnedLength, "MaxPageSize");
}

}  // namespace ConfigSdk

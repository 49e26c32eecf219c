// Stored positions and programmed motions of a PTZ head: presets
// ("PtzPreset"), tours ("PtzTour") and scheduled automatic movements
// ("PtzAutoMovement").
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// Converts presets, tours and automatic movements between JSON and structures. Tours lie inside
// their set, which is zeroed before parsing. Presets and movement channels lie in arrays of the
// caller, so the set must arrive with its pointer and capacity filled in and is not cleared;
// instead each entry is reset just before it is read, because the readers skip absent keys.
// Packing walks the same structures the other way. The automatic movements store their function as
// an index into this table, so its order fixes those numbers.
const char* const g_szFunction[4] = {"Tour", "Pattern", "Preset", "Scan"};

namespace {

// Pan 0 .. 3600 is [0, 1] for 0 .. 1800 and [-1, 0) for 1800 .. 3600; tilt
// -1800 .. 1800 is [1, -1]; zoom 0 .. 128 is [0, 1]. Outside: 0.
void presetPosition(const Json::Value& pos, tagCFG_PTZ_PRESET_ENTRY& e)
{
    // A position that is not exactly three numbers long is ignored as a whole, and the entry keeps
    // the zeros PtzPresetParse gave it.
    if (pos.type() != Json::arrayValue || pos.size() != 3) {
        return;
    }
    const double p = pos[0].asDouble();
    const double t = pos[1].asDouble();
    const double z = pos[2].asDouble();
    // The negative half continues the circle past 1800: 0.5 gives 900, 1 gives 1800, -1 also gives
    // 1800 and -0.5 gives -900 + 3600 = 2700. A value outside both ranges leaves nPan alone.
    if (p >= 0 && p <= 1) {
        e.nPan = static_cast<int32_t>(p * 1800 + 0.5);
    } else if (p >= -1 && p < 0) {
        e.nPan = static_cast<int32_t>(p * 1800 + 3600);
    }
    if (t >= -1 && t <= 1) {
        // The sign is reversed, so 0.5 becomes -900. The cast cuts towards zero, so the half is
        // added or subtracted according to sign to round to the nearest step: -900.5 is cut to
        // -900.
        const double v = t * -1800;
        e.nTilt = static_cast<int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
    }
    if (z >= 0 && z <= 1) {
        // 0.5 gives 64 + 0.5, cut to 64.
        e.nZoom = static_cast<int32_t>(z * 128 + 0.5);
    }
}

// The caller has already computed the value, in range or not; outside the range it is dropped and
// an integer 0 is written.
Json::Value presetReal(bool inRange, double value)
{
    return inRange ? Json::Value(value) : Json::Value(0);
}

void writePreset(const tagCFG_PTZ_PRESET_ENTRY& e, Json::Value& o)
{
    o["Enable"] = e.bEnable != 0;
    o["Name"] = detail::Str(e.szName);
    Json::Value& pos = o["Position"];
    // Undoes presetPosition: 900 gives 0.5 and 2700 gives -900 / 1800 = -0.5. The bound is strict,
    // so 1800 goes to the other branch and is written as -1, which parses back to 1800. A pan of
    // 3600 is written as 0 and so comes back as 0.
    if (e.nPan >= 0 && e.nPan < 1800) {
        pos[0] = e.nPan / 1800.0;
    } else {
        pos[0] = presetReal(e.nPan >= 1800 && e.nPan <= 3600, (e.nPan - 3600) / 1800.0);
    }
    // Tilts from -18000 (ten times the member's lower bound) to 1800 are
    // written as their real; any other tilt writes 0.
    pos[1] = presetReal(e.nTilt >= -18000 && e.nTilt <= 1800, e.nTilt / -1800.0);
    // Zoom 0 falls outside the range but is written as 0 all the same.
    pos[2] = presetReal(e.nZoom >= 1 && e.nZoom <= 128, e.nZoom / 128.0);
}

// Case does not matter. An unknown word gives 4, one past the table, which PacketAutoMoveInfo
// writes as "None".
int32_t autoMoveFunction(const Json::Value& v)
{
    for (int32_t i = 0; i < 4; ++i) {
        if (strcasecmp(v.asCString(), g_szFunction[i]) == 0) {
            return i;
        }
    }
    return 4;
}

}  // namespace

// Absent keys leave their members alone, so the caller must reset the record first if old values
// must not show through; readAutoMoveChannel does. A null record is ignored.
void ParseAutoMoveInfo(const Json::Value& v, tagCFG_PTZ_PER_AUTOMOVE_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    tagCFG_PTZ_PER_AUTOMOVE_INFO& a = *info;
    if (detail::Present(v["Enable"])) {
        a.bEnable = v["Enable"].asBool() ? 1 : 0;
    }
    if (detail::Present(v["TimeSection"])) {
        GetJsonTimeSchedule(v["TimeSection"], &a.stuTimeSection[0][0], 8, 6);
    }
    if (detail::Present(v["Function"])) {
        a.emFunction = autoMoveFunction(v["Function"]);
    }
    // Keys paired with the members they fill; only those present in the JSON are stored.
    const std::pair<const char*, int32_t*> ids[] = {
        {"TourId", &a.nTourId},
        {"PatternId", &a.nPatternId},
        {"PresetId", &a.nPresetId},
        {"ScanId", &a.nScanId},
        {"SnapshotDelayTime", &a.nSnapshotDelayTime},
    };
    for (const auto& [key, member] : ids) {
        if (detail::Present(v[key])) {
            *member = v[key].asInt();
        }
    }
    // The homing settings are nested one level down in JSON but lie flat in the structure.
    const Json::Value& homing = v["AutoHoming"];
    if (detail::Present(homing["Enable"])) {
        a.bAutoHomingEnable = homing["Enable"].asBool() ? 1 : 0;
    }
    if (detail::Present(homing["Time"])) {
        a.nAutoHomingTime = homing["Time"].asInt();
    }
    if (detail::Present(v["SnapshotEnable"])) {
        a.bSnapshotEnable = v["SnapshotEnable"].asBool() ? 1 : 0;
    }
}

// The ids of all four functions are written whichever function is selected, so they should hold
// sensible values even when unused. A null record leaves the JSON value untouched.
void PacketAutoMoveInfo(Json::Value& v, const tagCFG_PTZ_PER_AUTOMOVE_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    const tagCFG_PTZ_PER_AUTOMOVE_INFO& a = *info;
    v["Enable"] = a.bEnable != 0;
    SetJsonTimeSchedule(v["TimeSection"], &a.stuTimeSection[0][0], 8, 6);
    // The range test guards the table: 4, which autoMoveFunction gives for "None" or an unknown
    // word, and any other outside number become "None".
    v["Function"] = a.emFunction >= 0 && a.emFunction < 4 ? g_szFunction[a.emFunction] : "None";
    v["TourId"] = a.nTourId;
    v["PatternId"] = a.nPatternId;
    v["PresetId"] = a.nPresetId;
    v["ScanId"] = a.nScanId;
    v["AutoHoming"]["Enable"] = a.bAutoHomingEnable != 0;
    v["AutoHoming"]["Time"] = a.nAutoHomingTime;
    v["SnapshotEnable"] = a.bSnapshotEnable != 0;
    v["SnapshotDelayTime"] = a.nSnapshotDelayTime;
}

int PtzPresetParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    // The order matters: the pointer inside the set may be read only after the null and size
    // tests, and the result flag only after ReadAnswer has filled root.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_PTZ_PRESET_SET) ||
        static_cast<tagCFG_PTZ_PRESET_SET*>(out)->pstuPresets == nullptr || !ReadAnswer(text, root) ||
        !detail::ResultTrue(root)) {
        return 0;
    }
    auto& set = *static_cast<tagCFG_PTZ_PRESET_SET*>(out);
    const Json::Value& t = AnswerTable(root);
    // A table that is no list: nothing changes. The returned length is
    // never written.
    if (t.type() != Json::arrayValue) {
        return 1;
    }
    // The comparison is made in 64 bits because the list size is unsigned and the capacity signed.
    // With 300 presets and room for 256 the count is 256: it tells what was stored, not what the
    // answer held.
    set.nRetPresetNum = static_cast<int32_t>(std::min<int64_t>(t.size(), set.nMaxPresetNum));
    for (int i = 0; i < set.nRetPresetNum; ++i) {
        tagCFG_PTZ_PRESET_ENTRY& e = set.pstuPresets[i];
        // Clears what an earlier call left, since the steps below write only what the JSON holds.
        e = tagCFG_PTZ_PRESET_ENTRY{};
        if (detail::Present(t[i]["Enable"])) {
            e.bEnable = t[i]["Enable"].asBool() ? 1 : 0;
        }
        detail::TextIfPresent(t[i]["Name"], e.szName);
        presetPosition(t[i]["Position"], e);
    }
    (void)returnedLength;
    return 1;
}

// Input without its entries is refused: an empty text was handed back as the
// presets with success, though nothing could be written. The text must leave
// two bytes of the buffer free.
int PtzPresetPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_PTZ_PRESET_SET)) {
        return 0;
    }
    // Cleared before the set's own fields are checked, so a refusal from the next test leaves an
    // empty text.
    std::memset(out, 0, outLength);
    const auto& set = *static_cast<const tagCFG_PTZ_PRESET_SET*>(in);
    // A count above the capacity is refused rather than cut, since the array is only known to hold
    // nMaxPresetNum entries. A count of 0 is accepted.
    if (set.pstuPresets == nullptr || set.nMaxPresetNum <= 0 || set.nRetPresetNum > set.nMaxPresetNum) {
        return 0;
    }
    Json::Value doc;
    for (int i = 0; i < set.nRetPresetNum; ++i) {
        writePreset(set.pstuPresets[i], doc[i]);
    }
    return WriteText(doc, out, outLength - 1, Output::Kept);
}

int PtzTourParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_PTZ_TOUR_SET)) {
        return 0;
    }
    auto& set = *static_cast<tagCFG_PTZ_TOUR_SET*>(out);
    // Zeroing the whole set is possible because its tours lie inside it. It happens before the
    // answer is read, so a failed answer leaves an empty set.
    std::memset(&set, 0, sizeof set);
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // At most 64 tours are kept. A table that is no array gives 0 tours and still succeeds.
    set.nTourNum = t.type() == Json::arrayValue ? static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 64)) : 0;
    for (int i = 0; i < set.nTourNum; ++i) {
        tagCFG_PTZ_TOUR_ENTRY& tour = set.stuTours[i];
        tour.bEnable = t[i]["Enable"].asBool() ? 1 : 0;
        detail::Text(t[i]["Name"], tour.szName);
        const Json::Value& points = t[i]["Presets"];
        // The same cap of 64 applies to each tour's points; a tour whose "Presets" is no array
        // keeps its other members and has no points.
        tour.nPointNum =
            points.type() == Json::arrayValue ? static_cast<int32_t>(std::min<Json::ArrayIndex>(points.size(), 64)) : 0;
        for (int j = 0; j < tour.nPointNum; ++j) {
            // Each point is itself a JSON array, and its first three elements are stored by
            // position.
            for (int k = 0; k < 3; ++k) {
                tour.stuPoints[j].nValue[k] = points[j][k].asInt();
            }
        }
    }
    detail::SetReturned(returnedLength, sizeof set);
    return 1;
}

// Counts past the set's room write the room; input short of one set is
// refused. The text buffer is not cleared.
int PtzTourPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_PTZ_TOUR_SET)) {
        return 0;
    }
    const auto& set = *static_cast<const tagCFG_PTZ_TOUR_SET*>(in);
    Json::Value doc;
    // Both loops cap the caller's counts at the array sizes. A tour without points is written
    // without a "Presets" member, which PtzTourParse reads back as 0 points.
    for (int i = 0; i < detail::Capped(set.nTourNum, 64); ++i) {
        const tagCFG_PTZ_TOUR_ENTRY& tour = set.stuTours[i];
        Json::Value& o = doc[i];
        o["Enable"] = tour.bEnable != 0;
        o["Name"] = detail::Str(tour.szName);
        for (int j = 0; j < detail::Capped(tour.nPointNum, 64); ++j) {
            for (int k = 0; k < 3; ++k) {
                o["Presets"][j][k] = tour.stuPoints[j].nValue[k];
            }
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

namespace {

void readAutoMoveChannel(const Json::Value& list, tagCFG_PTZ_AUTOMOVE_CHANNEL& c)
{
    // A list of 40 movements is cut to the 32 slots of a channel.
    c.nAutoMoveNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(detail::SizeOf(list), 32));
    for (int j = 0; j < c.nAutoMoveNum; ++j) {
        // Needed because ParseAutoMoveInfo keeps members whose keys are absent; without it the
        // values of an earlier parse would mix with the new ones.
        c.stuAutoMove[j] = tagCFG_PTZ_PER_AUTOMOVE_INFO{};
        ParseAutoMoveInfo(list[j], &c.stuAutoMove[j]);
    }
}

// A count outside 1 to 32 is reported as false and the list is left alone; the caller decides what
// that means for the packet.
bool writeAutoMoveChannel(const tagCFG_PTZ_AUTOMOVE_CHANNEL& c, Json::Value& list)
{
    if (c.nAutoMoveNum < 1 || c.nAutoMoveNum > 32) {
        return false;
    }
    for (int j = 0; j < c.nAutoMoveNum; ++j) {
        PacketAutoMoveInfo(list[j], &c.stuAutoMove[j]);
    }
    return true;
}

}  // namespace

int PTZ_AUTO_MOVE_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    // As with the presets, the null and size tests must come before the pointer inside the set is
    // read.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_PTZ_AUTOMOVE_SET) ||
        static_cast<tagCFG_PTZ_AUTOMOVE_SET*>(out)->pstuChannels == nullptr || !ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // An empty list is a failure here, which also makes the look at t[0] below valid.
    if (t.type() != Json::arrayValue || t.size() == 0) {
        return 0;
    }
    auto& set = *static_cast<tagCFG_PTZ_AUTOMOVE_SET*>(out);
    // A negative capacity becomes 0 before the unsigned cast; otherwise -1 would turn into
    // 4294967295 and the loop would write past the caller's blocks.
    const Json::ArrayIndex room = static_cast<Json::ArrayIndex>(std::max(set.nMaxChannel, 0));
    // The first element settles the shape of the whole table: an array of arrays holds one list
    // per channel, an array of anything else is the movement list of a single channel.
    if (t[0].type() == Json::arrayValue) {
        // Reports the channels in the answer: 8 channels with room for 4 give 8, though only the
        // first 4 blocks are filled.
        set.nRetChannel = static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 0x7fffffff));
        for (Json::ArrayIndex i = 0; i < t.size() && i < room; ++i) {
            readAutoMoveChannel(t[i], set.pstuChannels[i]);
        }
    } else {
        set.nRetChannel = 1;
        // (a caller's array of no blocks is never written)
        if (room >= 1) {
            readAutoMoveChannel(t, set.pstuChannels[0]);
        }
    }
    (void)returnedLength;  // never written
    return 1;
}

int PTZ_AUTO_MOVE_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_PTZ_AUTOMOVE_SET)) {
        return 0;
    }
    const auto& set = *static_cast<const tagCFG_PTZ_AUTOMOVE_SET*>(in);
    // Since the parse can report more channels than there is room for, a set returned with 8
    // channels and a capacity of 4 is refused as it stands; the count must be lowered first.
    if (set.pstuChannels == nullptr || set.nRetChannel < 1 || set.nRetChannel > set.nMaxChannel) {
        return 0;
    }
    Json::Value doc(Json::arrayValue);
    // One channel is written as a flat list of movements, the form the parse takes for a single
    // channel. If its movement count is out of range the packet fails.
    if (set.nRetChannel == 1) {
        if (!writeAutoMoveChannel(set.pstuChannels[0], doc)) {
            return 0;
        }
    } else {
        for (int i = 0; i < set.nRetChannel; ++i) {
            // With several channels, one without valid movements does not fail the packet: the
            // word "none" takes its place, so the channels after it keep their index.
            if (!writeAutoMoveChannel(set.pstuChannels[i], doc[i])) {
                doc[i] = "none";
            }
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

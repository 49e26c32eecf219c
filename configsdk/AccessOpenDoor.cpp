// "OpenDoorGroup" and "OpenDoorRoute": who opens a door together, and in
// which order card readers must be passed.
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "netsdk/include/qxconfigsdk_access.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Converts the door groups and reader routes between JSON tables and fixed C records. Two
// templates carry the common work: openDoorParse checks the arguments and the reply, then runs a
// typed reader on the records, and openDoorPacket runs the matching writer and prints the result.
// The four public functions only choose the record type and its reader or writer. Counts are
// clamped in both directions, since neither the device's lists nor the caller's counts are bound
// to the array sizes. The array below is indexed by emMethod, so its order is part of the record
// format.
const char* const arrOpenDoorGroupMethod[4] = {"", "Card", "Password", "Fingerprint"};

void ParseOpenDoorGroup(const Json::Value& t, tagCFG_OPEN_DOOR_GROUP_INFO& g)
{
    const Json::Value& groups = t["Group"];
    // Without a list nothing is touched, not even nGroup, so the record keeps its earlier
    // contents.
    if (groups.type() != Json::arrayValue) {
        return;
    }
    g.nGroup = clampCount(groups.size(), 4);
    for (int i = 0; i < g.nGroup; ++i) {
        const Json::Value& e = groups[static_cast<Json::ArrayIndex>(i)];
        tagCFG_OPEN_DOOR_GROUP& group = g.stuGroupInfo[i];
        // nCount is the device's own number and is independent of nDetail, the number of detail
        // entries stored. PacketOpenDoorGroup likewise sends nCount and uses nDetail just as a
        // loop bound.
        if (!e["Count"].isNull()) {
            group.nCount = e["Count"].asInt();
        }
        const Json::Value& detail = e["Detail"];
        // The group still counts in nGroup; its nDetail and details stay as they were.
        if (detail.type() != Json::arrayValue) {
            continue;
        }
        group.nDetail = clampCount(detail.size(), 64);
        for (int j = 0; j < group.nDetail; ++j) {
            const Json::Value& d = detail[static_cast<Json::ArrayIndex>(j)];
            tagCFG_OPEN_DOOR_GROUP_DETAIL& x = group.stuDetail[j];
            readTextIf(d["UserID"], x.szUserID);
            if (!d["Method"].isNull()) {
                const std::string method = d["Method"].asString().substr(0, 63);
                for (int k = 0; k < 4; ++k) {
                    // The match ignores case, so "card" gives 1. A text that matches no slot
                    // leaves emMethod unchanged.
                    if (EqualNoCase(method.c_str(), arrOpenDoorGroupMethod[k])) {
                        x.emMethod = k;
                        break;
                    }
                }
            }
        }
    }
}

void PacketOpenDoorGroup(const tagCFG_OPEN_DOOR_GROUP_INFO& g, Json::Value& t)
{
    // The count comes from the caller's record and must be limited before it indexes stuGroupInfo.
    // With 0 groups the "Group" key is never created.
    const int n = clampCount(g.nGroup, 4);
    for (int i = 0; i < n; ++i) {
        const tagCFG_OPEN_DOOR_GROUP& group = g.stuGroupInfo[i];
        Json::Value& e = t["Group"][static_cast<Json::ArrayIndex>(i)];
        e["Count"] = group.nCount;
        const int k = clampCount(group.nDetail, 64);
        for (int j = 0; j < k; ++j) {
            const tagCFG_OPEN_DOOR_GROUP_DETAIL& x = group.stuDetail[j];
            Json::Value& d = e["Detail"][static_cast<Json::ArrayIndex>(j)];
            writeText(d["UserID"], x.szUserID);
            // A method outside the table is left out, while the user's entry itself is still
            // written.
            if (x.emMethod >= 0 && x.emMethod <= 3) {
                d["Method"] = arrOpenDoorGroupMethod[x.emMethod];
            }
        }
    }
}

void ParseOpenDoorRoute(const Json::Value& t, tagCFG_OPEN_DOOR_ROUTE_INFO& r)
{
    const Json::Value& routes = t["DoorList"];
    if (routes.type() != Json::arrayValue) {
        return;
    }
    // Routes after the sixteenth are dropped; the stored count matches the slots the loop visits.
    r.nDoorList = clampCount(routes.size(), 16);
    for (int i = 0; i < r.nDoorList; ++i) {
        const Json::Value& doors = routes[static_cast<Json::ArrayIndex>(i)]["Doors"];
        if (doors.type() != Json::arrayValue) {
            // Skipping keeps route i in slot i, so later routes do not move up.
            continue;
        }
        tagCFG_OPEN_DOOR_ROUTE_ENTRY& e = r.stuDoorList[i];
        e.nDoors = clampCount(doors.size(), 4);
        for (int j = 0; j < e.nDoors; ++j) {
            readTextIf(doors[static_cast<Json::ArrayIndex>(j)]["ReaderID"], e.szReaderID[j]);
        }
    }
}

void PacketOpenDoorRoute(const tagCFG_OPEN_DOOR_ROUTE_INFO& r, Json::Value& t)
{
    const int n = clampCount(r.nDoorList, 16);
    for (int i = 0; i < n; ++i) {
        const tagCFG_OPEN_DOOR_ROUTE_ENTRY& e = r.stuDoorList[i];
        // Taking the reference already creates element i, so a route without doors stays in the
        // list as null and the positions of the others hold.
        Json::Value& route = t["DoorList"][static_cast<Json::ArrayIndex>(i)];
        const int k = clampCount(e.nDoors, 4);
        for (int j = 0; j < k; ++j) {
            writeText(route["Doors"][static_cast<Json::ArrayIndex>(j)]["ReaderID"], e.szReaderID[j]);
        }
    }
}

// T fixes the record size for the room check, the stride and the returned length, so it must be
// the type the reader fills. readRecords works on untyped records; the lambda casts each one back
// to T for the reader.
template <typename T>
int openDoorParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
                  void (*read)(const Json::Value&, T&))
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(T)) {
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
    const long long n = readRecords(table, out, outLength, sizeof(T),
                                    [&](const Json::Value& v, void* r) { read(v, *static_cast<T*>(r)); });
    // A negative result leaves returnedLength alone. Otherwise it is the bytes filled: two records
    // give 2 * sizeof(T).
    if (n >= 0) {
        setLength(returnedLength, static_cast<std::size_t>(n) * sizeof(T));
    }
    return 1;
}

// A null or short input is refused: writing "null" with success sent an
// empty table to the device for a caller's failure.
template <typename T>
int openDoorPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength,
                   void (*write)(const T&, Json::Value&))
{
    // This asks for at least one whole record; the exact length then decides between object and
    // array below.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(T)) {
        return 0;
    }
    // Exactly one record: an object; any longer input: an array.
    const Json::Value value = writeRecords(in, inLength, sizeof(T), inLength != sizeof(T),
                                           [&](const void* r, Json::Value& v) { write(*static_cast<const T*>(r), v); });
    return writeKeep(value, out, outLength);
}

}  // namespace

// The explicit record type here must agree with the reader passed along, which the compiler checks
// through the function pointer's type.
int Access_OpenDoorGroup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return openDoorParse<tagCFG_OPEN_DOOR_GROUP_INFO>(text, out, outLength, returnedLength, ParseOpenDoorGroup);
}

int Access_OpenDoorGroup_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return openDoorPacket<tagCFG_OPEN_DOOR_GROUP_INFO>(in, inLength, out, outLength, PacketOpenDoorGroup);
}

int Access_OpenDoorRoute_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return openDoorParse<tagCFG_OPEN_DOOR_ROUTE_INFO>(text, out, outLength, returnedLength, ParseOpenDoorRoute);
}

int Access_OpenDoorRoute_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return openDoorPacket<tagCFG_OPEN_DOOR_ROUTE_INFO>(in, inLength, out, outLength, PacketOpenDoorRoute);
}

}  // namespace ConfigSdk

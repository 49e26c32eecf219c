// The storage hardware and service lists of a recorder: server services and
// their states, hard-disk tanks, RAID groups, storage pools and positions.
// The list stands as a member of the root, with no envelope; each list has
// room for 16 entries and an entry keeps the index of its element, so gaps
// stay where they are and the count reaches the last filled entry (counted
// by the names present, a filled entry past a gap would lie beyond the count,
// lost to its reader and to the next write).
#include <cstdio>
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/StorageFamily.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// The readers run to these limits whatever the answer holds, and the packet functions cut the
// record's counts to them. They index the record's fixed arrays directly, so a limit raised past
// the array it serves would read or write outside it.
constexpr int kListEntries = 16;
constexpr int kTankDisks = 32;
constexpr int kRaidStatuses = 16;
// All 256 members a group holds are read: cut to 16, a group's other members
// would be dropped from the device when the list is written back.
constexpr int kRaidMembersRead = 256;
constexpr int kRaidMembersWritten = 256;
constexpr int kPoolMembers = 16;

// The lists carry no envelope: each lies under its own member of the root and
// is read into the cleared output (the whole output, once its length passes).
// "result" is not read, but an error answer without the list is refused:
// read as empty lists it would report the device's failure as success.
constexpr Descriptor listAnswer(std::size_t size, const char* member)
{
    return Descriptor{.form = Form::NamedObject,
                      .size = static_cast<uint32_t>(size),
                      .member = member,
                      .checkResult = false,
                      .refuseBareError = true,
                      .clear = true};
}

// Element i of a list, or its wrapped member when it has one.
const Json::Value& unwrap(const Json::Value& element, const char* wrapper)
{
    // Both {"HardDisk": {...}} and a bare {...} give the same inner object. The result refers into
    // the parsed document and copies nothing, so it must not outlive that document.
    return Present(element, wrapper) ? element[wrapper] : element;
}

// An absent name leaves the field as it was, which is 0 here because the output is cleared before
// reading. T follows the field, so one helper fills both the int and the one-byte members.
template <typename T>
void intIfPresent(const Json::Value& v, const char* name, T& field)
{
    if (Present(v, name)) {
        field = static_cast<T>(v[name].asInt());
    }
}

// Row k belongs to byStatus[k], so the order of the rows is part of the record's layout: inserting
// or moving one shifts the states its users read. The first text is the enclosing object, or null
// when the service lies directly under the list's member. Row 0 is read from Svr.CMS.Status, row 6
// from Svrd.Status.
const char* const kServiceStates[17][2] = {
    {"Svr", "CMS"},  {"Svr", "DMS"},       {"Svr", "MTS"},       {"Svr", "SS"},        {"Svr", "RMS"},
    {"Svr", "DBR"},  {nullptr, "Svrd"},    {nullptr, "DataBase"}, {nullptr, "DataBased"}, {nullptr, "NtpServer"},
    {nullptr, "NtpServerd"}, {nullptr, "TalvoII"}, {nullptr, "TalvoIId"}, {nullptr, "Samba"}, {nullptr, "Nfs"},
    {nullptr, "Ftp"}, {nullptr, "iScsi"}};

void readDisk(const Json::Value& v, tagCFG_HARDDISK_ENTRY& d)
{
    intIfPresent(v, "Chan", d.nChannel);
    intIfPresent(v, "Capacity", d.nCapacity);
    intIfPresent(v, "Tank", d.nTank);
    intIfPresent(v, "RemainSpace", d.nRemainSpace);
    intIfPresent(v, "Status", d.byStatus);
    // Comm_HardDiskTank_Packet writes the key with this same spelling; changing it on one side
    // only would lose the value between reading and writing back.
    intIfPresent(v, "UsedSatus", d.byUsedStatus);
    intIfPresent(v, "HotBack", d.byHotBack);
    if (Present(v, "RaidName")) ReadText(v["RaidName"], d.szRaidName, sizeof d.szRaidName);
    if (Present(v, "Type")) ReadText(v["Type"], d.szType, sizeof d.szType);
}

void readRaid(const Json::Value& v, tagCFG_RAID_GROUP_ENTRY& r)
{
    if (Present(v, "Name")) ReadText(v["Name"], r.szName, sizeof r.szName);
    intIfPresent(v, "Type", r.byType);
    if (Present(v, "Status")) {
        const Json::Value& status = v["Status"];
        // This count stands for the single-number form; the array branch replaces it.
        r.byStatusCount = 1;
        if (status.type() == Json::arrayValue && status.size() > 0) {
            // A longer array is cut to the list's room: of 20 statuses the first 16 are kept.
            // byStatus repeats element 0, so a user of the single field sees the same value in
            // either form.
            r.byStatusCount = static_cast<uint8_t>(Capped(status.size(), kRaidStatuses));
            r.byStatus = static_cast<uint8_t>(status[0].asInt());
            for (int k = 0; k < r.byStatusCount; ++k) {
                r.byStatusList[k] = static_cast<uint8_t>(status[static_cast<Json::ArrayIndex>(k)].asInt());
            }
        } else {
            // A single number is the status itself (read as 0, the device's
            // status would be lost, and written back as 0).
            r.byStatus = static_cast<uint8_t>(status.asInt());
            r.byStatusList[0] = r.byStatus;
        }
    }
    // The value is const, so a missing "Member" reads as null and is not added to the document;
    // anything but an array then leaves the member count at 0.
    const Json::Value& members = v["Member"];
    if (members.type() == Json::arrayValue) {
        const int32_t n = Capped(members.size(), kRaidMembersRead);
        for (int32_t k = 0; k < n; ++k) {
            const Json::Value& m = members[static_cast<Json::ArrayIndex>(k)];
            // A null element keeps its slot at 0 and does not move the count by itself. [5, null,
            // 7] gives the members 5, 0, 7 and a count of 3, while [5, null] gives a count of 1.
            if (!m.isNull()) {
                r.nMember[k] = m.asInt();
                r.nMemberNum = k + 1;
            }
        }
    }
    intIfPresent(v, "Capacity", r.nCapacity);
    intIfPresent(v, "Tank", r.nTank);
    intIfPresent(v, "RemainSpace", r.nRemainSpace);
}

void readIpsServers(const Json::Value& ips, tagCFG_IPS_SERVER_STATE& record)
{
    auto* s = &record;
    for (int i = 0; i < kListEntries; ++i) {
        // Indexing a const array past its end yields null, so a short or missing list needs no
        // size check. The two name lists are counted separately, each up to its own last element
        // that is not null.
        const Json::Value& server = ips["SupportServer"][i];
        if (!server.isNull()) {
            ReadText(server, s->szSupportServer[i], sizeof s->szSupportServer[i]);
            s->nSupportServerNum = i + 1;
        }
        const Json::Value& sub = ips["SvrSuppSubServer"][i];
        if (!sub.isNull()) {
            ReadText(sub, s->szSubServer[i], sizeof s->szSubServer[i]);
            s->nSubServerNum = i + 1;
        }
    }
    for (int k = 0; k < 17; ++k) {
        // A null first text means there is no enclosing object to step through, and it must be
        // tested before it is used as a key.
        const Json::Value& service =
            kServiceStates[k][0] != nullptr ? ips[kServiceStates[k][0]][kServiceStates[k][1]] : ips[kServiceStates[k][1]];
        intIfPresent(service, "Status", s->byStatus[k]);
    }
}

void readHardDiskTanks(const Json::Value& tanks, tagCFG_HARDDISK_TANK_LIST& record)
{
    auto* list = &record;
    for (int i = 0; i < kListEntries; ++i) {
        const Json::Value& t = tanks[i];
        tagCFG_HARDDISK_TANK& tank = list->stuTanks[i];
        if (Present(t, "Name")) {
            ReadText(t["Name"], tank.szName, sizeof tank.szName);
        }
        for (int j = 0; j < kTankDisks; ++j) {
            // Disks come wrapped in "HardDisk" or bare, and both are accepted.
            const Json::Value& d = unwrap(t["HardDiskGroup"][j], "HardDisk");
            readDisk(d, tank.stuDisks[j]);
            // "Chan" marks a slot as filled. With it present in elements 0 and 2 only, the count
            // is 3 and slot 1 stays between them.
            if (Present(d, "Chan")) {
                tank.nDiskNum = j + 1;
            }
        }
        // A tank without a name still counts when it holds disks, so its disks are not left beyond
        // the count. This test needs nDiskNum and must follow the disk loop.
        if (Present(t, "Name") || tank.nDiskNum > 0) {
            list->nTankNum = i + 1;
        }
    }
}

void readRaidGroups(const Json::Value& groups, tagCFG_RAID_GROUP_LIST& record)
{
    auto* list = &record;
    for (int i = 0; i < kListEntries; ++i) {
        const Json::Value& r = unwrap(groups[i], "Raid");
        readRaid(r, list->stuRaids[i]);
        // Only a name moves the count, though the other fields are read regardless: groups named
        // at 0 and 3 give a count of 4.
        if (Present(r, "Name")) {
            list->nRaidNum = i + 1;
        }
    }
}

void readStoragePools(const Json::Value& pools, tagCFG_STORAGE_POOL_LIST& record)
{
    auto* list = &record;
    for (int i = 0; i < kListEntries; ++i) {
        // Unlike the disks and RAID groups, a pool is read only from inside its wrapper.
        const Json::Value& p = pools[i]["StoragePool"];
        tagCFG_STORAGE_POOL& pool = list->stuPools[i];
        if (Present(p, "Name")) {
            ReadText(p["Name"], pool.szName, sizeof pool.szName);
            list->nPoolNum = i + 1;
        }
        for (int j = 0; j < kPoolMembers; ++j) {
            const Json::Value& m = p["Member"][j];
            // A member may be given as text or as a number; a number is stored as its decimal
            // text, so 7 becomes "7".
            if (m.isString()) {
                ReadText(m, pool.szMember[j], sizeof pool.szMember[j]);
            } else if (m.isIntegral()) {
                std::snprintf(pool.szMember[j], sizeof pool.szMember[j], "%d", m.asInt());
            } else {
                // Skips the count below, so an element of another kind leaves an empty slot. ["a",
                // null, 7] gives "a", "", "7" and a count of 3.
                continue;
            }
            pool.nMemberNum = j + 1;
        }
        intIfPresent(p, "Used", pool.nUsed);
        intIfPresent(p, "Capacity", pool.nCapacity);
        intIfPresent(p, "Status", pool.nStatus);
        intIfPresent(p, "Tank", pool.nTank);
    }
}

void readStoragePositions(const Json::Value& positions, tagCFG_STORAGE_POSITION_LIST& record)
{
    auto* list = &record;
    for (int i = 0; i < kListEntries; ++i) {
        // The wrapper is required here as well, and as with the pools it is the name that moves
        // the count.
        const Json::Value& p = positions[i]["StoragePosition"];
        tagCFG_STORAGE_POSITION& pos = list->stuPositions[i];
        if (Present(p, "Name")) {
            ReadText(p["Name"], pos.szName, sizeof pos.szName);
            list->nPositionNum = i + 1;
        }
        if (Present(p, "StoragePoolName")) ReadText(p["StoragePoolName"], pos.szStoragePoolName, sizeof pos.szStoragePoolName);
        intIfPresent(p, "Used", pos.nUsed);
        intIfPresent(p, "Capacity", pos.nCapacity);
        intIfPresent(p, "Status", pos.byStatus);
    }
}

}  // namespace

// One list: its parse function, record type, root member and reader.
#define STORAGE_LIST(parse_, T_, member_, read_)                                                         \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)        \
    {                                                                                                    \
        return ParseWith(listAnswer(sizeof(T_), member_), readRecordAs<T_, read_>, text, out, outLength, \
                         returnedLength);                                                                \
    }

// The services are only read: this list has no packet function, and neither have the pools and
// positions further down.
STORAGE_LIST(Comm_IpsServer_Parse, tagCFG_IPS_SERVER_STATE, "IpsServer", readIpsServers)

STORAGE_LIST(Comm_HardDiskTank_Parse, tagCFG_HARDDISK_TANK_LIST, "HardDiskTank", readHardDiskTanks)

int Comm_HardDiskTank_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The record must be given whole, since every field is read at its fixed place. These refusals
    // come before the output is touched.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_HARDDISK_TANK_LIST)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* list = static_cast<const tagCFG_HARDDISK_TANK_LIST*>(in);
    Json::Value doc(Json::objectValue);
    Json::Value& tanks = doc["HardDiskTank"];
    // Set to an array at once, so that a record with no tanks is written as an empty list and not
    // as null.
    tanks = Json::Value(Json::arrayValue);
    for (int32_t i = 0; i < Capped(list->nTankNum, kListEntries); ++i) {
        // Every slot below the count is written, gaps included, which keeps later tanks at the
        // index they were read from.
        const tagCFG_HARDDISK_TANK& tank = list->stuTanks[i];
        Json::Value& t = tanks[static_cast<Json::ArrayIndex>(i)];
        t["Name"] = TextOf(tank.szName, sizeof tank.szName);
        Json::Value& group = t["HardDiskGroup"];
        group = Json::Value(Json::arrayValue);
        for (int32_t j = 0; j < Capped(tank.nDiskNum, kTankDisks); ++j) {
            const tagCFG_HARDDISK_ENTRY& d = tank.stuDisks[j];
            // The wrapped form is written even if the disk was read bare; readHardDiskTanks takes
            // it back either way.
            Json::Value& h = group[static_cast<Json::ArrayIndex>(j)]["HardDisk"];
            h["Chan"] = d.nChannel;
            h["Capacity"] = d.nCapacity;
            h["RemainSpace"] = d.nRemainSpace;
            h["Status"] = static_cast<int32_t>(d.byStatus);
            h["UsedSatus"] = static_cast<int32_t>(d.byUsedStatus);
            h["RaidName"] = TextOf(d.szRaidName, sizeof d.szRaidName);
            h["Type"] = TextOf(d.szType, sizeof d.szType);
            h["HotBack"] = static_cast<int32_t>(d.byHotBack);
            h["Tank"] = d.nTank;
        }
    }
    return WriteText(doc, out, outLength);
}

STORAGE_LIST(Comm_Raid_Parse, tagCFG_RAID_GROUP_LIST, "RaidGroup", readRaidGroups)

int Comm_Raid_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_RAID_GROUP_LIST)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* list = static_cast<const tagCFG_RAID_GROUP_LIST*>(in);
    Json::Value doc(Json::objectValue);
    Json::Value& groups = doc["RaidGroup"];
    groups = Json::Value(Json::arrayValue);
    for (int32_t i = 0; i < Capped(list->nRaidNum, kListEntries); ++i) {
        const tagCFG_RAID_GROUP_ENTRY& r = list->stuRaids[i];
        Json::Value& v = groups[static_cast<Json::ArrayIndex>(i)]["Raid"];
        v["Name"] = TextOf(r.szName, sizeof r.szName);
        v["Type"] = static_cast<int32_t>(r.byType);
        Json::Value& status = v["Status"];
        status = Json::Value(Json::arrayValue);
        // With a count set, byStatusList alone is written and byStatus is ignored, so a change to
        // a parsed record must go into the list. byStatus serves a record whose count is 0. The
        // result is an array in both cases: a status read as the number 5 goes back as [5].
        if (r.byStatusCount != 0) {
            for (int k = 0; k < Capped(r.byStatusCount, kRaidStatuses); ++k) {
                status[static_cast<Json::ArrayIndex>(k)] = static_cast<int32_t>(r.byStatusList[k]);
            }
        } else {
            status[0] = static_cast<int32_t>(r.byStatus);
        }
        // With no members the key is left out altogether, where an empty tank still gets its empty
        // "HardDiskGroup". The value starts as null and becomes an array at the first indexed
        // write.
        if (r.nMemberNum > 0) {
            Json::Value& members = v["Member"];
            for (int32_t k = 0; k < Capped(r.nMemberNum, kRaidMembersWritten); ++k) {
                members[static_cast<Json::ArrayIndex>(k)] = r.nMember[k];
            }
        }
        v["Capacity"] = r.nCapacity;
        v["Tank"] = r.nTank;
        v["RemainSpace"] = r.nRemainSpace;
    }
    return WriteText(doc, out, outLength);
}

STORAGE_LIST(Comm_StoragePool_Parse, tagCFG_STORAGE_POOL_LIST, "StoragePoolGroup", readStoragePools)

STORAGE_LIST(Comm_StoragePosition_Parse, tagCFG_STORAGE_POSITION_LIST, "StoragePositionGroup", readStoragePositions)

#undef STORAGE_LIST

}  // namespace ConfigSdk

// Storage points, RAID arrays, storage groups, storage device groups,
// record-to-group and network storage: each name's edge cases as one table,
// the mended faults, and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_storage.h"

namespace {

using namespace convert_test;

// The table is an object keyed by name, not a list, so this pins which entry each name lands in.
// The order follows the sorted names and not the text of the answer: TimingRecord is written first
// and still ends at index 2.
TEST(StoragePoint, MembersByNameOrderTypesAndCaps)
{
    auto info = std::make_unique<tagCFG_RECORDTOSTORAGEPOINT_INFO>();
    unsigned int ret = 0;
    ASSERT_EQ(Parse("RecordStoragePoint",
                    Answer(R"({"TimingRecord":{"Local":1,"Remote":"r"},"AlarmRecord":{"AutoSync":true,"CompressBefore":7},
                              "Bogus":{"Local":-2}})"),
                    *info, &ret),
              1);
    EXPECT_EQ(ret, sizeof(tagCFG_RECORDTOSTORAGEPOINT_INFO));
    ASSERT_EQ(info->nStoragePointNum, 3);
    // Byte order of the names: AlarmRecord, Bogus, TimingRecord.
    EXPECT_EQ(info->stStoragePoints[0].emStoragePointType, EM_STORAGEPOINT_TYPE_ALARM_RECORD);
    EXPECT_EQ(info->stStoragePoints[0].bAutoSync, 1);
    EXPECT_EQ(info->stStoragePoints[0].nCompressBefore, 7);
    EXPECT_EQ(info->stStoragePoints[1].emStoragePointType, 0);  // a name outside the twelve
    // A name that is not known still takes an entry and has its members read, sign included; just
    // its type stays 0.
    EXPECT_EQ(info->stStoragePoints[1].nLocal, -2);
    EXPECT_EQ(info->stStoragePoints[2].emStoragePointType, EM_STORAGEPOINT_TYPE_TIMING_RECORD);
    EXPECT_STREQ(info->stStoragePoints[2].szRemoteServer, "r");
    // The caller left these sizes at zero, so the parse itself has to stamp every entry it fills.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info->stStoragePoints[i].dwSize, sizeof(tagCFG_STORAGEPOINT_ENTRY));
    }

    std::string many = "{";
    for (int i = 0; i < 40; ++i) {
        // Builds forty distinct names from PA0 to PD9, for example i = 27 gives PC7, which is
        // eight more than the 32 entries the record takes.
        many += (i ? "," : "") + std::string("\"P") + char('A' + i / 10) + char('0' + i % 10) + "\":{}";
    }
    many += "}";
    ASSERT_EQ(Parse("RecordStoragePoint", Answer(many), *info), 1);
    EXPECT_EQ(info->nStoragePointNum, 32);
}

TEST(StoragePoint, AnErrorAnswerFailsAndANullMemberClearsItsEntry)
{
    auto info = std::make_unique<tagCFG_RECORDTOSTORAGEPOINT_INFO>();
    // A stale count shows what the parse does with it: a success replaces 5 with the number of
    // names read, a failure leaves it alone.
    info->nStoragePointNum = 5;
    // "result" is not read: an answer with its table is read whatever it says.
    EXPECT_EQ(Parse("RecordStoragePoint", R"({"result":false,"params":{"table":{"TimingRecord":{}}}})", *info), 1);
    EXPECT_EQ(info->nStoragePointNum, 1);
    // An error answer without a table fails (no storage points would be the
    // device's failure reported as success), the caller's record as it was.
    info->nStoragePointNum = 5;
    EXPECT_EQ(Parse("RecordStoragePoint", R"({"result":false,"error":{"code":1}})", *info), 0);
    EXPECT_EQ(info->nStoragePointNum, 5);
    // An answer without "result" is still read.
    EXPECT_EQ(Parse("RecordStoragePoint", R"({"params":{"table":{"TimingRecord":{"Local":3}}}})", *info), 1);
    EXPECT_EQ(info->stStoragePoints[0].nLocal, 3);

    // Dirties entry 1, which is where ManualRecord lands because it sorts after AlarmRecord.
    // Without these old values the zeros expected below would prove nothing.
    std::memset(info->stStoragePoints[1].szRemoteServer, 'x', 10);
    info->stStoragePoints[1].nCompressBefore = 99;
    ASSERT_EQ(Parse("RecordStoragePoint", Answer(R"({"AlarmRecord":{},"ManualRecord":null})"), *info), 1);
    // The null member is counted like any other; its entry is emptied, not skipped.
    EXPECT_EQ(info->nStoragePointNum, 2);
    EXPECT_EQ(info->stStoragePoints[1].nCompressBefore, 0);
    EXPECT_STREQ(info->stStoragePoints[1].szRemoteServer, "");
}

TEST(StoragePoint, PacketReadsEntriesAtTheCallersSizeWithinTheInput)
{
    auto info = std::make_unique<tagCFG_RECORDTOSTORAGEPOINT_INFO>();
    info->nStoragePointNum = 2;
    // Entries 8 bytes apart: only type and the first byte of "Local" are covered.
    auto* raw = reinterpret_cast<uint8_t*>(info.get()) + 4;
    // Entries are laid out by hand from byte 4 on, after the count. Each one states 8 bytes as its
    // own size: 4 for the size word and 4 for the type. The second entry therefore starts 8 bytes
    // after the first, not a full structure later.
    const uint32_t eight = 8;
    const int32_t types[] = {3, 12};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(raw + i * 8, &eight, 4);
        std::memcpy(raw + i * 8 + 4, &types[i], 4);
    }
    const std::string text = Pack("RecordStoragePoint", info.get(), sizeof *info);
    const auto v = Doc(text);
    ASSERT_TRUE(v.isMember("AlarmRecord")) << text;
    // Members past the 8 bytes an entry claims must read as zero or empty. Taking them at their
    // full structure offsets would pick up bytes of the neighbouring entry.
    EXPECT_EQ(v["AlarmRecord"]["Local"].asInt(), 0);
    EXPECT_EQ(v["AlarmRecord"]["Remote"].asString(), "");
    EXPECT_EQ(v.size(), 1u);  // type 12 has no name

    // A count of 2^31 and a stride as large as the record: nothing beyond the input is read.
    info->nStoragePointNum = INT32_MAX;
    // Index 2 times this stride is 4294967264, past what a signed 32-bit offset holds, so the
    // bounds check must not rely on 32-bit products.
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(raw, &huge, 4);
    // A success is all that is asked here; the text itself is not compared.
    EXPECT_NE(Pack("RecordStoragePoint", info.get(), sizeof *info), "!");
}

TEST(Raid, NamesInByteOrderMembersCappedAndCallerStride)
{
    // One row is one call: the table text, the number of records offered, the size written into
    // the first record, and the expected result and returned length.
    struct Case {
        const char* table;
        std::size_t records;
        int32_t callerSize;
        int result;
        unsigned int ret;
    };
    const int32_t full = sizeof(AV_CFG_Raid);
    // Three names against two records succeed and fill both, dropping the third. A size of 0, or
    // one byte more than the structure, is refused. A null or list table is a success that fills
    // nothing, so its length is 0.
    const Case cases[] = {
        {R"({"b":{},"a":{},"c":{}})", 2, full, 1, 2u * full},
        {R"({"a":{}})", 1, 0, 0, 0},
        {R"({"a":{}})", 1, full + 1, 0, 0},
        {"null", 1, full, 1, 0},
        {"[1,2]", 1, full, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<AV_CFG_Raid> raids(c.records);
        raids[0].nStructSize = c.callerSize;
        // The second record gets a valid size, so a row's outcome depends on the first record's
        // size alone.
        if (c.records > 1) raids[1].nStructSize = full;
        // Starts at a value no row expects, so the 0 of the null and list rows must have been
        // written by the call.
        unsigned int ret = 77;
        EXPECT_EQ(CLIENT_ParseData("Raid", Answer(c.table).c_str(), raids.data(),
                                   static_cast<unsigned>(c.records * sizeof(AV_CFG_Raid)), &ret),
                  c.result);
        // The length is compared after a success only; in the failing rows the 0 is a filler.
        if (c.result == 1) {
            EXPECT_EQ(ret, c.ret);
        }
    }
    // The answer names "b" before "a", yet record 0 must receive "a". The call also passes no
    // place for the returned length, which has to be accepted.
    std::vector<AV_CFG_Raid> raids(2);
    raids[0].nStructSize = raids[1].nStructSize = full;
    ASSERT_EQ(CLIENT_ParseData("Raid", Answer(R"({"b":{"Level":5},"a":{"Level":1}})").c_str(), raids.data(),
                               2 * sizeof(AV_CFG_Raid), nullptr),
              1);
    EXPECT_STREQ(raids[0].szName, "a");
    EXPECT_EQ(raids[1].nLevel, 5);

    std::string members = "[";
    // Members sd0 to sd39, eight more than the 32 a record keeps.
    for (int i = 0; i < 40; ++i) members += (i ? ",\"" : "\"") + std::string("sd") + std::to_string(i) + "\"";
    members += "]";
    // A name of 64 letters is one too long: 63 are kept, which leaves room for the closing zero.
    const std::string longName(64, 'n');
    auto one = std::make_unique<AV_CFG_Raid>();
    one->nStructSize = full;
    ASSERT_EQ(Parse("Raid", Answer("{\"" + longName + "\":{\"Members\":" + members + "}}"), *one), 1);
    EXPECT_EQ(one->nMemberNum, 32);
    EXPECT_EQ(std::string(one->szName), longName.substr(0, 63));
}

TEST(Raid, TwentyMembersRoundTripAndNothingToWriteFails)
{
    auto raid = std::make_unique<AV_CFG_Raid>();
    raid->nStructSize = sizeof(AV_CFG_Raid);
    std::strcpy(raid->szName, "md0");
    raid->nLevel = 6;
    raid->nMemberNum = 20;
    // Writes /dev/sda to /dev/sdt; 260 is the bound for one member name.
    for (int i = 0; i < 20; ++i) std::snprintf(raid->szMembers[i], 260, "/dev/sd%c", 'a' + i);
    const std::string text = Pack("Raid", raid.get(), sizeof(AV_CFG_Raid));
    ASSERT_NE(text, "!");
    auto back = std::make_unique<AV_CFG_Raid>();
    back->nStructSize = sizeof(AV_CFG_Raid);
    ASSERT_EQ(Parse("Raid", Answer(text), *back), 1);
    // Comparing whole records works because both began as zeroed memory. The bytes behind each
    // name and the unused member slots must match too, so a parse that left anything there would
    // fail here.
    EXPECT_EQ(std::memcmp(raid.get(), back.get(), sizeof(AV_CFG_Raid)), 0);
    // Input that holds no record builds nothing: a failure, never "null".
    raid->nStructSize = 0;
    EXPECT_EQ(Pack("Raid", raid.get(), sizeof(AV_CFG_Raid)), "!");
    // Four bytes more than the input that is passed, so a record of this size would run past its
    // end.
    raid->nStructSize = sizeof(AV_CFG_Raid) + 4;
    EXPECT_EQ(Pack("Raid", raid.get(), sizeof(AV_CFG_Raid)), "!");
}

TEST(StorageGroup, RecordsAndChannelsRoundTrip)
{
    const std::size_t size = sizeof(AV_CFG_StorageGroup);
    // A plain byte buffer, zeroed by the vector, with records placed one structure size apart, the
    // same stride the sizes written below announce.
    std::vector<uint8_t> buffer(3 * size);
    const int32_t full = static_cast<int32_t>(size);
    for (int i = 0; i < 3; ++i) {
        // The caller sets its record's size and those of its channels.
        auto* g = reinterpret_cast<AV_CFG_StorageGroup*>(buffer.data() + i * size);
        g->nStructSize = full;
        for (auto& c : g->stuChannels) c.nStructSize = sizeof c;
    }
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData(
                  "StorageGroup",
                  Answer(R"([{"Name":"g0","OverWrite":true,"Channels":[{"MaxPictures":3,"Path":"/a"}]},{},{},{},{}])")
                      .c_str(),
                  buffer.data(), static_cast<unsigned>(buffer.size()), &ret),
              1);
    // Five groups arrive and three fit. The surplus is dropped without an error, and the length
    // covers the three filled records.
    EXPECT_EQ(ret, 3 * size);
    const auto* g = reinterpret_cast<const AV_CFG_StorageGroup*>(buffer.data());
    EXPECT_STREQ(g->szName, "g0");
    EXPECT_EQ(g->nChannelCount, 1);
    EXPECT_STREQ(g->stuChannels[0].szPath, "/a");
    // The length given covers one record, so just the first of the three groups is packed.
    const auto v = Doc(Pack("StorageGroup", buffer.data(), size));
    ASSERT_TRUE(v.isArray());
    EXPECT_TRUE(v[0]["OverWrite"].asBool());
    EXPECT_EQ(v[0]["Channels"][0]["MaxPictures"].asInt(), 3);
    // A fresh zeroed group has no channels, which gives the case where the member is left out of
    // the text.
    auto group = std::make_unique<AV_CFG_StorageGroup>();
    group->nStructSize = full;
    group->bOverWrite = 2;  // only 1 is true
    const auto none = Doc(Pack("StorageGroup", group.get(), size));
    EXPECT_FALSE(none[0]["OverWrite"].asBool());
    EXPECT_FALSE(none[0].isMember("Channels"));  // no channels: no member
}

// "Channels" that is no list (an object of two members) gives no channel,
// not two empty ones that a write-back would send.
TEST(StorageGroup, ChannelsOnlyFromAList)
{
    auto group = std::make_unique<AV_CFG_StorageGroup>();
    group->nStructSize = sizeof(AV_CFG_StorageGroup);
    // The channel sizes are set although no channel is expected, so a count of 0 comes from the
    // shape of "Channels" and not from unprepared records.
    for (auto& c : group->stuChannels) c.nStructSize = sizeof c;
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("StorageGroup",
                               Answer(R"([{"Name":"g0","Channels":{"a":{"Path":"/a"},"b":{"Path":"/b"}}}])").c_str(),
                               group.get(), sizeof *group, &ret),
              1);
    // The wrong shape of one member does not fail the group; its other members are still read.
    EXPECT_STREQ(group->szName, "g0");
    EXPECT_EQ(group->nChannelCount, 0);
    EXPECT_FALSE(Doc(Pack("StorageGroup", group.get(), sizeof *group))[0].isMember("Channels"));
}

TEST(StorageDevGroup, MembersAreCountedCappedAndUniqueOnPacket)
{
    // The list belongs to the caller. The record carries just a pointer to it and its capacity in
    // nMaxMember.
    uint8_t members[4] = {};
    tagCFG_STORAGE_DEV_GROUP g{};
    g.pMembers = members;
    g.nMaxMember = 4;
    unsigned int ret = 0;
    ASSERT_EQ(Parse("StorageDevGroup", Answer(R"([{"Name":"a","Index":2,"Members":[1,2,3,4,5,6,7,8,9,10]}])"), g, &ret),
              1);
    EXPECT_EQ(ret, sizeof g);
    // The count reports what the device sent, not what was stored: 10 members arrive and 4 are
    // written. A caller must not walk the list by this count without holding it to nMaxMember.
    EXPECT_EQ(g.nRetMember, 10);
    EXPECT_EQ(members[3], 4);
    const auto v = Doc(Pack("StorageDevGroup", &g, sizeof g));
    // Packing has to hold the count to the capacity, here the smaller of 10 and 4; going by 10
    // would read beyond the array.
    EXPECT_EQ(v[0]["Members"].size(), 4u);

    // Member 2 is in both groups, which fails the packet as a whole. Uniqueness is checked across
    // groups, not just inside one.
    uint8_t a[2] = {1, 2};
    uint8_t b[1] = {2};
    tagCFG_STORAGE_DEV_GROUP two[2] = {};
    two[0].pMembers = a;
    two[0].nMaxMember = two[0].nRetMember = 2;
    two[1].pMembers = b;
    two[1].nMaxMember = two[1].nRetMember = 1;
    char out[256];
    // A known fill makes a write visible, so a refused packet can be seen to leave the start of
    // the buffer alone.
    std::memset(out, 'q', sizeof out);
    EXPECT_EQ(CLIENT_PacketData("StorageDevGroup", two, sizeof two, out, sizeof out), 0);
    EXPECT_EQ(out[0], 'q');
    // Now the first group holds 1 twice. One record's length is passed, so the second group plays
    // no part and the repeat within a list is enough to fail.
    a[1] = 1;
    EXPECT_EQ(Pack("StorageDevGroup", two, sizeof(two[0])), "!");
    // With a count of 0 the value reads back as null, not as an empty list.
    two[0].nRetMember = 0;
    EXPECT_TRUE(Doc(Pack("StorageDevGroup", two, sizeof(two[0])))[0]["Members"].isNull());
    // A null element leaves its record for the next element.
    tagCFG_STORAGE_DEV_GROUP one{};
    EXPECT_EQ(Parse("StorageDevGroup", Answer(R"([null,{"Name":"z"}])"), one, &ret), 1);
    EXPECT_STREQ(one.szGroupName, "z");
    // An empty list is a failure for this name, where the RAID parse takes a null table as a
    // success with nothing filled.
    EXPECT_EQ(Parse("StorageDevGroup", Answer("[]"), one), 0);
}

TEST(RecordToGroup, ChannelsCountFromOneAndNullsAreSkipped)
{
    // Two records are enough for three elements because the null one uses up none.
    tagCFG_RECORD_TO_GROUP r[2] = {};
    unsigned int ret = 0;
    ASSERT_EQ(Parse("RecordToGroup", Answer(R"([{"Channel":1,"GroupName":"a"},null,{"Channel":3,"Enable":true}])"), r,
                    &ret),
              1);
    EXPECT_EQ(ret, sizeof r);
    // The device counts channels from 1 and the structure from 0, so Channel 1 is stored as 0 and
    // Channel 3 as 2. Packing adds the one back, which is checked below.
    EXPECT_EQ(r[0].nChannel, 0);
    EXPECT_EQ(r[1].nChannel, 2);
    EXPECT_EQ(Doc(Pack("RecordToGroup", r, sizeof r))[0]["Channel"].asInt(), 1);
    // The table must be a list; an object fails the parse.
    EXPECT_EQ(Parse("RecordToGroup", Answer("{}"), r), 0);
}

TEST(Nas, ListFormLegacyFormAndTables)
{
    auto nas = std::make_unique<tagCFG_NAS_GROUP_INFO>();
    ASSERT_EQ(Parse("NAS",
                    Answer(R"([{"Protocol":"smb","CloudProtocol":"Dropbox","Name":"n"},null,
                              {"Protocol":"NFS","CharacterEncoding":"GB2312","UpdateTime":"2024-01-02 03:04:05"}])"),
                    *nas),
              1);
    // The type tells the two forms apart: 1 after a list of servers, 0 after the single legacy
    // object parsed further down.
    EXPECT_EQ(nas->nNasType, 1);
    // "smb" matches no entry of the protocol table and gives 0. That value is written as "FTP"
    // when packed, so an unmatched name does not survive a round trip.
    EXPECT_EQ(nas->stuNasServer[0].nProtocol, 0);
    EXPECT_EQ(nas->stuNasServer[0].nCloudProtocol, 3);
    // The gap keeps its index and the count reaches the last filled server.
    EXPECT_EQ(nas->nNasServerNum, 3);
    EXPECT_EQ(nas->stuNasServer[2].nProtocol, 3);
    // Three elements must come out, the gap among them, so that the third server is still at index
    // 2 when the device reads the text.
    const auto v = Doc(Pack("NAS", nas.get(), sizeof *nas));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]["Protocol"].asString(), "FTP");
    EXPECT_EQ(v[2]["CharacterEncoding"].asString(), "GB2312");
    EXPECT_EQ(v[2]["UpdateTime"].asString(), "2024-01-02 03:04:05");
    EXPECT_FALSE(v[1].isMember("CloudProtocol"));

    // The legacy form has "NAS" at the top level instead of a table under "params". The same
    // record is reused, so the type must go from 1 back to 0.
    ASSERT_EQ(Parse("NAS", R"({"NAS":{"En":1,"Address":"10.0.0.1","ChnTime":[[{"En0":3,"Time0":"01:02:03-04:05:06"}]]}})",
                    *nas),
              1);
    EXPECT_EQ(nas->nNasType, 0);
    EXPECT_EQ(nas->stuNasOld.bEnable, 1);
    EXPECT_EQ(nas->stuNasOld.nChnTimeNum, 1);
    // The 6 is the last field of "01:02:03-04:05:06", the seconds of the end time.
    EXPECT_EQ(nas->stuNasOld.stuChnTime[0][0][0].nEndSec, 6);
    // An empty list under a false result fails. The case does not tell which of the two decides
    // it.
    EXPECT_EQ(Parse("NAS", R"({"result":false,"params":{"table":[]}})", *nas), 0);

    std::string twenty = "[";
    // An empty object counts as a server, unlike a null gap at the end of a list, and of the
    // twenty 16 are kept.
    for (int i = 0; i < 20; ++i) twenty += i ? ",{}" : "{}";
    ASSERT_EQ(Parse("NAS", Answer(twenty + "]"), *nas), 1);
    EXPECT_EQ(nas->nNasServerNum, 16);
}

// Seeded random groups of storage devices and record-to-group entries come
// back from their text unchanged.
TEST(StorageRoundTrip, SeededRandomRecords)
{
    // The seed is fixed and this generator's sequence is set by the standard, so a failing round
    // comes back on the next run.
    std::mt19937 rng(72);
    for (int round = 0; round < 20; ++round) {
        // Zeroed first, so the bytes behind each short name are known when the records are
        // compared as memory.
        tagCFG_RECORD_TO_GROUP in[3] = {};
        for (auto& r : in) {
            r.nChannel = static_cast<int32_t>(rng() % 64);
            r.bEnable = rng() % 2;
            std::snprintf(r.szGroupName, sizeof r.szGroupName, "g%u", static_cast<unsigned>(rng() % 1000));
            r.nIndex = static_cast<int32_t>(rng() % 9);
        }
        // Left without a starting value on purpose of the comparison below: the parse has to write
        // every byte of a record, not just the members it finds.
        tagCFG_RECORD_TO_GROUP out[3];
        ASSERT_EQ(Parse("RecordToGroup", Answer(Pack("RecordToGroup", in, sizeof in)), out), 1);
        EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);

        // Capacity 0 covers a group without a list, where the packed members are null and must be
        // read back as a count of 0.
        for (std::size_t capacity : {0u, 1u, 12u}) {
            std::vector<uint8_t> values(capacity), back(capacity);
            // The values step by 7 and reach at most 11 * 7 + 19 = 96, so they neither wrap in a
            // byte nor repeat. A repeat would make the packet fail.
            for (std::size_t k = 0; k < capacity; ++k) values[k] = static_cast<uint8_t>(k * 7 + round);
            tagCFG_STORAGE_DEV_GROUP g{};
            std::snprintf(g.szGroupName, sizeof g.szGroupName, "grp%d", round);
            g.pMembers = values.data();
            g.nMaxMember = g.nRetMember = static_cast<int32_t>(capacity);
            tagCFG_STORAGE_DEV_GROUP r{};
            r.pMembers = back.data();
            r.nMaxMember = static_cast<int32_t>(capacity);
            ASSERT_EQ(Parse("StorageDevGroup", Answer(Pack("StorageDevGroup", &g, sizeof g)), r), 1);
            EXPECT_EQ(r.nRetMember, capacity == 0 ? 0 : static_cast<int32_t>(capacity));
            EXPECT_EQ(values, back);
        }
    }
}

// The storage, burn and storage service writers touch only their text and its zero: a text that does
// not fit leaves the buffer as it was, and the bytes past a text stay.
TEST(StoragePackets, TextBufferKeptAroundTheText)
{
    // Each record holds the least its writer accepts: its own size where the structure carries
    // one, and a count of one for the NAS servers, burn sessions and storage limits.
    auto point = std::make_unique<tagCFG_RECORDTOSTORAGEPOINT_INFO>();
    auto raid = std::make_unique<AV_CFG_Raid>();
    raid->nStructSize = sizeof(AV_CFG_Raid);
    auto group = std::make_unique<AV_CFG_StorageGroup>();
    group->nStructSize = sizeof(AV_CFG_StorageGroup);
    tagCFG_STORAGE_DEV_GROUP devGroup{};
    tagCFG_RECORD_TO_GROUP toGroup{};
    auto nas = std::make_unique<tagCFG_NAS_GROUP_INFO>();
    nas->nNasServerNum = 1;
    tagCFG_BURN_RECORD_FORMAT format{};
    tagCFG_MULTIBURN_INFO multi{};
    auto plan = std::make_unique<tagCFG_BURNPLAN_INFO>();
    plan->nSessionNum = 1;
    __tagCFG_METADATA_SERVER server{};
    server.nStructSize = sizeof server;
    auto limits = std::make_unique<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>();
    limits->nLimitCount = 1;
    tagCFG_SPECIAL_DIRECTORY_DEFINE dirs{};
    // The rows borrow their input, so the records above must live until the loop is done.
    struct Case {
        const char* name;
        const void* in;
        std::size_t size;
    };
    const Case cases[] = {
        {"RecordStoragePoint", point.get(), sizeof *point}, {"Raid", raid.get(), sizeof *raid},
        {"StorageGroup", group.get(), sizeof *group},       {"StorageDevGroup", &devGroup, sizeof devGroup},
        {"RecordToGroup", &toGroup, sizeof toGroup},        {"NAS", nas.get(), sizeof *nas},
        {"BurnRecordFormat", &format, sizeof format},       {"MultiBurn", &multi, sizeof multi},
        {"BurnPlan", plan.get(), sizeof *plan},             {"MetaDataServer", &server, sizeof server},
        {"RemoteStorageLimit", limits.get(), sizeof *limits}, {"SpecialDirectoryDefine", &dirs, sizeof dirs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two bytes cannot hold even the shortest object, "{}", with its closing zero.
        std::vector<char> small(2, '\x7f');
        EXPECT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.size), small.data(), 2), 0);
        EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](char b) { return b == '\x7f'; }));
        std::vector<char> big(64 * 1024, '\x7f');
        ASSERT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.size), big.data(),
                                    static_cast<unsigned>(big.size())),
                  1);
        // The first byte after the closing zero must still hold the fill.
        EXPECT_EQ(big[std::strlen(big.data()) + 1], '\x7f');
        // The last byte catches a writer that clears the whole buffer before or after writing its
        // text.
        EXPECT_EQ(big.back(), '\x7f');
    }
}

}  // namespace

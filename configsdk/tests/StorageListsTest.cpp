// The storage device lists, the storage services and burning: each name's
// edge cases as one table, the mended faults and round trips.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <vector>

#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_storage.h"

namespace {

using namespace convert_test;

TEST(StorageLists, TanksKeepTheirIndexAndCountTheLastFilled)
{
    auto tanks = std::make_unique<tagCFG_HARDDISK_TANK_LIST>();
    std::string text = R"({"HardDiskTank":[{"Name":"t0","HardDiskGroup":[{"HardDisk":{"Chan":1,"Status":300}},
        {"Chan":2,"RaidName":"r","Type":"SATA"}]},null,{"HardDiskGroup":[{"Chan":5}]})";
    for (int i = 3; i < 20; ++i) text += R"(,{"Name":"x"})";
    text += "]}";
    ASSERT_EQ(Parse("HardDiskTank", text, *tanks), 1);
    EXPECT_EQ(tanks->nTankNum, 16);
    EXPECT_EQ(tanks->stuTanks[0].nDiskNum, 2);
    EXPECT_EQ(tanks->stuTanks[0].stuDisks[0].byStatus, 44);  // low 8 bits of 300
    EXPECT_STREQ(tanks->stuTanks[0].stuDisks[1].szType, "SATA");
    EXPECT_STREQ(tanks->stuTanks[1].szName, "");  // the gap stays
    EXPECT_EQ(tanks->stuTanks[2].nDiskNum, 1);     // no name, yet filled

    // Packed and read back: names, disk counts and disks.
    auto back = std::make_unique<tagCFG_HARDDISK_TANK_LIST>();
    ASSERT_EQ(Parse("HardDiskTank", Pack("HardDiskTank", tanks.get(), sizeof *tanks), *back), 1);
    EXPECT_EQ(std::memcmp(tanks.get(), back.get(), sizeof *tanks), 0);
}

TEST(StorageLists, RaidGroupStatusesAndMembers)
{
    struct Case {
        const char* status;
        uint8_t first;
        uint8_t count;
    };
    const Case cases[] = {
        {"[2,3]", 2, 2},
        {"7", 7, 1},  // a single number is the status
        {"[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,9]", 1, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        auto list = std::make_unique<tagCFG_RAID_GROUP_LIST>();
        ASSERT_EQ(Parse("RaidGroup", std::string(R"({"RaidGroup":[{"Raid":{"Name":"r","Status":)") + c.status + "}}]}",
                        *list),
                  1);
        EXPECT_EQ(list->nRaidNum, 1);
        EXPECT_EQ(list->stuRaids[0].byStatus, c.first);
        EXPECT_EQ(list->stuRaids[0].byStatusCount, c.count);
    }
    // Members: up to 256 read, so a packet of 20 comes back whole.
    auto list = std::make_unique<tagCFG_RAID_GROUP_LIST>();
    list->nRaidNum = 1;
    std::strcpy(list->stuRaids[0].szName, "md1");
    list->stuRaids[0].nMemberNum = 20;
    for (int i = 0; i < 20; ++i) list->stuRaids[0].nMember[i] = i * 3;
    list->stuRaids[0].byStatusCount = 1;
    list->stuRaids[0].byStatusList[0] = list->stuRaids[0].byStatus = 4;
    auto back = std::make_unique<tagCFG_RAID_GROUP_LIST>();
    ASSERT_EQ(Parse("RaidGroup", Pack("RaidGroup", list.get(), sizeof *list), *back), 1);
    EXPECT_EQ(std::memcmp(list.get(), back.get(), sizeof *list), 0);
}

TEST(StorageLists, ServersPoolsAndPositions)
{
    auto ips = std::make_unique<tagCFG_IPS_SERVER_STATE>();
    const std::string longName(200, 'a');
    ASSERT_EQ(Parse("IpsServer",
                    R"({"IpsServer":{"SupportServer":[")" + longName +
                        R"(",null,"b"],"Svr":{"DMS":{"Status":2}},"iScsi":{"Status":5}}})",
                    *ips),
              1);
    EXPECT_EQ(std::strlen(ips->szSupportServer[0]), 127u);
    EXPECT_EQ(ips->nSupportServerNum, 3);
    EXPECT_EQ(ips->byStatus[1], 2);
    EXPECT_EQ(ips->byStatus[16], 5);

    auto pools = std::make_unique<tagCFG_STORAGE_POOL_LIST>();
    ASSERT_EQ(Parse("StoragePoolGroup",
                    R"({"StoragePoolGroup":[{"StoragePool":{"Name":"p","Member":[7,"sdb",true,"sdc"],"Used":3}}]})",
                    *pools),
              1);
    EXPECT_EQ(pools->nPoolNum, 1);
    EXPECT_STREQ(pools->stuPools[0].szMember[0], "7");
    EXPECT_STREQ(pools->stuPools[0].szMember[2], "");
    EXPECT_EQ(pools->stuPools[0].nMemberNum, 4);

    auto positions = std::make_unique<tagCFG_STORAGE_POSITION_LIST>();
    ASSERT_EQ(Parse("StoragePositionGroup",
                    R"({"StoragePositionGroup":[{"StoragePosition":{"Name":"s","Status":300,"StoragePoolName":"p"}}]})",
                    *positions),
              1);
    EXPECT_EQ(positions->stuPositions[0].byStatus, 44);
    // An error answer without its list fails (empty lists would be the
    // device's failure reported as success); "result" is otherwise not read.
    EXPECT_EQ(Parse("StoragePositionGroup", R"({"result":false})", *positions), 0);
    ASSERT_EQ(Parse("StoragePositionGroup",
                    R"({"result":false,"StoragePositionGroup":[{"StoragePosition":{"Name":"t"}}]})", *positions),
              1);
    EXPECT_STREQ(positions->stuPositions[0].szName, "t");
    EXPECT_EQ(Parse("StoragePositionGroup", "{}", *positions), 1);
    EXPECT_EQ(positions->nPositionNum, 0);
}

TEST(StorageServices, MetaDataServerSizesAndShortInput)
{
    __tagCFG_METADATA_SERVER server{};
    server.nStructSize = offsetof(__tagCFG_METADATA_SERVER, nPort);  // an older caller
    ASSERT_EQ(Parse("MetaDataServer", Answer(R"({"Enable":true,"Address":"1.2.3.4","Port":99})"), server), 1);
    EXPECT_STREQ(server.szAddress, "1.2.3.4");
    EXPECT_EQ(server.nPort, 0);
    // Fewer than 4 bytes never reach the size word.
    const uint8_t three[3] = {0xFF, 0xFF, 0x00};
    EXPECT_EQ(Pack("MetaDataServer", three, 3), "!");
    server.nStructSize = sizeof server + 10;
    EXPECT_EQ(Pack("MetaDataServer", &server, sizeof server), "!");
    server.nStructSize = sizeof server;
    EXPECT_EQ(Doc(Pack("MetaDataServer", &server, sizeof server))["Address"].asString(), "1.2.3.4");
}

TEST(StorageServices, RemoteLimitSchedulesMasksAndCapacities)
{
    std::vector<tagCFG_TIME_SECTION> sections(3 * 14);
    auto group = std::make_unique<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>();
    group->stuRemoteStorageLimit[0].pstuTimeSection = sections.data();
    group->stuRemoteStorageLimit[0].nMaxChannel = 3;
    // The second entry has no section buffer: its schedules are skipped and
    // the third entry is still read.
    group->stuRemoteStorageLimit[2].pstuTimeSection = nullptr;
    const std::string day = R"(["1 00:00:00-01:00:00","304 02:00:00-03:00:00","1 04:00:00-05:00:00"])";
    std::string channels = "[";
    for (int i = 0; i < 5; ++i) channels += std::string(i ? "," : "") + R"({"TimeSchedule":[)" + day + "]}";
    channels += "]";
    unsigned int ret = 0;
    ASSERT_EQ(Parse("RemoteStorageLimit",
                    Answer(R"([{"Name":"a","FileLength":5,"Channels":)" + channels +
                           R"(},{"Name":"b","Channels":[{}]},{"Name":"c","Interval":9}])"),
                    *group, &ret),
              1);
    EXPECT_EQ(ret, sizeof *group);
    EXPECT_EQ(group->nLimitCount, 3);
    EXPECT_EQ(group->stuRemoteStorageLimit[0].nRetChannel, 3);
    EXPECT_EQ(sections[0].dwRecordMask, 4u);  // device bit 0 is structure bit 2
    EXPECT_EQ(sections[1].dwRecordMask, 296u); // device bit 4 is structure bit 3; bits past the map are carried
    EXPECT_EQ(sections[2].nBeginHour, 0);     // a third section of a day is not read
    EXPECT_EQ(group->stuRemoteStorageLimit[2].nInterval, 9);

    const auto v = Doc(Pack("RemoteStorageLimit", group.get(), sizeof *group));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]["Channels"][0]["TimeSchedule"][0][0].asString(), "1 00:00:00-01:00:00");
    EXPECT_EQ(v[0]["Channels"][0]["TimeSchedule"][0][1].asString(), "304 02:00:00-03:00:00");
    // A channel count without its section buffer fails the packet.
    group->stuRemoteStorageLimit[1].nRetChannel = 1;
    group->stuRemoteStorageLimit[1].nMaxChannel = 1;
    EXPECT_EQ(Pack("RemoteStorageLimit", group.get(), sizeof *group), "!");

    // "result" is not read: an answer with its table is read whatever it
    // says; an error answer without one fails (the device's failure would be
    // reported as success).
    group->nLimitCount = 9;
    EXPECT_EQ(Parse("RemoteStorageLimit", R"({"result":false})", *group), 0);
    EXPECT_EQ(group->nLimitCount, 9);
    ASSERT_EQ(Parse("RemoteStorageLimit", R"({"result":false,"params":{"table":[{"Name":"z"}]}})", *group), 1);
    EXPECT_EQ(group->nLimitCount, 1);
    // The channel count is held by the caller's capacity alone, also past 256.
    std::vector<tagCFG_TIME_SECTION> wide(300 * 14);
    group->stuRemoteStorageLimit[0].pstuTimeSection = wide.data();
    group->stuRemoteStorageLimit[0].nMaxChannel = 300;
    std::string many = "[";
    for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + R"({"TimeSchedule":[["1 00:00:00-01:00:00"]]})";
    many += "]";
    ASSERT_EQ(Parse("RemoteStorageLimit", Answer(R"([{"Channels":)" + many + "}]"), *group), 1);
    EXPECT_EQ(group->stuRemoteStorageLimit[0].nRetChannel, 300);
    EXPECT_EQ(wide[299 * 14].dwRecordMask, 4u);
}

// A table or "Channels" that is no list (an object) counts no entry and no
// channel: the caller's entries are not reported as the device's.
TEST(StorageServices, RemoteLimitCountsOnlyLists)
{
    std::vector<tagCFG_TIME_SECTION> sections(2 * 14);
    auto group = std::make_unique<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>();
    group->nLimitCount = 7;
    std::strcpy(group->stuRemoteStorageLimit[0].szName, "old");
    ASSERT_EQ(Parse("RemoteStorageLimit", Answer(R"({"a":{"Name":"x"},"b":{"Name":"y"}})"), *group), 1);
    EXPECT_EQ(group->nLimitCount, 0);
    EXPECT_STREQ(group->stuRemoteStorageLimit[0].szName, "old");
    group->stuRemoteStorageLimit[0].pstuTimeSection = sections.data();
    group->stuRemoteStorageLimit[0].nMaxChannel = 2;
    group->stuRemoteStorageLimit[0].nRetChannel = 5;
    ASSERT_EQ(Parse("RemoteStorageLimit", Answer(R"([{"Name":"x","Channels":{"c":{},"d":{}}}])"), *group), 1);
    EXPECT_EQ(group->nLimitCount, 1);
    EXPECT_STREQ(group->stuRemoteStorageLimit[0].szName, "x");
    EXPECT_EQ(group->stuRemoteStorageLimit[0].nRetChannel, 0);
}

TEST(StorageServices, DirectoriesAndCapabilities)
{
    tagCFG_SPECIAL_DIRECTORY_DEFINE dirs;
    std::memset(&dirs, 'x', sizeof dirs);
    ASSERT_EQ(Parse("SpecialDirectoryDefine", R"({"result":true})", dirs), 1);
    EXPECT_STREQ(dirs.szEventVoiceDirectory, "");
    ASSERT_EQ(Parse("SpecialDirectoryDefine", Answer(R"({"BackgroudImageDirectory":"/bg"})"), dirs), 1);
    EXPECT_EQ(Doc(Pack("SpecialDirectoryDefine", &dirs, sizeof dirs))["BackgroudImageDirectory"].asString(), "/bg");

    int32_t size = -1;
    EXPECT_EQ(Parse("FileManager.getCaps", R"({"params":{"caps":{"MaxUploadFileSize":5}}})", size), 0);
    EXPECT_EQ(Parse("FileManager.getCaps", Caps(R"({"MaxUploadFileSize":5})"), size), 1);
    EXPECT_EQ(size, 5);

    tagCFG_LOG_SERVICE_CAPS caps{};
    caps.nMaxPageSize = 11;
    caps.bSupportTimeFilter = 1;
    ASSERT_EQ(Parse("log.getCaps", Caps(R"({"MaxSize":4096})"), caps), 1);
    EXPECT_EQ(caps.nMaxSize, 4096);
    EXPECT_EQ(caps.nMaxPageSize, 11);
    EXPECT_EQ(caps.bSupportTimeFilter, 1);
    EXPECT_EQ(Parse("log.getCaps", R"({"result":false})", caps), 0);
}

TEST(Burn, ExactSizesTablesAndErrorAnswers)
{
    tagCFG_BURN_RECORD_FORMAT format{};
    unsigned int ret = 0;
    EXPECT_EQ(Parse("BurnRecordFormat", Answer(R"({"RecordPack":"MP4"})"), format, &ret, sizeof format + 1), 0);
    ASSERT_EQ(Parse("BurnRecordFormat", Answer("{\"RecordPack\":\"" + std::string(300, 'p') + "\"}"), format), 1);
    EXPECT_EQ(std::strlen(format.szRecordPack), 259u);
    ASSERT_EQ(Parse("BurnRecordFormat", Answer(R"({"RecordPack":5})"), format), 1);
    EXPECT_EQ(std::strlen(format.szRecordPack), 259u);
    // "result" is not read: an answer with its table is read whatever it says;
    // an error answer without one fails (the device's failure would be
    // reported as success), for every parse of these names.
    ASSERT_EQ(Parse("BurnRecordFormat", R"({"result":false,"params":{"table":{"RecordPack":"PS"}}})", format), 1);
    EXPECT_STREQ(format.szRecordPack, "PS");
    for (const char* name : {"BurnRecordFormat", "MultiBurn", "BurnManager.getCaps", "BurnPlan"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> room(sizeof(tagCFG_BURNPLAN_INFO), 0);
        const std::size_t size = std::string(name) == "BurnRecordFormat"      ? sizeof(tagCFG_BURN_RECORD_FORMAT)
                                 : std::string(name) == "MultiBurn"           ? sizeof(tagCFG_MULTIBURN_INFO)
                                 : std::string(name) == "BurnManager.getCaps" ? sizeof(tagCFG_BURN_MANAGER_CAPS)
                                                                              : sizeof(tagCFG_BURNPLAN_INFO);
        unsigned int bare = 0;
        EXPECT_EQ(CLIENT_ParseData(name, R"({"result":false,"error":{"code":1}})", room.data(),
                                   static_cast<unsigned>(size), &bare),
                  0);
    }
    tagCFG_MULTIBURN_INFO read[1] = {};
    ASSERT_EQ(Parse("MultiBurn", R"({"result":false,"params":{"table":[{"DataCheck":true}]}})", read, &ret), 1);
    EXPECT_EQ(read[0].bDataCheck, 1);

    tagCFG_MULTIBURN_INFO multi[2] = {};
    multi[0].bEnable = 1;
    ASSERT_EQ(Parse("MultiBurn", Answer(R"([{"Enable":0,"DataCheck":true,"DataCheckSpeed":"fast"}])"), multi, &ret), 1);
    EXPECT_EQ(ret, sizeof multi[0]);
    EXPECT_EQ(multi[0].bEnable, 1);  // a number is not a boolean
    EXPECT_EQ(multi[0].bDataCheck, 1);

    tagCFG_BURN_MANAGER_CAPS caps{};
    ret = 123;
    ASSERT_EQ(Parse("BurnManager.getCaps", Caps(R"({"MultiBurnGroups":4})"), caps, &ret), 1);
    EXPECT_EQ(caps.nMultiBurnGroups, 4);
    EXPECT_EQ(ret, 123u);

    auto plan = std::make_unique<tagCFG_BURNPLAN_INFO>();
    std::string sessions = "[";
    for (int i = 0; i < 40; ++i) sessions += i ? ",{}" : R"({"Recordpack":"mp4","Mode":"cycle","Devices":[1,2]})";
    ASSERT_EQ(Parse("BurnPlan", Answer(sessions + "]"), *plan), 1);
    EXPECT_EQ(plan->nSessionNum, 32);
    EXPECT_EQ(plan->stuSessions[0].emRecordPack, 4);
    EXPECT_EQ(plan->stuSessions[0].emMode, 3);
    plan->stuSessions[1].emRecordPack = 9;
    plan->stuSessions[1].emMode = 7;
    const auto v = Doc(Pack("BurnPlan", plan.get(), sizeof *plan));
    EXPECT_EQ(v[0]["Recordpack"].asString(), "MP4");
    EXPECT_EQ(v[1]["Recordpack"].asString(), "UNKNOWN");
    EXPECT_EQ(v[1]["Mode"].asString(), "Unknown");
    // A table that is no list holds no sessions and no records.
    ASSERT_EQ(Parse("BurnPlan", Answer(R"({"a":{"SessionId":1},"b":{}})"), *plan), 1);
    EXPECT_EQ(plan->nSessionNum, 0);
    ret = 9;
    ASSERT_EQ(Parse("MultiBurn", Answer(R"({"a":{"Enable":true},"b":{}})"), multi, &ret), 1);
    EXPECT_EQ(ret, 0u);
    plan->nSessionNum = 0;
    EXPECT_EQ(Pack("BurnPlan", plan.get(), sizeof *plan), "null\n");
    plan->nSessionNum = INT32_MIN;
    EXPECT_EQ(Pack("BurnPlan", plan.get(), sizeof *plan), "null\n");
}

}  // namespace

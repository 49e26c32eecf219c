/*
 * Checks the device database against a temporary store, with the sqlite3 shell as a second reader
 * and writer that does not share the code under test. A test creates the tables, puts rows in
 * through the classes or the shell, and then loads them into the shared lists of config(). Devices
 * load before the objects that refer to them. Where a test reads notifications with Heard,
 * settle() runs first so that posted ones have arrived. restartStore() stands between a write and
 * a load where values must come from storage and not from memory.
 */
#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <thread>

#include "StoreFixture.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXWindowMemory.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

class DatabaseTest : public StoreTest {};

TEST_F(DatabaseTest, NewFileHasTheSchemaTextsOwnerOnlyAndASecondRunChangesNothing)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL()) << db().lastError();
    const std::string query = "select name, sql from sqlite_master where type='table' order by name;";
    const std::string golden =
        talvo::test::readFile(talvo::test::sourceDir() + "/app/core/tests/golden/DeviceSchema.txt");
    ASSERT_FALSE(golden.empty());
    // SQLite keeps the text of CREATE TABLE statements, so even a changed space between columns
    // fails this comparison with the golden file.
    EXPECT_EQ(sqlite(query), golden);
    EXPECT_EQ(modeOf(dbPath()), 0600);
    ASSERT_TRUE(db().createDevicesSQL());
    EXPECT_EQ(sqlite(query), golden);
    // The file declares its tables and nothing else.
    EXPECT_EQ(sqlite("select count(*) from sqlite_master where type <> 'table';"), "0\n");
    ASSERT_TRUE(db().GetEventsFromSql());
    EXPECT_NE(sqlite(query).find("EVENTSEX|CREATE TABLE EVENTSEX(ID INTEGER PRIMARY KEY,  DEVID INTEGER, CHANNEL "
                                 "INTEGER , ALARMTYPE TEXT, ALARMTIME TEXT, CHECKED    INTEGER)"),
              std::string::npos);
}

TEST_F(DatabaseTest, OlderDatabasesGainTheirMissingColumnsWithTheOldMeanings)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    // Tables as an old file has them: no DDNSTYPE in DEVICES, no FAVOR, HAVEVTO or
    // ZEROCHANNELNUMBER in CHANNELS, no WNDMOD or TYPE in MULTIFAVOR, no STREAMTYPE in
    // R_FAVOR_CHANNEL. One row in each shows what value an existing row receives.
    sqlite(
        "CREATE TABLE DEVICES (ID INTEGER PRIMARY KEY,  NAME TEXT, IP TEXT, PORT INTEGER ,USER TEXT, PASSWORD TEXT, "
        "PUSH INTEGER, ALARMS TEXT);\n"
        "CREATE TABLE CHANNELS (ID INTEGER PRIMARY KEY, DEVICEID INTEGER, NAME TEXT, CHANNELID INTEGER);\n"
        "CREATE TABLE MULTIFAVOR (FAVORID INTEGER ,  NAME TEXT);\n"
        "CREATE TABLE R_FAVOR_CHANNEL (FAVORID INTEGER,  DEVICEID INTEGER, CHANNELID INTEGER, WNDID INTEGER);\n"
        "INSERT INTO DEVICES VALUES(1,'old','10.0.0.1',37777,'admin','',1,'');\n"
        "INSERT INTO CHANNELS VALUES(1,1,'c0',0);\n"
        "INSERT INTO MULTIFAVOR VALUES(1,'g');\n"
        "INSERT INTO R_FAVOR_CHANNEL VALUES(1,1,0,-1);\n");
    ASSERT_TRUE(db().createDevicesSQL()) << db().lastError();
    // The added columns read 3 for the device, zeros for the channel, 16 and 0 for the group and 1
    // for its member's stream.
    EXPECT_EQ(sqlite("SELECT DDNSTYPE FROM DEVICES; SELECT FAVOR, HAVEVTO, ZEROCHANNELNUMBER FROM CHANNELS;"
                     "SELECT WNDMOD, TYPE FROM MULTIFAVOR; SELECT STREAMTYPE FROM R_FAVOR_CHANNEL;"),
              "3\n0|0|0\n16|0\n1\n");
    EXPECT_NE(
        sqlite("select sql from sqlite_master where name='DEVICES';").find("ALARMS TEXT, DDNSTYPE INTEGER DEFAULT 3)"),
        std::string::npos);
    ASSERT_TRUE(db().GetDevicesFromSql());
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    ASSERT_EQ(config().pDevicesArray_.size(), 1u);
    EXPECT_EQ(config().pDevicesArray_[0]->m_ddnsType, 3);
    ASSERT_EQ(config().pMultiChannelsArray_.size(), 1u);
    EXPECT_EQ(config().pMultiChannelsArray_[0]->m_nWndMod, 16);
    EXPECT_EQ(config().pMultiChannelsArray_[0]->m_pChannels.size(), 1u);
}

TEST_F(DatabaseTest, LoaderReadsChannelsSubscriptionsGroupsViewsEventsAndMaps)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    ASSERT_TRUE(db().GetEventsFromSql());
    const std::string defaultName = QXPubfun::DPLocalizedString("default_favorite");
    // The rows mix good and bad cases. Channel 1 comes twice and channel 2 after 3; group 3 has a
    // member of the absent device 9; view 11 names a channel that does not exist; events 4 and 5
    // point at a missing channel and a missing device; the map text holds a marker of device 9 and
    // a piece that is no marker. The last column of MULTIFAVOR tells groups (0), views (1) and
    // memories (2) apart.
    sqlite(
        "INSERT INTO DEVICES VALUES(1,'a','10.0.0.1',37777,'admin','',1,'',0);\n"
        "INSERT INTO DEVICES VALUES(2,'b','10.0.0.2',37777,'admin','',0,"
        "'30qxomlevi1234567890ivelmoxqnoneivelmoxqalarmtype=2',0);\n"
        "INSERT INTO DEVICES VALUES(3,'c','10.0.0.3',37777,'admin','',0,'0qxomlevixivelmoxq[1,2]',0);\n"
        "INSERT INTO DEVICES VALUES(4,'d','10.0.0.4',37777,'admin','',0,'-5qxomlevixivelmoxq{bad',0);\n"
        "INSERT INTO DEVICESEX (DEVICEID, PREVIEWSTREAM, PLAYBACKSTREAM) VALUES(1,2,3);\n"
        "INSERT INTO CHANNELS (ID,DEVICEID,NAME,CHANNELID) VALUES(1,1,'z1',-1),(2,1,'z2',-2),(3,1,'c0',0),"
        "(4,1,'c1',1),(5,1,'dup',1),(6,1,'c3',3),(7,1,'c2',2);\n"
        "INSERT INTO MULTIFAVOR VALUES(1,'A',0,0),(2,'" +
        defaultName +
        "',-1,0),(3,'B',0,0),(4,'empty',0,0);\n"
        "INSERT INTO R_FAVOR_CHANNEL VALUES(1,1,0,-1,-1),(2,1,3,-1,-1),(3,1,1,-1,-1),(3,9,0,-1,-1);\n"
        "INSERT INTO MULTIFAVOR VALUES(10,'view',4,1),(11,'gone',4,1),(12,'mem',16,2);\n"
        "INSERT INTO R_FAVOR_CHANNEL VALUES(10,1,3,2,3),(11,1,7,0,2),(12,1,0,5,2);\n"
        "INSERT INTO EVENTSEX VALUES(1,1,0,'VideoMotion','2015-03-05 08:09:10',0),"
        "(2,1,1,'VideoMotion','2015-03-05 08:09:11',1),(3,1,2,'FaceDetection','2015-03-05 08:09:12',0),"
        "(4,1,9,'VideoMotion','2015-03-05 08:09:13',0),(5,9,0,'VideoMotion','2015-03-05 08:09:14',0);\n"
        "INSERT INTO EMAPS VALUES(7,'map','/x','1_0_0.250000_0.500000:9_1_0.5_0.5:1_3_1.000000_-0.100000:junk:');\n");
    ASSERT_TRUE(db().GetDevicesFromSql());
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    ASSERT_TRUE(db().GetEventsFromSql());

    auto& devices = config().pDevicesArray_;
    ASSERT_EQ(devices.size(), 4u);
    std::vector<int> numbers;
    for (const auto& c : devices[0]->m_Channels) numbers.push_back(c->m_nChannel);
    // The rows run -1, -2, 0, 1, 1, 3, 2; the repeated 1 and the 2 that follows 3 are not loaded.
    EXPECT_EQ(numbers, (std::vector<int>{-1, -2, 0, 1, 3}));
    EXPECT_EQ(devices[0]->m_emPreviewStream, 2);
    EXPECT_EQ(devices[0]->m_emPlaybackStream, 3);
    EXPECT_EQ(devices[1]->m_emPreviewStream, 1);
    struct Sub {
        int period;
        std::string id;
        bool list;
        int type;
    };
    // One entry per device, from its ALARMS text. Device 2's reads as period 30, identifier
    // 1234567890, "none" for the list and type 2. Device 3's period 0 and device 4's -5 both
    // become 365, and the type is 1 where the text gives none. "[1,2]" loads as a list, the broken
    // "{bad" as no list. An empty text, as for device 1, gives period 0.
    const Sub expected[] = {{0, "", false, 1}, {30, "1234567890", false, 2}, {365, "x", true, 1}, {365, "x", false, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(devices[i]->m_nPeriod, expected[i].period);
        EXPECT_EQ(devices[i]->m_szSubscribeTime, expected[i].id);
        EXPECT_EQ(!devices[i]->m_arraySubscribes.isNil(), expected[i].list);
        EXPECT_EQ(devices[i]->m_emPushType, expected[i].type);
    }

    auto& groups = config().pMultiChannelsArray_;
    ASSERT_EQ(groups.size(), 4u);
    // The group with the default name comes first although its row is second; the others keep the
    // order of their rows.
    EXPECT_EQ(groups[0]->m_szName.str(), defaultName);
    EXPECT_EQ(groups[1]->m_szName.str(), "A");
    EXPECT_EQ(groups[2]->m_szName.str(), "B");
    EXPECT_EQ(groups[2]->m_pChannels.size(), 1u);  // the row of device 9 does not resolve
    // Compared by address: the group holds the device's own channel object, so a change to the
    // channel shows in the group.
    EXPECT_EQ(groups[2]->m_pChannels[0].get(), devices[0]->channelWithID(1).get());
    // A group without members stays, unlike a view whose one channel cannot be found.
    EXPECT_EQ(groups[3]->m_szName.str(), "empty");
    EXPECT_TRUE(groups[3]->m_pChannels.empty());
    ASSERT_EQ(config().pMultiFavorsArray_.size(), 1u);  // "gone" names channel 7 only
    // Row (10,1,3,2,3) is view 10, device 1, channel 3, window 2, stream type 3. A view's member
    // is therefore a window memory around the channel and not the bare channel.
    auto view = std::dynamic_pointer_cast<QXWindowMemory>(config().pMultiFavorsArray_[0]->m_pChannels.at(0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->nWindowID, 2);
    EXPECT_EQ(view->nStreamType, 3);
    EXPECT_EQ(view->pChannel.get(), devices[0]->channelWithID(3).get());
    ASSERT_EQ(config().pMemoryFavors_.size(), 1u);
    EXPECT_EQ(config().pMemoryFavors_[0]->m_nType, 2);

    std::vector<int> events;
    for (const auto& e : config().pEventsArray_) events.push_back(e->m_nEventID);
    // Latest first. Event 4, on channel 9, and event 5, on device 9, are left out, so index 1
    // below is event 2 and index 2 is event 1.
    EXPECT_EQ(events, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(config().pEventsArray_[1]->m_bChecked);
    EXPECT_EQ(config().pEventsArray_[2]->m_stTime, (AVTime{2015, 3, 5, 8, 9, 10, 0}));
    auto added = std::make_shared<QXEvent>();
    added->m_pDevice = devices[0];
    ASSERT_TRUE(db().addEvent(added));
    EXPECT_EQ(added->m_nEventID, 6);  // above the unloaded rows 4 and 5 as well

    ASSERT_EQ(config().pEMapsArray_.size(), 1u);
    const auto& map = *config().pEMapsArray_[0];
    // The path is built from the map's number, six digits wide; the stored "/x" is not used.
    EXPECT_EQ(map.szImagePath.str(), QXFolderPath::eMapsFolder() + "/000007.jpg");
    // Of the four pieces between the colons, "junk" and the marker of the missing device 9 drop
    // out, which leaves channels 0 and 3.
    ASSERT_EQ(map.pChannels.size(), 2u);
    EXPECT_EQ(map.pChannels[1]->nChannel, 3);
    EXPECT_DOUBLE_EQ(map.pChannels[1]->dx, 1.0);
    EXPECT_DOUBLE_EQ(map.pChannels[1]->dy, -0.1);
}

TEST_F(DatabaseTest, MarkerTextIsTheSameUnderADecimalCommaLocaleAndPythonReadsItBack)
{
    if (!talvo::test::missingPython().empty()) GTEST_SKIP() << talvo::test::missingPython();
    QXEmap map;
    auto device = makeDevice("d", 2, "");
    device->m_nDeviceID = 12;
    for (auto [ch, x, y] : {std::tuple{0, 0.25, 1.0 / 3}, std::tuple{1, 1.0, -0.5}}) {
        auto m = std::make_shared<QXEmapChannel>();
        m->pDevice = device;
        m->nChannel = ch;
        m->dx = x;
        m->dy = y;
        map.pChannels.push_back(m);
    }
    // Coordinates have six decimals, so 1.0 / 3 is stored as 0.333333 and reads back as that and
    // not as the exact third.
    const std::string expected = "12_0_0.250000_0.333333:12_1_1.000000_-0.500000:";
    EXPECT_EQ(QXDataBaseOperation::markerText(map), expected);
    // Copied, because the text setlocale returns may be overwritten by the next call.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // Under these locales the C library prints and reads 0.25 as 0,25, which would break the text
    // both ways. setlocale gives null for a locale that is not installed, hence the second try.
    bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    EXPECT_EQ(QXDataBaseOperation::markerText(map), expected);
    auto back = QXDataBaseOperation::readMarkerText(expected);
    // Restored before the ASSERT below, which leaves the test at once when it fails and would
    // carry the locale into later tests.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_DOUBLE_EQ(back[0].dy, 0.333333);
    if (!comma) std::printf("(no decimal-comma locale installed: checked in the C locale only)\n");
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c \"t='" + expected +
                                     "';print([tuple(p.split('_')) for p in t.split(':') if p.count('_')==3])\"");
    EXPECT_EQ(r.output, "[('12', '0', '0.250000', '0.333333'), ('12', '1', '1.000000', '-0.500000')]\n");
}

TEST_F(DatabaseTest, LegacyPasswordsMoveIntoTheSecretStoreAndNeverReachTheSandboxInClear)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    sqlite(
        "INSERT INTO DEVICES VALUES(1,'a','10.0.0.1',37777,'admin','vomar',0,'',0);\n"
        "INSERT INTO DEVICES VALUES(2,'b','10.0.0.2',37777,'admin','',0,'',0);\n");
    // Loading is what moves the clear password: device 1's goes to the secret store under its
    // number, and its column is emptied.
    ASSERT_TRUE(db().GetDevicesFromSql());
    EXPECT_EQ(config().pDevicesArray_.at(0)->m_szPassword, "vomar");
    EXPECT_EQ(config().pDevicesArray_.at(1)->m_szPassword, "");
    EXPECT_EQ(sqlite("select PASSWORD from DEVICES;"), "\n\n");
    EXPECT_EQ(fd::SecretStore::get("device", "1"), "vomar");
    // A device added now keeps its password out of the row too.
    auto added = makeDevice("new", 1, "s3cret-word");
    ASSERT_TRUE(db().addDevice(added));
    EXPECT_EQ(sqlite("select PASSWORD from DEVICES where ID=3;"), "\n");
    added->m_szPassword = "changed-word";
    ASSERT_TRUE(db().modifyDevice(added));
    // The search covers the whole home folder and reads binary files as text, so a password left
    // in a freed database page would show. It looks for the old, the first and the changed
    // password.
    auto grep = talvo::test::runCommand("grep -r -l -a -e vomar -e s3cret -e changed-word '" + homePath() + "'");
    EXPECT_EQ(grep.output, "");
    EXPECT_EQ(modeOf(dbPath()), 0600);
    // After a restart the password can come from the secret store but not from an object in
    // memory.
    restartStore();
    ASSERT_TRUE(db().GetDevicesFromSql());
    EXPECT_EQ(config().pDevicesArray_.at(2)->m_szPassword, "changed-word");
    ASSERT_TRUE(db().deleteDevice(config().pDevicesArray_.at(2)));
    EXPECT_FALSE(fd::SecretStore::get("device", "3"));
}

TEST_F(DatabaseTest, AFailedChannelRewriteRollsBackAndPostsNothing)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    auto device = makeDevice("a", 2, "");
    ASSERT_TRUE(db().addDevice(device));
    // The trigger counts inserts in N and aborts the third. ABORT undoes just the failing
    // statement, so the two inserts before it vanish again only through the rollback of the
    // surrounding transaction.
    sqlite(
        "CREATE TABLE N(C INTEGER); INSERT INTO N VALUES(0);\n"
        "CREATE TRIGGER third AFTER INSERT ON CHANNELS BEGIN UPDATE N SET C = C + 1;"
        " SELECT RAISE(ABORT, 'third insert') WHERE (SELECT C FROM N) = 3; END;\n");
    for (int i = 2; i < 4; ++i) {
        auto c = std::make_shared<QXChannel>();
        c->m_nChannel = i;
        c->m_pDevice = device;
        device->m_Channels.push_back(c);
    }
    Heard heard({"ChannelChanged", "ChannelGroupChanged"});
    EXPECT_FALSE(db().updateChannels(device));
    EXPECT_NE(db().lastError().find("third insert"), std::string::npos) << db().lastError();
    // Without settle() a notification still waiting would be missed and the empty list would prove
    // nothing.
    settle();
    EXPECT_TRUE(heard.names.empty());
    // The old rows are there with their old identifiers, so the deletion of the rewrite was rolled
    // back too.
    EXPECT_EQ(sqlite("select ID, CHANNELID, NAME from CHANNELS order by ID;"), "1|0|a-0\n2|1|a-1\n");
    sqlite("DROP TRIGGER third;");
    // The same call succeeds once the trigger is gone, so the failure blocks no retry. It posts
    // one notification, for channels and not for groups.
    EXPECT_TRUE(db().updateChannels(device));
    settle();
    EXPECT_EQ(heard.names, std::vector<std::string>{"ChannelChanged"});
    EXPECT_EQ(sqlite("select count(*) from CHANNELS;"), "4\n");
}

TEST_F(DatabaseTest, AFailedChannelDeletionLogsToTheConsoleAndLeavesTheRows)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    auto device = makeDevice("a", 2, "");
    ASSERT_TRUE(db().addDevice(device));
    // The trigger refuses to delete channel rows, so here the rewrite fails at its delete step and
    // not at an insert.
    sqlite("CREATE TRIGGER keep BEFORE DELETE ON CHANNELS BEGIN SELECT RAISE(ABORT, 'kept'); END;\n");
    Heard heard({"ChannelChanged"});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db().updateChannels(device));
    const std::string console = testing::internal::GetCapturedStderr();
    settle();
    EXPECT_NE(console.find("DELETE  FROM CHANNELS failed \n"), std::string::npos) << console;
    EXPECT_TRUE(heard.names.empty());
    EXPECT_EQ(sqlite("select ID, CHANNELID from CHANNELS order by ID;"), "1|0\n2|1\n");
    // The loaders' timings go to the console too.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(db().GetDevicesFromSql());
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    ASSERT_TRUE(db().GetEventsFromSql());
    const std::string timings = testing::internal::GetCapturedStderr();
    for (const char* name : {"GetDevicesFromSql:", "GetChannelRelatedObjectsFromSql:", "GetEventsFromSql:"})
        EXPECT_NE(timings.find(name), std::string::npos) << name << " in " << timings;
}

TEST_F(DatabaseTest, AWriteWaitsForAnotherConnectionsTransaction)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    const std::string marker = m_dir.file("locked");
    // A second process takes the write lock, creates the marker file, sleeps half a second and
    // commits.
    const std::string cmd = "sqlite3 -batch '" + dbPath() + "' 'BEGIN IMMEDIATE;' '.shell touch " + marker +
                            "' '.shell sleep 0.5' 'COMMIT;' >/dev/null 2>&1";
    std::thread holder([cmd] { talvo::test::runCommand(cmd); });
    // The marker shows that the lock is held; without this wait addDevice could run before the
    // transaction starts.
    ASSERT_TRUE(talvo::test::waitFor([&] { return talvo::test::fileExists(marker); }));
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(db().addDevice(makeDevice("waits", 1, ""))) << db().lastError();
    auto waited = std::chrono::steady_clock::now() - started;
    holder.join();
    // The lock is held for about 500 ms; 200 leaves room for the time between the marker and the
    // start of the clock. A write that did not wait would be quicker.
    EXPECT_GT(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(sqlite("select NAME from DEVICES;"), "waits\n");
}

TEST_F(DatabaseTest, IdentifiersOfDeletedDevicesAndOldDownloadsAreNotGivenOutAgain)
{
    ASSERT_TRUE(db().createDevicesSQL());
    auto a = makeDevice("a", 1, "");
    auto b = makeDevice("b", 1, "");
    ASSERT_TRUE(db().addDevices({a, b}));
    auto out = std::make_shared<QXAlarmout>();
    out->m_nChannel = 0;
    out->m_szName = "siren";
    b->m_arrayAlarmout.push_back(out);
    ASSERT_TRUE(db().updateAlarmouts(b));
    auto dl = std::make_shared<QXDownloadVideo>();
    dl->m_pDevice = a;
    ASSERT_TRUE(db().addDownLoad(dl));
    ASSERT_TRUE(db().addDownLoad(dl));
    EXPECT_EQ(dl->m_nID, 2);
    ASSERT_TRUE(db().deleteDevice(b));
    // The restart drops what the store remembers, so the next numbers must be worked out from what
    // is stored.
    restartStore();
    loadAll();
    auto c = makeDevice("c", 1, "");
    ASSERT_TRUE(db().addDevice(c));
    EXPECT_EQ(c->m_nDeviceID, 3);  // device 2's alarm output row is still there
    ASSERT_TRUE(db().addDownLoad(dl));
    EXPECT_EQ(dl->m_nID, 3);
    // A marker of an e-map still names device 7.
    auto map = std::make_shared<QXEmap>();
    map->nMapID = 1;
    auto marker = std::make_shared<QXEmapChannel>();
    marker->pDevice = makeDevice("gone", 1, "");
    marker->pDevice->m_nDeviceID = 7;
    map->pChannels.push_back(marker);
    ASSERT_TRUE(db().addEmap(map));
    restartStore();
    loadAll();
    auto d = makeDevice("d", 1, "");
    ASSERT_TRUE(db().addDevice(d));
    // 7, named by the map's marker, is the highest number in use, though no device row has it; the
    // next is 8.
    EXPECT_EQ(d->m_nDeviceID, 8);
}

TEST_F(DatabaseTest, ObserversMayCallBackIntoTheDatabaseAndGroupsRoundTrip)
{
    ASSERT_TRUE(db().createDevicesSQL());
    auto device = makeDevice("a", 4, "");
    ASSERT_TRUE(db().addDevice(device));
    config().pDevicesArray_.push_back(device);
    int reloads = 0;
    auto token =
        fd::NotificationCenter::defaultCenter().addObserver("ChannelGroupChanged", {}, [&](const fd::Notification&) {
            EXPECT_TRUE(db().GetChannelRelatedObjectsFromSql());  // would deadlock when posted under the lock
            ++reloads;
        });
    auto group = std::make_shared<QXMultiFavor>();
    // The apostrophe would end an SQL text literal, so the name must be bound or escaped.
    group->m_szName = "it's mine";
    group->m_pChannels = {device->m_Channels[1], device->m_Channels[3]};
    ASSERT_TRUE(db().addMultiFavor(group));
    group->m_pChannels.pop_back();
    ASSERT_TRUE(db().updateMultiFavor(group));
    fd::NotificationCenter::defaultCenter().removeObserver(token);
    // No settle() comes before this count, so both notifications were delivered before the add and
    // the update returned.
    EXPECT_EQ(reloads, 2);
    ASSERT_EQ(config().pMultiChannelsArray_.size(), 1u);
    EXPECT_EQ(config().pMultiChannelsArray_[0]->m_szName.str(), "it's mine");
    EXPECT_EQ(config().pMultiChannelsArray_[0]->m_pChannels.size(), 1u);

    // Window memories are replaced whole, inside one transaction.
    for (int round = 0; round < 2; ++round) {
        // Round 0 stores window 0 and round 1 window 1. After both, one memory with window 1 is
        // expected: updateMemorys replaces the stored memories and adds nothing beside them.
        auto memory = std::make_shared<QXMultiFavor>();
        auto w = std::make_shared<QXWindowMemory>();
        w->pChannel = device->m_Channels[2];
        w->nWindowID = round;
        w->nStreamType = 3;
        memory->m_pChannels.push_back(w);
        config().pMemoryFavors_ = {memory};
        ASSERT_TRUE(db().updateMemorys());
    }
    config().pMemoryFavors_.clear();
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    ASSERT_EQ(config().pMemoryFavors_.size(), 1u);
    auto w = std::dynamic_pointer_cast<QXWindowMemory>(config().pMemoryFavors_[0]->m_pChannels.at(0));
    EXPECT_EQ(w->nWindowID, 1);
    // A memory renamed keeps its windows.
    config().pMemoryFavors_[0]->m_szName = "renamed";
    // The same call saved a plain group above; for a memory it must also keep the window and
    // stream type, here 1 and 3.
    ASSERT_TRUE(db().updateMultiFavor(config().pMemoryFavors_[0]));
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    ASSERT_EQ(config().pMemoryFavors_.size(), 1u);
    EXPECT_EQ(config().pMemoryFavors_[0]->m_szName.str(), "renamed");
    EXPECT_EQ(sqlite("SELECT WNDID, STREAMTYPE FROM R_FAVOR_CHANNEL WHERE FAVORID = " +
                     std::to_string(config().pMemoryFavors_[0]->m_nFavorID) + ";"),
              "1|3\n");
    config().pMemoryFavors_.clear();
    // Saving an empty list deletes the stored memories; it is not taken as nothing to do.
    ASSERT_TRUE(db().updateMemorys());
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    EXPECT_TRUE(config().pMemoryFavors_.empty());
}

TEST_F(DatabaseTest, AnUnopenableFileDoesNothingAndLeavesTheLockFree)
{
    // Without the support folder SQLite cannot create the file, so the three calls below fail at
    // opening.
    fd::FileManager::defaultManager().removeItem(QXFolderPath::supportFolder());
    Heard heard({"DeviceListChanged"});
    EXPECT_FALSE(db().createDevicesSQL());
    EXPECT_FALSE(db().addDevice(makeDevice("a", 1, "")));
    EXPECT_FALSE(db().GetDevicesFromSql());
    settle();
    EXPECT_TRUE(heard.names.empty());
    ASSERT_TRUE(fd::FileManager::defaultManager().createDirectory(QXFolderPath::supportFolder(), true));
    // Succeeds once the folder is back; a lock kept by one of the failed calls would get in the
    // way here.
    EXPECT_TRUE(db().createDevicesSQL());
}

TEST_F(DatabaseTest, AChannelRewriteOnAWorkerSwapsTheListsInOnTheMainQueue)
{
    ASSERT_TRUE(db().createDevicesSQL());
    ASSERT_TRUE(db().GetEventsFromSql());
    auto device = makeDevice("a", 4, "");
    ASSERT_TRUE(db().addDevice(device));
    config().pDevicesArray_.push_back(device);
    auto group = std::make_shared<QXMultiFavor>();
    group->m_szName = "g";
    group->m_pChannels = {device->m_Channels[0], device->m_Channels[2]};
    ASSERT_TRUE(db().addMultiFavor(group));
    auto event = std::make_shared<QXEvent>();
    event->m_pDevice = device;
    event->m_nChannel = 1;
    ASSERT_TRUE(db().addEvent(event));
    ASSERT_TRUE(db().GetChannelRelatedObjectsFromSql());
    ASSERT_TRUE(db().GetEventsFromSql());
    // Delivers the notifications of the set-up before Heard starts to listen, so that the count of
    // 8 below belongs to the worker.
    settle();
    Heard heard({"ChannelChanged"});

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread worker([&] {
        for (int i = 0; i < 8; ++i)
            if (!db().updateChannels(device)) ++failures;
        done = true;
    });
    size_t walked = 0;
    while (!done) {
        // Runs the main queue for a short while. New lists are swapped in here, between two walks,
        // so the loops below hold no iterator into a list that is being replaced.
        fd::MainLoop::settle(0.05);
        // Adding up name lengths and channel numbers makes the walk touch each object; a rewrite
        // that changed the lists from the worker would collide with these reads.
        for (const auto& g : config().pMultiChannelsArray_)
            for (const auto& m : g->m_pChannels) walked += m->memberChannel()->m_szName.str().size();
        for (const auto& e : config().pEventsArray_) walked += static_cast<size_t>(e->m_nChannel);
    }
    worker.join();
    settle();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(walked, 0u);
    // One notification for each of the 8 rewrites; the group's two members and the event must
    // survive them.
    EXPECT_EQ(heard.names.size(), 8u);
    ASSERT_EQ(config().pMultiChannelsArray_.size(), 1u);
    EXPECT_EQ(config().pMultiChannelsArray_[0]->m_pChannels.size(), 2u);
    EXPECT_EQ(config().pEventsArray_.size(), 1u);
}

TEST_F(DatabaseTest, TextsAreCutAtCharacterBoundariesAndSubscriptionsRoundTrip)
{
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
    ASSERT_TRUE(db().createDevicesSQL());
    ASSERT_TRUE(db().GetEventsFromSql());
    std::string longName;
    for (int i = 0; i < 30; ++i) longName += "\xe9\x80\x9a";  // 90 bytes of a three-byte character
    auto device = makeDevice("d", 1, "");
    device->m_szSubscribeTime = longName;
    device->m_nPeriod = 30;
    device->m_emPushType = 4;
    device->m_arraySubscribes = fd::Value::array({fd::Value::dictionary({{"Code", "VideoMotion"}})});
    ASSERT_TRUE(db().addDevice(device));
    auto channel = device->m_Channels[0];
    ASSERT_TRUE(db().modifyChannel(channel));
    // Written through the shell so that the long texts are in the rows uncut and the loader has to
    // shorten them.
    sqlite("UPDATE CHANNELS SET NAME='" + longName +
           "';\n"
           "INSERT INTO EVENTSEX VALUES(1,1,0,'" +
           longName + "','2015-03-05 08:09:10',0);\n");
    restartStore();
    loadAll();
    const auto& loaded = *config().pDevicesArray_.at(0);
    // 78, 63 and 30 bytes are 26, 21 and 10 characters of three bytes, so no cut splits a
    // character.
    EXPECT_EQ(loaded.m_Channels.at(0)->m_szName.str(), longName.substr(0, 78));
    EXPECT_EQ(loaded.m_szSubscribeTime, longName.substr(0, 63));
    EXPECT_EQ(config().pEventsArray_.at(0)->m_szType.str(), longName.substr(0, 30));
    EXPECT_EQ(loaded.m_nPeriod, 30);
    EXPECT_EQ(loaded.m_emPushType, 4);
    EXPECT_EQ(loaded.m_arraySubscribes, device->m_arraySubscribes);
    EXPECT_EQ(QXDataBaseOperation::timeText(AVTime{2015, 3, 5, 8, 9, 10, 0}), "2015-03-05 08:09:10");
    // Without a list the stored text says "none" and loads as no list.
    auto plain = config().pDevicesArray_.at(0);
    plain->m_arraySubscribes = fd::Value();
    ASSERT_TRUE(db().modifyDevice(plain));
    EXPECT_NE(sqlite("select ALARMS from DEVICES;").find("ivelmoxqnoneivelmoxqalarmtype=4"), std::string::npos);
}

// Deleting an event removes its row and its folder; a face-detection event
// also its picture. The picture folder of a subscription goes whole, and an
// identifier that names no folder inside the event folder removes nothing.
TEST_F(DatabaseTest, EventFilesGoWithTheirEventsAndStayInsideTheEventFolder)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(db().createDevicesSQL());
    ASSERT_TRUE(db().GetEventsFromSql());
    auto device = makeDevice("d", 1, "");
    device->m_szSubscribeTime = "1425542950";
    ASSERT_TRUE(db().addDevice(device));
    const fs::path pictures = fs::path(QXPubfun::eventFolder()) / device->m_szSubscribeTime;
    // The picture is named after the event's time, 2015-03-05 08:09:10, without separators.
    const fs::path picture = pictures / "20150305080910.jpg";
    auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    struct Case {
        const char* type;
        bool pictureGoes;
    };
    for (const Case& c : {Case{"VideoMotion", false}, Case{"FaceDetection", true}}) {
        SCOPED_TRACE(c.type);
        auto event = std::make_shared<QXEvent>();
        event->m_pDevice = device;
        event->m_szType = c.type;
        event->m_stTime = AVTime{2015, 3, 5, 8, 9, 10, 0};
        ASSERT_TRUE(db().addEvent(event));
        const fs::path folder = fs::path(QXDataBaseOperation::eventFilePath()) / std::to_string(event->m_nEventID);
        // Both rounds start with the clip and the picture in place, since the first must find the
        // picture untouched and the second must see it removed.
        touch(folder / "clip");
        touch(picture);
        ASSERT_TRUE(db().deleteEvent(event));
        EXPECT_EQ(sqlite("SELECT COUNT(*) FROM EVENTSEX WHERE ID = " + std::to_string(event->m_nEventID) + ";"),
                  "0\n");
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(fs::exists(picture), !c.pictureGoes);
    }
    touch(picture);
    db().deleteImageOfEventBySubscribeTime(device->m_szSubscribeTime);
    EXPECT_FALSE(fs::exists(pictures));

    // Identifiers read back from a stored row that lead outside.
    const fs::path outside = fs::path(QXPubfun::eventFolder()).parent_path() / "kept";
    // Named like the face event's picture, so that a path built with "../kept" would hit this very
    // file.
    touch(outside / "20150305080910.jpg");
    // ".." and "../kept" step out of the event folder; "." is the event folder itself, whose
    // removal would take the pictures of every subscription with it.
    for (const char* id : {"..", "../kept", "."}) {
        SCOPED_TRACE(id);
        db().deleteImageOfEventBySubscribeTime(id);
        device->m_szSubscribeTime = id;
        auto face = std::make_shared<QXEvent>();
        face->m_pDevice = device;
        face->m_szType = "FaceDetection";
        face->m_stTime = AVTime{2015, 3, 5, 8, 9, 10, 0};
        db().deleteImageOfEvent(face);
        EXPECT_TRUE(fs::exists(outside / "20150305080910.jpg"));
        EXPECT_TRUE(fs::exists(QXPubfun::eventFolder()));
    }
}

TEST(WindowMemoryTest, ACopyHasItsOwnWindowAndTheSameChannel)
{
    auto channel = std::make_shared<QXChannel>();
    auto w = std::make_shared<QXWindowMemory>();
    w->pChannel = channel;
    w->nWindowID = 3;
    w->nStreamType = 7;
    auto copy = w->copyWithZone();
    copy->nWindowID = 5;
    EXPECT_EQ(w->nWindowID, 3);
    EXPECT_EQ(copy->nStreamType, 7);
    EXPECT_EQ(copy->pChannel, channel);
    QXMultiFavor favor;
    // A group's copy treats its members by kind: the window memory is cloned, the plain channel is
    // shared.
    favor.m_pChannels = {w, channel};
    auto favorCopy = favor.copyWithZone();
    EXPECT_NE(favorCopy->m_pChannels[0], favor.m_pChannels[0]);
    EXPECT_EQ(favorCopy->m_pChannels[1], favor.m_pChannels[1]);
    QXEmap map;
    EXPECT_EQ(map.nMapID, 0);
    EXPECT_TRUE(map.szName.empty());
    EXPECT_TRUE(map.szImagePath.empty());
    EXPECT_TRUE(map.pChannels.empty());
}

}  // namespace
}  // namespace talvo::app::test

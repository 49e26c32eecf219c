// Record-set controls (256 to 259, 432) and the record read (state 344)
// against the demo device's record stores: every kind inserted and read back
// equal (local calendar nine hours east), update, remove, clear and import on
// the store, the device's record number, refused and empty replies that leave
// the caller's record alone, an older, shorter record read into a buffer of
// exactly its size, and the parameters refused before anything is sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_recordset.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoRecordSet.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DemoDomain;
using talvo::demo::DemoRecordSet;

namespace recordsetcontrol {

// Drives the client's record-set calls against a demo device and checks both ends: what the
// caller's structures hold afterwards, and what the device's stores and method log show. The
// fixture installs a domain with its record stores on the device; control and query turn a client
// call into an error code, with 0 for success, and insert and expectReadsBack are built on them.
// Some tests script the device's reply for a method instead of using the store. GoogleTest builds
// a new fixture for each test, so stores, record numbers and the log start afresh, but within a
// test the log accumulates and the order of the checks matters.
constexpr int kWait = 1000;
using Script = DemoDomain::Script;

// The last byte of the field is not written, so the text is terminated only if the record was
// zeroed before. strncpy fills the rest up to that byte with zeros, so a shorter text leaves
// nothing of a longer one, which the bytewise comparisons need.
template <std::size_t N>
void put(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
}

// Fixture holding the device's domain and stores together with the process's time zone, which it
// changes for the length of one test.
class RecordSetControlTest : public DeviceTest {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (m_hadTz) m_oldTz = tz;
        // POSIX zone strings count westward, so "JST-9" is nine hours ahead of UTC. It is set
        // before the base set-up and the device start, so that both already run in this zone.
        setenv("TZ", "JST-9", 1);
        tzset();
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) { m_domain.install(d); });
    }
    void TearDown() override
    {
        // The base goes down first, while the test's zone still holds; the old zone comes back
        // afterwards. A TZ that was not set is removed again, not left behind with a value, so
        // later tests in the process see the environment they started with.
        DeviceTest::TearDown();
        if (m_hadTz) setenv("TZ", m_oldTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Gives 0 on success and otherwise the client's last error, read straight after the failed
    // call before another call can replace it.
    uint32_t control(int type, void* param)
    {
        if (CLIENT_ControlDevice(m_login, type, param, kWait)) return 0;
        return CLIENT_GetLastError();
    }
    // The record itself arrives through the buffer that param points to; `returned` gets the
    // length the call reports. Callers who don't need that length leave it out and a local takes
    // it.
    uint32_t query(tagNET_CTRL_RECORDSET_PARAM& param, int* returned = nullptr)
    {
        int got = -1;
        if (CLIENT_QueryDevState(m_login, QX_DEVSTATE_RECORDSET, reinterpret_cast<char*>(&param), sizeof param,
                                 returned != nullptr ? returned : &got, kWait))
            return 0;
        return CLIENT_GetLastError();
    }
    // Inserts a record of `kind`; its record number, or -1.
    int insert(_EM_NET_RECORD_TYPE kind, void* record, uint32_t* error = nullptr)
    {
        tagNET_CTRL_RECORDSET_INSERT_PARAM p{};
        // The outer structure and both of its parts carry their own dwSize. A result part whose
        // size is left at 0 gets the insert refused, as BadParametersAndUnnamedKindsSendNoInstance
        // checks.
        p.dwSize = sizeof p;
        p.stuInsertInput = {sizeof p.stuInsertInput, kind, record, 0};
        p.stuInsertResult = {sizeof p.stuInsertResult, -1};
        const uint32_t e = control(256, &p);
        if (error != nullptr) *error = e;
        // The number is taken from the result part only on success, so a refused insert gives -1
        // whatever that part holds.
        return e == 0 ? p.stuInsertResult.nRecNo : -1;
    }
    static tagNET_CTRL_RECORDSET_PARAM param(_EM_NET_RECORD_TYPE kind, void* buffer, int length)
    {
        return tagNET_CTRL_RECORDSET_PARAM{sizeof(tagNET_CTRL_RECORDSET_PARAM), kind, buffer, length};
    }
    // The record read back into a zeroed record of the same size.
    template <typename T>
    void expectReadsBack(_EM_NET_RECORD_TYPE kind, T& record)
    {
        // Value initialisation zeroes the whole record, padding included. The caller's record must
        // have been made the same way, or the memcmp below could differ in bytes that belong to no
        // field.
        auto back = std::make_unique<T>();
        back->dwSize = sizeof(T);
        // The record asked for is named inside the buffer: a burn case by nTitleNum, the other
        // kinds by the four bytes right after dwSize. Nothing else is copied, so every other
        // matching non-zero field must have come from the device.
        if (kind == NET_RECORD_BURN_CASE) std::memcpy(reinterpret_cast<char*>(back.get()) + offsetof(tagNET_BURN_CASE_INFO, nTitleNum),
                                                      reinterpret_cast<char*>(&record) + offsetof(tagNET_BURN_CASE_INFO, nTitleNum), 4);
        else std::memcpy(reinterpret_cast<char*>(back.get()) + 4, reinterpret_cast<char*>(&record) + 4, 4);
        auto p = param(kind, back.get(), sizeof(T));
        int returned = -1;
        ASSERT_EQ(query(p, &returned), 0u) << kind;
        // The reported length is that of the parameter structure, not of the record it points to.
        EXPECT_EQ(returned, static_cast<int>(sizeof p));
        EXPECT_EQ(std::memcmp(back.get(), &record, sizeof(T)), 0) << "kind " << kind;
    }
    bool sentInstance() const
    {
        for (const std::string& m : m_domain.methods())
            if (m == "RecordUpdater.factory.instance") return true;
        return false;
    }

    DemoDomain m_domain{DemoRecordSet::objects()};
    // Built on m_domain, so it has to stay declared after it: members are constructed in order of
    // declaration and destroyed in reverse.
    DemoRecordSet m_records{m_domain};
    std::string m_oldTz;
    bool m_hadTz = false;
};

TEST_F(RecordSetControlTest, EveryKindGoesInAndComesBackEqual)
{
    auto red = std::make_unique<tagNET_TRAFFIC_LIST_RECORD>();
    red->dwSize = sizeof *red;
    put(red->szPlateNumber, "B77");
    red->emPlateType = 2;
    red->emVehicleColor = 9;
    red->stuBeginTime = {2026, 5, 6, 7, 8, 9};
    red->nAuthorityNum = 1;
    red->stuAuthorityList[0] = {sizeof(tagNET_AUTHORITY_ITEM), 1, 1, {}};
    red->nRecNo = insert(NET_RECORD_TRAFFICREDLIST, red.get());
    ASSERT_EQ(red->nRecNo, 1);
    // The authorities go as one object, which reads back no item.
    red->nAuthorityNum = 0;
    // The item's dwSize has to go as well as the count, since the comparison covers the whole
    // array, not just the first nAuthorityNum items.
    red->stuAuthorityList[0] = {};
    expectReadsBack(NET_RECORD_TRAFFICREDLIST, *red);

    auto black = std::make_unique<tagNET_TRAFFIC_LIST_RECORD>();
    black->dwSize = sizeof *black;
    put(black->szMasterOfCar, "Kim");
    black->emControlledType = 4;
    black->nRecNo = insert(NET_RECORD_TRAFFICBLACKLIST, black.get());
    expectReadsBack(NET_RECORD_TRAFFICBLACKLIST, *black);

    auto burn = std::make_unique<tagNET_BURN_CASE_INFO>();
    burn->dwSize = sizeof *burn;
    burn->nTitleNum = 1;  // the first record of the store
    burn->stuStartTime = {2026, 1, 1, 1, 1, 1};
    put(burn->szPolice[0], "Ann");
    // The number is 1 although two list records went in before: each of these kinds counts in its
    // own store. It also matches the nTitleNum set above, by which the record is read back.
    ASSERT_EQ(insert(NET_RECORD_BURN_CASE, burn.get()), 1);
    expectReadsBack(NET_RECORD_BURN_CASE, *burn);

    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    card->stuCreateTime = {2026, 12, 13, 8, 30, 0};
    put(card->szCardNo, "A1B2");
    put(card->szPassword, "4321");
    card->nDoorNum = 2;
    // With nDoorNum at 2 and nDoors[0] left at 0, the list sent is 0 and 3, so a zero entry has to
    // survive as a door like another.
    card->nDoors[1] = 3;
    card->bHandicap = 1;
    card->nRecNo = insert(NET_RECORD_ACCESSCTLCARD, card.get());
    expectReadsBack(NET_RECORD_ACCESSCTLCARD, *card);

    auto pwd = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_PWD>();
    pwd->dwSize = sizeof *pwd;
    // A leap day one second before midnight, which is 14:59:59 UTC in the test's zone. A shift
    // made in one direction only, or a wrong leap-year rule, would change the time that is
    // compared.
    pwd->stuCreateTime = {2000, 2, 29, 23, 59, 59};
    put(pwd->szDoorOpenPwd, "secret");
    pwd->nRecNo = insert(NET_RECORD_ACCESSCTLPWD, pwd.get());
    expectReadsBack(NET_RECORD_ACCESSCTLPWD, *pwd);

    // The fractions used here, such as 42.5 and 0.25, are exact in binary, so they can go through
    // text and come back bit for bit, as memcmp demands. A value like 0.1 would depend on how many
    // digits are written.
    auto flow = std::make_unique<tagNET_RECORD_TRAFFIC_FLOW_STATE>();
    *flow = {sizeof *flow, 0, 1, 2, 30, 42.5f, 0.25f, 0.5f, 8.0f, 1.5f, 4, 5, 6, 12.0f};
    flow->nRecNo = insert(NET_RECORD_TRAFFICFLOW_STATE, flow.get());
    expectReadsBack(NET_RECORD_TRAFFICFLOW_STATE, *flow);

    auto log = std::make_unique<tagNET_RECORD_VIDEO_TALK_LOG>();
    log->dwSize = sizeof *log;
    log->stuCreateTime = {2026, 3, 1, 12, 0, 0};
    log->emCallType = 2;
    log->emPeerType = 3;
    log->nRecNo = insert(NET_RECORD_VIDEOTALKLOG, log.get());
    expectReadsBack(NET_RECORD_VIDEOTALKLOG, *log);

    auto user = std::make_unique<tagNET_RECORD_REGISTER_USER_STATE>();
    user->dwSize = sizeof *user;
    user->stuCreateTime = {2026, 3, 1, 12, 0, 0};
    user->bOnline = 1;
    user->emVideoTalkState = 0;  // written as a word, which reads back as 0 (devices answer with a number)
    user->emDevType = 4;
    user->emSupportLock = 2;
    user->emMonitorState = 3;
    user->nRecNo = insert(NET_RECORD_REGISTERUSERSTATE, user.get());
    expectReadsBack(NET_RECORD_REGISTERUSERSTATE, *user);

    auto contact = std::make_unique<tagNET_RECORD_VIDEO_TALK_CONTACT>();
    contact->dwSize = sizeof *contact;
    contact->stuCreateTime = {2026, 3, 1, 12, 0, 0};
    put(contact->szNickname, "ida");
    put(contact->szVTHPassword, "888888");
    contact->emVTSlaveBindMode = 1;
    contact->emContactType = 1;
    contact->emRegisterType = 2;
    contact->nRecNo = insert(NET_RECORD_VIDEOTALKCONTACT, contact.get());
    expectReadsBack(NET_RECORD_VIDEOTALKCONTACT, *contact);

    auto notice = std::make_unique<tagNET_RECORD_COMMODITY_NOTICE>();
    notice->dwSize = sizeof *notice;
    notice->emSource = 1;
    notice->fPrice = 12.5f;
    notice->nRecNo = insert(NET_RECORD_COMMODITYNOTICE, notice.get());
    expectReadsBack(NET_RECORD_COMMODITYNOTICE, *notice);

    auto health = std::make_unique<tagNET_RECORD_HEALTH_CARE_NOTICE>();
    health->dwSize = sizeof *health;
    health->emOffice = 2;
    put(health->szDoctorName, "Lee");
    health->nRecNo = insert(NET_RECORD_HEALTHCARENOTICE, health.get());
    expectReadsBack(NET_RECORD_HEALTHCARENOTICE, *health);

    // The objects made on the device for these calls must be gone in the end. The check waits, so
    // a release that arrives after its call has returned still counts.
    EXPECT_TRUE(waitFor([&] { return m_domain.liveObjects() == 0; }));
    // The password travelled as the device needs it.
    EXPECT_NE(m_records.records("AccessControlCustomPassword").at(1).find("secret"), std::string::npos);
}

TEST_F(RecordSetControlTest, UpdateRemoveClearAndImportWorkOnTheStore)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    put(card->szCardNo, "first");
    ASSERT_EQ(insert(NET_RECORD_ACCESSCTLCARD, card.get()), 1);
    // The same card goes in twice and gets a second number: the store does not merge equal
    // records.
    ASSERT_EQ(insert(NET_RECORD_ACCESSCTLCARD, card.get()), 2);
    // An update finds its record by nRecNo, so the card that was inserted as number 2 is the one
    // changed.
    card->nRecNo = 2;
    put(card->szCardNo, "second");
    auto p = param(NET_RECORD_ACCESSCTLCARD, card.get(), sizeof *card);
    EXPECT_EQ(control(257, &p), 0u);
    EXPECT_NE(m_records.records("AccessControlCard").at(2).find("second"), std::string::npos);
    // A removal takes a bare record number as its buffer, four bytes long, not a whole record.
    // Record 2 is left, hence the size of 1 below.
    int32_t recno = 1;
    auto r = param(NET_RECORD_ACCESSCTLCARD, &recno, 4);
    EXPECT_EQ(control(258, &r), 0u);
    EXPECT_EQ(m_records.records("AccessControlCard").size(), 1u);
    // Clearing works on the kind alone and needs no buffer, unlike the removal above.
    auto c = param(NET_RECORD_ACCESSCTLCARD, nullptr, 0);
    EXPECT_EQ(control(259, &c), 0u);
    EXPECT_TRUE(m_records.records("AccessControlCard").empty());

    // Whole GPS records only: one byte short of three sends two.
    std::vector<tagNET_RECORD_GPS_LOCATION_INFO> gps(3);
    for (std::size_t i = 0; i < gps.size(); ++i) {
        gps[i].dwSize = sizeof gps[i];
        gps[i].dbLongitude = 120.0 + static_cast<double>(i);
        put(gps[i].szRadius, "50");
    }
    // The length is divided down to whole records: (3 * size - 1) / size is 2, so the third one is
    // dropped and not sent in part.
    auto g = param(NET_RECORD_GPS_LOCATION, gps.data(), static_cast<int>(3 * sizeof gps[0] - 1));
    EXPECT_EQ(control(432, &g), 0u);
    const auto stored = m_records.records("GPSLocation");
    ASSERT_EQ(stored.size(), 2u);
    // The quotes are part of the search: the radius is stored as a string, not as the number 50.
    // Imported records are numbered from 1, so 2 is the last one sent.
    EXPECT_NE(stored.at(2).find("\"50\""), std::string::npos);
    EXPECT_TRUE(waitFor([&] { return m_domain.liveObjects() == 0; }));
}

TEST_F(RecordSetControlTest, TheDevicesNumberAndRefusedRepliesReachTheCaller)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    m_domain.script("RecordUpdater.insert", Script{Script::Params, R"({"recno":31})"});
    // An empty store would have given 1, so 31 can only come from the scripted reply.
    EXPECT_EQ(insert(NET_RECORD_ACCESSCTLCARD, card.get()), 31);

    // A reply without the record: the card stays, the returned length is 0.
    m_domain.script("RecordUpdater.get", Script{Script::Params, "{}"});
    card->nRecNo = 31;
    put(card->szCardNo, "mine");
    const auto before = *card;
    auto p = param(NET_RECORD_ACCESSCTLCARD, card.get(), sizeof *card);
    // A start value the call has no reason to produce, so the 0 expected below shows that the
    // length was really written.
    int returned = -7;
    EXPECT_EQ(query(p, &returned), NET_RETURN_DATA_ERROR);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(std::memcmp(&before, card.get(), sizeof before), 0);
    m_domain.script("RecordUpdater.get", Script{Script::Error, "", 0x10000002});
    // Only failure is required here, not a particular code; what matters is that the caller's
    // record stays as it was.
    EXPECT_NE(query(p, &returned), 0u);
    EXPECT_EQ(std::memcmp(&before, card.get(), sizeof before), 0);
    EXPECT_TRUE(waitFor([&] { return m_domain.liveObjects() == 0; }));
}

// A burn case the device sends without its title is read into a cleared
// record: the caller's stale title does not survive.
TEST_F(RecordSetControlTest, ABurnCaseWithoutItsTitleLeavesNoStaleTitle)
{
    m_domain.script("RecordUpdater.get",
                    Script{Script::Params, R"({"record":{"Channel":3,"TitleInfo":null}})"});
    auto burn = std::make_unique<tagNET_BURN_CASE_INFO>();
    // Every byte starts as non-zero, so a field the read neither clears nor fills would show in
    // the comparison. The size and the title number are then set properly, because the call reads
    // both from this buffer.
    std::memset(burn.get(), 'z', sizeof *burn);
    burn->dwSize = sizeof *burn;
    burn->nTitleNum = 1;
    auto p = param(NET_RECORD_BURN_CASE, burn.get(), sizeof *burn);
    ASSERT_EQ(query(p), 0u);
    // Apart from dwSize and the channel, the result must be zero throughout. That includes
    // nTitleNum: the 1 used to ask for the record is not put back when the reply has no title.
    auto expected = std::make_unique<tagNET_BURN_CASE_INFO>();
    expected->dwSize = sizeof *expected;
    expected->nChannel = 3;
    EXPECT_EQ(std::memcmp(burn.get(), expected.get(), sizeof *burn), 0);
    EXPECT_STREQ(burn->szName, "");
    EXPECT_EQ(burn->nTitleNum, 0);
}

TEST_F(RecordSetControlTest, AnOlderShorterRecordIsWrittenOnlyWithinItsSize)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    put(card->szCardNo, "N1");
    put(card->szCardName, "far");  // past the older layout's end
    card->nUseTime = 4;
    ASSERT_EQ(insert(NET_RECORD_ACCESSCTLCARD, card.get()), 1);

    // The older layout is taken to end where stuFingerprint begins, so its size is that member's
    // offset.
    constexpr std::size_t kOld = offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, stuFingerprint);
    // Allocated at exactly the old size, so a write by the current structure's size would run past
    // the heap block, where a memory checker can catch it.
    std::unique_ptr<unsigned char[]> old(new unsigned char[kOld]());
    const uint32_t oldSize = kOld;
    const int32_t recno = 1;
    std::memcpy(old.get(), &oldSize, 4);
    std::memcpy(old.get() + 4, &recno, 4);
    auto p = param(NET_RECORD_ACCESSCTLCARD, old.get(), static_cast<int>(kOld));
    ASSERT_EQ(query(p), 0u);
    uint32_t size = 0;
    std::memcpy(&size, old.get(), 4);
    // The caller's own size must survive the read and not be replaced by the size of the current
    // layout.
    EXPECT_EQ(size, kOld);
    EXPECT_STREQ(reinterpret_cast<const char*>(old.get() + offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, szCardNo)), "N1");

    // The length is not compared with the record's size: the record is
    // read and written by its own dwSize.
    auto shortLength = param(NET_RECORD_ACCESSCTLCARD, old.get(), static_cast<int>(kOld - 1));
    EXPECT_EQ(query(shortLength), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(old.get() + offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, szCardNo)), "N1");
}

TEST_F(RecordSetControlTest, BadParametersAndUnnamedKindsSendNoInstance)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    card->dwSize = sizeof *card;
    // Kinds the client has no name for. Update, clear and insert must each refuse them before
    // asking the device for an object.
    for (int kind : {6, 7, 12, 13, 16, 99}) {
        auto p = param(kind, card.get(), sizeof *card);
        EXPECT_EQ(control(257, &p), NET_UNSUPPORTED) << kind;
        EXPECT_EQ(control(259, &p), NET_UNSUPPORTED) << kind;
        uint32_t e = 0;
        EXPECT_EQ(insert(kind, card.get(), &e), -1);
        EXPECT_EQ(e, NET_UNSUPPORTED) << kind;
    }
    EXPECT_FALSE(sentInstance());

    // Missing records, zero sizes and an insert without its result part.
    uint32_t e = 0;
    EXPECT_EQ(insert(NET_RECORD_ACCESSCTLCARD, nullptr, &e), -1);
    EXPECT_EQ(e, NET_ILLEGAL_PARAM);
    auto noRecord = param(NET_RECORD_ACCESSCTLCARD, nullptr, 0);
    EXPECT_EQ(control(257, &noRecord), NET_ILLEGAL_PARAM);
    // The record's own size is 0 while the length in the parameter stays right, so it is the
    // record's dwSize that gets the call refused.
    card->dwSize = 0;
    auto zero = param(NET_RECORD_ACCESSCTLCARD, card.get(), sizeof *card);
    EXPECT_EQ(control(257, &zero), NET_ILLEGAL_PARAM);
    EXPECT_EQ(query(zero), NET_ILLEGAL_PARAM);
    card->dwSize = sizeof *card;
    tagNET_CTRL_RECORDSET_INSERT_PARAM in{};
    in.dwSize = sizeof in;
    // The result part is left zeroed on purpose, its dwSize included; the input part is complete.
    in.stuInsertInput = {sizeof in.stuInsertInput, NET_RECORD_ACCESSCTLCARD, card.get(), 0};
    EXPECT_EQ(control(256, &in), NET_ILLEGAL_PARAM);
    for (int type : {256, 257, 258, 259, 432}) EXPECT_EQ(control(type, nullptr), NET_ILLEGAL_PARAM) << type;
    // This has to stay ahead of the calls below, which do create an object and leave it in the
    // log.
    EXPECT_FALSE(sentInstance());
    // Remove, import and get without their buffer: the object is made, the
    // request cannot be written and the call fails with -1.
    EXPECT_EQ(control(258, &noRecord), 0xFFFFFFFFu);
    EXPECT_EQ(control(432, &noRecord), 0xFFFFFFFFu);
    EXPECT_EQ(query(noRecord), 0xFFFFFFFFu);
    EXPECT_TRUE(sentInstance());

    // A device that does not list the method.
    std::vector<std::string> all = DemoRecordSet::methods();
    // This relies on insert being the first entry of the list; if the order changes, another
    // method is taken away and the insert below succeeds.
    all.erase(all.begin());  // insert
    m_domain.setMethods(all);
    CLIENT_Logout(m_login);
    // A new login after the list was changed, so nothing the old session knew about the device's
    // methods can carry over.
    m_login = setUpLogin(*m_dev);
    ASSERT_NE(m_login, 0);
    // The log still holds the instance requests from the calls above; without clearing it the last
    // check would fail whatever the insert did.
    m_domain.clearLog();
    EXPECT_EQ(insert(NET_RECORD_ACCESSCTLCARD, card.get(), &e), -1);
    EXPECT_EQ(e, NET_UNSUPPORTED);
    EXPECT_FALSE(sentInstance());
}

}  // namespace recordsetcontrol

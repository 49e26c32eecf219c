// Users, groups and rights on a device the outside library logged in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/AVNetSDKTypes.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/avnetsdk-standin/tests/BridgeFixture.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "tools/avnetsdk-standin/StandIn.h"

using namespace coretest;
using talvo::demo::DemoDevice;

namespace {

// Logs in a device with 4 local alarm inputs, 2 extension inputs, 1 alarm output and 2 doors. The
// right numbers expected in the tests below follow from those counts, so changing the login or the
// scripted capabilities shifts them.
class BridgeUsersTest : public bridgetest::BridgeLoggedInTest {
protected:
    void SetUp() override
    {
        BridgeLoggedInTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the setup would carry on with a half-built fixture.
        if (HasFatalFailure()) return;
        // Scripted ahead of logIn, so the answers are in place whenever the bridge asks for the
        // extension inputs and the doors.
        avstandin::SetSystemInfoAnswer("alarm.getExAlarmCaps",
                                       R"({"result":true,"params":{"caps":{"AlarmIn":2,"AlarmOut":0}}})");
        avstandin::SetSystemInfoAnswer("accessControlManager.getCaps",
                                       R"({"result":true,"params":{"caps":{"AccessControlChannels":2}}})");
        // 4 local alarm inputs, 2 extension inputs, 1 output, 2 doors.
        logIn({true, 0, 0, "x", 4, 0, 0, 4, 1});
        // make_unique zeroes the structure, and the heap keeps it off the stack: 200 users with
        // 1,024 four-byte rights each take more than 800 KB.
        m_info = std::make_unique<_USER_MANAGE_INFO_NEW>();
        m_info->dwSize = sizeof(_USER_MANAGE_INFO_NEW);
        // The first element's dwSize sets the stride for the whole group array. Left at 0, the
        // query would still succeed but copy no group.
        m_info->stGroupsEx[0].dwSize = sizeof(_USER_GROUP_INFO_EX2);
    }
    std::unique_ptr<_USER_MANAGE_INFO_NEW> m_info;
};

// Copies the counted part of a rights array into a vector, so that a test compares length, order
// and values in one step. The count must not exceed the array behind the pointer.
std::vector<uint32_t> rightsOf(const uint32_t* rights, uint32_t count)
{
    return std::vector<uint32_t>(rights, rights + count);
}

}  // namespace

// Needs no login: the name table belongs to the bridge and not to a device, hence TEST and not
// TEST_F.
TEST(BridgeRights, NamesAndNumbersTurnIntoEachOther)
{
    const CAVNetSDKMgr& bridge = GetAVNetSDKMgr();
    EXPECT_EQ(bridge.RightsCount(), 126u);
    // Names match without regard to case, and the channel suffix is added to a base: Monitor_01 is
    // 4, so monitor_03 is 6. A name that is not in the table gives -1.
    struct Case {
        const char* name;
        int number;
    } cases[] = {{"monitor_03", 6},       {"CtrPanel", 1},         {"REPLAY_16", 36},    {"NetPreview", 64},
                 {"Bypass_Partial", 266}, {"AlarmConfirm_016", 20017}, {"MobileConfig", 50132},
                 {"DefenceConfig_001", 30002}, {"NoSuchRight", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge.GetRightsIntFromString(c.name), c.number);
    }
    // The buffer starts with a known text, so that a write on the failing path would show.
    char buf[8] = "keep";
    EXPECT_FALSE(bridge.GetRightsStringFromInt(42, buf, sizeof buf));
    EXPECT_STREQ(buf, "keep") << "a number without a name leaves the buffer";
    // A size of 5 leaves room for four characters and the terminator. The name is cut to "Moni"
    // and the call still reports success.
    ASSERT_TRUE(bridge.GetRightsStringFromInt(6, buf, 5));
    EXPECT_STREQ(buf, "Moni");
}

TEST_F(BridgeUsersTest, RightsGroupsAndUsersComeBackNumbered)
{
    // Ten rights come out of these five names. Monitor_01 gives one, Bypass gives one per alarm
    // input (4 local and 2 extension), Bypass_Partial adds none, Strange gives one, and
    // AccessControl gives one per door, which is two.
    avstandin::SetAuthorities({"Monitor_01", "Bypass", "Bypass_Partial", "Strange", "AccessControl"});
    avstandin::Group admin;
    admin.id = 1;
    admin.name = "admin";
    admin.memo = "all";
    admin.rights = {"Monitor_01", "Bypass"};
    avstandin::SetGroups({admin});
    avstandin::User user;
    user.id = 7;
    user.name = "u1";
    user.password = "pw";
    user.group = "ADMIN";
    user.rights = {"Bypass_Partial", "Talk"};
    // Partial channels count from 1, with the extension inputs after the local ones. Channel 1
    // becomes 10003 + 1 = 10004; channel 5 is 5 - 4 = 1 on the extension side and becomes 15000 +
    // 1 = 15001.
    user.partial[3] = {1, 5};  // bypass: local channel 1, extension channel 1
    avstandin::SetUsers({user});

    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    ASSERT_EQ(m_info->nRightCount, 10u);
    // A right the table does not know keeps its name and gets the id 0xFFFFFFFF, so the caller
    // still sees that the device has it.
    const uint32_t expectedIds[] = {4, 10004, 10005, 10006, 10007, 15001, 15002, 0xFFFFFFFFu, 50002, 50003};
    const char* expectedNames[] = {"Monitor_01", "Bypass_1",  "Bypass_2", "Bypass_3",        "Bypass_4",
                                   "BypassEx_1", "BypassEx_2", "Strange", "AccessControl_1", "AccessControl_2"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_info->stRights[i].dwSize, sizeof(_OPR_RIGHT_NEW));
        EXPECT_EQ(m_info->stRights[i].dwID, expectedIds[i]);
        EXPECT_STREQ(m_info->stRights[i].name, expectedNames[i]);
        EXPECT_STREQ(m_info->stRights[i].memo, expectedNames[i]);
    }
    ASSERT_EQ(m_info->nGroupCount, 1u);
    const _USER_GROUP_INFO_EX2& g = m_info->stGroupsEx[0];
    EXPECT_EQ(g.dwID, 1u);
    EXPECT_STREQ(g.name, "admin");
    EXPECT_STREQ(g.memo, "all");
    // The group holds the whole-list name Bypass, which is spread over the six inputs just as in
    // the rights list above.
    EXPECT_EQ(rightsOf(g.rights, g.dwRightNum),
              (std::vector<uint32_t>{4, 10004, 10005, 10006, 10007, 15001, 15002}));
    ASSERT_EQ(m_info->nUserCount, 1u);
    const _USER_INFO_NEW& u = m_info->stUsers[0];
    EXPECT_EQ(u.dwID, 7u);
    EXPECT_EQ(u.dwGroupID, 1u) << "the group found by name, ignoring case";
    EXPECT_STREQ(u.name, "u1");
    EXPECT_STREQ(u.passWord, "pw");
    // Bypass_Partial is replaced by the two channels of its list, and Talk follows as 50130, in
    // the order of the user's names.
    EXPECT_EQ(rightsOf(u.rights, u.dwRightNum), (std::vector<uint32_t>{10004, 15001, 50130}));

    // The recorded number is the room offered to the library: 20 groups and 200 users, the same
    // limits that cap the results. One group record takes 38,084 bytes.
    auto groupCalls = avstandin::CallsNamed("AV_GetUserGroupList");
    ASSERT_EQ(groupCalls.size(), 1u);
    EXPECT_EQ(groupCalls[0].number, 20);
    EXPECT_EQ(groupCalls[0].inputs[0].size(), 38084u);
    EXPECT_EQ(avstandin::CallsNamed("AV_GetUserList").at(0).number, 200);
}

// The steps of the user query on their own: the group list's refusals and
// the records it hands the library, and a user's conversion with or
// without its own id.
TEST_F(BridgeUsersTest, GroupListAndUserConversionSteps)
{
    CAVNetSDKMgr& bridge = GetAVNetSDKMgr();
    auto groups = std::make_unique<AV_NETSDK::tagAV_User_Group[]>(3);
    int count = -1;
    // A null array or room for zero records is refused before the library is reached, which the
    // empty call list below confirms.
    EXPECT_EQ(bridge.GetAVUserGroup(m_login, nullptr, 3, count, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(bridge.GetAVUserGroup(m_login, groups.get(), 0, count, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::CallsNamed("AV_GetUserGroupList").empty());

    avstandin::Group admin;
    admin.id = 4;
    admin.name = "Admin";
    admin.rights = {"AlarmOut"};
    avstandin::SetGroups({admin});
    ASSERT_EQ(bridge.GetAVUserGroup(m_login, groups.get(), 3, count, 100), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(groups[0].nID, 4);
    EXPECT_STREQ(groups[0].szName, "Admin");
    // The sizes are filled in for the whole array before the call, so records 1 and 2 carry them
    // although the library returned a single group.
    EXPECT_EQ(groups[1].dwSize, sizeof(AV_NETSDK::tagAV_User_Group)) << "each record handed over with its sizes";
    EXPECT_EQ(groups[2].stuPartial.dwSize, sizeof(AV_NETSDK::tagAV_PartialRights));
    const auto call = avstandin::CallsNamed("AV_GetUserGroupList").at(0);
    EXPECT_EQ(call.number, 3);

    COnlineDeviceFacts device;
    // The conversions take the device's channel counts from this copy. With one alarm output, the
    // whole-list name AlarmOut becomes the single right 40003.
    ASSERT_TRUE(bridge.CopyDeviceInfo(m_login, device));
    auto user = std::make_unique<AV_NETSDK::tagAV_User_Info>();
    user->nID = 9;
    std::strcpy(user->szName, "night");
    std::strcpy(user->szGroupName, "ADMIN");
    std::strcpy(user->szRights[0], "AlarmOut");  // every alarm output of the device
    std::strcpy(user->szRights[1], "Talk");
    user->nRightsNum = 2;
    auto out = std::make_unique<_USER_INFO_NEW>();
    // A value that differs from the record's nID of 9 shows which of the two ids survives the
    // conversion.
    out->dwID = 55;
    // The last argument decides about the id: false leaves the caller's dwID alone, true
    // overwrites it with the record's nID. The other members are converted either way, and "ADMIN"
    // finds the group "Admin" with id 4.
    bridge.ConvertUserInfoNew(device, *user, groups.get(), count, *out, false);
    EXPECT_EQ(out->dwID, 55u) << "the caller's id kept";
    EXPECT_EQ(out->dwSize, sizeof(_USER_INFO_NEW));
    EXPECT_EQ(out->dwGroupID, 4u);
    EXPECT_STREQ(out->name, "night");
    EXPECT_EQ(rightsOf(out->rights, out->dwRightNum), (std::vector<uint32_t>{40003, 50130}));
    bridge.ConvertUserInfoNew(device, *user, groups.get(), count, *out, true);
    EXPECT_EQ(out->dwID, 9u);

    auto group = std::make_unique<_USER_GROUP_INFO_EX2>();
    bridge.ConvertGroupInfoNew(device, groups[0], *group);
    EXPECT_EQ(group->dwSize, sizeof(_USER_GROUP_INFO_EX2));
    EXPECT_STREQ(group->name, "Admin");
    EXPECT_EQ(rightsOf(group->rights, group->dwRightNum), std::vector<uint32_t>{40003});
}

// Groups go into the caller's elements by the size-versioned copy at the
// stride of the first element's dwSize: 0 copies none, a shorter element
// gets the members it holds (id, name and count at 140 bytes, no rights).
TEST_F(BridgeUsersTest, GroupsFollowTheCallersElementSize)
{
    avstandin::SetAuthorities({"Monitor_01"});
    avstandin::Group a;
    a.id = 1;
    a.name = "one";
    a.memo = "m1";
    a.rights = {"Monitor_01"};
    avstandin::Group b = a;
    b.id = 2;
    b.name = "two";
    avstandin::SetGroups({a, b});
    // The query itself still succeeds and reports two groups. The count tells what the device has,
    // not what was copied.
    m_info->stGroupsEx[0].dwSize = 0;
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    EXPECT_EQ(m_info->nGroupCount, 2u);
    EXPECT_EQ(m_info->stGroupsEx[0].dwID, 0u) << "no element size: no group copied";
    EXPECT_EQ(m_info->stGroupsEx[1].dwSize, 0u);

    constexpr uint32_t kShort = 140;
    auto* bytes = reinterpret_cast<unsigned char*>(m_info->stGroupsEx);
    // The filler covers two short elements and 8 bytes beyond them. A member that was not written,
    // or a write past the end, then shows up as a wrong byte.
    std::memset(bytes, 0xEE, 2 * kShort + 8);
    // The size goes into the first element alone. The second element's size, checked in the loop,
    // must therefore come from the copy.
    std::memcpy(bytes, &kShort, 4);
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        uint32_t size = 0, id = 0, count = 0;
        // Offsets in the short element: size at 0, id at 4, a 128-byte name at 8 and the right
        // count at 136, which ends at 140. The second element starts at 140, so its count lies at
        // 276. The values are read with memcpy because the short elements do not line up with the
        // declared type.
        std::memcpy(&size, bytes + i * kShort, 4);
        std::memcpy(&id, bytes + i * kShort + 4, 4);
        std::memcpy(&count, bytes + i * kShort + 136, 4);
        EXPECT_EQ(size, kShort);
        EXPECT_EQ(id, i + 1);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes + i * kShort + 8), i == 0 ? "one" : "two");
        EXPECT_EQ(count, 1u);
    }
    EXPECT_EQ(bytes[2 * kShort], 0xEE) << "nothing past the second element";
}

TEST_F(BridgeUsersTest, QueriesFailOnEmptyGroupListsAndBadRecords)
{
    avstandin::SetAuthorities({"Monitor_01"});
    // No groups are scripted, so the group call fails, and the library's own error code must reach
    // the caller unchanged.
    avstandin::SetLastError(0x80000077u);
    EXPECT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 0) << "no group at all";
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000077u);
    avstandin::SetAuthorities({});
    EXPECT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 0) << "no right at all";
    // The count is still 1, from the first query: with an empty rights list the query stops before
    // it asks for the groups.
    EXPECT_TRUE(avstandin::CallsNamed("AV_GetUserGroupList").size() == 1u);
    // A dwSize too small for the structure is refused as a bad parameter, the same as a null
    // pointer.
    m_info->dwSize = 100;
    EXPECT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_QueryUserInfoNew(m_login, nullptr, nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(BridgeUsersTest, AHostileLibrarysCountsAndTextsAreCapped)
{
    std::vector<std::string> many(1024, std::string(64, 'R'));  // unterminated names
    // The second argument is the count the library claims. 5,000 is reported for 1,024 names, and
    // the result must stop at 1,024.
    avstandin::SetAuthorities(many, 5000);
    avstandin::Group g;
    g.id = 3;
    g.name = std::string(128, 'G');
    g.memo = std::string(32, 'M');
    // Each of the 1,024 names refers to the partial list, so the expansion could yield far more
    // rights than a group holds. It has to stop at 1,024 and not run on past the array.
    g.rights = std::vector<std::string>(1024, "Bypass_Partial");
    g.rightsNumOverride = 5000;
    // A partial list has room for 256 channels, so 300 overfills it.
    g.partial[3] = std::vector<int>(300, 1);
    avstandin::SetGroups({g}, 300);
    avstandin::User u;
    u.name = std::string(32, 'U');
    u.password = std::string(64, 'P');
    u.group = std::string(128, 'G');
    u.rights = std::vector<std::string>(1024, std::string(32, 'x'));
    avstandin::SetUsers({u}, 10000);
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    EXPECT_EQ(m_info->nRightCount, 1024u);
    // The caller's right name keeps 31 characters and a terminator. The group's name and memo are
    // cut the same way, to 127 and 31.
    EXPECT_EQ(std::strlen(m_info->stRights[0].name), 31u);
    EXPECT_EQ(m_info->nGroupCount, 20u);
    EXPECT_EQ(std::strlen(m_info->stGroupsEx[0].name), 127u);
    EXPECT_EQ(std::strlen(m_info->stGroupsEx[0].memo), 31u);
    EXPECT_EQ(m_info->stGroupsEx[0].dwRightNum, 1024u);
    EXPECT_EQ(m_info->nUserCount, 200u);
    // The caller's user fields are longer than the texts given here, so 32 and 64 characters
    // arrive whole and are still terminated.
    EXPECT_EQ(std::strlen(m_info->stUsers[0].name), 32u);
    EXPECT_EQ(std::strlen(m_info->stUsers[0].passWord), 64u);
    // Neither the user's group name nor the group's own name has a terminator within its 128
    // bytes, and the two must still match.
    EXPECT_EQ(m_info->stUsers[0].dwGroupID, 3u);
    // Names missing from the table count as rights too, so 1,024 unknown names fill the array.
    EXPECT_EQ(m_info->stUsers[0].dwRightNum, 1024u);
}

TEST_F(BridgeUsersTest, APasswordChangeSendsTheTextsUnchanged)
{
    auto next = std::make_unique<_USER_INFO_NEW>();
    auto now = std::make_unique<_USER_INFO_NEW>();
    next->dwSize = now->dwSize = sizeof(_USER_INFO_NEW);
    // Operation 6 takes the user name and the old password from the second record and just the new
    // password from the first. The first record's name stays empty here.
    std::strcpy(now->name, "operator");
    // The space and the %s show that the password is passed on as plain text and not used as a
    // format.
    std::strcpy(now->passWord, "old pass%s");
    std::strcpy(next->passWord, "N3w pass!");
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 6, next.get(), now.get(), nullptr, 100), 1);
    auto ops = avstandin::CallsNamed("AV_OperateUser");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].number, 6);
    EXPECT_EQ(ops[0].inputs[0].size(), 24u);
    EXPECT_EQ(std::string(ops[0].inputs[2].begin(), ops[0].inputs[2].end()), "operator|old pass%s|N3w pass!");
    // Unterminated fields are sent terminated within them.
    std::memset(next->passWord, 'z', sizeof next->passWord);
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 6, next.get(), now.get(), nullptr, 100), 1);
    auto last = avstandin::CallsNamed("AV_OperateUser").back();
    EXPECT_EQ(std::string(last.inputs[2].begin(), last.inputs[2].end()),
              "operator|old pass%s|" + std::string(128, 'z'));

    // When the library reports failure, the call returns 0 and hands on the library's error code.
    avstandin::SetResult("AV_OperateUser", 0);
    avstandin::SetLastError(0x80000088u);
    EXPECT_EQ(CLIENT_OperateUserInfoNew(m_login, 6, next.get(), now.get(), nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000088u);
}

TEST_F(BridgeUsersTest, UserOperationsCheckTheirArguments)
{
    auto user = std::make_unique<_USER_INFO_NEW>();
    user->dwSize = sizeof(_USER_INFO_NEW);
    std::strcpy(user->name, "guest");
    // The error is the code expected after the call; 0 means that the call sets none. Operation 8
    // is refused even with both records present, 6 needs both, and 5 and 2 need the old record as
    // well as the new one.
    struct Case {
        int type;
        void* param;
        void* sub;
        uint32_t error;
    } cases[] = {{8, user.get(), user.get(), NET_ILLEGAL_PARAM},
                 {6, user.get(), nullptr, NET_ILLEGAL_PARAM},
                 {6, nullptr, user.get(), NET_ILLEGAL_PARAM},
                 {7, user.get(), nullptr, 0},
                 {5, user.get(), nullptr, NET_ILLEGAL_PARAM},
                 {2, user.get(), nullptr, NET_ILLEGAL_PARAM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        constexpr uint32_t kEarlier = 0x80000123u;  // a failure refused without a code of its own leaves it
        // Set before each case, so that a code left by the previous case cannot make the next one
        // pass.
        CManager::SetLastError(kEarlier);
        EXPECT_EQ(CLIENT_OperateUserInfoNew(m_login, c.type, c.param, c.sub, nullptr, 100), 0);
        EXPECT_EQ(CLIENT_GetLastError(), c.error != 0 ? c.error : kEarlier);
    }
    // None of the refused operations may have reached the library.
    EXPECT_TRUE(avstandin::Calls().empty());
    // Operation 4 needs just one record and identifies the user by name.
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 4, user.get(), nullptr, nullptr, 100), 1);
    auto del = avstandin::CallsNamed("AV_OperateUser").at(0);
    EXPECT_EQ(del.number, 4);
    EXPECT_EQ(std::string(del.inputs[2].begin(), del.inputs[2].end()), "guest");
    user->dwSize = 0;
    EXPECT_EQ(CLIENT_OperateUserInfoNew(m_login, 4, user.get(), nullptr, nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(BridgeUsersTest, SomeDeviceTypesReadEachUserAgain)
{
    // The fixture's login has another device type, so the test logs in again to reach the path
    // that reads users one by one.
    CLIENT_Logout(m_login);
    avstandin::SetLogin({true, 0, 12, "AH1000", 4, 0, 0, 4, 1});  // device type 52
    m_login = login(*m_dev);
    ASSERT_NE(m_login, 0);
    avstandin::SetAuthorities({"Monitor_01"});
    avstandin::Group admin;
    admin.id = 1;
    admin.name = "admin";
    avstandin::SetGroups({admin});
    avstandin::User first;
    first.id = 5;
    first.name = "first";
    first.group = "admin";
    first.rights = {"Talk"};
    // The answer to the single read differs from the list's rights, which shows which of the two
    // ends up in the result.
    first.singleRights = {"Reboot", "Monitor_02"};
    avstandin::User second;
    second.id = 6;
    second.name = "second";
    second.rights = {"Talk"};  // its own read fails: the list's rights stay
    avstandin::SetUsers({first, second});
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    ASSERT_EQ(m_info->nUserCount, 2u);
    EXPECT_EQ(m_info->stUsers[0].dwID, 5u) << "the id of the list stays";
    EXPECT_EQ(m_info->stUsers[0].dwGroupID, 1u);
    // The single read replaces the list's rights and does not add to them: Reboot is 300 and
    // Monitor_02 is 5, while the list's Talk (50130) is gone.
    EXPECT_EQ(rightsOf(m_info->stUsers[0].rights, m_info->stUsers[0].dwRightNum), (std::vector<uint32_t>{300, 5}));
    EXPECT_EQ(rightsOf(m_info->stUsers[1].rights, m_info->stUsers[1].dwRightNum), (std::vector<uint32_t>{50130}));
    auto reads = avstandin::CallsNamed("AV_OperateUser");
    ASSERT_EQ(reads.size(), 2u);
    // Operation 9 reads one user by name and is called once for each user in the list, including
    // the one whose read fails.
    EXPECT_EQ(reads[0].number, 9);
    EXPECT_EQ(std::string(reads[0].inputs[2].begin(), reads[0].inputs[2].end()), "first");
    EXPECT_EQ(reads[0].inputs[0].size(), 24u);
}

namespace {

// A group or user record the stand-in received, read back as its script.
void readWritten(const std::vector<uint8_t>& rec, std::size_t names, std::size_t num, std::size_t block,
                 std::vector<std::string>& rights, std::vector<int> (&partial)[5])
{
    // Names lie 32 bytes apart from offset names, and their count sits at num. In a user record
    // 328 + 1,024 * 32 = 33096, so the count directly follows the last name.
    int32_t n = 0;
    std::memcpy(&n, &rec.at(num), 4);
    for (int32_t i = 0; i < n; ++i) {
        const char* c = reinterpret_cast<const char*>(&rec.at(names + 32 * static_cast<std::size_t>(i)));
        // A name may fill its 32 bytes without a terminator, so the length is bounded.
        rights.emplace_back(c, strnlen(c, 32));
    }
    // The block opens with 4 bytes of size, then come five lists of a 4-byte count and 256
    // channels, 1,028 bytes each: 4 + 1,028 = 1032, and so on. The last one ends at 5,144, which
    // is also the end of a user record: 33184 + 5,144 = 38328.
    static const std::size_t lists[5] = {4, 1032, 2060, 3088, 4116};
    for (int k = 0; k < 5; ++k) {
        int32_t m = 0;
        std::memcpy(&m, &rec.at(block + lists[k]), 4);
        for (int32_t j = 0; j < m; ++j) {
            int32_t v = 0;
            std::memcpy(&v, &rec.at(block + lists[k] + 4 + 4 * static_cast<std::size_t>(j)), 4);
            partial[k].push_back(v);
        }
    }
}

}  // namespace

TEST_F(BridgeUsersTest, AUserReadAndWrittenBackKeepsItsRights)
{
    avstandin::SetAuthorities({"Monitor_01"});
    avstandin::Group admin;
    admin.id = 3;
    admin.name = "Operators";
    avstandin::Group other;
    other.id = 9;
    other.name = "Guests";
    // The matching group comes second, so a lookup that simply took the first entry would fail the
    // test.
    avstandin::SetGroups({other, admin});
    avstandin::User user;
    user.id = 7;
    user.name = "u1";
    user.password = "secret pw";
    user.memo = "night shift";
    user.group = "operators";
    user.rights = {"Bypass_Partial", "Talk", "Monitor_03", "AlarmOut", "AccessControl_Partial"};
    user.partial[3] = {1, 5};  // bypass: local channel 1, extension channel 1
    user.partial[0] = {2};     // door 2
    avstandin::SetUsers({user});
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    ASSERT_EQ(m_info->nUserCount, 1u);
    _USER_INFO_NEW read = m_info->stUsers[0];
    std::vector<uint32_t> before = rightsOf(read.rights, read.dwRightNum);
    // The order follows the user's names. Door 2 becomes 50001 + 2 = 50003, and the one alarm
    // output becomes 40003.
    EXPECT_EQ(before, (std::vector<uint32_t>{10004, 15001, 50130, 6, 40003, 50003}));

    // Reset drops the recorded calls and the script, so the groups are set again: the write needs
    // them to turn group id 3 back into a name.
    avstandin::Reset();
    avstandin::SetGroups({other, admin});
    auto old = std::make_unique<_USER_INFO_NEW>(read);
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 5, &read, old.get(), nullptr, 100), 1);
    auto op = avstandin::CallsNamed("AV_OperateUser").at(0);
    EXPECT_EQ(op.number, 5);
    EXPECT_EQ(std::string(op.inputs[2].begin(), op.inputs[2].end()), "u1") << "the old name";
    // The fourth input is the user record: name at 8, password at 40, memo at 168, group name at
    // 200 and right names from 328.
    const auto& rec = op.inputs[3];
    ASSERT_EQ(rec.size(), 38328u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[8])), "u1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[40])), "secret pw") << "the password as given";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[168])), "night shift");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[200])), "Operators") << "named by the group's id";
    avstandin::User again;
    again.id = 7;
    again.name = "u1";
    again.group = "Operators";
    readWritten(rec, 328, 33096, 33184, again.rights, again.partial);
    // Single names come first, then one name for each of the five channel lists. AlarmOut is
    // written whole because the device's one output is held; a list without channels is still
    // named as partial.
    EXPECT_EQ(again.rights, (std::vector<std::string>{"Talk", "Monitor_03", "AccessControl_Partial", "AlarmOut",
                                                      "AlarmConfirm_Partial", "Bypass_Partial",
                                                      "DefenceConfig_Partial"}));
    EXPECT_EQ(again.partial[3], (std::vector<int>{1, 5}));
    EXPECT_EQ(again.partial[0], (std::vector<int>{2}));

    // What was written reads back as the same rights.
    avstandin::Reset();
    avstandin::SetAuthorities({"Monitor_01"});
    avstandin::SetGroups({other, admin});
    avstandin::SetUsers({again});
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, m_info.get(), nullptr, 100), 1);
    const _USER_INFO_NEW& after = m_info->stUsers[0];
    // Writing puts the single names ahead of the channel lists, so the order changes on the way.
    // The two sides are sorted because just the set of rights has to survive.
    std::vector<uint32_t> sortedBefore = before, sortedAfter = rightsOf(after.rights, after.dwRightNum);
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    EXPECT_EQ(sortedAfter, sortedBefore);
}

TEST_F(BridgeUsersTest, GroupsAndUsersAreAddedWithTheirRightsFolded)
{
    // Every bypass channel: the group-level name; one door of two: partial.
    auto group = std::make_unique<_USER_GROUP_INFO_NEW>();
    std::memset(group.get(), 0, sizeof *group);
    group->dwSize = sizeof *group;
    group->nID = 4;
    std::memcpy(group->szName, "ABCDEFGHIJKLMNOP", 16);  // unterminated
    std::strcpy(group->szMemo, "memo");
    // 4 is Monitor_01. The six bypass numbers cover all 4 local and 2 extension inputs and fold
    // into Bypass, while 50002 is door 1 of 2 and stays partial with the list {1}.
    const uint32_t rights[] = {4, 10004, 10005, 10006, 10007, 15001, 15002, 50002, 42};
    group->nRightCount = sizeof rights / 4;
    std::memcpy(group->nRights, rights, sizeof rights);
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 0, group.get(), nullptr, nullptr, 100), 1);
    auto op = avstandin::CallsNamed("AV_OperateUser").at(0);
    EXPECT_EQ(op.number, 0);
    const auto& rec = op.inputs[3];
    ASSERT_EQ(rec.size(), 38084u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[8])), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rec[136])), "memo");
    std::vector<std::string> names;
    std::vector<int> partial[5];
    readWritten(rec, 168, 32936, 32940, names, partial);
    EXPECT_EQ(names, (std::vector<std::string>{"Monitor_01", "AccessControl_Partial", "AlarmOut_Partial",
                                               "AlarmConfirm_Partial", "Bypass", "DefenceConfig_Partial"}))
        << "42 has no name and is left out";
    EXPECT_TRUE(partial[3].empty()) << "a whole list is named instead";
    EXPECT_EQ(partial[0], (std::vector<int>{1}));

    // Modify names the group by the old name, at most 15 characters.
    avstandin::Reset();
    // The same record serves as new and old. Its name is sent as the key and the full group record
    // goes along.
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 2, group.get(), group.get(), nullptr, 100), 1);
    op = avstandin::CallsNamed("AV_OperateUser").at(0);
    EXPECT_EQ(op.number, 2);
    EXPECT_EQ(std::string(op.inputs[2].begin(), op.inputs[2].end()), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(op.inputs[3].size(), 38084u);

    // Adding a user needs the library's groups.
    avstandin::Reset();
    auto user = std::make_unique<_USER_INFO_NEW>();
    std::memset(user.get(), 0, sizeof *user);
    user->dwSize = sizeof *user;
    std::strcpy(user->name, "new");
    // With no groups scripted the group read fails. The add stops there with the library's code,
    // and no user operation is sent.
    avstandin::SetLastError(0x80000071u);
    EXPECT_EQ(CLIENT_OperateUserInfoNew(m_login, 3, user.get(), nullptr, nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000071u);
    EXPECT_TRUE(avstandin::CallsNamed("AV_OperateUser").empty());
    avstandin::Group g;
    g.id = 1;
    g.name = "admin";
    avstandin::SetGroups({g});
    // The user's group id is still 0 and matches no group. The add goes through, so it is the
    // group list that must be readable, not the id that must be found.
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 3, user.get(), nullptr, nullptr, 100), 1);
    op = avstandin::CallsNamed("AV_OperateUser").at(0);
    EXPECT_EQ(op.number, 3);
    EXPECT_EQ(op.inputs[3].size(), 38328u);

    // More than 1,024 names: refused, nothing sent.
    avstandin::Reset();
    avstandin::SetGroups({g});
    // Repeated rights are not merged: the 1,023 entries of 4 take a name each, and the five
    // channel-list names bring the total to 1,028. The single bypass channel 10004 is covered by
    // its list's name.
    user->dwRightNum = 1024;
    for (int i = 0; i < 1024; ++i) user->rights[i] = 4;  // each a name
    user->rights[0] = 10004;
    EXPECT_EQ(CLIENT_OperateUserInfoNew(m_login, 3, user.get(), nullptr, nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(avstandin::CallsNamed("AV_OperateUser").empty());
}

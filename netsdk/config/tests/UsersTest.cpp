// Device accounts over the demo device's user channel: the three layouts,
// the short right names completed, the maximum lengths (versions compared as
// integers), the older form of the new layout, the account operations and
// their statuses, over-long names and passwords refused, and no password in
// the SDK log.
#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/transport/platform/LogManager.h"
#include "tools/demo-device/DemoConfigBlocks.h"
#include "tools/testsupport/TestSupport.h"

#include <memory>
#include <string>

using namespace configtest;

namespace {

// Adds a second fake service, m_states, to the base fixture. User requests (command 0xA6) are
// answered and recorded there, while m_services from the base supplies the system information that
// decides the maximum lengths.
class UsersTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // The base SetUp goes first because m_dev, dereferenced on the next line, belongs to the
        // base fixture. The user images then go into m_states, which the device already points to.
        ConfigTest::SetUp();
        talvo::demo::installStateServices(*m_dev, &m_states);
        talvo::demo::installUserImages(m_states);
    }
    // The record starts zeroed and lives on the heap. The result is checked with EXPECT, not
    // ASSERT, so a wrong result is reported and the caller still gets a record to look at.
    std::unique_ptr<_USER_MANAGE_INFO_EX> queryEx(int expected = 0)
    {
        auto info = std::make_unique<_USER_MANAGE_INFO_EX>();
        EXPECT_EQ(m_config->QueryUserInfoEx(dev(), info.get(), 1000), expected);
        return info;
    }
    // The texts of the operations the device received, in order.
    std::vector<std::pair<int, std::string>> operations() const
    {
        std::vector<std::pair<int, std::string>> out;
        // Kinds 1, 5 and 9 are the list reads a query makes. Leaving them out keeps the changes,
        // so a query between two operations does not shift the positions the tests index.
        for (const auto& r : m_states.requests())
            if (r.command == 0xA6 && r.kind != 1 && r.kind != 5 && r.kind != 9) out.emplace_back(r.kind, r.ext);
        return out;
    }
    talvo::demo::StateServices m_states;
};

}  // namespace

TEST_F(UsersTest, TheExtendedLayoutThroughTheClientFunction)
{
    auto info = std::make_unique<_USER_MANAGE_INFO_EX>();
    // The client functions return 1 for success and 0 for failure, with the code left in
    // CLIENT_GetLastError. The m_config methods used elsewhere return 0 for success and the code
    // itself on failure.
    ASSERT_EQ(CLIENT_QueryUserInfoEx(m_login, info.get(), 1000), 1) << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(info->nRightCount, 3u);
    EXPECT_STREQ(info->stRights[0].name, "GeneralConfig");
    EXPECT_STREQ(info->stRights[1].name, "NetConfig");
    EXPECT_STREQ(info->stRights[2].name, "ComConfig");
    EXPECT_STREQ(info->stRights[1].memo, "network");
    ASSERT_EQ(info->nGroupCount, 2u);
    EXPECT_STREQ(info->stGroups[0].name, "admin");
    EXPECT_EQ(info->stGroups[0].dwRightNum, 3u);
    // The group holds three rights, so index 2 is the last one in use.
    EXPECT_EQ(info->stGroups[0].rights[2], 3u);
    ASSERT_EQ(info->nUserCount, 2u);
    EXPECT_STREQ(info->stUsers[1].name, "guest");
    EXPECT_STREQ(info->stUsers[1].passWord, "gst-pass");
    EXPECT_EQ(info->stUsers[1].dwGroupID, 2u);
    EXPECT_EQ(info->stUsers[0].dwFouctionMask, 1u);
    EXPECT_EQ(info->nInfoFlag, 1u);  // the users carried the seventh field
    EXPECT_EQ(info->byMaxNameLength, 8);
    int32_t features = 0;
    dev()->get_info(dev(), DeviceInfo::QueryAbility, &features);
    // Bit 0 is tested alone, so other ability bits may change without breaking this check.
    EXPECT_NE(features & 1, 0);

    // A device of 150 rights gives 100 here.
    std::string many;
    // Items are joined by "&&" and their fields by a colon, giving "1:R1:m&&2:R2:m" and so on. The
    // first item gets no separator in front.
    for (int i = 1; i <= 150; ++i) many += (i > 1 ? "&&" : "") + std::to_string(i) + ":R" + std::to_string(i) + ":m";
    m_states.setStateReply(1, many, {}, 0xA6);
    // Too many rights are no error: the query still returns 0 and the count stops at 100, so the
    // last 50 are dropped.
    EXPECT_EQ(queryEx()->nRightCount, 100u);
    // List statuses.
    m_states.setStateReply(5, "", {{12, 6}}, 0xA6);
    queryEx(code(0x80000019));
    m_states.setStateReply(1, "", {{12, 6}}, 0xA6);
    // Status 6 gives a different code here than it did for kind 5, so the mapping depends on which
    // list failed. The kind 5 failure is still set, yet the kind 1 result is the one reported.
    queryEx(code(NET_RETURN_DATA_ERROR));
    m_states.setStateReply(1, "", {{12, 3}}, 0xA6);
    queryEx(code(0x8000001F));
}

TEST_F(UsersTest, RightNamesAreCompletedOnce)
{
    // A name ending in "Conf" gains "ig". NetConfig also contains "Conf", so a plain text
    // replacement would turn it into NetConfigig; AlarmCONFIG must come back with its capitals
    // unchanged.
    m_states.setStateReply(1, "1:NetConf:a&&2:NetConfig:b&&3:AlarmCONFIG:c&&4:EncodeConf:d", {}, 0xA6);
    // The oldest layout holds names and passwords of at most seven characters.
    m_states.setStateReply(9, "1:admin:pw:1:1,2,3:boss:1&&2:guest:gpw:2:1:visitor:0", {}, 0xA6);
    auto info = std::make_unique<_USER_MANAGE_INFO>();
    ASSERT_EQ(m_config->QueryUserInfo(dev(), info.get(), 1000), 0);
    EXPECT_STREQ(info->stRights[0].name, "NetConfig");
    EXPECT_STREQ(info->stRights[1].name, "NetConfig");
    EXPECT_STREQ(info->stRights[2].name, "AlarmCONFIG");
    EXPECT_STREQ(info->stRights[3].name, "EncodeConfig");
    EXPECT_EQ(info->nGroupCount, 2u);
    EXPECT_EQ(info->nUserCount, 2u);
    EXPECT_EQ(info->nInfoFlag, 1u);
}

TEST_F(UsersTest, MaximumLengthsFromTheDevice)
{
    // With the Login ability, byte 1 is the name maximum and byte 2 the password maximum, where 0
    // means the same as the name: 0x14, 0 gives 20 and 20, and 0x0C, 0x20 gives 12 and 32. The
    // strings need an explicit length because they start with a zero byte. Without the ability a
    // version decides: 2.10 counts as 2.1 and gives 8, 2.2 gives 16, and V3.0 does not start with
    // a number and gives 8.
    const struct {
        const char* abilities;
        std::string info;  // system information 9 (with the ability) or 8
        int name;
        int password;
        uint32_t flag;
    } rows[] = {
        {"Talvo.a4.9:1:Login", std::string("\0\x14\0", 3) + std::string(29, '\0'), 20, 20, 2},
        {"Talvo.a4.9:1:Login", std::string("\0\x0C\x20", 3) + std::string(29, '\0'), 12, 32, 2},
        {"Talvo.a4.9:1:Login", std::string("\0\x08\0", 3) + std::string(29, '\0'), 8, 8, 0},
        {"NTP:1:AdjustSysTime", "2.10", 8, 8, 0},  // read as a decimal number: 2.1
        {"NTP:1:AdjustSysTime", "2.1", 8, 8, 0},
        {"NTP:1:AdjustSysTime", "2.2", 16, 16, 0},
        {"NTP:1:AdjustSysTime", "2.20.3", 16, 16, 0},
        {"NTP:1:AdjustSysTime", "3.0", 16, 16, 0},
        {"NTP:1:AdjustSysTime", "V3.0", 8, 8, 0},
    };
    m_states.setStateReply(9, "", {}, 0xA6);  // no users: the flag tells where the maxima came from
    for (const auto& r : rows) {
        m_services.setSystemInfo(26, r.abilities);
        // rfind with position 0 is a prefix test. It puts the row's information where the ability
        // makes the query look: item 9 for the byte form, item 8 for the version text.
        m_services.setSystemInfo(std::string(r.abilities).rfind("Talvo", 0) == 0 ? 9 : 8, r.info);
        // The first three rows share one ability text and differ in item 9, so a maximum
        // remembered from an earlier query would fail here.
        auto info = queryEx();
        EXPECT_EQ(info->byMaxNameLength, r.name) << r.abilities << " " << r.info.size();
        EXPECT_EQ(info->byMaxPasswordLength, r.password) << r.abilities;
        EXPECT_EQ(info->nInfoFlag, r.flag) << r.abilities;
    }
}

TEST_F(UsersTest, TheNewLayoutAndItsOlderForm)
{
    auto info = std::make_unique<_USER_MANAGE_INFO_NEW>();
    info->dwSize = sizeof *info;
    // The caller declares the size of the whole record and of each stGroupsEx entry before the
    // call. The sizes in stRights and stGroups are left at zero and filled in by the query, as the
    // checks below show.
    for (auto& g : info->stGroupsEx) g.dwSize = sizeof g;
    ASSERT_EQ(CLIENT_QueryUserInfoNew(m_login, info.get(), nullptr, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(info->stRights[0].dwSize, sizeof(_OPR_RIGHT_NEW));
    EXPECT_EQ(info->stGroups[1].dwSize, 4156u);
    EXPECT_STREQ(info->stGroups[1].szName, "user");
    EXPECT_STREQ(info->stGroupsEx[1].name, "user");
    EXPECT_STREQ(info->stGroupsEx[0].memo, "administrators");
    EXPECT_STREQ(info->stUsers[0].passWord, "adm-pass");

    // One byte short of the full size: the older form.
    auto older = std::make_unique<USER_MANAGE_INFO_NEW_BAK>();
    // The object behind the pointer is the older type, so the query has to write by that type's
    // layout and not by the size claimed here.
    older->dwSize = sizeof(_USER_MANAGE_INFO_NEW) - 1;
    for (auto& g : older->stGroupsEx) g.dwSize = sizeof g;
    ASSERT_EQ(m_config->QueryUserInfoNew(dev(), reinterpret_cast<_USER_MANAGE_INFO_NEW*>(older.get()), 1000), 0);
    EXPECT_EQ(older->nGroupCount, 2u);
    EXPECT_EQ(older->stGroups[0].dwSize, 4156u);
    EXPECT_EQ(older->stGroups[0].nRightCount, 3u);
    EXPECT_STREQ(older->stGroupsEx[0].name, "admin");
    EXPECT_EQ(older->stGroupsEx[0].dwSize, sizeof(USER_GROUP_INFO_EX2_BAK));
    EXPECT_STREQ(older->stUsers[1].name, "guest");

    // Smaller than the older form, or no size: refused before anything is asked.
    const std::size_t asked = m_states.requests().size();
    // This is the lower bound: sizes from the older form up to one byte under the new one select
    // the older layout, and anything smaller is refused.
    older->dwSize = sizeof(USER_MANAGE_INFO_NEW_BAK) - 1;
    EXPECT_EQ(m_config->QueryUserInfoNew(dev(), reinterpret_cast<_USER_MANAGE_INFO_NEW*>(older.get()), 1000),
              code(NET_ILLEGAL_PARAM));
    older->dwSize = 0;
    EXPECT_EQ(m_config->QueryUserInfoNew(dev(), reinterpret_cast<_USER_MANAGE_INFO_NEW*>(older.get()), 1000),
              code(NET_ILLEGAL_PARAM));
    // An unchanged request count shows that the size check comes before any traffic.
    EXPECT_EQ(m_states.requests().size(), asked);
}

TEST_F(UsersTest, OperationsTheirTextsAndStatuses)
{
    auto info = queryEx();  // marks the seventh field
    _USER_INFO_NEW user{};
    user.dwSize = sizeof user;
    user.dwID = 3;
    user.dwGroupID = 2;
    std::strcpy(user.name, "night");
    std::strcpy(user.passWord, "n1ght");
    user.dwRightNum = 1;
    user.rights[0] = 1;
    std::strcpy(user.memo, "shift");
    ASSERT_EQ(CLIENT_OperateUserInfoNew(m_login, 3, &user, nullptr, nullptr, 1000), 1) << std::hex << CLIENT_GetLastError();
    auto ops = operations();
    ASSERT_EQ(ops.size(), 1u);
    // The caller's operation number is not the number sent: adding a user is operation 3 for the
    // caller and kind 6 at the device.
    EXPECT_EQ(ops[0].first, 6);
    EXPECT_NE(ops[0].second.find("night"), std::string::npos);

    // A password change: statuses mapped.
    _USER_INFO_NEW old = user;
    // The copy in old was taken before this line, so old keeps n1ght while user now holds n2ght.
    // The modify operation needs both records.
    std::strcpy(user.passWord, "n2ght");
    // Status 7 has no code of its own for this operation and becomes -1; the others turn into
    // specific errors.
    const struct {
        uint8_t status;
        int result;
    } statuses[] = {{0, 0}, {9, code(0x80000097)}, {7, -1}, {1, code(NET_ILLEGAL_PARAM)}};
    for (const auto& s : statuses) {
        talvo::demo::setOperationStatus(m_states, 10, s.status);
        // The last argument names the layout behind the pointers: true for the _NEW and EX2
        // records, false for _USER_GROUP_INFO_EX further down.
        EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 6, &user, &old, 1000, true), s.result) << int(s.status);
    }
    talvo::demo::setOperationStatus(m_states, 10, 10);
    EXPECT_EQ(CLIENT_OperateUserInfoNew(m_login, 6, &user, &old, nullptr, 1000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000095u);

    // Passwords and names the device cannot take whole are refused, not cut.
    const std::size_t sent = operations().size();
    _USER_INFO_NEW longer = user;
    // Both texts tried here have nine characters, one more than the name maximum of eight that the
    // demo device reports. The rest of each record is a valid copy, so the long field is the
    // reason for the refusal.
    std::strcpy(longer.passWord, "nine-char");
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 5, &longer, &user, 1000, true), code(NET_ILLEGAL_PARAM));
    longer = user;
    std::strcpy(longer.name, "ninechars");
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 3, &longer, nullptr, 1000, true), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(operations().size(), sent);

    // A password longer than the name maximum but within its own goes whole.
    m_services.setSystemInfo(26, "Talvo.a4.9:1:Login");
    // The maxima are now 9 for names and 0x14, or 20, for passwords. The 15-character password
    // passes and the 21-character one is one too long, which a check against the name maximum
    // would get wrong for the first.
    m_services.setSystemInfo(9, std::string("\0\x09\x14", 3) + std::string(29, '\0'));
    // Status 10 is still set from the client call above and would make the next change fail.
    talvo::demo::setOperationStatus(m_states, 10, 0);
    std::strcpy(user.passWord, "fifteen-chars-1");
    ASSERT_EQ(m_config->OperateUserInfoEx(dev(), 6, &user, &old, 1000, true), 0);
    EXPECT_NE(operations().back().second.find("fifteen-chars-1"), std::string::npos);
    std::strcpy(user.passWord, "twenty-one-chars-long");
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 6, &user, &old, 1000, true), code(NET_ILLEGAL_PARAM));

    // Groups: the new layout, the size-versioned records, the extended layout.
    talvo::demo::setOperationStatus(m_states, 2, 0);
    _USER_GROUP_INFO_NEW g{};
    g.dwSize = sizeof g;
    g.nID = 3;
    std::strcpy(g.szName, "night");
    g.nRightCount = 2;
    g.nRights[0] = 1;
    g.nRights[1] = 3;
    ASSERT_EQ(m_config->OperateUserInfoEx(dev(), 0, &g, nullptr, 1000, true), 0);
    _USER_GROUP_INFO_EX2 sized{};
    sized.dwSize = sizeof sized;
    std::strcpy(sized.name, "sized");
    ASSERT_EQ(m_config->OperateUserInfoEx(dev(), 7, &sized, nullptr, 1000, true), 0);
    sized.dwSize = 0;
    // A record with size 0 cannot be matched to a layout, so it is refused before a text is built
    // from it.
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 7, &sized, nullptr, 1000, true), code(NET_ILLEGAL_PARAM));
    _USER_GROUP_INFO_EX ex{};
    std::strcpy(ex.name, "ext");
    ASSERT_EQ(m_config->OperateUserInfoEx(dev(), 1, &ex, nullptr, 1000, false), 0);
    ops = operations();
    // The checks below count back from the end, so there must be at least three entries. If the
    // refused size-0 record had been sent, it would push "night" out of the third place from the
    // end.
    ASSERT_GE(ops.size(), 3u);
    EXPECT_NE(ops[ops.size() - 3].second.find("night"), std::string::npos);
    EXPECT_NE(ops[ops.size() - 2].second.find("sized"), std::string::npos);
    EXPECT_EQ(ops.back().first, 3);
    // An unknown operation and a missing record give different codes, so callers can tell the two
    // apart.
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 10, &ex, nullptr, 1000, false), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 1, nullptr, nullptr, 1000, false), code(NET_INVALID_HANDLE));
}

TEST(UserOperationResults, StatusTable)
{
    // The result depends on the pair, not on the status alone: 6 gives 0x80000019 for operation 1
    // but 0x80000094 for operation 5. A status of -1 stands for a reply that could not be read.
    // Operation 7 is refused here even with status 0, although OperateUserInfoEx accepts it, so
    // that method must look its result up under another number.
    const struct {
        int operation;
        int status;
        int result;
    } rows[] = {
        {0, -1, code(NET_RETURN_DATA_ERROR)}, {0, 0, 0}, {0, 2, code(0x8000008C)}, {0, 11, code(0x80000166)},
        {1, 6, code(0x80000019)},  {2, 5, code(0x80000090)},  {3, 12, code(0x80000167)}, {4, 5, code(0x80000098)},
        {5, 6, code(0x80000094)},  {6, 9, code(0x80000097)},  {6, 14, code(0x80000200)}, {6, 7, -1},
        {7, 0, code(NET_ILLEGAL_PARAM)},
    };
    for (const auto& r : rows) EXPECT_EQ(CDevConfig::GetOperateResult(r.operation, r.status), r.result) << r.operation << "/" << r.status;
}

TEST_F(UsersTest, TheSdkLogHoldsNoPassword)
{
    talvo::test::TempDir dir{"userlog"};
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    queryEx();
    _USER_INFO_NEW user{};
    user.dwSize = sizeof user;
    std::strcpy(user.name, "night");
    std::strcpy(user.passWord, "Qz-71-Lx");
    _USER_INFO_NEW old = user;
    std::strcpy(old.passWord, "Wm-34-Pv");
    // A refused password change takes the failure path, where a log line about the request is most
    // likely to carry its contents.
    talvo::demo::setOperationStatus(m_states, 10, 9);
    EXPECT_EQ(m_config->OperateUserInfoEx(dev(), 6, &user, &old, 1000, true), code(0x80000097));
    uint32_t got = 0;
    char buf[16];
    // Channel 99 is refused and leaves a log line. Without it, an empty log would pass the
    // password search below.
    EXPECT_EQ(m_config->GetDevConfig(dev(), 3, 99, buf, sizeof buf, &got, 1000), code(NET_ILLEGAL_PARAM));
    // The log is closed before it is read, so that buffered lines are in the file.
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    ASSERT_NE(log.find("lChannel"), std::string::npos) << "the refusal was logged";
    // The first two passwords went out in the change request; the other two came back in the user
    // list. Both directions must stay out of the log.
    for (const char* p : {"Qz-71-Lx", "Wm-34-Pv", "adm-pass", "gst-pass"}) EXPECT_EQ(log.find(p), std::string::npos) << p;
}

// Device-state queries on a device the outside library logged in: the
// library state types and answer buffers the stand-in received, and the
// caller's structures filled from its answers (hostile counts included).
#include <gtest/gtest.h>

#include <cstring>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/avnetsdk-standin/tests/BridgeFixture.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "netsdk/include/qxnetsdk_state_ext.h"
#include "tools/avnetsdk-standin/StandIn.h"

using namespace coretest;
using bridgetest::fieldAt;
using talvo::demo::DemoDevice;

namespace {

// Little-endian answer bytes: 32-bit words placed at offsets.
struct Answer {
    // The constructor zeroes the whole buffer, so a test writes just the words it cares about and
    // the rest reads as 0. The setters do not check bounds: offset plus width must stay within the
    // size given here.
    std::vector<uint8_t> bytes;
    explicit Answer(std::size_t size) : bytes(size, 0) {}
    // Copies through memcpy, so the offset need not be aligned, and returns the object so that
    // several words can be set in one chained expression. The bytes land in the host's own order.
    Answer& i32(std::size_t at, int32_t v)
    {
        std::memcpy(&bytes[at], &v, 4);
        return *this;
    }
    Answer& i64(std::size_t at, int64_t v)
    {
        std::memcpy(&bytes[at], &v, 8);
        return *this;
    }
    // Copies the characters without a terminator. A text shorter than its field is ended by the
    // zero fill; one as long as its field runs straight into the next, which the cut-off tests
    // rely on.
    Answer& text(std::size_t at, const std::string& s)
    {
        std::memcpy(&bytes[at], s.data(), s.size());
        return *this;
    }
};

class BridgeStateTest : public bridgetest::BridgeLoggedInTest {
protected:
    void SetUp() override
    {
        BridgeLoggedInTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the check keeps
        // a failed setup from going on to a login. The model name given here is the one query type
        // 20 reads back.
        if (!HasFatalFailure()) logIn({true, 0, 12, "AH2000", 4, 0, 0, 0, 0});
    }
    // One state query; the stand-in's record of it.
    avstandin::Call only()
    {
        // Counts the calls recorded so far under this name, so a test that makes another query
        // must call avstandin::Reset() first or the count becomes 2. EXPECT is used because a
        // fatal ASSERT cannot stand in a function that returns a value; the empty case then yields
        // a default Call instead of reading past the vector.
        auto calls = avstandin::CallsNamed("AV_QueryState");
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? avstandin::Call{} : calls[0];
    }
};

}  // namespace

TEST_F(BridgeStateTest, DiskStateTakesAtMost32GroupsOfTheLibrarysAnswer)
{
    auto state = std::make_unique<QX_HARDDISK_STATE>();
    int ret = -1;
    // One byte short: refused before any call.
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 4, reinterpret_cast<char*>(state.get()), sizeof *state - 1, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::Calls().empty());

    // The size is an 8-byte head plus 32 groups of 8056 bytes: 8 + 32 * 8056 = 257800. The count
    // of 300 set next therefore cannot be met by the buffer.
    Answer a(257800);
    a.i32(4, 300);  // more groups than the answer holds
    for (int g = 0; g < 32; ++g) {
        // Sizes are 64-bit byte counts, and the caller gets them in units of 2^20 bytes. The extra
        // 7 bytes must vanish in the division: group 1 holds (1001 << 20) + 7 and comes back as
        // 1001.
        a.i64(8 + 8056 * g + 72, (static_cast<int64_t>(1000 + g) << 20) + 7);
        a.i64(8 + 8056 * g + 80, static_cast<int64_t>(g) << 20);
    }
    // The arguments are the library's state number, the bytes to answer with, and the offset in
    // the answer buffer where they are placed. Caller type 10 is thus expected to reach library
    // state 5.
    avstandin::SetStateAnswer(5, a.bytes, 0);
    // The non-zero fill gives the check of slot 32 its meaning: a 0 there can come only from the
    // query clearing the structure, not from the buffer's earlier content.
    std::memset(state.get(), 0xEE, sizeof *state);
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 10, reinterpret_cast<char*>(state.get()), sizeof *state, &ret, 100), 1);
    // The returned length is the whole structure, not just the part taken up by the 32 filled
    // disks.
    EXPECT_EQ(ret, static_cast<int>(sizeof *state));
    EXPECT_EQ(state->dwDiskNum, 32u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(state->stDisks[i].dwVolume, 1000u + i);
        EXPECT_EQ(state->stDisks[i].dwFreeSpace, static_cast<uint32_t>(i));
        EXPECT_EQ(state->stDisks[i].bDiskNum, i);
    }
    EXPECT_EQ(state->stDisks[32].dwVolume, 0u) << "cleared first";
    auto call = only();
    EXPECT_EQ(call.number, 5);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[0], 0), 16u);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[2], 0), 24u);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[2], 16), 257800);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[3], 0), 257800u) << "the answer buffer carries its size";
    // Nested records carry their own sizes too. The second group starts at 8 + 8056 and says 8056;
    // inside the first group, the word 176 bytes past offset 360 says 176.
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[3], 8 + 8056), 8056u);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[3], 8 + 360 + 176), 176u);
}

TEST_F(BridgeStateTest, SmallStateTypesMapTheLibrarysAnswers)
{
    int ret = -1;
    // Type 8: the value with 100 added, in the caller's own buffer.
    avstandin::SetStateAnswer(3, Answer(4).i32(0, 5).bytes, 0, 4);
    int32_t value = 0;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 8, reinterpret_cast<char*>(&value), 4, &ret, 100), 1);
    EXPECT_EQ(value, 105);
    EXPECT_EQ(ret, 4);
    EXPECT_EQ(only().number, 3);

    // Type 17: two library states, the mask from the first.
    for (auto [first, mask] : {std::pair<int32_t, uint32_t>{3, 15}, {0, 1}}) {
        SCOPED_TRACE(first);
        // Needed in each round, because the check below expects exactly two recorded queries and
        // would otherwise also count those of type 8 or of the round before.
        avstandin::Reset();
        avstandin::SetStateAnswer(10, Answer(4).i32(0, first).bytes, 0);
        avstandin::SetStateAnswer(9, Answer(4).i32(0, 6).bytes, 0);
        QXDEV_DSP_ENCODE_CAPS caps{};
        // Overwrites the zero initialization on purpose, so that the 0 expected in
        // dwEncodeModeMask shows the query's own clearing.
        std::memset(&caps, 0xAB, sizeof caps);
        ASSERT_EQ(CLIENT_QueryDevState(m_login, 17, reinterpret_cast<char*>(&caps), sizeof caps, &ret, 100), 1);
        EXPECT_EQ(caps.dwStreamCap, mask);
        EXPECT_EQ(caps.dwVideoStandardMask, 6u);
        EXPECT_EQ(caps.dwEncodeModeMask, 0u) << "cleared first";
        auto calls = avstandin::CallsNamed("AV_QueryState");
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].number, 10);
        EXPECT_EQ(calls[1].number, 9);
        EXPECT_EQ(calls[0].inputs[3].size(), 4u) << "a 4-byte answer without dwSize";
    }

    // Type 9: kinds mapped, values reordered; an unknown kind is 0.
    avstandin::Reset();
    // The layout is an 8-byte head with the count at offset 4, then 28-byte entries: 8 + 64 * 28 =
    // 1800. Entries 0, 1 and 2 start at 8, 36 and 64.
    Answer talk(1800);
    talk.i32(4, 3);
    // Kind 7 comes back as 3, and the first two of the three values change places: 11, 22, 33 is
    // read by the caller as 22, 11, 33. Below, kind 12 has no counterpart and gives 0, while kind
    // 0 gives 1.
    talk.i32(8 + 4, 7).i32(8 + 8, 11).i32(8 + 12, 22).i32(8 + 16, 33);
    talk.i32(36 + 4, 12);
    talk.i32(64 + 4, 0);
    avstandin::SetStateAnswer(2, talk.bytes, 0);
    auto list = std::make_unique<QXDEV_TALKFORMAT_LIST>();
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 9, reinterpret_cast<char*>(list.get()), sizeof *list, &ret, 100), 1);
    EXPECT_EQ(list->nFormatNum, 3);
    int32_t words[4];
    // Reads the first entry as four plain words, so the check covers the position of the values in
    // the caller's layout and not just their member names.
    std::memcpy(words, &list->type[0], 16);
    EXPECT_EQ(words[0], 3);
    EXPECT_EQ(words[1], 22);
    EXPECT_EQ(words[2], 11);
    EXPECT_EQ(words[3], 33);
    EXPECT_EQ(list->type[1].encodeType, 0);
    EXPECT_EQ(list->type[2].encodeType, 1);

    // Type 20: the model text of the login, no library call.
    avstandin::Reset();
    char model[16];
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 20, model, sizeof model, &ret, 100), 1);
    EXPECT_STREQ(model, "AH2000");
    // The returned length counts the six characters without the terminator, yet the buffer must
    // hold both. Seven bytes is the least that works, so the size of 6 tried next is refused.
    EXPECT_EQ(ret, 6);
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 20, model, 6, &ret, 100), 0) << "no room for the terminator";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::Calls().empty());

    // Type 53: the online value, wait time 0.
    avstandin::SetStateAnswer(26, Answer(4).i32(0, 1).bytes, 0, 4);
    int32_t online = 0;
    // The caller's wait time is 900 here, and its low byte is 132. The check of the first recorded
    // byte would therefore notice if the caller's value were passed on in place of 0.
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 53, reinterpret_cast<char*>(&online), 4, &ret, 900), 1);
    EXPECT_EQ(online, 1);
    EXPECT_EQ(only().inputs[5].at(0), 0) << "wait time 0";
}

TEST_F(BridgeStateTest, RefusedTypesMakeNoCall)
{
    // A value no query would return, so that the 0 expected after the first refusal shows that the
    // returned length is reset even when nothing is read.
    int ret = 77;
    char buf[64] = {};
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 5487, buf, sizeof buf, &ret, 100), 0) << "not a bridge state";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(ret, 0);
    // The zero initialization leaves dwSize at 0, and the error for that depends on the type: 5484
    // reports NET_ERROR_INVALID_DWSIZE, while 340 below reports NET_ILLEGAL_PARAM.
    tagNET_GET_CODEID_COUNT count{};
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 5484, reinterpret_cast<char*>(&count), sizeof count, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_INVALID_DWSIZE);
    tagNET_ALARMKEYBOARD_COUNT keyboards{};
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 340, reinterpret_cast<char*>(&keyboards), sizeof keyboards, &ret, 100), 0)
        << "dwSize must be set";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 4, nullptr, 4000, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::Calls().empty());

    // A record read of a kind the library does not keep: 0, no new error,
    // the returned length set.
    tagNET_RECORDSET_ACCESS_CTL_CARD card{};
    card.dwSize = sizeof card;
    tagNET_CTRL_RECORDSET_PARAM p{sizeof p, 8, &card, sizeof card};
    // Plants a marker as the last error. A return of 0 with the marker still in place is how a
    // caller tells an unkept kind from a real failure, which would replace it.
    CManager::SetLastError(0x12345u);
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 344, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x12345u);
    EXPECT_EQ(ret, static_cast<int>(sizeof p));
    // An older caller's shorter record in a buffer of its size is served the
    // same; a record that claims more than its buffer is refused.
    struct {
        // Holds just the first two members of the parameter record, the size and the kind, both 8
        // here. The query must decide from these alone, and the returned length is still that of
        // the full record, not 8.
        uint32_t dwSize;
        int32_t emType;
    } older{8, 8};
    ret = 77;
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 344, reinterpret_cast<char*>(&older), sizeof older, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x12345u) << "no error: a kind the library does not keep";
    EXPECT_EQ(ret, static_cast<int>(sizeof p));
    testrecord::GuardedRecord claims(16, 1);  // its dwSize says 24, its buffer ends at 16
    ASSERT_TRUE(claims.ok());
    claims.put<uint32_t>(0, sizeof p);
    claims.put<int32_t>(4, 4);
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 5490, claims.as<char>(), 16, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(avstandin::Calls().empty());

    // A failed library call: the library's error, the structure cleared.
    avstandin::SetStateAnswer(28, {}, 4, -1, 0);
    // Sets the error on the library's side. The caller must get the same number back unchanged,
    // not one of the bridge's own codes.
    avstandin::SetLastError(0x80000055u);
    tagNET_ALARM_SUBSYSTEM_STATE st{};
    st.dwSize = sizeof st;
    st.nStateCount = 9;
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 5477, reinterpret_cast<char*>(&st), sizeof st, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000055u);
}

TEST_F(BridgeStateTest, TextsAndListsAreCutAndCappedAtTheCallersRoom)
{
    int ret = 0;
    // Type 15: texts filling their 64-byte fields unterminated.
    Answer sw(420);
    sw.text(4, std::string(64, 'S')).text(68, std::string(64, 'T')).text(132, "23");
    sw.text(196, std::string(64, 'V')).i32(392, 2026).i32(396, 12).i32(400, 14);
    sw.text(260, "v101").text(324, "v102");
    avstandin::SetStateAnswer(1, sw.bytes, 0);
    auto v = std::make_unique<QXDEV_SOFTWARE_VERSION>();
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 15, reinterpret_cast<char*>(v.get()), sizeof *v, &ret, 100), 1);
    // A text is cut to the caller's field less one byte for the terminator, so the 64 characters
    // come back as 47 here and 31 in szDeviceType. szSoftwareVersion has room for all 64.
    EXPECT_EQ(std::string(v->szSerialNo), std::string(47, 'S'));
    EXPECT_EQ(std::string(v->szDeviceType), std::string(31, 'T'));
    // The text "23" is read as a number and 100 is added, as with the value of type 8.
    EXPECT_EQ(v->dwProtocolVersion, 123u);
    EXPECT_EQ(std::string(v->szSoftwareVersion), std::string(64, 'V'));
    // The date is packed with the year in the upper 16 bits, the month in the next 8 and the day
    // in the lowest 8: 14 December 2026 is 0x07EA0C0E.
    EXPECT_EQ(v->dwBuildDate, (2026u << 16) | (12u << 8) | 14u);
    EXPECT_STREQ(v->szVersion101, "v101");
    EXPECT_STREQ(v->szVersion102, "v102");
    EXPECT_EQ(fieldAt<uint32_t>(only().inputs[3], 388), 32u) << "the block's size";

    // Type 28: a hostile count; at most 128 names, each cut to 63.
    avstandin::Reset();
    // The size is 8 + 128 * 68 = 8712: 68-byte entries with a 64-byte name 4 bytes in. A count of
    // 100000 would run far past the answer if it were believed.
    Answer atm(8712);
    atm.i32(4, 100000);
    // The letter changes from entry to entry, so a wrong stride shows up. Entry 127 has 127 % 26 =
    // 23, the letter x, and its 64 characters leave no terminator in the field.
    for (int i = 0; i < 128; ++i) atm.text(8 + 68 * i + 4, std::string(64, static_cast<char>('a' + i % 26)));
    avstandin::SetStateAnswer(6, atm.bytes, 0);
    auto types = std::make_unique<QXDEV_ATM_TYPES>();
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 28, reinterpret_cast<char*>(types.get()), sizeof *types, &ret, 100), 1);
    EXPECT_EQ(types->dwTradeTypes, 128u);
    EXPECT_EQ(std::string(types->szTradeTypes[127]), std::string(63, static_cast<char>('a' + 127 % 26)));
    EXPECT_EQ(types->szTradeTypes[128][0], 0);

    // 5478: five lists, each capped at its own capacity.
    avstandin::Reset();
    // After the value at 4 come five lists, each a count followed by its entries. The counts stand
    // at 8, 28, 1056, 2084 and 3112; the first list has 4 entries and the others 256, which ends
    // at 3116 + 256 * 4 = 4140.
    Answer fault(4140);
    fault.i32(4, 9).i32(8, 50).i32(12, 1).i32(28, 300).i32(32, 2).i32(1056, 3).i32(1060, 3).i32(2084, 256);
    fault.i32(2088, 4).i32(3112, -5);
    avstandin::SetStateAnswer(29, fault.bytes, 0);
    auto info = std::make_unique<tagNET_ALARM_FAULT_STATE_INFO>();
    std::memset(info.get(), 0, sizeof *info);
    // The input and output parts are sized records of their own inside this one, so three dwSize
    // values are set, not one.
    info->dwSize = sizeof *info;
    info->stuIn.dwSize = sizeof info->stuIn;
    info->stuIn.nValue = 42;
    info->stuOut.dwSize = sizeof info->stuOut;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5478, reinterpret_cast<char*>(info.get()), sizeof *info, &ret, 100), 1);
    EXPECT_EQ(info->stuOut.nValue, 9);
    EXPECT_EQ(info->stuOut.nList1Count, 4);
    EXPECT_EQ(info->stuOut.nList1[0], 1);
    EXPECT_EQ(info->stuOut.nList2Count, 256);
    EXPECT_EQ(info->stuOut.nList2[0], 2);
    EXPECT_EQ(info->stuOut.nList3Count, 3);
    // The cap is the smaller of the two sides: the library's fourth list holds 256 entries, but
    // the caller's takes 128. For the others, 50 becomes 4, 300 becomes 256, 3 stays, and the
    // negative -5 becomes 0.
    EXPECT_EQ(info->stuOut.nList4Count, 128);
    EXPECT_EQ(info->stuOut.nList5Count, 0);
    auto call = only();
    EXPECT_EQ(call.number, 29);
    EXPECT_EQ(call.inputs[1], (std::vector<uint8_t>{8, 0, 0, 0, 42, 0, 0, 0})) << "the input part's value";

    // 5477: at most 8 states; an older, shorter caller gets what fits.
    avstandin::Reset();
    Answer sub(40);
    sub.i32(4, 300);
    for (int i = 0; i < 8; ++i) sub.i32(8 + 4 * i, i + 1);
    avstandin::SetStateAnswer(28, sub.bytes, 0);
    tagNET_ALARM_SUBSYSTEM_STATE st{};
    // The fill covers the full structure although the query is told of 16 bytes, so a write beyond
    // them would change the pattern checked below.
    std::memset(&st, 0x5A, sizeof st);
    st.dwSize = 16;  // dwSize, count and two states
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5477, reinterpret_cast<char*>(&st), 16, &ret, 100), 1);
    // The count is the answered 300 cut to 8. It tells how many states there are, not how many the
    // shorter record received.
    EXPECT_EQ(st.nStateCount, 8);
    EXPECT_EQ(st.emState[0], 0x5A5A5A5A) << "past the caller's dwSize nothing is written";

    // 5479: the caller's defence areas go out, at most 128.
    avstandin::Reset();
    Answer def(1032);
    def.i32(4, 2).i32(8, 1).i32(12, 3);
    avstandin::SetStateAnswer(30, def.bytes, 0);
    auto ds = std::make_unique<tagNET_DEFENCE_STATE_INFO>();
    std::memset(ds.get(), 0, sizeof *ds);
    ds->dwSize = sizeof *ds;
    ds->stuIn.dwSize = sizeof ds->stuIn;
    // The count is far above the 128 areas the record can hold. The last valid one gets a marker,
    // so the checks at the end show that the count is cut to 128 and that entry 127, at offset 8 +
    // 4 * 127 = 516, still goes out.
    ds->stuIn.nDefenceCount = 1000;
    ds->stuIn.nDefence[127] = 77;
    ds->stuOut.dwSize = sizeof ds->stuOut;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5479, reinterpret_cast<char*>(ds.get()), sizeof *ds, &ret, 100), 1);
    EXPECT_EQ(ds->stuOut.nDefenceStateCount, 2);
    EXPECT_EQ(ds->stuOut.emDefenceState[1], 3);
    call = only();
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 128);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 8 + 4 * 127), 77);
}

TEST_F(BridgeStateTest, AlarmHostRecordsGoOutInTheCallersLayout)
{
    int ret = 0;
    // 339: the caller's members and pointers go out; the counts come back.
    bool in[4] = {};
    tagNET_CLIENT_ALARM_CHANNELS_STATE cs{};
    cs.dwSize = sizeof cs;
    cs.emType = 1;
    cs.nAlarmInCount = 4;
    cs.pbAlarmInState = in;
    Answer ans(104);
    ans.i32(12, 3).i32(28, 2).i32(44, 1).i32(60, 5).i32(84, 6);
    // Leaves out the first word and places the rest at offset 4, so the size word the bridge sent
    // is kept. The zeros in between fall on the pointer at offset 16 too, so the pointer check
    // below would fail if the answer's pointers were copied back.
    avstandin::SetStateAnswer(19, std::vector<uint8_t>(ans.bytes.begin() + 4, ans.bytes.end()), 4);
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 339, reinterpret_cast<char*>(&cs), sizeof cs, &ret, 100), 1);
    EXPECT_EQ(cs.nAlarmInRetCount, 3);
    EXPECT_EQ(cs.nAlarmOutRetCount, 2);
    EXPECT_EQ(cs.nAlarmBellRetCount, 1);
    EXPECT_EQ(cs.nExAlarmInRetCount, 5);
    EXPECT_EQ(cs.nExAlarmOutRetCount, 6);
    EXPECT_EQ(cs.pbAlarmInState, in) << "pointers stay the caller's";
    auto call = only();
    EXPECT_EQ(call.number, 19);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[3], 0), 104u);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[3], 4), 1);
    EXPECT_EQ(fieldAt<bool*>(call.inputs[3], 16), in);

    // 343: entries read from arrays of the bridge's own, capped at capacity.
    avstandin::Reset();
    tagNET_ACTIVATEDEFENCEAREA_INFO local[2] = {};
    for (auto& e : local) e.dwSize = sizeof e;
    tagNET_ACTIVATEDEFENCEAREA area{};
    area.dwSize = sizeof area;
    area.nAlarmInCount = 2;
    area.pstuAlarmInDefenceAreaInfo = local;
    // A returned count past the capacity.
    avstandin::SetStateAnswer(23, Answer(4).i32(0, 900).bytes, offsetof(tagNET_ACTIVATEDEFENCEAREA, nRetAlarmInCount));
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 343, reinterpret_cast<char*>(&area), sizeof area, &ret, 100), 1);
    EXPECT_EQ(area.nRetAlarmInCount, 900);
    EXPECT_EQ(local[1].nChannel, 0) << "the bridge's cleared entries";
    call = only();
    EXPECT_NE(fieldAt<void*>(call.inputs[3], 16), static_cast<void*>(local)) << "arrays of the bridge's own";
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[3], 4), 2);
    // Every unit of the capacity gets an entry of the bridge's array, also
    // past 65,536.
    avstandin::Reset();
    area.nAlarmInCount = 70000;
    avstandin::SetStateAnswer(23, Answer(4).i32(0, 1).bytes, offsetof(tagNET_ACTIVATEDEFENCEAREA, nRetAlarmInCount));
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 343, reinterpret_cast<char*>(&area), sizeof area, &ret, 100), 1);
    EXPECT_EQ(fieldAt<int32_t>(only().inputs[3], 4), 70000);

    // 345: the door's channel out, its status back.
    avstandin::Reset();
    // The status goes to offset 8, behind the size and the channel. The channel the caller set is
    // checked at offset 4 of the same buffer, which serves for input and output.
    avstandin::SetStateAnswer(25, Answer(4).i32(0, 2).bytes, 8, 12);
    tagNET_DOOR_STATUS_INFO door{sizeof door, 3, 0};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 345, reinterpret_cast<char*>(&door), sizeof door, &ret, 100), 1);
    EXPECT_EQ(door.emStateType, 2);
    EXPECT_EQ(ret, 12);
    EXPECT_EQ(fieldAt<int32_t>(only().inputs[3], 4), 3);

    // 5485: the caller's entries at the stride of its first one's dwSize.
    avstandin::Reset();
    // Two library entries of 24 bytes: value words at 4 and 8, an 8-byte code at 12 and the flag
    // at 20. The code fills its field, so the caller's copy loses its last letter to the
    // terminator.
    Answer codes(48);
    codes.i32(4, 7).i32(8, 8).text(12, "ABCDEFGH").i32(20, 1);
    codes.i32(24 + 4, 9);
    // The last argument is the number of entries the library reports. The caller gets 500 in
    // nRetCount unchanged, though its array has room for 2.
    avstandin::SetStateAnswer(32, codes.bytes, 0, 500);
    struct Wide {
        tagNET_CODEID_INFO info;
        char pad[16];
    } wide[2] = {};
    // Only the first entry states a size, and that size is also the step to the second, so entries
    // wider than tagNET_CODEID_INFO are walked correctly. The second keeps dwSize 0 and so does
    // not receive the library's value 9.
    wide[0].info.dwSize = sizeof(Wide);
    tagNET_GET_CODEID_LIST list{sizeof list, 5, 2, 0, &wide[0].info};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5485, reinterpret_cast<char*>(&list), sizeof list, &ret, 100), 1);
    EXPECT_EQ(list.nRetCount, 500);
    EXPECT_EQ(wide[0].info.nValueA, 7);
    EXPECT_STREQ(wide[0].info.szCode, "ABCDEFG");
    EXPECT_TRUE(wide[0].info.bCodeFlag);
    EXPECT_EQ(reinterpret_cast<tagNET_CODEID_INFO*>(&wide[1])->nValueA, 0) << "entry 1 has no dwSize of its own";
    EXPECT_EQ(fieldAt<int32_t>(only().inputs[3], 4), 5);
    // The library is asked for the caller's whole count, also past 65,536.
    avstandin::Reset();
    avstandin::SetStateAnswer(32, codes.bytes, 0, 1);
    // The array still has two entries, so the answer set above reports just one. The query count
    // is what the library is asked for and must not be cut.
    list.nQueryCount = 70000;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5485, reinterpret_cast<char*>(&list), sizeof list, &ret, 100), 1);
    EXPECT_EQ(fieldAt<int32_t>(only().inputs[3], 8), 70000);
    EXPECT_EQ(list.nRetCount, 1);
    // A first entry of size 1 to 3 takes no entry: the entries' size fields
    // overlapped and the last one lay past the caller's 4-byte array.
    avstandin::Reset();
    avstandin::SetStateAnswer(32, codes.bytes, 0, 4);
    testrecord::GuardedRecord tiny(4, 1);
    ASSERT_TRUE(tiny.ok());
    tiny.put<uint32_t>(0, 1);
    tagNET_GET_CODEID_LIST narrow{sizeof narrow, 0, 4, 0, tiny.as<tagNET_CODEID_INFO>()};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5485, reinterpret_cast<char*>(&narrow), sizeof narrow, &ret, 100), 1);
    EXPECT_EQ(narrow.nRetCount, 4);
    EXPECT_EQ(tiny.get<uint32_t>(0), 1u);

    // 768: the library's status parts, each only when present.
    avstandin::Reset();
    avstandin::MatrixStatus m;
    m.hasValue = true;
    m.value = 44;
    m.hasEntries = true;
    m.entries = {1, 2, 3};
    // The library claims 99 entries but supplies three. The caller's count is capped at 8, and the
    // supplied values keep their places.
    m.entryCountOverride = 99;
    m.hasStates = true;
    m.states = {1, 0, 5};
    avstandin::SetMatrixStatus(m);
    QXDEV_MATRIX_STATUS ms{};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 768, reinterpret_cast<char*>(&ms), sizeof ms, &ret, 100), 1);
    EXPECT_EQ(ms.nValue, 44);
    EXPECT_EQ(ms.nValueCount, 8);
    EXPECT_EQ(ms.nValues[2], 3);
    EXPECT_EQ(ms.nStateCount, 3);
    EXPECT_EQ(ms.byStates[0], 1);
    // States are translated, not copied: 1 stays 1, while 0 becomes 2.
    EXPECT_EQ(ms.byStates[1], 2);
    // This type goes through a library function of its own, so only(), which looks for
    // AV_QueryState, would not find it.
    auto mtx = avstandin::CallsNamed("AV_MTX_QueryStatusInfo");
    ASSERT_EQ(mtx.size(), 1u);
    EXPECT_EQ(mtx[0].number, 4);
    EXPECT_EQ(fieldAt<uint32_t>(mtx[0].inputs[0], 0), 152u);
    // Parts the library leaves out leave the caller's members as they were.
    avstandin::SetMatrixStatus(avstandin::MatrixStatus{});
    // Fresh markers for the second query, whose status has no parts set. The counts 8 and 3
    // expected below are left over from the first query, so ms must not be cleared between the
    // two.
    ms.nValue = 7;
    ms.byStates[5] = 9;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 768, reinterpret_cast<char*>(&ms), sizeof ms, &ret, 100), 1);
    EXPECT_EQ(ms.nValue, 7);
    EXPECT_EQ(ms.nValueCount, 8);
    EXPECT_EQ(ms.nStateCount, 3);
    EXPECT_EQ(ms.byStates[5], 9);
}

TEST_F(BridgeStateTest, VersionedStateRecordsComeBackWithinTheCallersSize)
{
    int ret = 0;
    // 69: the physical address from the answer, through a full-size copy.
    Answer net(516);
    net.text(116, "00:11:22:33:44:55");
    avstandin::SetStateAnswer(11, net.bytes, 0);
    auto iface = std::make_unique<tagQXDEV_NETINTERFACE_INFO>();
    std::memset(iface.get(), 0, sizeof *iface);
    iface->dwSize = sizeof *iface;
    std::strcpy(iface->szName, "eth0");
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 69, reinterpret_cast<char*>(iface.get()), sizeof *iface, &ret, 100), 1);
    EXPECT_STREQ(iface->szPhysicalAddress, "00:11:22:33:44:55");
    EXPECT_STREQ(iface->szName, "eth0") << "the caller's members go back as they were";
    EXPECT_EQ(only().number, 11);

    // 338: lists capped at 16 entries, counts with them.
    avstandin::Reset();
    // The power list has its count at 4 and 12-byte entries from 8; 16 of them end at 200, where
    // the battery count stands. Batteries follow from 204 in 20-byte entries, and 204 + 16 * 20 =
    // 524.
    Answer power(524);
    power.i32(4, 40).i32(8 + 4, 1).i32(8 + 8, 230).i32(200, 2).i32(204 + 4, 77).i32(204 + 8, 1);
    avstandin::SetStateAnswer(14, power.bytes, 0);
    tagQX_POWER_STATUS ps{};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 338, reinterpret_cast<char*>(&ps), sizeof ps, &ret, 100), 1);
    // The record went in with dwSize 0 and is accepted; the query fills in the size itself, unlike
    // type 340, which refuses such a record.
    EXPECT_EQ(ps.dwSize, sizeof ps);
    EXPECT_TRUE(ps.bEnable);
    EXPECT_EQ(ps.nCount, 16);
    EXPECT_TRUE(ps.stuPowers[0].bPowerOn);
    EXPECT_EQ(ps.stuPowers[0].nReserved, 230);
    EXPECT_EQ(ps.nBatteryNum, 2);
    EXPECT_EQ(ps.stuBatteries[0].nPercent, 77);
    EXPECT_TRUE(ps.stuBatteries[0].bCharging);

    // 5475: the channel out, the active flag back.
    avstandin::Reset();
    avstandin::SetStateAnswer(27, Answer(4).i32(0, 1).bytes, 8);
    tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES act{sizeof act, 6, false};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5475, reinterpret_cast<char*>(&act), sizeof act, &ret, 100), 1);
    EXPECT_TRUE(act.bActive);
    EXPECT_EQ(fieldAt<int32_t>(only().inputs[3], 4), 6);

    // 5491: the channel out, the version text cut to 31 and six values back.
    avstandin::Reset();
    Answer lock(68);
    // The 36 letters fill the text field right up to the first value at offset 40, so a copy that
    // looked for a terminator would run into the values. Six value words follow, the last at 60.
    lock.text(4, std::string(36, 'v')).i32(40, 1).i32(60, 6);
    avstandin::SetStateAnswer(34, lock.bytes, 0);
    tagNET_ACCESS_LOCK_VER ver{};
    ver.dwSize = sizeof ver;
    ver.stuIn.nChannel = 2;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5491, reinterpret_cast<char*>(&ver), sizeof ver, &ret, 100), 1);
    EXPECT_EQ(std::string(ver.stuOut.szVersion), std::string(31, 'v'));
    EXPECT_EQ(ver.stuOut.nValues[0], 1);
    EXPECT_EQ(ver.stuOut.nValues[5], 6);
    auto call = only();
    EXPECT_EQ(call.inputs[1], (std::vector<uint8_t>{8, 0, 0, 0, 2, 0, 0, 0}));
    // An older caller that holds only its input block gets nothing back.
    avstandin::Reset();
    avstandin::SetStateAnswer(34, lock.bytes, 0);
    // The buffer ends right after the input block, so there is no output part to write to. The
    // query still succeeds, and the returned length is the caller's own size, not the full
    // record's.
    std::vector<uint8_t> older(4 + sizeof(tagNET_IN_ACCESS_LOCK_VER), 0);
    uint32_t olderSize = static_cast<uint32_t>(older.size());
    std::memcpy(older.data(), &olderSize, 4);
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5491, reinterpret_cast<char*>(older.data()), static_cast<int>(older.size()),
                                   &ret, 100),
              1);
    EXPECT_EQ(ret, static_cast<int>(olderSize));

    // 341 and 342: the caller's capacities and pointers go out.
    avstandin::Reset();
    tagNET_EXALARMCHANNEL_INFO infos[2] = {};
    tagNET_EXALARMCHANNELS ex{};
    ex.dwSize = sizeof ex;
    ex.nExAlarmInCount = 2;
    // A stale count from the caller. It must reach the library as 0, so that a library that writes
    // no count cannot make the old 99 look like an answer.
    ex.nRetExAlarmInCount = 99;
    ex.pstuExAlarmInInfo = infos;
    avstandin::SetStateAnswer(20, Answer(4).i32(0, 5).bytes, offsetof(tagNET_EXALARMCHANNELS, nRetExAlarmInCount));
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 341, reinterpret_cast<char*>(&ex), sizeof ex, &ret, 100), 1);
    EXPECT_EQ(ex.nRetExAlarmInCount, 5);
    call = only();
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[3], 4), 2);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[3], 8), 0) << "returned counts go out as 0";
    // Here the caller's own array is handed to the library, unlike type 343, where the bridge puts
    // in arrays of its own and copies the entries back.
    EXPECT_EQ(fieldAt<void*>(call.inputs[3], 16), static_cast<void*>(infos));
}

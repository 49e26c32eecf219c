// Record sets and the controls that carry records on a device the outside
// library logged in: the library's record layouts the stand-in received,
// records read back from its answers, and the controls' refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "tools/avnetsdk-standin/tests/BridgeFixture.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/include/qxnetsdk_home.h"
#include "netsdk/include/qxnetsdk_recordset.h"
#include "netsdk/include/qxnetsdk_state_ext.h"
#include "tools/avnetsdk-standin/StandIn.h"

using namespace coretest;
using bridgetest::fieldAt;
using talvo::demo::DemoDevice;

namespace {

// The read ends at the field's size, so a text without a terminator comes back at full length.
// That is how the tests notice a missing one: 32 characters instead of the expected 31. A field
// that does not fit in the record gives an empty text.
std::string rtext(const std::vector<uint8_t>& rec, std::size_t offset, std::size_t size)
{
    if (offset + size > rec.size()) return {};
    const char* c = reinterpret_cast<const char*>(rec.data() + offset);
    return std::string(c, strnlen(c, size));
}

// There is no bounds check: the record must already reach at least 4 bytes past the offset.
void rput(std::vector<uint8_t>& rec, std::size_t offset, int32_t v) { std::memcpy(&rec[offset], &v, 4); }

// All six parts differ, so a swapped or shifted part shows: rtime(1) is 2021, 2, 3, 4, 5, 6. Keep
// the base small, or month and day leave their ranges.
NET_TIME rtime(uint32_t base) { return NET_TIME{2020 + base, 1 + base, 2 + base, 3 + base, 4 + base, 5 + base}; }

class BridgeRecordTest : public bridgetest::BridgeLoggedInTest {
protected:
    void SetUp() override
    {
        BridgeLoggedInTest::SetUp();
        if (!HasFatalFailure()) logIn({true, 0, 0, "x", 4, 0, 0, 0, 0});
    }
    avstandin::Call onlyControl()
    {
        auto calls = avstandin::CallsNamed("AV_ControlDevice");
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? avstandin::Call{} : calls[0];
    }
};

}  // namespace

TEST_F(BridgeRecordTest, InsertedCardGoesInTheLibrarysLayoutAndItsNumberComesBack)
{
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    std::memset(card.get(), 0, sizeof *card);
    card->dwSize = sizeof *card;
    card->stuCreateTime = rtime(1);
    std::strcpy(card->szCardNo, "CARD-0001");
    std::memset(card->szUserID, 'U', sizeof card->szUserID);  // unterminated
    card->emStatus = 2;
    card->emCardType = 3;
    std::strcpy(card->szPassword, "p@ss word");
    card->nDoorNum = 2;
    // Later entries of the arrays are filled to check the spacing too: door 1 is expected at 184,
    // and time section 31 at 312 + 4 * 31 = 436, right before the next field at 440.
    card->nDoors[1] = 7;
    card->nTimeSectionNum = 1;
    card->nTimeSections[31] = 9;
    card->nUseTime = 5;
    card->stuValidDateStart = rtime(2);
    card->stuValidDateEnd = rtime(3);
    card->bIsValid = true;
    card->stuFingerprint.dwSize = sizeof card->stuFingerprint;
    card->stuFingerprint.nParam1 = 11;
    card->stuFingerprint.nParam2 = 12;
    card->bFirstEnter = true;
    std::strcpy(card->szCardName, "the holder's name");
    card->bHandicap = true;
    // Bytes 0 and 20 of the extension are expected at 552 and 572, that is at 552 plus their
    // index.
    card->byExtension[0] = 0x21;
    card->byExtension[20] = 0x22;
    tagNET_CTRL_RECORDSET_INSERT_PARAM ins{};
    ins.dwSize = sizeof ins;
    ins.stuInsertInput = {sizeof ins.stuInsertInput, NET_RECORD_ACCESSCTLCARD, card.get(), sizeof *card};
    ins.stuInsertResult.dwSize = sizeof ins.stuInsertResult;
    std::vector<uint8_t> recNo(4);
    rput(recNo, 0, 4711);
    avstandin::SetControlAnswer(recNo, 68);
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 256, &ins, 100), 1);
    EXPECT_EQ(ins.stuInsertResult.nRecNo, 4711);
    auto call = onlyControl();
    EXPECT_EQ(call.number, 12);
    // The wait time is put together from its two low bytes, recorded as separate inputs: 0xB8 +
    // (0x0B << 8) = 184 + 2816 = 3000. The caller's own 100 is not what the library gets.
    EXPECT_EQ(call.inputs[3].at(0) | (call.inputs[5].at(0) << 8), 3000) << "wait 3,000 ms";
    // This 24-byte record wraps the card: its own size at 0, the kind at 4, the record's address
    // at 8 and the record's size at 16. The card itself is recorded as input 4.
    const auto& param = call.inputs[1];
    EXPECT_EQ(fieldAt<uint32_t>(param, 0), 24u);
    EXPECT_EQ(fieldAt<int32_t>(param, 4), 1) << "library kind of a card";
    EXPECT_EQ(fieldAt<int32_t>(param, 16), 1600);
    const auto& lib = call.inputs[4];
    ASSERT_EQ(lib.size(), 1600u);
    // A time takes 32 bytes in the library's layout: its size, six parts of 4 bytes and room at
    // the end that is not checked here. The first starts at 8, so the year is at 12 and the sixth
    // part at 12 + 5 * 4 = 32, and the card number follows at 40.
    EXPECT_EQ(fieldAt<uint32_t>(lib, 8), 32u) << "time block size";
    EXPECT_EQ(fieldAt<uint32_t>(lib, 12), 2021u);
    EXPECT_EQ(fieldAt<uint32_t>(lib, 32), 6u) << "the sixth part";
    EXPECT_EQ(rtext(lib, 40, 32), "CARD-0001");
    EXPECT_EQ(rtext(lib, 72, 32), std::string(31, 'U')) << "cut and terminated";
    EXPECT_EQ(fieldAt<int32_t>(lib, 104), 2);
    EXPECT_EQ(fieldAt<int32_t>(lib, 108), 3);
    EXPECT_EQ(rtext(lib, 112, 64), "p@ss word") << "the password as given";
    EXPECT_EQ(fieldAt<int32_t>(lib, 176), 2);
    EXPECT_EQ(fieldAt<int32_t>(lib, 184), 7);
    EXPECT_EQ(fieldAt<int32_t>(lib, 312 + 4 * 31), 9);
    EXPECT_EQ(fieldAt<int32_t>(lib, 440), 5);
    // The validity times are two more such blocks, at 444 and 476, so their years are at 448 and
    // 480 and the valid flag follows at 508.
    EXPECT_EQ(fieldAt<uint32_t>(lib, 448), 2022u);
    EXPECT_EQ(fieldAt<uint32_t>(lib, 480), 2023u);
    EXPECT_EQ(fieldAt<int32_t>(lib, 508), 1);
    // The fingerprint part is a nested block with a size of its own, 24 bytes from 512 to 536.
    EXPECT_EQ(fieldAt<uint32_t>(lib, 512), 24u);
    EXPECT_EQ(fieldAt<int32_t>(lib, 516), 11);
    EXPECT_EQ(fieldAt<int32_t>(lib, 520), 12);
    EXPECT_EQ(fieldAt<int32_t>(lib, 536), 1);
    EXPECT_EQ(fieldAt<int32_t>(lib, 540), 1);
    EXPECT_EQ(fieldAt<int32_t>(lib, 544), 0);
    EXPECT_EQ(fieldAt<int32_t>(lib, 552), 0x21);
    EXPECT_EQ(fieldAt<int32_t>(lib, 572), 0x22);
    // The whole record is searched, zero bytes included, because the name must not turn up at any
    // offset.
    std::string all(lib.begin(), lib.end());
    EXPECT_EQ(all.find("holder"), std::string::npos) << "the card name is not sent";

    // A failed insert: the library's error, no number.
    avstandin::Reset();
    avstandin::SetResult("AV_ControlDevice", 0);
    avstandin::SetLastError(0x80000044u);
    // The -1 is set beforehand so that a number written in spite of the failure would be seen.
    ins.stuInsertResult.nRecNo = -1;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 414, &ins, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000044u);
    EXPECT_EQ(ins.stuInsertResult.nRecNo, -1);
    // Control 414 carries the same insert parameter as 256 but becomes the library's 21 instead of
    // 12.
    EXPECT_EQ(onlyControl().number, 21);
}

TEST_F(BridgeRecordTest, OtherRecordKindsGoInTheirLayouts)
{
    // Insert: an announcement with texts at their limits.
    tagNET_RECORD_ANNOUNCEMENT_INFO notice{};
    notice.dwSize = sizeof notice;
    notice.stuTime3 = rtime(4);
    // These texts fill their fields without a terminator. The library's fields are as long, so the
    // last character has to give way: 63 of 64 and 15 of 16 remain.
    std::memset(notice.szText1, 'a', sizeof notice.szText1);
    std::memset(notice.szText3, 'c', sizeof notice.szText3);
    notice.nValue2 = 8;
    tagNET_CTRL_RECORDSET_INSERT_PARAM ins{};
    ins.dwSize = sizeof ins;
    ins.stuInsertInput = {sizeof ins.stuInsertInput, NET_RECORD_ANNOUNCEMENT, &notice, sizeof notice};
    ins.stuInsertResult.dwSize = sizeof ins.stuInsertResult;
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 256, &ins, 100), 1);
    auto call = onlyControl();
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 8);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 16), 448);
    EXPECT_EQ(rtext(call.inputs[4], 72, 64), std::string(63, 'a'));
    EXPECT_EQ(rtext(call.inputs[4], 392, 16), std::string(15, 'c'));
    // The third time block begins at 408, which puts its year at 412 and the second value at 444,
    // the last word of the 448 bytes.
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[4], 412), 2024u);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[4], 444), 8);

    // Update: a holiday of an older, shorter caller (its text not covered).
    avstandin::Reset();
    tagNET_RECORDSET_HOLIDAY holiday{};
    // The record's own dwSize says how much of it the caller knows. It ends before szText here, so
    // the text must not be read, although the buffer size given with the parameter covers the
    // whole structure.
    holiday.dwSize = offsetof(tagNET_RECORDSET_HOLIDAY, szText);
    holiday.nRecNo = 33;
    holiday.nListNum = 2;
    holiday.nList[31] = 6;
    holiday.bFlag = true;
    std::strcpy(holiday.szText, "never read");
    tagNET_CTRL_RECORDSET_PARAM upd{sizeof upd, NET_RECORD_ACCESSCTLHOLIDAY, &holiday, sizeof holiday};
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 257, &upd, 100), 1);
    call = onlyControl();
    EXPECT_EQ(call.number, 13);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 4);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 16), 240);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[4], 4), 33);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[4], 8), 2);
    // Entry 31 of the list lies 31 * 4 = 124 bytes after the list's start at 12.
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[4], 12 + 124), 6);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[4], 204), 1);
    EXPECT_EQ(rtext(call.inputs[4], 208, 32), "") << "past the caller's dwSize";

    // An announcement is updated as it is inserted, in its own layout.
    avstandin::Reset();
    tagNET_CTRL_RECORDSET_PARAM updNotice{sizeof updNotice, NET_RECORD_ANNOUNCEMENT, &notice, sizeof notice};
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 415, &updNotice, 100), 1);
    call = onlyControl();
    EXPECT_EQ(call.number, 22);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 8);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 16), 448);
    EXPECT_EQ(rtext(call.inputs[4], 72, 64), std::string(63, 'a'));
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[4], 444), 8);

    // A kind without a library layout is not carried.
    avstandin::Reset();
    upd.emType = 1;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 415, &upd, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED);
    EXPECT_TRUE(avstandin::Calls().empty());

    // Remove: the caller's record number, 4 bytes; clear: no record.
    avstandin::Reset();
    tagNET_RECORDSET_ACCESS_CTL_PWD pwd{};
    pwd.dwSize = sizeof pwd;
    pwd.nRecNo = 12;
    tagNET_CTRL_RECORDSET_PARAM rm{sizeof rm, NET_RECORD_ACCESSCTLPWD, &pwd, sizeof pwd};
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 258, &rm, 100), 1);
    call = onlyControl();
    EXPECT_EQ(call.number, 14);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 2);
    EXPECT_EQ(fieldAt<void*>(call.inputs[1], 8), static_cast<void*>(&pwd));
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 16), 4);
    avstandin::Reset();
    // The parameter still points to the password record. Clearing a set needs none, so the bridge
    // has to pass a null pointer in its place.
    rm.emType = NET_RECORD_ACCESSCTLCARDREC;
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 259, &rm, 100), 1);
    call = onlyControl();
    EXPECT_EQ(call.number, 15);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 3);
    EXPECT_EQ(fieldAt<void*>(call.inputs[1], 8), nullptr);

    // Null and zero-sized parameters and records make no call.
    avstandin::Reset();
    tagNET_CTRL_RECORDSET_PARAM empty{};
    tagNET_CTRL_RECORDSET_PARAM noRecord{sizeof noRecord, NET_RECORD_ACCESSCTLPWD, nullptr, 0};
    // The pairs cover a null parameter (256 and 259), a parameter with size 0 (257) and a proper
    // parameter whose record is null (258 and 257). All are refused with the same error.
    for (auto [type, p] : {std::pair<int, void*>{256, nullptr}, {257, &empty}, {258, &noRecord}, {259, nullptr},
                           {257, &noRecord}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CLIENT_ControlDevice(m_login, type, p, 100), 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    }
    EXPECT_TRUE(avstandin::Calls().empty());
}

TEST_F(BridgeRecordTest, RecordReadsComeBackThroughTheLibrarysLayouts)
{
    // The library's card: flags as words, texts filling their fields.
    std::vector<uint8_t> lib(1600, 0);
    rput(lib, 0, 1600);
    rput(lib, 4, 99);  // the library's own number
    rput(lib, 12, 2030);
    // Texts without a terminator are tried in this direction too: 32 and 64 characters have to
    // come back as 31 and 63, so the caller's fields stay terminated.
    std::memset(&lib[40], 'N', 32);
    std::memset(&lib[112], 'P', 64);
    // A flag is a whole word for the library and any value but 0 counts as set, so this 5 has to
    // become 1.
    rput(lib, 508, 5);
    rput(lib, 516, 61);
    rput(lib, 540, 1);
    rput(lib, 544, 0);
    rput(lib, 556, 0x77);
    // State 24 is what the library is asked for when the caller queries 344, so the answer has to
    // be stored under that number.
    avstandin::SetStateAnswer(24, lib, 0);
    auto card = std::make_unique<tagNET_RECORDSET_ACCESS_CTL_CARD>();
    std::memset(card.get(), 0, sizeof *card);
    card->dwSize = sizeof *card;
    card->stuFingerprint.dwSize = sizeof card->stuFingerprint;
    // The number goes both ways: 17 is sent to say which record is wanted, and the library's 99
    // replaces it.
    card->nRecNo = 17;
    // The library's layout has no place for the card name, so the read must leave the caller's
    // text alone.
    std::strcpy(card->szCardName, "kept");
    tagNET_CTRL_RECORDSET_PARAM p{sizeof p, NET_RECORD_ACCESSCTLCARD, card.get(), sizeof *card};
    int ret = 0;
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 344, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 1);
    // The returned length is the size of the parameter, not that of the card behind it.
    EXPECT_EQ(ret, static_cast<int>(sizeof p));
    EXPECT_EQ(card->nRecNo, 99);
    EXPECT_EQ(card->stuCreateTime.dwYear, 2030u);
    EXPECT_EQ(std::string(card->szCardNo), std::string(31, 'N'));
    EXPECT_EQ(std::string(card->szPassword), std::string(63, 'P'));
    EXPECT_EQ(card->bIsValid, 1);
    EXPECT_EQ(card->stuFingerprint.nParam1, 61);
    EXPECT_EQ(card->bHandicap, 1);
    EXPECT_EQ(card->byExtension[4], 0x77);
    EXPECT_STREQ(card->szCardName, "kept");
    auto calls = avstandin::CallsNamed("AV_QueryState");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, 24);
    EXPECT_EQ(fieldAt<int32_t>(calls[0].inputs[3], 4), 1);
    EXPECT_EQ(fieldAt<int32_t>(calls[0].inputs[3], 16), 0);
    const auto& asked = calls[0].inputs[4];
    EXPECT_EQ(fieldAt<int32_t>(asked, 4), 17) << "the caller's record number";
    // The nested blocks of the request carry their sizes, 32 for a time and 24 for the
    // fingerprint, even though the bridge is asking for their content.
    EXPECT_EQ(fieldAt<uint32_t>(asked, 8), 32u);
    EXPECT_EQ(fieldAt<uint32_t>(asked, 512), 24u);

    // The extended read: state 33, the extra flag and extension bytes go out.
    avstandin::Reset();
    card->bExtraFlag = true;
    // Ascending bytes make the order visible. Bytes 8 to 15 are read at 560 as one little-endian
    // number, lowest byte first, which gives 0x0F0E0D0C0B0A0908, and bytes 16 to 19 follow at 568
    // as 0x13121110.
    for (int i = 8; i < 20; ++i) card->byExtension[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 5490, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 1);
    calls = avstandin::CallsNamed("AV_QueryState");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, 33);
    EXPECT_EQ(fieldAt<int32_t>(calls[0].inputs[3], 16), 8);
    EXPECT_EQ(fieldAt<int32_t>(calls[0].inputs[4], 544), 1);
    EXPECT_EQ(fieldAt<uint64_t>(calls[0].inputs[4], 560), 0x0F0E0D0C0B0A0908ull);
    EXPECT_EQ(fieldAt<uint32_t>(calls[0].inputs[4], 568), 0x13121110u);
    // Just the kind is changed. The extended query takes cards, while the plain query 344 further
    // down reads other kinds as well.
    p.emType = NET_RECORD_ACCESSCTLPWD;
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 5490, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 0)
        << "only cards";

    // A card record and a holiday read back into shorter caller versions.
    avstandin::Reset();
    std::vector<uint8_t> rec(480, 0);
    rput(rec, 0, 480);
    std::memset(&rec[440], 'Z', 32);  // unterminated in the library's record
    // Again a flag that is neither 0 nor 1; it has to arrive as true.
    rput(rec, 136, 3);
    rput(rec, 476, 5);
    avstandin::SetStateAnswer(24, rec, 0);
    tagNET_RECORDSET_ACCESS_CTL_CARDREC cardRec{};
    cardRec.dwSize = sizeof cardRec;
    p = {sizeof p, NET_RECORD_ACCESSCTLCARDREC, &cardRec, sizeof cardRec};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 344, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 1);
    EXPECT_EQ(std::string(cardRec.szText5), std::string(31, 'Z'));
    EXPECT_TRUE(cardRec.bFlag);
    EXPECT_EQ(cardRec.nValue5, 5);

    avstandin::Reset();
    std::vector<uint8_t> hol(240, 0);
    rput(hol, 0, 240);
    rput(hol, 8, 3);
    std::memcpy(&hol[208], "Festival", 8);
    avstandin::SetStateAnswer(24, hol, 0);
    tagNET_RECORDSET_HOLIDAY holiday{};
    // The size covers 4 bytes of the text, so it is a partly known field. Such a field is left out
    // whole: copying what fits would put "Fest" over "mine". The list number before it is still
    // read.
    holiday.dwSize = offsetof(tagNET_RECORDSET_HOLIDAY, szText) + 4;  // ends inside szText
    std::strcpy(holiday.szText, "mine");
    p = {sizeof p, NET_RECORD_ACCESSCTLHOLIDAY, &holiday, sizeof holiday};
    ASSERT_EQ(CLIENT_QueryDevState(m_login, 344, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 1);
    EXPECT_EQ(holiday.nListNum, 3);
    EXPECT_STREQ(holiday.szText, "mine") << "a text past the caller's dwSize stays as it was";

    // A failed read: the library's error.
    avstandin::Reset();
    avstandin::SetStateAnswer(24, {}, 0, -1, 0);
    avstandin::SetLastError(0x80000031u);
    // The length is set to 0 first, so that the check below can tell it was written by the failed
    // call.
    ret = 0;
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 344, reinterpret_cast<char*>(&p), sizeof p, &ret, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000031u);
    EXPECT_EQ(ret, static_cast<int>(sizeof p)) << "set whether the read succeeded or not";
}

TEST_F(BridgeRecordTest, AlarmAndDoorControlsCarryTheirRecords)
{
    // 236: the event name by alarm kind; kind 3 and kinds above 4 refused.
    tagNET_CTRL_CLEAR_ALARM clear{};
    clear.dwSize = sizeof clear;
    clear.nChannelID = 2;
    clear.szDevPwd = "pw";
    // The index is the alarm kind. Kind 3 has no name and kind 5 lies past the end of the array,
    // which is why the loop leaves both before it reaches names[kind].
    const char* names[] = {"AlarmLocal", "AlarmExtended", "TemperatureAlarm", nullptr, "RCEmergencyCall"};
    for (int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        avstandin::Reset();
        clear.emAlarmType = kind;
        int ok = CLIENT_ControlDevice(m_login, 236, &clear, 100);
        if (kind == 3 || kind == 5) {
            EXPECT_EQ(ok, 0);
            // The two refusals differ: kind 3 is known but not supported, while a kind beyond the
            // list is an illegal parameter.
            EXPECT_EQ(CLIENT_GetLastError(), kind == 3 ? NET_UNSUPPORTED : NET_ILLEGAL_PARAM);
            EXPECT_TRUE(avstandin::Calls().empty());
            continue;
        }
        ASSERT_EQ(ok, 1);
        auto call = onlyControl();
        EXPECT_EQ(call.number, 8);
        EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 2);
        // Addresses are compared here, not texts: the caller's password pointer is handed on as it
        // is.
        EXPECT_EQ(fieldAt<const char*>(call.inputs[1], 8), clear.szDevPwd);
        EXPECT_EQ(std::string(call.inputs[4].begin(), call.inputs[4].end()), names[kind]);
    }
    tagNET_CTRL_CLEAR_ALARM zero{};
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 236, &zero, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_INVALID_DWSIZE);

    // 265: a refused arming gives back the sources and links, capped.
    avstandin::Reset();
    auto arm = std::make_unique<tagCTRL_ARM_DISARM_PARAM_EX>();
    std::memset(arm.get(), 0, sizeof *arm);
    arm->dwSize = sizeof *arm;
    arm->stuIn.dwSize = sizeof arm->stuIn;
    arm->stuIn.emState = 1;
    arm->stuIn.szDevPwd = "1234";
    arm->stuIn.emSceneMode = 2;
    arm->stuOut.dwSize = sizeof arm->stuOut;
    // The answer is laid out as a source count at 4, sources from 8, a link count at 1032 and
    // links from 1036. Both lists have room for 256 entries: 8 + 256 * 4 = 1032 and 1036 + 256 * 4
    // = 2060.
    std::vector<uint8_t> answer(2060, 0);
    // The count claims 5000 sources, far more than the list holds. Taken at its word it would lead
    // past the end, so it has to be cut to 256.
    rput(answer, 4, 5000);
    rput(answer, 8, 41);
    rput(answer, 1032, 2);
    rput(answer, 1036, 51);
    avstandin::SetControlAnswer(answer, 72);
    // The control fails and still has an answer. The bridge must copy the sources and links out
    // before it reports the failure, as they tell the caller what stood in the way.
    avstandin::SetResult("AV_ControlDevice", 0);
    avstandin::SetLastError(0x80000090u);
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 265, arm.get(), 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), 0x80000090u);
    EXPECT_EQ(arm->stuOut.dwSourceNum, 256u);
    EXPECT_EQ(arm->stuOut.nSource[0], 41);
    EXPECT_EQ(arm->stuOut.dwLinkNum, 2u);
    EXPECT_EQ(arm->stuOut.nLink[0], 51);
    auto call = onlyControl();
    EXPECT_EQ(call.number, 24);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 1);
    EXPECT_EQ(fieldAt<const char*>(call.inputs[1], 8), arm->stuIn.szDevPwd);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 16), 2);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[2], 72), 2060u);

    // 424: an entry without a size is refused, nothing sent.
    avstandin::Reset();
    auto files = std::make_unique<tagNET_CTRL_UPDATE_FILES>();
    std::memset(files.get(), 0, sizeof *files);
    files->dwSize = sizeof *files;
    files->nFileCount = 2;
    // Just the first of the two entries gets its size. The second is found lacking before anything
    // is sent, so a good first entry does not go out alone.
    files->stuFileInfo[0].dwSize = sizeof files->stuFileInfo[0];
    std::strcpy(files->stuFileInfo[0].szFilePath, "/a.wav");
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 424, files.get(), 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_INVALID_DWSIZE);
    EXPECT_TRUE(avstandin::Calls().empty());
    files->stuFileInfo[1].dwSize = sizeof files->stuFileInfo[1];
    std::strcpy(files->stuFileInfo[1].szFilePath, "/b.wav");
    files->stuFileInfo[1].emAction = 2;
    files->stuFileInfo[1].bSaveFlag = true;
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 424, files.get(), 100), 1);
    call = onlyControl();
    EXPECT_EQ(call.number, 27);
    // The record has a fixed length whatever the file count: 8 + 32 * 272 = 8712 bytes. Entry 1
    // therefore starts at 8 + 272 = 280, with its size at 0, the path at 4, the action at 264 and
    // the flag at 268.
    ASSERT_EQ(call.inputs[1].size(), 8712u);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 4), 2);
    EXPECT_EQ(fieldAt<uint32_t>(call.inputs[1], 8 + 272), 272u);
    EXPECT_EQ(rtext(call.inputs[1], 8 + 272 + 4, 260), "/b.wav");
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 8 + 272 + 264), 2);
    EXPECT_EQ(fieldAt<int32_t>(call.inputs[1], 8 + 272 + 268), 1);

    // The plainer records.
    int32_t alarmCtl[3] = {0, 5, 1};
    __CTRL_ARM_DISARM_PARAM armPlain{};
    armPlain.bState = 2;
    armPlain.szDevPwd = "pw";
    tagNET_CTRL_START_PLAYAUDIO play{};
    play.dwSize = sizeof play;
    // The path fills its field without a terminator, as the user ID below does, so the table can
    // check that the last byte becomes 0.
    std::memset(play.szAudioPath, 'f', sizeof play.szAudioPath);
    int32_t bypassLocal[2] = {1, 2};
    tagNET_CTRL_SET_BYPASS bypass{sizeof bypass, "pw", 3, 2, bypassLocal, 0, nullptr};
    tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE active{sizeof active, 4, true};
    tagNET_CTRL_RESTORE_DEFAULT restore{sizeof restore, "Encode&&Network"};
    tagNET_CTRL_CAPTURE_FINGER_PRINT finger{};
    finger.dwSize = sizeof finger;
    finger.nChannelID = 6;
    std::memset(finger.szUserID, 'u', sizeof finger.szUserID);
    tagNET_CTRL_LOWRATEWPAN_MODIFY wpan{};
    wpan.dwSize = sizeof wpan;
    wpan.stuCodeIDInfo = {sizeof(tagNET_CODEID_INFO), 7, 8, "ABCDEFG", true};
    struct {
        uint32_t dwSize;
        int32_t nValue;
    } remove{8, 13};
    // Each row gives the SDK's control, the library's number for it, some values with their
    // offsets and the record's size. Text fields are checked at their end: the path starts at 4
    // and is 260 long, so byte 258 is still an 'f' and byte 259 the terminator.
    struct Case {
        int type;
        void* param;
        int libType;
        std::vector<std::pair<std::size_t, int64_t>> words;  // offset in the library's record, 32-bit value
        std::size_t size;
    } cases[] = {
        {101, alarmCtl, 18, {{4, 5}, {8, 1}}, 12},
        {228, &armPlain, 10, {{16, 2}}, 24},
        {250, &play, 3, {{4 + 258, 'f'}, {4 + 259, 0}}, 264},
        {255, &bypass, 11, {{16, 3}, {20, 2}}, 48},
        {261, &active, 17, {{4, 4}, {8, 1}}, 12},
        {407, &restore, 2, {}, 16},
        {416, &finger, 23, {{4, 6}, {8 + 30, 'u'}, {8 + 31, 0}}, 40},
        {420, &remove, 25, {{4, 13}}, 8},
        {421, &wpan, 26, {{4, 24}, {8, 7}, {12, 8}, {24, 1}}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        avstandin::Reset();
        ASSERT_EQ(CLIENT_ControlDevice(m_login, c.type, c.param, 100), 1);
        auto one = onlyControl();
        EXPECT_EQ(one.number, c.libType);
        ASSERT_EQ(one.inputs[1].size(), c.size);
        // The bridge writes the size itself: for control 101 the caller's first word is 0, and 12
        // is expected in the library's record.
        EXPECT_EQ(fieldAt<uint32_t>(one.inputs[1], 0), c.size);
        for (auto [offset, value] : c.words) {
            // These three values are compared as single bytes, because a 32-bit read inside a text
            // would take in the neighbouring characters. A new row that expects a whole word of 0,
            // 102 or 117 would have just its first byte checked.
            if (value == 'f' || value == 'u' || value == 0)
                EXPECT_EQ(one.inputs[1].at(offset), value) << offset;
            else
                EXPECT_EQ(fieldAt<int32_t>(one.inputs[1], offset), value) << offset;
        }
    }
    avstandin::Reset();
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 407, &restore, 100), 1);
    // Pointers do not fit the table's 32-bit comparison, so they are checked apart. The caller's
    // own addresses are expected, not copies.
    EXPECT_EQ(fieldAt<const char*>(onlyControl().inputs[1], 8), restore.szCfgNames);
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 255, &bypass, 100), 1);
    EXPECT_EQ(fieldAt<const int32_t*>(avstandin::CallsNamed("AV_ControlDevice").at(1).inputs[1], 24), bypassLocal);

    // Their refusals make no call.
    avstandin::Reset();
    __CTRL_ARM_DISARM_PARAM noPwd{};
    tagNET_CTRL_SET_BYPASS bypassNoPwd{sizeof bypassNoPwd, nullptr, 1, 0, nullptr, 0, nullptr};
    tagNET_CTRL_CAPTURE_FINGER_PRINT fingerZero{};
    tagNET_CTRL_LOWRATEWPAN_MODIFY wpanInnerZero{};
    // The outer size is right and the inner one is 0, so the refusal shows that the nested
    // structure's size is checked as well.
    wpanInnerZero.dwSize = sizeof wpanInnerZero;
    struct Refused {
        int type;
        void* param;
        uint32_t error;
    } refused[] = {{101, nullptr, NET_ILLEGAL_PARAM},          {228, &noPwd, NET_ILLEGAL_PARAM},
                   {255, &bypassNoPwd, NET_ILLEGAL_PARAM},     {416, nullptr, NET_ILLEGAL_PARAM},
                   {416, &fingerZero, NET_ERROR_INVALID_DWSIZE}, {420, nullptr, NET_ILLEGAL_PARAM},
                   {421, &wpanInnerZero, NET_ERROR_INVALID_DWSIZE}, {265, nullptr, NET_ILLEGAL_PARAM},
                   {424, nullptr, NET_ILLEGAL_PARAM}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(CLIENT_ControlDevice(m_login, r.type, r.param, 100), 0);
        EXPECT_EQ(CLIENT_GetLastError(), r.error);
    }
    EXPECT_TRUE(avstandin::Calls().empty());
}

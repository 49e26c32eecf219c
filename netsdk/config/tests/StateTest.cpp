// Device states through CLIENT_QueryDevState against the demo device: the
// type table, the state replies as golden rows, grouped states, disks, talk
// formats, the software version and the encode capabilities.
#include "netsdk/config/tests/StateTestUtil.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "netsdk/include/qxnetsdk_requests.h"

using namespace configtest;
using talvo::demo::StateServices;

namespace {

// 2026-03-14 09:30:15 packed, the year as an offset from 2000.
constexpr uint32_t kPacked = (26u << 26) | (3u << 22) | (14u << 17) | (9u << 12) | (30u << 6) | 15u;

// The closing check that the state services recorded no request proves that these refusals happen
// before sending, so a query that does reach them belongs in another test.
TEST_F(StateTest, TheTypeTableRefusesBeforeSending)
{
    // Type 71 below is refused because these 64 bytes are less than one of its records; a larger
    // buffer would change what that case tests.
    std::vector<char> buf(64);
    int got = 0;
    for (int t : {0, -1, 61, 77, 78, 5490, 5491, 93, 4098, 5494})
        EXPECT_EQ(query(t, buf, &got), code(NET_ILLEGAL_PARAM)) << t;
    // These types are refused with a different code from the list above. The two lists stay apart
    // so that a type moving from one group to the other shows up.
    for (int t : {345, 5477, 5478, 5479, 5484, 5485}) EXPECT_EQ(query(t, buf, &got), code(NET_NOT_SUPPORTED)) << t;
    // States of modules that are not built answer as an unsupported device.
    EXPECT_EQ(query(72, buf, &got), code(NET_UNSUPPORTED));
    // The composite channels need room for one whole record.
    EXPECT_EQ(query(71, buf, &got), code(NET_ILLEGAL_PARAM));
    // The call state reaches device control, which refuses a record of size 0.
    EXPECT_EQ(query(5487, buf, &got), code(NET_ERROR_INVALID_DWSIZE));
    // An empty vector gives length 0 and may give a null data pointer, so the refusal has to come
    // before the buffer is touched.
    std::vector<char> none;
    EXPECT_EQ(query(1, none, &got), code(NET_ILLEGAL_PARAM));
    // Called directly in order to pass a null pointer for the returned length. A failure then
    // shows in two steps: the call returns 0, and the last error holds the plain SDK code, not the
    // form that code() builds for results of query.
    EXPECT_EQ(CLIENT_QueryDevState(m_login, 1, buf.data(), 64, nullptr, 100), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // Short buffers, by type.
    struct Short {
        int type;
        int size;
        uint32_t code;
    };
    // Each size is one byte short of what its type needs, for example 47 against the 48 of a state
    // item and 387 against the 388 of the smaller disk list. The code for a short buffer depends
    // on the type, so it is part of the row.
    for (const Short s : {Short{12, 47, NET_INSUFFICIENT_BUFFER}, Short{5, 11, NET_ILLEGAL_PARAM},
                          Short{6, 15, NET_ILLEGAL_PARAM}, Short{4, 387, NET_ILLEGAL_PARAM},
                          Short{9, static_cast<int>(sizeof(QXDEV_TALKFORMAT_LIST)) - 1, NET_INSUFFICIENT_BUFFER},
                          Short{15, static_cast<int>(sizeof(QXDEV_SOFTWARE_VERSION)) - 1, NET_INSUFFICIENT_BUFFER},
                          Short{17, static_cast<int>(sizeof(QXDEV_DSP_ENCODE_CAPS)) - 1, NET_INSUFFICIENT_BUFFER},
                          Short{14, 135, NET_INSUFFICIENT_BUFFER}, Short{46, 255, NET_ILLEGAL_PARAM}}) {
        std::vector<char> b(static_cast<std::size_t>(s.size));
        // A start value other than 0 shows that a refused query clears the returned length and
        // does not merely leave it alone.
        got = 7;
        EXPECT_EQ(query(s.type, b, &got), code(s.code)) << s.type;
        EXPECT_EQ(got, 0) << s.type;
    }
    EXPECT_TRUE(m_states.requests().empty());
}

// One state reply and what the caller gets from it.
struct Golden {
    const char* name;
    int type;
    // Puts the reply into the demo device. The loop runs it right before the query, so it must set
    // up everything its row depends on.
    std::function<void(StateServices&)> device;
    // The length of the caller's buffer. It can also choose the form of the answer: type 1 gives
    // 136 bytes for a buffer of 200 and 56 bytes for one of 80.
    int size;
    // The value of the length variable when the query starts. It matters for type 12, which sends
    // it to the device as the request's parameter.
    int entry;
    uint32_t result;  // 0 or the SDK code
    // The length expected after the call, compared on failures too: a state item with a bad status
    // still reports 48, a dropped reply reports 0.
    int returned;
    // May be null when the code and the length say enough; the loop tests for that before calling
    // it.
    std::function<void(const std::vector<char>&)> check;
};

// Each row installs one reply, queries once and compares code, length and bytes. A row called
// "dropped" expects NET_NETWORK_ERROR, because a reply of the wrong form is not taken as the
// answer and the wait runs out.
TEST_F(StateTest, StateRepliesAsGoldenRows)
{
    // The sizes in the row names are 32 more than the body: these six words are 24 bytes and make
    // the 56-byte item, nine words make 68 and ten make 72. The words are the packed time, four
    // values and the code.
    const std::string item56 = u32s({kPacked, 11, 12, 13, 14, 1});
    // Rows are filled by position, so their order must follow the members of Golden. In the
    // channel value rows the first field is the channel and the third its value: "3:0:512&& 1:0:7
    // &&2:1:9" gives 0, 7, 0, 512, where the entry with middle field 1 leaves channel 2 at 0.
    const std::vector<Golden> rows = {
        {"item 56 bytes, timed", 12, [&](StateServices& s) { s.setStateReply(4, item56); }, 48, 9, 0, 48,
         [](const std::vector<char>& b) {
             // The bytes are copied into a local record and not read through a cast pointer, since
             // a char buffer holds no such object and need not be aligned for one.
             QXDEV_STATE_ITEM i{};
             std::memcpy(&i, b.data(), sizeof i);
             EXPECT_EQ(i.bActive, 1);
             EXPECT_EQ(i.wCode, 1);
             // The year stays the packed offset, 26, and is not turned into 2026. The action event
             // of type 4097 below does carry the full year.
             EXPECT_EQ(i.nYear, 26);
             EXPECT_EQ(i.nMonth, 3);
             EXPECT_EQ(i.nDay, 14);
             EXPECT_EQ(i.nHour, 9);
             EXPECT_EQ(i.nMinute, 30);
             EXPECT_EQ(i.nSecond, 15);
             // The four values differ from each other so that a swapped or shifted copy cannot
             // pass.
             EXPECT_EQ(i.dwValue[0], 11u);
             EXPECT_EQ(i.dwValue[3], 14u);
         }},
        {"item 56 bytes, code 4", 12, [](StateServices& s) { s.setStateReply(4, u32s({kPacked, 1, 2, 3, 4, 4})); },
         48, 0, 0, 48,
         [](const std::vector<char>& b) {
             QXDEV_STATE_ITEM i{};
             std::memcpy(&i, b.data(), sizeof i);
             EXPECT_EQ(i.bActive, 1);  // the code was not 0
             EXPECT_EQ(i.wCode, 0);
             EXPECT_EQ(i.nYear, 0);  // only code 1 carries the time
         }},
        {"item 68 bytes", 12, [](StateServices& s) { s.setStateReply(4, u32s({kPacked, 1, 2, 3, 4, 5, 6, 7, 1})); },
         48, 0, 0, 48,
         [](const std::vector<char>& b) {
             QXDEV_STATE_ITEM i{};
             std::memcpy(&i, b.data(), sizeof i);
             // The three words after the values fill the flags from the last to the first: 5 lands
             // in bFlag3, 6 in bFlag2 and 7 in bFlag1.
             EXPECT_EQ(i.bFlag3, 5);
             EXPECT_EQ(i.bFlag2, 6);
             EXPECT_EQ(i.bFlag1, 7);
             EXPECT_EQ(i.bActive, 1);
             // The longer item gives 0xFFFF as its code and still fills the time, unlike the short
             // item, where the time depends on code 1. wExtra is 0 because the body ends before
             // that word.
             EXPECT_EQ(i.wCode, 0xFFFF);
             EXPECT_EQ(i.wExtra, 0);
             EXPECT_EQ(i.nDay, 14);
         }},
        {"item 72 bytes", 12, [](StateServices& s) { s.setStateReply(4, u32s({kPacked, 1, 2, 3, 4, 5, 6, 7, 0, 77})); },
         48, 0, 0, 48,
         [](const std::vector<char>& b) {
             QXDEV_STATE_ITEM i{};
             std::memcpy(&i, b.data(), sizeof i);
             // The ninth word alone decides bActive here: it is 0 although the values and flags
             // before it are set. The tenth word, which makes the item 72 bytes long, goes to
             // wExtra.
             EXPECT_EQ(i.bActive, 0);
             EXPECT_EQ(i.wExtra, 77);
         }},
        {"item status 3", 12, [&](StateServices& s) { s.setStateReply(4, item56, {{15, 3}}); }, 48, 0, 0x80000198,
         48, nullptr},
        {"item other status", 12, [&](StateServices& s) { s.setStateReply(4, item56, {{15, 2}}); }, 48, 0,
         NET_DEV_VER_NOMATCH, 48, nullptr},
        {"item 60 bytes dropped", 12, [](StateServices& s) { s.setStateReply(4, std::string(28, '\1')); }, 48, 0,
         NET_NETWORK_ERROR, 0, nullptr},
        {"three values at 96", 5,
         [](StateServices& s) {
             // With the 32 bytes that the names count in, 64 bytes of body give the 96 that is
             // just long enough; the next row sends one byte less. The result widens the bytes to
             // words and swaps two of them, so 9 from byte 3 comes before 7 from byte 2.
             std::string body(64, '\0');
             body[1] = 60;
             body[2] = 7;
             body[3] = 9;
             s.setStateReply(11, body);
         },
         12, 0, 0, 12, [](const std::vector<char>& b) { EXPECT_EQ(u32s({1, 9, 7}), std::string(b.data(), 12)); }},
        {"three values at 95 dropped", 5, [](StateServices& s) { s.setStateReply(11, std::string(63, '\0')); }, 12,
         0, NET_NETWORK_ERROR, 0, nullptr},
        {"channel values 3:0:512", 6, [](StateServices& s) { s.setStateReply(12, "3:0:512&& 1:0:7 &&2:1:9"); }, 16, 0,
         0, 16, [](const std::vector<char>& b) { EXPECT_EQ(u32s({0, 7, 0, 512}), std::string(b.data(), 16)); }},
        {"channel values as words: read as numbers, up to a blank word", 6,
         [](StateServices& s) { s.setStateReply(12, "a:0:5&&1:0:7&& &&2:0:9"); }, 16, 0, 0, 16,
         [](const std::vector<char>& b) { EXPECT_EQ(u32s({5, 7, 0, 0}), std::string(b.data(), 16)); }},
        {"channel values out of range", 6, [](StateServices& s) { s.setStateReply(12, "4:0:512"); }, 16, 0, 0, 16,
         [](const std::vector<char>& b) { EXPECT_EQ(std::string(16, '\0'), std::string(b.data(), 16)); }},
        {"channel values of two fields dropped", 6, [](StateServices& s) { s.setStateReply(12, "1:0:5&&3:0"); }, 16,
         0, NET_NETWORK_ERROR, 0, nullptr},
        {"channel values oversized dropped", 6,
         [](StateServices& s) { s.setStateReply(12, "1:0:5&&" + std::string(1100, '7')); }, 16, 0, NET_NETWORK_ERROR,
         0, nullptr},
        {"alarm long form", 1, [](StateServices& s) { s.setAlarmWords(0x5, 0x2, 0x8); }, 200, 0, 0, 136,
         [](const std::vector<char>& b) {
             QXDEV_STATE_ALARM a{};
             std::memcpy(&a, b.data(), sizeof a);
             EXPECT_EQ(a.nChannelCount, 4);
             // Each word is spread to one byte per channel. The third word, 0x8, has bit 3 set and
             // shows in byStateA[3]; the second, 0x2, has bit 1 set and shows in byStateB[1].
             EXPECT_EQ(a.byStateA[3], 1);
             EXPECT_EQ(a.byStateB[1], 1);
             EXPECT_EQ(a.byStateB[0], 0);
         }},
        {"alarm short form", 1, [](StateServices& s) { s.setAlarmWords(0, 0xF, 0); }, 80, 0, 0, 56,
         [](const std::vector<char>& b) {
             QXDEV_STATE_ALARM_SHORT a{};
             std::memcpy(&a, b.data(), sizeof a);
             EXPECT_EQ(a.nChannelCount, 4);
             // The length 5 is spelled out because a plain literal would end at its first zero
             // byte. That fifth byte shows that 0xF marks the four channels and nothing after
             // them.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.byStateB), 5), std::string("\1\1\1\1\0", 5));
         }},
        {"recording bits", 3, [](StateServices& s) { s.setAlarmWords(0, 0, 0, 0x9); }, 20, 0, 0, 20,
         [](const std::vector<char>& b) { EXPECT_EQ(std::string(b.data(), 5), std::string("\1\0\0\1\0", 5)); }},
        {"switches", 2, [](StateServices& s) { s.setEchoReply(4, u32s({0x8005})); }, 16, 0, 0, 16,
         [](const std::vector<char>& b) {
             // 0x8005 has bits 0, 2 and 15 set, so bytes 0, 2 and 15 of the sixteen become 1.
             EXPECT_EQ(std::string(b.data(), 16), std::string("\1\0\1\0\0\0\0\0\0\0\0\0\0\0\0\1", 16));
         }},
        {"switches with a status dropped", 2, [](StateServices& s) { s.setEchoReply(4, u32s({1}), 2); }, 16, 0,
         NET_NETWORK_ERROR, 0, nullptr},
        {"channel flags", 34, [](StateServices& s) { s.setEchoReply(22, u32s({0x6})); }, 8, 0, 0, 4,
         [](const std::vector<char>& b) { EXPECT_EQ(std::string(b.data(), 4), std::string("\0\1\1\0", 4)); }},
        {"one byte", 39, [](StateServices& s) { s.setEchoReply(30, u32s({0x1234})); }, 4, 0, 0, 4,
         [](const std::vector<char>& b) { EXPECT_EQ(b[0], 0x34); }},
        {"addresses", 7, [](StateServices& s) { s.setStateReply(11, "a:10.0.0.1&&b:c:d&&e:192.168.1.9&&", {}, 0xA6); },
         16, 0, 0, 12,
         [](const std::vector<char>& b) {
             // The entry "b:c:d" holds no address and is skipped without ending the list. The two
             // others follow the count as four bytes each in written order, which gives the
             // returned length 4 + 2 * 4 = 12.
             EXPECT_EQ(wordAt(b, 0), 2u);
             EXPECT_EQ(std::string(b.data() + 4, 8), std::string("\x0A\0\0\x01\xC0\xA8\x01\x09", 8));
         }},
        {"addresses as trimmed words", 7,
         [](StateServices& s) { s.setStateReply(11, " a : 10.0.0.1 && &&e:192.168.1.9", {}, 0xA6); }, 16, 0, 0, 8,
         [](const std::vector<char>& b) {
             EXPECT_EQ(wordAt(b, 0), 1u);
             EXPECT_EQ(std::string(b.data() + 4, 4), std::string("\x0A\0\0\x01", 4));
         }},
        {"addresses without room", 7, [](StateServices& s) { s.setStateReply(11, "a:1.1.1.1&&b:2.2.2.2", {}, 0xA6); },
         8, 0, 0, 8, [](const std::vector<char>& b) { EXPECT_EQ(wordAt(b, 0), 2u); }},
        {"mobile signal", 23,
         [](StateServices& s) {
             s.setStateReply(13, "TD-SCDMA:1\r\nWCDMA:2\r\nCDMA1x:3\r\nEDGE:4\r\nEVDO:5\r\nNetType:wcdma\r\n");
         },
         280, 0, 0, 280,
         [](const std::vector<char>& b) {
             QXDEV_STATE_MOBILE_SIGNAL m{};
             std::memcpy(&m, b.data(), sizeof m);
             // The buffer was zeroed before the query, so the size in the first word is written by
             // the query and not by the caller.
             EXPECT_EQ(m.dwSize, 280u);
             EXPECT_EQ(m.nEDGE, 4);
             EXPECT_EQ(m.nEVDO, 5);
             EXPECT_EQ(m.nNetType, 2);
             // The reply has no key for this member and the member stays 0, while the next row
             // shows that a reply without EDGE is dropped as a whole. Not all keys are optional.
             EXPECT_EQ(m.nTDLTE, 0);
         }},
        {"mobile signal without EDGE dropped", 23,
         [](StateServices& s) { s.setStateReply(13, "TD-SCDMA:1\r\nWCDMA:2\r\nCDMA1x:3\r\nEVDO:5\r\n"); }, 280, 0,
         NET_NETWORK_ERROR, 0, nullptr},
        {"switch state", 38, [](StateServices& s) { s.setEchoReply(164, "State:forceon\r\n"); }, 32, 0, 0, 32,
         [](const std::vector<char>& b) { EXPECT_EQ(b[0], 2); }},
        {"switch state with a status completes empty", 38, [](StateServices& s) { s.setEchoReply(164, "x", 1); }, 32,
         0, 0, 0, nullptr},
        {"switch state unknown dropped", 38, [](StateServices& s) { s.setEchoReply(164, "State:HALF\r\n"); }, 32, 0,
         NET_NETWORK_ERROR, 0, nullptr},
        {"number state", 41, [](StateServices& s) { s.setEchoReply(32, "State:7\r\n"); }, 32, 0, 0, 32,
         [](const std::vector<char>& b) { EXPECT_EQ(b[0], 7); }},
        {"driver", 43,
         [](StateServices& s) { s.setEchoReply(34, "InfoType:card\r\nCheckInfo:ok\r\nDiverNO:" + std::string(40, 'n') + "\r\n"); },
         160, 0, NET_NETWORK_ERROR, 0, nullptr},  // a value longer than its bound is missing
        {"speed", 44,
         [](StateServices& s) { s.setEchoReply(33, "SpeedAlarm:over\r\nSpeedLimit:80\r\nSpeed:93\r\nCrossingID:K7\r\n"); },
         104, 0, 0, 104,
         [](const std::vector<char>& b) {
             // The four keys are expected in this order; the next row sends the same keys with
             // Speed in front and its reply is dropped.
             QXDEV_STATE_SPEED v{};
             std::memcpy(&v, b.data(), sizeof v);
             EXPECT_STREQ(v.szSpeedAlarm, "over");
             EXPECT_EQ(v.nSpeedLimit, 80);
             EXPECT_EQ(v.nSpeed, 93);
             EXPECT_STREQ(v.szCrossingID, "K7");
         }},
        {"speed out of order dropped", 44,
         [](StateServices& s) { s.setEchoReply(33, "Speed:93\r\nSpeedAlarm:over\r\nSpeedLimit:80\r\nCrossingID:K7\r\n"); },
         104, 0, NET_NETWORK_ERROR, 0, nullptr},
        {"text list", 47, [](StateServices& s) { s.setStateReply(15, "3&&front door::9&&" + std::string(200, 'y') + "::broken"); },
         6444, 0, 0, 6444,
         [](const std::vector<char>& b) {
             // The record is 6444 bytes long and is therefore kept on the heap.
             auto l = std::make_unique<QXDEV_STATE_TEXT_LIST>();
             std::memcpy(l.get(), b.data(), sizeof *l);
             // Entries are split at "::" and each is a number and a text split at "&&". The
             // leading 3 is thus the number of the first entry, not a count. "broken" has no
             // separator and still counts as an entry, with an empty text, and the 200 letters of
             // the second are cut to 128.
             EXPECT_EQ(l->nCount, 3);
             EXPECT_EQ(l->stEntries[0].nNumber, 3);
             EXPECT_STREQ(l->stEntries[0].szText, "front door");
             EXPECT_EQ(std::strlen(l->stEntries[1].szText), 128u);
             EXPECT_STREQ(l->stEntries[2].szText, "");
         }},
        {"iSCSI paths", 50, [](StateServices& s) { s.setStateReply(17, "ISCSIPath:/a\r\nISCSIPath:/b\r\n"); }, 15364, 0, 0,
         15364,
         [](const std::vector<char>& b) {
             // After the count word the paths lie 240 bytes apart, so the second starts at 4 +
             // 240. The 15364 bytes are 4 + 64 * 240.
             EXPECT_EQ(wordAt(b, 0), 2u);
             EXPECT_STREQ(b.data() + 4 + 240, "/b");
         }},
        {"PTZ location", 54,
         [](StateServices& s) {
             s.setEchoReply(23, "Channel:1\r\nPTZPan:900\r\nPTZTilt:45\r\nPTZZoom:12\r\nPTZState:idle\r\n");
         },
         1040, 0, 0, 1040,
         [](const std::vector<char>& b) {
             QX_PTZ_LOCATION_INFO p{};
             std::memcpy(&p, b.data(), sizeof p);
             EXPECT_EQ(p.nChannelID, 1);
             EXPECT_EQ(p.nPTZPan, 900);
             EXPECT_EQ(p.nPTZZoom, 12);
             // The word "idle" is turned into the number 2; the other keys of this reply are read
             // as numbers.
             EXPECT_EQ(p.bState, 2);
         }},
        {"preset objects", 55,
         [](StateServices& s) {
             s.setStateReply(16, "Channel:2\r\nPresetObjectNum:5\r\nActualObjectNum:3\r\nChannel:70\r\nPresetObjectNum:1\r\n"
                                 "ActualObjectNum:1\r\n");
         },
         4740, 0, 0, 4740,
         [](const std::vector<char>& b) {
             QXDEV_STATE_PRESET_OBJECTS o{};
             std::memcpy(&o, b.data(), sizeof o);
             EXPECT_EQ(o.nCount, 1);  // channel 70 has no entry
             // Entries are placed by channel number and not packed from the front. The count is 1
             // while the filled entry is at index 2, so a reader cannot stop at nCount.
             EXPECT_EQ(o.stChannels[2].nPresetObjectNum, 5);
             EXPECT_EQ(o.stChannels[2].nActualObjectNum, 3);
         }},
        {"disk groups", 56,
         [](StateServices& s) {
             std::string t;
             // Eighteen groups of eighteen members go past both tables, which hold 16 each. The
             // surplus is cut and the reply is still accepted: the last group kept is group15 and
             // its last member is 16.
             for (int i = 0; i < 18; ++i)
                 t += "Name:group" + std::to_string(i) + "\r\nType:1\r\nStatus:2\r\nMember:" +
                      "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\nCapacity:100\r\nRemainSpace:50\r\nTank:0\r\n";
             s.setEchoReply(167, t);
         },
         3268, 0, 0, 3268,
         [](const std::vector<char>& b) {
             QXDEV_STATE_DISK_GROUPS g{};
             std::memcpy(&g, b.data(), sizeof g);
             EXPECT_EQ(g.nCount, 16);
             EXPECT_EQ(g.stGroups[15].nMemberCount, 16);
             EXPECT_EQ(g.stGroups[15].nMembers[15], 16);
             EXPECT_EQ(std::string(g.stGroups[15].szName, 7), "group15");
             EXPECT_EQ(g.stGroups[0].nRemainSpace, 50);
         }},
        {"channel list", 60, [](StateServices& s) { s.setEchoReply(174, "Channel:3,1,4\r\n"); }, 164, 0, 0, 164,
         [](const std::vector<char>& b) {
             // The count is followed by one byte per channel in the order sent, 3, 1, 4, without
             // sorting.
             EXPECT_EQ(wordAt(b, 0), 3u);
             EXPECT_EQ(std::string(b.data() + 4, 3), std::string("\3\1\4", 3));
         }},
        {"channel alarms", 65,
         [](StateServices& s) { s.setEchoReply(37, "Channel:0\r\nAlarm:1\r\nLevel:3\r\nChannel:2\r\nLevel:5\r\n"); }, 64,
         0, 0, 32,
         [](const std::vector<char>& b) {
             // A record is four words: its size 16, the channel, the alarm and the level. A new
             // "Channel" key starts the next record, and the second one has no "Alarm" line and
             // gets 0. The returned 32 bytes cover the two filled records, not the buffer of 64.
             EXPECT_EQ(u32s({16, 0, 1, 3, 16, 2, 0, 5}), std::string(b.data(), 32));
         }},
        {"door", 92, [](StateServices& s) { s.setEchoReply(194, "State:Timeout\r\nLock:1\r\nInfrared:0\r\n"); }, 16, 0,
         0, 16, [](const std::vector<char>& b) { EXPECT_EQ(u32s({0, 2, 1, 0}), std::string(b.data(), 16)); }},
        {"action event", 4097,
         [](StateServices& s) {
             // Month 3 is written without a leading zero, so the time is parsed as numbers and not
             // by fixed positions.
             s.setEchoReply(38, "Action:stop\r\nTime:2026-3-14 9:30:15\r\nChannel:2\r\nIPAddress:10.1.2.3\r\n");
         },
         296, 0, 0, 296,
         [](const std::vector<char>& b) {
             QXDEV_STATE_ACTION_EVENT e{};
             std::memcpy(&e, b.data(), sizeof e);
             EXPECT_EQ(e.nAction, 1);
             EXPECT_EQ(e.nYear, 2026);
             EXPECT_EQ(e.nSecond, 15);
             EXPECT_EQ(e.nChannel, 2);
             EXPECT_STREQ(e.szIPAddress, "10.1.2.3");
         }},
        {"one channel", 4096, [](StateServices& s) { s.setEchoReply(1, u32s({3})); }, 12, 0, 0, 12,
         [](const std::vector<char>& b) { EXPECT_EQ(u32s({12, 0, 3}), std::string(b.data(), 12)); }},
    };
    for (const Golden& g : rows) {
        SCOPED_TRACE(g.name);
        // The reply must be in place before the first query of the row, including the throw-away
        // query below.
        g.device(m_states);
        std::vector<char> b(static_cast<std::size_t>(g.size), '\0');
        if (g.type == 1 || g.type == 3) {
            // These answers have the keep-alive answer's form: one that was
            // on its way before the words changed is taken by a first query.
            std::vector<char> stale(b.size());
            int ignored = 0;
            // The result is ignored on purpose: it may hold the old words or the new ones, and
            // what counts is that a late answer is used up before the query that is checked.
            query(g.type, stale, &ignored);
        }
        // This type expects the caller to declare the size of the record in its first word; the
        // other rows start from a buffer of zeros.
        if (g.type == 4096) std::memcpy(b.data(), u32s({12}).data(), 4);
        int got = g.entry;
        // A dropped reply costs the whole wait, so rows that expect it wait 200 ms and not 1000.
        // The rows that get an answer return when it arrives and can afford the longer limit.
        const int wait = g.result == NET_NETWORK_ERROR ? 200 : 1000;
        EXPECT_EQ(query(g.type, b, &got, wait), code(g.result));
        EXPECT_EQ(got, g.returned);
        if (g.check) g.check(b);
        // Several rows share a type, so the reply of this one must not answer the next. The checks
        // above are EXPECT and not ASSERT, so this line is reached after a failed row too.
        m_states.clear();
    }
}

// The returned length is an input as well for type 12. With a wait of 0 the query reports success
// without data, so a caller has to look at the length before reading the buffer.
TEST_F(StateTest, TheStateItemSendsTheEntryValueAndWaitZeroWritesNothing)
{
    m_states.setStateReply(4, u32s({kPacked, 1, 2, 3, 4, 1}));
    // The filler 0x5A tells untouched bytes from bytes written as 0; the second buffer below
    // depends on it.
    std::vector<char> b(48, '\x5A');
    int got = 0x21;
    ASSERT_EQ(query(12, b, &got), 0);
    // This is an ASSERT because back() on an empty list is undefined.
    ASSERT_FALSE(m_states.requests().empty());
    EXPECT_EQ(m_states.requests().back().param, 0x21);
    std::vector<char> c(48, '\x5A');
    got = 3;
    EXPECT_EQ(query(12, c, &got, 0), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(c, std::vector<char>(48, '\x5A'));
}

// Runs the same helpers against a device of 33 channels, one more than the 32 that fit one group's
// word, which is the smallest count that needs a second request.
class GroupedStateTest : public StateTest {
protected:
    void SetUp() override
    {
        // StateTest::SetUp is not called from here, so this override does its own start. The start
        // has to come first because the next line dereferences m_dev.
        start(deviceOptions(33));
        talvo::demo::installStateServices(*m_dev, &m_states);
    }
};

TEST_F(GroupedStateTest, ThirtyThreeChannelsTakeTwoGroups)
{
    // The last argument is the group that the reply belongs to. Bits 0 and 31 stand for the first
    // and last channel of group 0; in group 1 bit 0 is channel 32.
    m_states.setEchoReply(3, u32s({0x80000001}), 0, 0);
    m_states.setEchoReply(3, u32s({0x1}), 0, 1);
    std::vector<char> b(300, '\0');
    // The caller declares the record size in the first word, and here it equals the buffer's
    // length.
    std::memcpy(b.data(), u32s({300}).data(), 4);
    int got = 0;
    ASSERT_EQ(query(63, b, &got), 0);
    // 264 is the length the query fills in, independent of the 300 bytes offered, while the size
    // word keeps the 300.
    EXPECT_EQ(got, 264);
    EXPECT_EQ(wordAt(b, 0), 300u);
    EXPECT_EQ(wordAt(b, 4), 33u);
    EXPECT_EQ(wordAt(b, 8), 0x80000001u);
    EXPECT_EQ(wordAt(b, 12), 1u);
    std::size_t groups = 0;
    // Requests are matched by command and parameter, so other traffic in the list does not disturb
    // the count. The comparison binds tighter than the conditional, so each match adds 1.
    for (const auto& r : m_states.requests()) groups += r.command == 0x68 && r.param == 3 ? 1 : 0;
    EXPECT_EQ(groups, 2u);
    // A record that declares less than the buffer holds is refused; one that
    // declares more gets the buffer's length (the copy stays in the buffer).
    std::memcpy(b.data(), u32s({264}).data(), 4);
    // 264 is refused although it equals the length returned above, because the declared size is
    // compared with the buffer's length and not with what the query writes.
    EXPECT_EQ(query(63, b, &got), code(NET_ILLEGAL_PARAM));
    std::memcpy(b.data(), u32s({400}).data(), 4);
    EXPECT_EQ(query(63, b, &got), 0);
    EXPECT_EQ(got, 264);
    EXPECT_EQ(wordAt(b, 0), 300u);
    // A group that does not answer ends the query.
    m_states.setEchoReply(2, u32s({1}), 0, 0);
    std::memcpy(b.data(), u32s({300}).data(), 4);
    // Type 64 has a reply for group 0 only, so the request for group 1 runs into the 200 ms wait.
    // One silent group fails the whole query, even though the other answered.
    EXPECT_EQ(query(64, b, &got, 200), code(NET_NETWORK_ERROR));
}

TEST_F(GroupedStateTest, ChannelAlarmsOfEveryGroupAreKept)
{
    // The first group's answer clears the buffer; the second group's takes
    // the records after the first group's, which stay.
    m_states.setEchoReply(37, "Channel:0\r\nAlarm:1\r\nLevel:3\r\n", 0, 0);
    m_states.setEchoReply(37, "Channel:32\r\nLevel:5\r\n", 0, 1);
    // Room for one 16-byte record per channel. The filler is not zero, so the check on the records
    // in between proves that they were cleared.
    std::vector<char> b(33 * 16, '\x5A');
    int got = 0;
    ASSERT_EQ(query(65, b, &got), 0);
    // The length runs to the end of the record at index 32, 33 * 16 = 528, and so counts the 31
    // zeroed records in between. A reader has to skip records whose size word is 0.
    EXPECT_EQ(got, 33 * 16);
    EXPECT_EQ(std::string(b.data(), 16), u32s({16, 0, 1, 3}));
    EXPECT_EQ(std::string(b.data() + 16, 31 * 16), std::string(31 * 16, '\0'));
    EXPECT_EQ(std::string(b.data() + 32 * 16, 16), u32s({16, 32, 0, 5}));

    // An answer whose bytes 4-7 are a zero word is dropped: the wait runs out.
    m_states.setEchoReply(37, std::string("Chan\0\0\0\0Channel:0\r\nAlarm:1\r\n", 28), 0, 0);
    std::vector<char> c(33 * 16, '\x5A');
    EXPECT_EQ(query(65, c, &got, 200), code(NET_NETWORK_ERROR));
    // The filler is still there: the form of the answer is checked before the buffer is cleared,
    // so a dropped answer leaves the caller's bytes alone.
    EXPECT_EQ(c, std::vector<char>(33 * 16, '\x5A'));
}

TEST_F(StateTest, DiskStates)
{
    m_services.setSystemInfo(2, diskImage({{1, 1000, 400, 0, 2}, {0, 2000, 0, 1, (2u << 16) | (3u << 8)},
                                           {1, 3000, 5, 0, 0x80 | (1u << 4) | 1}}));
    std::vector<char> b(sizeof(QX_HARDDISK_STATE));
    int got = 0;
    ASSERT_EQ(query(4, b, &got), 0);
    // The length is that of the full table, 4 + 256 * 12 = 3076, even with three disks in it; the
    // number of valid entries is in dwDiskNum.
    EXPECT_EQ(got, 3076);
    QX_HARDDISK_STATE h{};
    std::memcpy(&h, b.data(), sizeof h);
    ASSERT_EQ(h.dwDiskNum, 3u);
    EXPECT_EQ(h.stDisks[0].dwVolume, 1000u);
    EXPECT_EQ(h.stDisks[0].dwFreeSpace, 400u);
    EXPECT_EQ(h.stDisks[0].dwStatus, 1);
    // In the low-byte form of the numbering, the low four bits are the disk number: 2 gives
    // bDiskNum 2 and bSubareaNum 0.
    EXPECT_EQ(h.stDisks[0].bDiskNum, 2);
    EXPECT_EQ(h.stDisks[0].bSubareaNum, 0);
    EXPECT_EQ(h.stDisks[1].dwStatus, 2);  // faulty whatever the state byte says
    // The low byte of this numbering is 0, so both numbers come from the bytes above it: 3 in the
    // second byte and 2 in the third end up as disk number 2 and subarea 2.
    EXPECT_EQ(h.stDisks[1].bDiskNum, 2);
    EXPECT_EQ(h.stDisks[1].bSubareaNum, 2);
    // 0x80 | (1 << 4) | 1 packs three things in one byte: the disk number in the low four bits,
    // the subarea above them and the signal in the top bit.
    EXPECT_EQ(h.stDisks[2].bDiskNum, 1);
    EXPECT_EQ(h.stDisks[2].bSubareaNum, 1);
    EXPECT_EQ(h.stDisks[2].bSignal, 1);

    // The buffer of 388 bytes has room for 4 + 32 * 12, so forty disks are cut to 32 and the count
    // is cut with them. The 288 gives the image the longer of the two header lengths.
    std::vector<Disk> forty(40, Disk{1, 10, 1, 0, 0});
    m_services.setSystemInfo(2, diskImage(forty, 288));
    std::vector<char> s(388);
    ASSERT_EQ(query(4, s, &got), 0);
    EXPECT_EQ(got, 388);
    EXPECT_EQ(wordAt(s, 0), 32u);

    // A length that fits neither header, and a count above 256.
    m_services.setSystemInfo(2, diskImage({{1, 1, 1, 0, 0}}, 150));
    EXPECT_EQ(query(4, b, &got), code(NET_RETURN_DATA_ERROR));
    // The count is reset on failure, so the three disks of the earlier query cannot be taken for a
    // fresh answer.
    EXPECT_EQ(wordAt(b, 0), 0u);
    m_services.setSystemInfo(2, diskImage({}, 144, 300));
    EXPECT_EQ(query(4, b, &got), code(NET_RETURN_DATA_ERROR));
}

// Besides filling the list, the query stores a mask of the usable formats in the device, one bit
// per encode type. Both cases below check the list and the mask, because they must agree.
TEST_F(StateTest, TalkFormatsAndTheirDefault)
{
    std::vector<char> b(sizeof(QXDEV_TALKFORMAT_LIST));
    int got = 0;
    // A device that does not tell its formats: the default one.
    m_services.setSystemInfo(10, "");
    ASSERT_EQ(query(9, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_TALKFORMAT_LIST)));
    QXDEV_TALKFORMAT_LIST l{};
    std::memcpy(&l, b.data(), sizeof l);
    EXPECT_EQ(l.nFormatNum, 1);
    EXPECT_EQ(l.type[0].nAudioBit, 8);
    EXPECT_EQ(l.type[0].dwSampleRate, 8000u);
    int32_t mask = 0;
    // The mask is read back from the device object and not from the caller's buffer; the default
    // format leaves the value 1.
    dev()->get_info(dev(), DeviceInfo::CoreValue11, &mask);
    EXPECT_EQ(mask, 1);

    // Three records, two declared.
    std::string reply(32, '\0');
    // The count is in the first byte of a 32-byte header and is kept lower than the three records
    // that follow, to show which of the two decides.
    reply[0] = 2;
    for (uint32_t enc : {1u, 14u, 22u}) {
        std::string r(72, '\0');
        // A record is 72 bytes long, with the encode type in byte 0, the bits in byte 2 and the
        // sample rate in the word at byte 4.
        r[0] = static_cast<char>(enc);
        r[2] = 16;
        r.replace(4, 4, u32s({16000}));
        reply += r;
    }
    m_services.setSystemInfo(10, reply);
    ASSERT_EQ(query(9, b, &got), 0);
    std::memcpy(&l, b.data(), sizeof l);
    EXPECT_EQ(l.nFormatNum, 2);
    EXPECT_EQ(l.type[1].encodeType, 14);
    EXPECT_EQ(l.type[1].nAudioBit, 16);
    EXPECT_EQ(l.type[1].dwSampleRate, 16000u);
    dev()->get_info(dev(), DeviceInfo::CoreValue11, &mask);
    // Types 1 and 14 give 0x4002. Type 22 is beyond the declared count and sets no bit, and the 1
    // left by the default is gone, so the mask is replaced and not added to.
    EXPECT_EQ(mask, (1 << 1) | (1 << 14));
}

TEST_F(StateTest, SoftwareVersion)
{
    // The record is put together from four separate system information replies: 1 for the build
    // date, 8 for the version, 7 for the serial number and 11 for the device type.
    m_services.setSystemInfo(1, buildDate(2026, 3, 14));
    m_services.setSystemInfo(8, "2.6.1 build 7");
    m_services.setSystemInfo(7, std::string(60, 'S'));  // longer than the member
    m_services.setSystemInfo(11, "QX-4");
    // The filler shows that members without an answer are cleared: szVersion101 reads as empty
    // below and not as 0x7F bytes.
    std::vector<char> b(sizeof(QXDEV_SOFTWARE_VERSION), '\x7F');
    int got = 0;
    ASSERT_EQ(query(15, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_SOFTWARE_VERSION)));
    QXDEV_SOFTWARE_VERSION s{};
    std::memcpy(&s, b.data(), sizeof s);
    // The date is one number with the year from bit 16, the month from bit 8 and the day in the
    // low byte.
    EXPECT_EQ(s.dwBuildDate, (2026u << 16) | (3u << 8) | 14u);
    EXPECT_STREQ(s.szSoftwareVersion, "2.6.1 build 7");
    // Of the 60 letters 47 are kept, so the text still ends in a terminator.
    EXPECT_EQ(std::string(s.szSerialNo), std::string(47, 'S'));
    EXPECT_STREQ(s.szDeviceType, "QX-4");
    EXPECT_STREQ(s.szVersion101, "");

    // A version block that comes but cannot be used fails the whole query, although the other
    // replies are still in place.
    m_services.setSystemInfo(1, std::string(31, '\0'));
    EXPECT_EQ(query(15, b, &got), code(NET_RETURN_DATA_ERROR));

    // The mobile login reads the software version and the device type only,
    // and a broken version block is not asked.
    ASSERT_EQ(CLIENT_SetOptimizeMode(EM_OPT_TYPE_MOBILE_V1, nullptr), 1);
    std::fill(b.begin(), b.end(), '\x7F');
    // The result is kept and checked after the mode is back at its default. An ASSERT here would
    // leave the test early and the mobile mode would stay on for the tests that follow.
    const int answered = query(15, b, &got);
    CLIENT_SetOptimizeMode(EM_OPT_TYPE_DEFAULT, nullptr);
    ASSERT_EQ(answered, 0);
    std::memcpy(&s, b.data(), sizeof s);
    EXPECT_STREQ(s.szSoftwareVersion, "2.6.1 build 7");
    EXPECT_STREQ(s.szDeviceType, "QX-4");
    // A serial number is still set in the demo device, so an empty one shows that the query did
    // not ask for it.
    EXPECT_STREQ(s.szSerialNo, "");
    EXPECT_EQ(s.dwBuildDate, 0u);
    EXPECT_EQ(s.byDeviceClass, 0);
}

// The capabilities come from several blocks, two system information replies and one text. The loop
// varies the text alone, so the other members must come out the same each time.
TEST_F(StateTest, EncodeCapabilities)
{
    // The first word is the encode mode mask, the second the image size mask. The call depends on
    // both, as the end of the test shows.
    m_services.setBlock(210, 0, u32s({0x3, 0x1F}));
    // The stream word is followed by 256 bytes of masks for the other streams, of which the first
    // word is 0xAA.
    m_services.setBlock(210, 1, u32s({0x2, 0xAA}) + std::string(252, '\0'));
    // The second word holds two numbers: the low half, 8, is the channel count and the high half,
    // 2, is wChannelMaxSetSync.
    m_services.setBlock(16, 0, u32s({1200, (2u << 16) | 8u}));
    std::string frames(64, '\0');
    // The bytes are pairs of an image size index and its frame rate, so 3 and 25 set entry 3 to
    // 25. The pair at byte 32 names index 40 and must be skipped without a write past the table.
    frames[0] = 3;
    frames[1] = 25;
    frames[32] = 40;  // beyond the table
    frames[33] = 9;
    m_services.setSystemInfo(32, frames);
    std::string enc(36, '\0');
    enc[18] = 6;
    m_services.setSystemInfo(4, enc);
    struct Standard {
        const char* text;
        uint32_t mask;
    };
    // PAL sets bit 0 and NTSC bit 1, in either letter case. If no known standard is found, for an
    // unknown name or an empty text, the mask falls back to both, 3. In the last row NTSC is
    // found, so the cut-off second line does not matter and the mask is 2.
    for (const Standard st : {Standard{"SupportItem:PAL\r\n", 1}, Standard{"SupportItem:pal\r\nSupportItem:NTSC\r\n", 3},
                              Standard{"SupportItem:SECAM\r\n", 3}, Standard{"", 3},
                              // A value without its line end is no line.
                              Standard{"SupportItem:NTSC\r\nSupportItem:SECAM", 2}}) {
        SCOPED_TRACE(st.text);
        m_host.recordGeneral = st.text;
        std::vector<char> b(sizeof(QXDEV_DSP_ENCODE_CAPS));
        int got = 0;
        ASSERT_EQ(m_config->QueryDevState(dev(), 17, b.data(), static_cast<int>(b.size()), &got, 1000, 0), 0);
        EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_DSP_ENCODE_CAPS)));
        QXDEV_DSP_ENCODE_CAPS c{};
        std::memcpy(&c, b.data(), sizeof c);
        EXPECT_EQ(c.dwVideoStandardMask, st.mask);
        EXPECT_EQ(c.dwImageSizeMask, 0x1Fu);
        EXPECT_EQ(c.dwEncodeModeMask, 0x3u);
        EXPECT_EQ(c.dwStreamCap, 2u);
        EXPECT_EQ(c.dwImageSizeMask_Assi[0], 0xAAu);
        EXPECT_EQ(c.dwMaxEncodePower, 1200u);
        EXPECT_EQ(c.wMaxSupportChannel, 8);
        EXPECT_EQ(c.wChannelMaxSetSync, 2);
        EXPECT_EQ(c.bMaxFrameOfImageSize[3], 25);
        EXPECT_EQ(c.bEncodeCap, 6);
    }
    // Without the encode masks the call fails.
    m_services.setBlock(210, 0, u32s({0x3}));
    std::vector<char> b(sizeof(QXDEV_DSP_ENCODE_CAPS));
    int got = 0;
    EXPECT_EQ(query(17, b, &got), code(0x80000023));
}

// These types hand on a system information reply unchanged. The type numbers and the information
// numbers are different series: type 13 reads 12, type 14 reads 16 and type 46 reads 37.
TEST_F(StateTest, RawSystemInformation)
{
    m_services.setSystemInfo(12, "twelve");
    m_services.setSystemInfo(16, std::string(136, 'x'));
    m_services.setSystemInfo(37, std::string(256, '\3'));
    std::vector<char> b(256);
    int got = 0;
    ASSERT_EQ(query(13, b, &got), 0);
    EXPECT_EQ(std::string(b.data(), 6), "twelve");
    ASSERT_EQ(query(14, b, &got), 0);
    EXPECT_EQ(got, 136);
    ASSERT_EQ(query(46, b, &got), 0);
    EXPECT_EQ(got, 256);
    // The buffer still has its 256 bytes, so the refusal comes from the length of the reply. A
    // buffer that is too short gives NET_ILLEGAL_PARAM instead, in the first test.
    m_services.setSystemInfo(37, std::string(255, '\3'));
    EXPECT_EQ(query(46, b, &got), code(NET_RETURN_DATA_ERROR));
}

}  // namespace

namespace {

// A disk record with its two record periods.
std::string periodImage(uint32_t s1, uint32_t e1, uint32_t second, uint32_t s2, uint32_t e2, uint32_t numbering)
{
    // The image is a 144-byte header with the disk count in its first word, followed by one record
    // of 48 bytes.
    std::string s(144, '\0');
    s.replace(0, 4, u32s({1}));
    std::string r(48, '\0');
    r[4] = 1;
    // Five words from byte 12: start and end of the first period, the flag that says whether a
    // second one exists, then start and end of the second.
    r.replace(12, 20, u32s({s1, e1, second, s2, e2}));
    r.replace(44, 4, u32s({numbering}));
    return s + r;
}

// Uses the layout of kPacked but takes the full year. The year has six bits, so 2000 to 2063 fit;
// an earlier year would wrap. The hour has five bits, which leaves room for hour 24.
constexpr uint32_t packed(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s)
{
    return ((y - 2000) << 26) | (mo << 22) | (d << 17) | (h << 12) | (mi << 6) | s;
}

TEST_F(StateTest, RecordTimesOfTheDisks)
{
    // The two periods overlap so that each supplies one end of the result: the start comes from
    // the second, in December 2025, and the end from the first, whose hour 24 lies after the 23:00
    // of the second.
    m_services.setSystemInfo(2, periodImage(packed(2026, 3, 1, 8, 0, 0), packed(2026, 3, 2, 24, 0, 0), 1,
                                            packed(2025, 12, 31, 23, 0, 0), packed(2026, 3, 2, 23, 0, 0), 3));
    std::vector<char> b(sizeof(QXDEV_RECORD_TIME_RANGE));
    int got = 0;
    ASSERT_EQ(query(22, b, &got), 0);
    QXDEV_RECORD_TIME_RANGE r{};
    std::memcpy(&r, b.data(), sizeof r);
    EXPECT_EQ(r.stuStartTime.dwYear, 2025u);
    EXPECT_EQ(r.stuStartTime.dwDay, 31u);
    EXPECT_EQ(r.stuEndTime.dwHour, 24u);  // hour 24 counts as the day's end
    // No valid period: both are 2000-01-01.
    m_services.setSystemInfo(2, periodImage(0, 0, 0, 0, 0, 0));
    ASSERT_EQ(query(22, b, &got), 0);
    std::memcpy(&r, b.data(), sizeof r);
    EXPECT_EQ(r.stuStartTime.dwYear, 2000u);
    EXPECT_EQ(r.stuEndTime.dwMonth, 1u);

    m_services.setSystemInfo(2, periodImage(packed(2026, 3, 1, 8, 0, 0), packed(2026, 3, 2, 9, 0, 0), 0, 0, 0,
                                            (2u << 16) | (3u << 8)));
    // Room for two records and five bytes more: this type accepts a length that is not a whole
    // number of records, and with one disk it returns the length of one record.
    std::vector<char> p(2 * sizeof(QXDEV_DISK_RECORD_PERIOD) + 5);
    ASSERT_EQ(query(74, p, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_DISK_RECORD_PERIOD)));
    QXDEV_DISK_RECORD_PERIOD d{};
    std::memcpy(&d, p.data(), sizeof d);
    EXPECT_EQ(d.stuStart1.dwHour, 8u);
    EXPECT_EQ(d.bSecondPeriod, 0);
    // The numbering is read as in the disk states: 2 in the third byte and 3 in the second give
    // disk 2 and subarea 2.
    EXPECT_EQ(d.bDiskNum, 2);
    EXPECT_EQ(d.bSubareaNum, 2);
}

TEST_F(StateTest, StorageStrategiesTestsAndSmart)
{
    std::string storage(144, '\0');
    // In this image the count is in the second word, not in the first as in the disk image.
    storage.replace(4, 4, u32s({2}));
    for (uint32_t v : {500u, 700u}) {
        std::string r(80, '\0');
        // In each 80-byte record the volume is at byte 8 and the free space at byte 12; half the
        // volume keeps the two apart.
        r.replace(8, 8, u32s({v, v / 2}));
        storage += r;
    }
    m_services.setSystemInfo(13, storage);
    std::vector<char> b(sizeof(QX_HARDDISK_STATE));
    int got = 0;
    ASSERT_EQ(query(10, b, &got), 0);
    EXPECT_EQ(wordAt(b, 0), 2u);
    // An entry takes 12 bytes after the count word, so 4 + 12 is the volume of the second disk.
    EXPECT_EQ(wordAt(b, 4 + 12), 700u);
    // The header now claims 33 disks while two records follow. The reply is refused and not cut
    // down to what is there.
    storage.replace(4, 4, u32s({33}));
    m_services.setSystemInfo(13, storage);
    EXPECT_EQ(query(10, b, &got), code(NET_RETURN_DATA_ERROR));

    std::string disks(256, '\0');
    disks[0] = 3;
    m_services.setSystemInfo(37, disks);
    m_services.setSystemInfo(36, "Strategy:2\nUplimit:90\nUsed:40\n");
    std::vector<char> s(2 * sizeof(QXDEV_DISK_STRATEGY));
    ASSERT_EQ(query(42, s, &got), 0);
    EXPECT_EQ(got, static_cast<int>(s.size()));
    // The second record is checked to show that the whole buffer is filled, not just its first
    // record.
    EXPECT_EQ(u32s({2, 90, 40}), std::string(s.data() + sizeof(QXDEV_DISK_STRATEGY), 12));
    // A length of 100 is refused here, unlike in the record periods of type 74, where spare bytes
    // at the end are accepted.
    std::vector<char> odd(100);
    EXPECT_EQ(query(42, odd, &got), code(NET_ILLEGAL_PARAM));

    // The tests: the signed byte 9 of the reply packet (kind 2 fails).
    std::vector<char> t(sizeof(QXDEV_TEST_RESULT), '\x55');
    ASSERT_EQ(query(31, t, &got), 0);
    EXPECT_EQ(wordAt(t, 0), 0u);
    EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_TEST_RESULT)));
    ASSERT_EQ(query(33, t, &got), 0);
    // The byte is widened with its sign, so a negative result stays negative in the 32-bit word;
    // the cast undoes the unsigned reading of wordAt.
    EXPECT_EQ(static_cast<int32_t>(wordAt(t, 0)), -1);
    std::vector<char> t3(sizeof(QXDEV_TEST_RESULT_EX), '\x33');
    ASSERT_EQ(query(40, t3, &got), 0);
    EXPECT_EQ(wordAt(t3, offsetof(QXDEV_TEST_RESULT_EX, result)), 0u);
    EXPECT_EQ(t3[0], '\x33');  // the input stays

    std::string burner(192, '\0');
    burner.replace(8, 4, "dvd0");
    // In the 192-byte reply the name comes first, 32 bytes from byte 8, and the four words follow
    // at byte 40. The caller's 48-byte record has them the other way round, words first and name
    // at byte 16.
    burner.replace(40, 16, u32s({2, 1, 4700, 300}));
    std::string named = burner;
    named.replace(8, 32, std::string(32, 'n'));  // a name of its whole field
    m_services.setSystemInfo(6, burner + named);
    std::vector<char> burners(sizeof(_QX_BURNING_DEVINFO));
    ASSERT_EQ(query(11, burners, &got), 0);
    EXPECT_EQ(wordAt(burners, 0), 2u);
    EXPECT_EQ(u32s({2, 1, 4700, 300}) + "dvd0", std::string(burners.data() + 4, 20));
    // Second record, at 4 + 48, name at 16. A name that fills its 32 bytes leaves no terminator,
    // so a reader must limit the length.
    EXPECT_EQ(std::string(burners.data() + 4 + 48 + 16, 32), std::string(32, 'n'));
    // One byte more than a whole record makes the length no multiple of 192, and the reply is
    // refused without returning the first burner.
    m_services.setSystemInfo(6, burner + "x");
    EXPECT_EQ(query(11, burners, &got), code(NET_RETURN_DATA_ERROR));

    // The vector starts zeroed, so the fields after the protocol name are empty strings.
    std::vector<char> server(sizeof(QXDEV_SERVER_TEST));
    std::strcpy(server.data(), "FTP");
    ASSERT_EQ(query(57, server, &got), 0);
    QXDEV_SERVER_TEST st{};
    std::memcpy(&st, server.data(), sizeof st);
    EXPECT_EQ(st.result, 0);
    EXPECT_EQ(st.szMessage[0], 1);  // the demo device's one-byte answer
    std::memset(server.data() + offsetof(QXDEV_SERVER_TEST, szPassword), 'p', 287);
    std::memset(server.data() + offsetof(QXDEV_SERVER_TEST, szAddress), 'a', 100);
    EXPECT_EQ(query(57, server, &got), code(NET_ILLEGAL_PARAM));  // would not fit the request

    // SMART: the device block and as many records as the record holds.
    std::vector<char> smart(sizeof(QXDEV_DISK_SMART));
    m_services.setSystemInfo(34, std::string(248, 'D') + std::string(31 * 208, 'S'));
    ASSERT_EQ(query(32, smart, &got), 0);
    EXPECT_EQ(smart[8], 'D');
    // The last byte is checked to show that the records reach the end of the caller's buffer.
    EXPECT_EQ(smart.back(), 'S');
    // 248 bytes of device block leave 2 bytes, which is no whole record of 208.
    m_services.setSystemInfo(34, std::string(250, 'D'));
    EXPECT_EQ(query(32, smart, &got), code(NET_RETURN_DATA_ERROR));
}

TEST_F(StateTest, ExtendedEncodeCapabilities)
{
    m_services.setBlock(210, 0, u32s({0x3, 0x1F}));
    // After the stream word come two blocks of 256 bytes, one for each further stream. The fill
    // bytes differ so that the result tells which block was copied where.
    m_services.setBlock(210, 1, u32s({0x4}) + std::string(256, '\x01') + std::string(256, '\x02'));
    m_services.setBlock(210, 5, u32s({0x8, 1, 2, 3}) + std::string(128, '\0'));
    std::vector<char> b(sizeof(QXDEV_DSP_ENCODE_CAPS_EX));
    int got = 0;
    ASSERT_EQ(query(45, b, &got), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof(QXDEV_DSP_ENCODE_CAPS_EX)));
    auto c = std::make_unique<QXDEV_DSP_ENCODE_CAPS_EX>();
    std::memcpy(c.get(), b.data(), sizeof *c);
    EXPECT_EQ(c->dwStreamCap, 4u);
    EXPECT_EQ(c->dwImageSizeMask_Assi[0][0], 0u);           // bit 1 not set
    EXPECT_EQ(c->dwImageSizeMask_Assi[1][0], 0x02020202u);  // bit 2: the second block
    EXPECT_EQ(c->dwExtraMask, 8u);
    // Bit n of the extra mask belongs to value n - 1: the mask 8 has bit 3 set, so the third value
    // is taken, and the first two stay 0 although the device sent them.
    EXPECT_EQ(c->dwExtraValue[2], 3u);
    EXPECT_EQ(c->dwExtraValue[0], 0u);
}

}  // namespace

namespace {

TEST_F(StateTest, StatesToldAsText)
{
    // Sets the reply text for a request key. Later calls repeat a key with another text, and the
    // cases rely on the newest one being used.
    auto answer = [&](const std::string& key, std::function<std::string(const std::string&)> body) {
        answerText(key, std::move(body));
    };
    int got = 0;
    answer("Talvo.Device.Record.Backup.Extra.Option", [](const std::string&) { return "EnableExBackup:1\r\n"; });
    std::vector<char> one(1, '\x7');
    ASSERT_EQ(query(24, one, &got), 0);
    EXPECT_EQ(one[0], 1);

    answer("Talvo.Device.Record.Backup.General",
           [](const std::string&) { return "DeviceName[0]:usb\r\nDeviceName[1]:disc\r\nDeviceName[3]:x\r\n"; });
    std::vector<char> names(sizeof(QXDEV_BACKUP_DEVICE_LIST));
    ASSERT_EQ(query(25, names, &got), 0);
    // The index jumps from 1 to 3, and the walk ends at the gap: two names, and "x" is not
    // counted.
    EXPECT_EQ(wordAt(names, 0), 2u);
    EXPECT_STREQ(names.data() + 4 + 32, "disc");

    std::vector<char> backup(sizeof(QXDEV_BACKUP_DEVICE));
    EXPECT_EQ(query(26, backup, &got), code(NET_ILLEGAL_PARAM));  // no name: nothing sent
    std::vector<char> shortBackup(sizeof(QXDEV_BACKUP_DEVICE) - 1);
    // A buffer one byte short gives a plain -1, not one of the codes that the empty name above
    // produces.
    EXPECT_EQ(query(26, shortBackup, &got), -1);
    answer("Talvo.Device.Record.Backup.Device", [](const std::string& request) -> std::string {
        // The reply depends on the request, so the query succeeds only if the name from the
        // caller's record was sent with its line end.
        if (request.find("DeviceName:usb\r\n") == std::string::npos) return "";
        return "type:1\r\nbus:3\r\ncapability:64000\r\nremain:100\r\ndirectory:/mnt/usb\r\n";
    });
    // The record is input and output at once: the query takes the device name from it and fills
    // the rest.
    std::strcpy(backup.data(), "usb");
    ASSERT_EQ(query(26, backup, &got), 0);
    QXDEV_BACKUP_DEVICE bd{};
    std::memcpy(&bd, backup.data(), sizeof bd);
    EXPECT_EQ(bd.byBus, 3);
    EXPECT_EQ(bd.dwCapability, 64000u);
    EXPECT_STREQ(bd.szDirectory, "/mnt/usb");
    // A missing key: the record cleared, its name back and the keys before
    // the missing one filled.
    answer("Talvo.Device.Record.Backup.Device",
           [](const std::string&) -> std::string { return "type:2\r\nbus:1\r\ncapability:5\r\n"; });
    ASSERT_EQ(query(26, backup, &got), code(NET_RETURN_DATA_ERROR));
    std::memcpy(&bd, backup.data(), sizeof bd);
    EXPECT_STREQ(bd.szName, "usb");
    EXPECT_EQ(bd.byType, 2);
    EXPECT_EQ(bd.dwCapability, 5u);
    // The earlier answer left 100 here, so the 0 proves that the old record was cleared and not
    // just partly overwritten.
    EXPECT_EQ(bd.dwRemain, 0u);
    EXPECT_STREQ(bd.szDirectory, "");
    // A name that fills its 32 bytes without a terminator is sent whole and
    // kept whole.
    const std::string full(32, 'n');
    answer("Talvo.Device.Record.Backup.Device", [full](const std::string& request) -> std::string {
        if (request.find("DeviceName:" + full + "\r\n") == std::string::npos) return "";
        return "type:1\r\nbus:3\r\ncapability:1\r\nremain:1\r\ndirectory:/d\r\n";
    });
    std::memcpy(backup.data(), full.data(), 32);
    ASSERT_EQ(query(26, backup, &got), 0);
    EXPECT_EQ(std::string(backup.data(), 32), full);

    answer("Talvo.Device.StreamMedia.SIP.State", [](const std::string& request) -> std::string {
        return request.find("Chan:3\r\n") != std::string::npos ? "RegisteredState:Talking\r\n" : "RegisteredState:online\r\n";
    });
    std::vector<char> sip(sizeof(QXDEV_SIP_STATE));
    ASSERT_EQ(query(29, sip, &got), 0);  // the call's result 1 is success
    // The first word is the channel count, 4, and one state byte per channel follows. "Chan:3"
    // counts from 1 and is therefore index 2, at byte 6: Talking becomes 4, online 0.
    EXPECT_EQ(std::string(sip.data(), 8), std::string("\4\0\0\0\0\0\4\0", 8));
    // A channel without its state: the record cleared, the channels before
    // it kept.
    answer("Talvo.Device.StreamMedia.SIP.State", [](const std::string& request) -> std::string {
        // "Chan:" counts from 1: the second channel has no state.
        return request.find("Chan:2\r\n") != std::string::npos ? "Other:1\r\n" : "RegisteredState:offline\r\n";
    });
    std::fill(sip.begin(), sip.end(), '\x7');
    ASSERT_EQ(query(29, sip, &got), code(NET_RETURN_DATA_ERROR));
    // The count is 0 on failure, while the state of the first channel, offline as 1, is still in
    // its byte. The filler 7 is gone from the rest.
    EXPECT_EQ(std::string(sip.data(), 8), std::string("\0\0\0\0\1\0\0\0", 8));

    answer("Talvo.Device.OnVehicle.Wifi.State", [](const std::string&) {
        return "SSID:yard\r\nEnable:1\r\nSafeType:wpa2-psk\r\nEncryprion:AES\r\nStrength:-40\r\nHostIP:10.0.0.2\r\n"
               "HostNetmask:255.0.0.0\r\nHostGateway:10.0.0.1\r\nDhcp:1\r\n";
    });
    std::vector<char> wifi(sizeof(QXDEV_WIFI_AP_STATE));
    ASSERT_EQ(query(30, wifi, &got), 0);
    QXDEV_WIFI_AP_STATE w{};
    std::memcpy(&w, wifi.data(), sizeof w);
    EXPECT_STREQ(w.szSSID, "yard");
    EXPECT_EQ(w.dwSecurity, 6u);
    EXPECT_EQ(w.dwEncryption, 3u);
    EXPECT_EQ(w.nStrength, -40);
    EXPECT_EQ(w.bDHCP, 1);
    answer("Talvo.Device.OnVehicle.Wifi.State", [](const std::string&) { return "SSID:yard\r\nEnable:1\r\nSafeType:WPA3\r\n"; });
    EXPECT_EQ(query(30, wifi, &got), code(NET_RETURN_DATA_ERROR));
    // Read in order straight into the record: a missing gateway leaves the
    // strength and the address read before it.
    answer("Talvo.Device.OnVehicle.Wifi.State", [](const std::string&) {
        return "SSID:gate\r\nEnable:0\r\nSafeType:OPEN\r\nEncryprion:NONE\r\nStrength:-7\r\nHostIP:10.0.0.9\r\n"
               "HostNetmask:255.0.0.0\r\n";
    });
    got = 0;
    EXPECT_EQ(query(30, wifi, &got), code(NET_RETURN_DATA_ERROR));
    // The length is 0 although the record has changed, so a length of 0 does not mean that the
    // buffer is untouched.
    EXPECT_EQ(got, 0);
    std::memcpy(&w, wifi.data(), sizeof w);
    EXPECT_STREQ(w.szSSID, "gate");
    EXPECT_EQ(w.nStrength, -7);
    EXPECT_STREQ(w.szHostIP, "10.0.0.9");
    EXPECT_STREQ(w.szHostGateway, "10.0.0.1");  // the caller's, untouched

    answer("Talvo.Device.SysInfo.Query.SubModules", [](const std::string&) {
        // The reply declares 40 modules and sends 33 names, both more than the 32 entries of the
        // list.
        std::string t = "SubModuleNum:40\r\n";
        t += "ModuleName:" + std::string(70, 'L') + "\r\n";
        for (int i = 1; i < 33; ++i) t += "ModuleName:m" + std::to_string(i) + "\r\n";
        return t + "SoftwareVersion:s0\r\nSoftwareVersion:" + std::string(40, 'v') + "\r\n";
    });
    std::vector<char> mods(sizeof(QXDEV_SUBMODULE_LIST));
    ASSERT_EQ(query(35, mods, &got), 0);
    auto m = std::make_unique<QXDEV_SUBMODULE_LIST>();
    std::memcpy(m.get(), mods.data(), sizeof *m);
    EXPECT_EQ(m->nCount, 32);
    EXPECT_STREQ(m->stModules[31].szName, "m31");
    // Long values are cut to their members.
    EXPECT_EQ(std::string(m->stModules[0].szName), std::string(63, 'L'));
    // Names and versions arrive as two separate runs and are matched by position, so the second
    // version belongs to the second module, and a module past the end of the versions gets an
    // empty one.
    EXPECT_EQ(std::string(m->stModules[1].szSoftwareVersion), std::string(31, 'v'));
    EXPECT_STREQ(m->stModules[2].szSoftwareVersion, "");
    answer("Talvo.Device.SysInfo.Query.SubModules", [](const std::string&) { return "SubModuleNum:-1\r\n"; });
    ASSERT_EQ(query(35, mods, &got), 0);
    // A negative count is passed on with success, so a caller must test it before using it as a
    // loop limit.
    EXPECT_EQ(static_cast<int32_t>(wordAt(mods, 0)), -1);

    answer("Talvo.Device.IDEInfo.Query.ExtInfo", [](const std::string&) { return "DiskDamageLevel:1:3&&2:0&&300:9\r\n"; });
    std::vector<char> damage(sizeof(QXDEV_DISK_DAMAGE), '\x9');
    ASSERT_EQ(query(36, damage, &got), 0);
    // Disks count from 1, so "1:3" sets byte 0 to 3. Disk 300 is beyond the table and is skipped
    // without failing the query, and the filler 9 is cleared.
    EXPECT_EQ(std::string(damage.data(), 3), std::string("\3\0\0", 3));
    answer("Talvo.Device.IDEInfo.Query.ExtInfo", [](const std::string&) { return "DiskDamageLevel:0:3\r\n"; });
    // Disk 0 would fall before the table. Unlike a number that is too high, it fails the query.
    EXPECT_EQ(query(36, damage, &got), code(NET_RETURN_DATA_ERROR));
    // Words as the device's splitter gives them: trimmed, a level-less disk
    // at level 0, an empty word ends the walk.
    answer("Talvo.Device.IDEInfo.Query.ExtInfo",
           [](const std::string&) { return "DiskDamageLevel: 1 : 3 &&2&&&&3:4\r\n"; });
    damage.assign(damage.size(), '\x9');
    ASSERT_EQ(query(36, damage, &got), 0);
    EXPECT_EQ(std::string(damage.data(), 3), std::string("\3\0\0", 3));
    answer("Talvo.Device.IDEInfo.Query.ExtInfo", [](const std::string&) { return "Other:1\r\n"; });
    EXPECT_EQ(query(36, damage, &got), code(NET_RETURN_DATA_ERROR));

    answer("Talvo.Device.StreamMedia.SIP.HardKey", [](const std::string&) { return "HardKeyState:2\r\n"; });
    std::vector<char> key(sizeof(QXDEV_HARDKEY_STATE));
    ASSERT_EQ(query(49, key, &got), 0);
    // The member holds 1, not the 2 that was sent.
    EXPECT_EQ(key[0], 1);
}

TEST_F(StateTest, StatesFromSystemInformationListsAndDeviceItems)
{
    int got = 0;
    m_services.setSystemInfo(20, "english|SimpChinese|Klingon|&&German");
    std::vector<char> lang(sizeof(QXDEV_LANGUAGE_LIST));
    ASSERT_EQ(query(16, lang, &got), 0);
    // The list ends at "&&", so German is not read, and the unknown Klingon is skipped without a
    // gap. Names match in either letter case, and the two that remain become the numbers 0 and 1.
    EXPECT_EQ(wordAt(lang, 0), 2u);
    EXPECT_EQ(std::string(lang.data() + 4, 2), std::string("\0\1", 2));
    // Names trimmed as the device's splitter does; an empty first word is
    // no list.
    m_services.setSystemInfo(20, " German | french&&");
    ASSERT_EQ(query(16, lang, &got), 0);
    EXPECT_EQ(wordAt(lang, 0), 2u);
    // The numbers keep the order of the text, German as 8 before French as 7.
    EXPECT_EQ(std::string(lang.data() + 4, 2), std::string("\x08\x07", 2));
    m_services.setSystemInfo(20, "&&German");
    EXPECT_EQ(query(16, lang, &got), code(NET_RETURN_DATA_ERROR));

    m_services.setSystemInfo(29, "first::second::third");
    std::vector<char> pair(sizeof(QXDEV_TEXT_PAIR));
    ASSERT_EQ(query(18, pair, &got), 0);
    // Each text has 128 bytes, so the second starts there. The third word of the reply is ignored,
    // but a reply of one word is refused below.
    EXPECT_STREQ(pair.data() + 128, "second");
    m_services.setSystemInfo(29, "only");
    EXPECT_EQ(query(18, pair, &got), code(NET_RETURN_DATA_ERROR));
    m_services.setSystemInfo(29, " one :: two ");
    ASSERT_EQ(query(18, pair, &got), 0);
    EXPECT_STREQ(pair.data(), "one");
    EXPECT_STREQ(pair.data() + 128, "two");

    m_services.setSystemInfo(19, "SupportSliptMode:1|4|9|16\r\n");
    std::vector<char> split(sizeof(QXDEV_SPLIT_MODES));
    ASSERT_EQ(query(51, split, &got), 0);
    EXPECT_EQ(u32s({4, 1, 4, 9, 16}), std::string(split.data(), 20));
    // A trailing separator is one more (empty) mode, as the device's
    // splitter counts it.
    m_services.setSystemInfo(19, "SupportSliptMode:1| 4|\r\n");
    ASSERT_EQ(query(51, split, &got), 0);
    EXPECT_EQ(u32s({3, 1, 4, 0}), std::string(split.data(), 16));
    // An empty list answers at once with no modes (the fallback request
    // had no reply: the caller waited out its wait for a timeout).
    m_services.setSystemInfo(19, "SupportSliptMode:\r\n");
    // The steady clock does not jump when the system time is set. The limit of 2500 ms lies below
    // the wait of 3000, so a query that waits for a reply to the end cannot pass.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(query(51, split, &got, 3000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_EQ(wordAt(split, 0), 0u);

    m_services.setSystemInfo(31, "snap&x&1::SIZE:0:3:40::FREQUENCE:25:30::quality:1:2:3&2::FORMAT:1");
    std::vector<char> snap(sizeof(QXDEV_SNAP_CAPS));
    ASSERT_EQ(query(21, snap, &got), 0);
    auto sc = std::make_unique<QXDEV_SNAP_CAPS>();
    std::memcpy(sc.get(), snap.data(), sizeof *sc);
    EXPECT_EQ(sc->dwCount, 2u);
    EXPECT_EQ(sc->stChannels[0].dwChannel, 1u);
    // Sizes 0 and 3 set bits 0 and 3, which gives 0x9; size 40 has no bit in a 32-bit mask and is
    // left out. The keys are accepted in either letter case.
    EXPECT_EQ(sc->stChannels[0].dwSizeMask, 0x9u);
    EXPECT_EQ(sc->stChannels[0].dwFrameRates, 2u);
    EXPECT_EQ(sc->stChannels[0].byFrameRates[1], 30);
    EXPECT_EQ(sc->stChannels[0].dwQualities, 3u);
    EXPECT_EQ(sc->stChannels[1].dwFormats, 1u);
    m_services.setSystemInfo(31, "SNAP&x");
    EXPECT_EQ(query(21, snap, &got), code(NET_RETURN_DATA_ERROR));
    std::vector<char> shortSnap(100);
    // As with the backup device, a buffer that is too short gives a plain -1.
    EXPECT_EQ(query(21, shortSnap, &got), -1);

    m_services.setSystemInfo(40, R"({"WIFIRoute":{"Country":{"CN":{"ValidChn":[1,6,11]},"XX":{},"US":{"ValidChn":[1]}}}})");
    std::vector<char> wc(sizeof(QXDEV_WIFI_ROUTE_COUNTRIES));
    ASSERT_EQ(query(52, wc, &got), 0);
    // Country XX has no channel list and is left out, so CN and US remain.
    EXPECT_EQ(wordAt(wc, 0), 2u);
    EXPECT_STREQ(wc.data() + 4, "CN");
    EXPECT_EQ(wordAt(wc, 4 + 32), 3u);
    // A country is a name of 32 bytes, a count word and then the channels. The third channel of CN
    // is thus at 4 + 36 + 8.
    EXPECT_EQ(wordAt(wc, 4 + 36 + 8), 11u);
    m_services.setSystemInfo(40, "{not json");
    EXPECT_EQ(query(52, wc, &got), code(NET_RETURN_DATA_ERROR));
    m_services.setSystemInfo(40, "[1,2]");  // JSON without the countries: none
    ASSERT_EQ(query(52, wc, &got), 0);
    EXPECT_EQ(wordAt(wc, 0), 0u);

    // Types that write a fixed number of bytes refuse a shorter buffer.
    for (const auto& [type, size] : {std::pair{8, 3}, std::pair{24, 0}, std::pair{84, 0}}) {
        // One byte more than the length that is passed, so that the pointer is valid even for
        // length 0 and the refusal can only come from the length.
        std::vector<char> small(static_cast<std::size_t>(size) + 1);
        const BOOL ok = CLIENT_QueryDevState(m_login, type, small.data(), size, &got, 500);
        EXPECT_FALSE(ok) << type;
        EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM) << type;
    }
    std::vector<char> word(4);
    ASSERT_EQ(query(53, word, &got), 0);
    EXPECT_EQ(wordAt(word, 0), 1u);
    EXPECT_EQ(got, 4);
    ASSERT_EQ(query(8, word, &got), 0);
    int32_t version = 0;
    dev()->get_info(dev(), DeviceInfo::ProtocolVersion, &version);
    // Compared with the value the device object reports, so the test does not depend on a certain
    // protocol version.
    EXPECT_EQ(wordAt(word, 0), static_cast<uint32_t>(version));

    char name[256] = {};
    dev()->get_info(dev(), DeviceInfo::DeviceTypeName, name);
    // The buffer needs room for the terminator, but the returned length does not count it. A
    // buffer of exactly the text's length is refused below.
    std::vector<char> text(std::strlen(name) + 1);
    ASSERT_EQ(query(20, text, &got), 0);
    EXPECT_EQ(got, static_cast<int>(std::strlen(name)));
    std::vector<char> tight(std::strlen(name));
    EXPECT_EQ(query(20, tight, &got), code(NET_ILLEGAL_PARAM));
}

// The reply callback on a channel that no longer names its device (the
// device went away while the answer was on its way): nothing is touched and
// the waiting caller is not woken by it; a channel with its device wakes
// the caller of a request without a reply buffer.
TEST(StateReplyCallback, AChannelWithoutItsDeviceIsIgnored)
{
    struct Channel : afk_channel_s {
        afk_device_s* owner = nullptr;
    };
    struct Device : afk_device_s {
    } device;
    const struct {
        const char* name;
        bool withDevice;
        bool fallbackMember;  // no operation: the channel's own member names it
        bool woken;
    } rows[] = {
        {"the channel names its device", true, false, true},
        {"the channel names no device", false, false, false},
        {"the channel's member names its device", true, true, true},
        {"neither names a device", false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new channel for each row, so that a get_device set by one row cannot hide the member
        // that the fallback rows test.
        Channel channel;
        channel.owner = row.withDevice ? &device : nullptr;
        if (row.fallbackMember) {
            channel.m_device = channel.owner;
        } else {
            // The lambda captures nothing and so converts to a plain function pointer. It finds
            // its row through the channel, and the downcast holds because the object passed in is
            // a Channel.
            channel.get_device = [](afk_channel_s* c) { return static_cast<Channel*>(c)->owner; };
        }
        receivedata_s rec;  // no reply buffer: a callback that goes on wakes the caller
        rec.extra[0] = 2;
        uint8_t body[4] = {1, 0, 0, 0};
        int32_t status = 0;
        // The callback returns -1 in each row, so its result does not tell the cases apart; only
        // the event does.
        EXPECT_EQ(CDevConfig::QueryDevStateFunc(&channel, body, sizeof body, &status, &rec), -1);
        // A wait of 0 just polls the event. That is enough because the callback ran on this thread
        // and has already returned, and 0 means the event was signalled.
        EXPECT_EQ(WaitForSingleObjectEx(rec.event, 0) == 0, row.woken);
    }
}

}  // namespace

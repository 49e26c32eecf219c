// The PTZ decoder, the serial ports and their line attributes, the lens
// entries, infrared boards and the CAN filter: edge tables of each name and
// the faults the converter mends (short buffers, counts past the room).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Drives the parse and pack calls with small hand-written tables and checks both the records and
// the text. A test typically wraps a table into an answer, parses it into a record, checks
// members, then edits the same record and packs it back, so state flows from one step to the next
// and the order of statements matters. Marker bytes and odd starting values tell cleared, written
// and untouched memory apart. The array builder here repeats one element n times, which is how the
// tests overrun a count, and it gives [] for zero.
std::string ptzArrayOf(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

TEST(PtzSerial, AttributeTablesOfBothShapes)
{
    struct Case {
        const char* attribute;
        int ptz[4];   // baud, data bits, parity, stop bits: "Ptz" (at least 4 elements)
        int comm[4];  // the same through "Comm" (any non-null array)
    };
    // An expected number is an index into a name table, not the value itself: 8 data bits is 3
    // because 5 bits is 0. A value with no match gives 0, the same as the first entry, so 14400
    // cannot be told from 300 afterwards. Parity names match by exact case, hence "even" is 0
    // while "Even" is 2. The three-element row separates the two names: "Ptz" ignores the whole
    // array, "Comm" reads the elements that are there.
    const Case cases[] = {
        {R"([9600, 8, "None", "1"])", {5, 3, 0, 0}, {5, 3, 0, 0}},
        {R"([14400, 7, "even", "1.5"])", {0, 2, 0, 1}, {0, 2, 0, 1}},
        {R"([115200, 5, "Space", "2"])", {9, 0, 4, 2}, {9, 0, 4, 2}},
        {R"([300, 6, "Odd", "1"])", {0, 1, 1, 0}, {0, 1, 1, 0}},
        {R"([2400, 8, "Mark"])", {0, 0, 0, 0}, {3, 3, 3, 0}},
        {R"([57600, 9, "Even", "3"])", {8, 0, 2, 0}, {8, 0, 2, 0}},
        {R"("9600")", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        tagCFG_PTZ_DECODER_INFO d{};
        const std::string ptz = dt::answerOf(std::string(R"({"Attribute":)") + c.attribute + "}");
        ASSERT_EQ(CLIENT_ParseData("Ptz", ptz.c_str(), &d, sizeof d, nullptr), 1);
        EXPECT_EQ(d.stuAttribute.byBaudRate, c.ptz[0]);
        EXPECT_EQ(d.stuAttribute.byDataBit, c.ptz[1]);
        EXPECT_EQ(d.stuAttribute.byParity, c.ptz[2]);
        EXPECT_EQ(d.stuAttribute.byStopBit, c.ptz[3]);
        tagCFG_COMM_PORT_SET s{};
        // "Comm" takes an array of ports as its table, where "Ptz" above takes one object, hence
        // the extra brackets.
        const std::string comm = dt::answerOf(std::string(R"([{"Attribute":)") + c.attribute + "}]");
        ASSERT_EQ(CLIENT_ParseData("Comm", comm.c_str(), &s, sizeof s, nullptr), 1);
        EXPECT_EQ(s.stuComms[0].stuAttribute.byBaudRate, c.comm[0]);
        EXPECT_EQ(s.stuComms[0].stuAttribute.byDataBit, c.comm[1]);
        EXPECT_EQ(s.stuComms[0].stuAttribute.byParity, c.comm[2]);
        EXPECT_EQ(s.stuComms[0].stuAttribute.byStopBit, c.comm[3]);
    }
    // Packing: each element from its table; an index past the table is null.
    tagCFG_PTZ_DECODER_INFO d{};
    // The initializer follows the member order of the record, not that of the text: data bits,
    // stop bits, parity, baud. So 3 becomes 8 and 5 becomes 9600, although baud comes first in the
    // packed array.
    d.stuAttribute = {3, 0, 0, 5};
    EXPECT_EQ(dt::valueOf(dt::packed("Ptz", &d, sizeof d))["Attribute"], dt::valueOf(R"([9600,8,"None","1"])"));
    // Only the baud index is out of range. The null holds its place, so the other three elements
    // keep their positions.
    d.stuAttribute = {3, 0, 0, 12};
    EXPECT_EQ(dt::valueOf(dt::packed("Ptz", &d, sizeof d))["Attribute"], dt::valueOf(R"([null,8,"None","1"])"));
    // With all four indices past their tables the attribute is null as a whole, not an array of
    // four nulls.
    d.stuAttribute = {9, 9, 9, 12};
    EXPECT_TRUE(dt::valueOf(dt::packed("Ptz", &d, sizeof d))["Attribute"].isNull());
}

TEST(PtzDecoder, MembersAndTheirRules)
{
    tagCFG_PTZ_DECODER_INFO d{};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Ptz", dt::answerOf(R"({"Enable":true,"ProtocolName":"PELCOD","Address":3})").c_str(),
                               &d, sizeof d, &ret),
              1);
    EXPECT_EQ(ret, sizeof d);
    // The default is -1 and not the 0 that clearing leaves, because 0 is also what a malformed
    // "Homing" gives in the cases below.
    EXPECT_EQ(d.nHomingPreset, -1) << "no \"Homing\": no homing preset";
    EXPECT_EQ(d.nHomingTime, 0);
    EXPECT_EQ(d.bPTZTypeValid, 0);
    EXPECT_EQ(d.bNumberInMatrixValid, 0);
    EXPECT_STREQ(d.szProtocolName, "PELCOD");

    struct Case {
        const char* table;
        int homingPreset, homingTime, controlMode, ptzType, typeValid;
    };
    // A "Homing" that is present but not an array gives 0 and 0; only an absent one gives -1. A
    // one-element array fills the preset and leaves the time 0. The control mode matches without
    // regard to case, so "coaxial" is 1, but "Coax" is no match and gives 0. PTZType is reduced to
    // 0 or 1: 5 becomes 1 and -3 becomes 0, and its valid flag records that the member was there.
    const Case cases[] = {
        {R"({"Homing":[4,30],"ControlMode":"coaxial","PTZType":5})", 4, 30, 1, 1, 1},
        {R"({"Homing":7,"ControlMode":"RS485","PTZType":0})", 0, 0, 0, 0, 1},
        {R"({"Homing":[2],"ControlMode":17,"PTZType":-3})", 2, 0, 0, 0, 1},
        {R"({"ControlMode":"Coax"})", -1, 0, 0, 0, 0},
    };
    // The record is deliberately not reset between cases. The last row expects the valid flag back
    // at 0 after three rows that set it, so values left from an earlier parse would show.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(CLIENT_ParseData("Ptz", dt::answerOf(c.table).c_str(), &d, sizeof d, &ret), 1);
        EXPECT_EQ(d.nHomingPreset, c.homingPreset);
        EXPECT_EQ(d.nHomingTime, c.homingTime);
        EXPECT_EQ(d.emControlMode, c.controlMode);
        EXPECT_EQ(d.nPTZType, c.ptzType);
        EXPECT_EQ(d.bPTZTypeValid, c.typeValid);
    }

    d = tagCFG_PTZ_DECODER_INFO{};
    // Any negative preset should come out as the one "none" value: -7 is packed as -1. Mode 2 has
    // no name and drops its member, and type 4 is held back because its valid flag is still 0.
    d.nHomingPreset = -7;
    d.nHomingTime = 9;
    d.emControlMode = 2;
    d.nPTZType = 4;
    Json::Value v = dt::valueOf(dt::packed("Ptz", &d, sizeof d));
    EXPECT_EQ(v["Homing"], dt::valueOf("[-1,9]"));
    EXPECT_FALSE(v.isMember("ControlMode"));
    EXPECT_FALSE(v.isMember("PTZType"));
    EXPECT_FALSE(v.isMember("NumberInMatrixs"));
    // The same type 4 is now written, as 1, since only the flags decide whether these two numbers
    // appear in the text.
    d.bPTZTypeValid = d.bNumberInMatrixValid = 1;
    d.nNumberInMatrix = 12;
    d.emControlMode = 1;
    v = dt::valueOf(dt::packed("Ptz", &d, sizeof d));
    EXPECT_EQ(v["PTZType"].asInt(), 1);
    EXPECT_EQ(v["NumberInMatrixs"].asInt(), 12);
    EXPECT_EQ(v["ControlMode"].asString(), "Coaxial");

    // The whole buffer is cleared before the answer is read, so a failed call
    // leaves it cleared; a buffer short of one record is refused untouched.
    std::vector<unsigned char> buf(sizeof d + 8, 0x5a);
    // The answer has "params" but no "table", which is enough to fail the call.
    EXPECT_EQ(CLIENT_ParseData("Ptz", R"({"result":true,"params":{}})", buf.data(), buf.size(), &ret), 0);
    EXPECT_EQ(buf[0], 0);
    // The buffer is eight bytes longer than the record, so its last byte shows that clearing
    // covers the length passed in and not just the record.
    EXPECT_EQ(buf.back(), 0);
    std::fill(buf.begin(), buf.end(), 0x5a);
    EXPECT_EQ(CLIENT_ParseData("Ptz", dt::answerOf("{}").c_str(), buf.data(), sizeof d - 1, &ret), 0);
    EXPECT_EQ(buf[0], 0x5a);
    // "result" is not looked at.
    ASSERT_EQ(CLIENT_ParseData("Ptz", R"({"result":false,"params":{"table":{"Address":5}}})", buf.data(), buf.size(),
                               &ret),
              1);
    EXPECT_EQ(reinterpret_cast<const tagCFG_PTZ_DECODER_INFO*>(buf.data())->nDecoderAddress, 5);
}

TEST(PtzSerial, CommPortsCountsAndBuffers)
{
    const std::string entry = R"({"ProtocolName":"Console","Address":2,"Attribute":[4800,8,"Odd","2"]})";
    struct Case {
        std::string table;
        int result;
        int count;
    };
    // Twenty entries are cut to the 16 that fit and the call still succeeds. A bare object in
    // place of the array is refused.
    const Case cases[] = {
        {ptzArrayOf(20, entry), 1, 16},
        {"[]", 1, 0},
        {ptzArrayOf(3, entry), 1, 3},
        {entry, 0, 0},  // refused after the set was cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.substr(0, 40));
        tagCFG_COMM_PORT_SET s{};
        // Starting from -1 lets the refused case prove the clearing: its expected count of 0 can
        // only come from the call.
        s.nCommNum = -1;
        unsigned int ret = 0;
        EXPECT_EQ(CLIENT_ParseData("Comm", dt::answerOf(c.table).c_str(), &s, sizeof s, &ret), c.result);
        EXPECT_EQ(s.nCommNum, c.count);
        // On success the returned length is that of the whole set, even for three ports or none.
        EXPECT_EQ(ret, c.result ? sizeof s : 0u);
    }
    // A "result" that is missing or false fails; so does a buffer short of a set
    // (the whole set is zeroed and filled).
    tagCFG_COMM_PORT_SET s{};
    EXPECT_EQ(CLIENT_ParseData("Comm", R"({"params":{"table":[]}})", &s, sizeof s, nullptr), 0);
    std::vector<unsigned char> small(sizeof s - 1, 0x33);
    EXPECT_EQ(CLIENT_ParseData("Comm", dt::answerOf("[]").c_str(), small.data(), small.size(), nullptr), 0);
    EXPECT_EQ(small.back(), 0x33);

    ASSERT_EQ(CLIENT_ParseData("Comm", dt::answerOf(ptzArrayOf(2, entry)).c_str(), &s, sizeof s, nullptr), 1);
    EXPECT_EQ(dt::valueOf(dt::packed("Comm", &s, sizeof s)), dt::valueOf(ptzArrayOf(2, entry)));
    // A count past the 16 entries writes the 16.
    s.nCommNum = 1000;
    EXPECT_EQ(dt::valueOf(dt::packed("Comm", &s, sizeof s)).size(), 16u);
    s.nCommNum = 0;
    // No ports are packed as null and not as [], so an empty array that was parsed does not come
    // back as the same text.
    EXPECT_EQ(dt::packed("Comm", &s, sizeof s), "null\n");
    // Input short of one set is "null" too; the text buffer is not cleared.
    std::vector<char> text(64, 'q');
    ASSERT_EQ(CLIENT_PacketData("Comm", &s, sizeof s - 1, text.data(), static_cast<unsigned>(text.size())), 1);
    EXPECT_STREQ(text.data(), "null\n");
    EXPECT_EQ(text.back(), 'q');
}

TEST(PtzSerial, FactoryInstanceIsTheResult)
{
    // For this name the "result" member is the data, not a status. The call succeeds even when it
    // is false or missing, and any nonzero number counts as 1.
    struct Case {
        const char* answer;
        int enabled;
    };
    const Case cases[] = {
        {R"({"result":0})", 0}, {R"({"result":17})", 1}, {R"({"result":true})", 1},
        {R"({"result":false})", 0}, {R"({"id":4})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        unsigned char b[4] = {9, 9, 9, 9};
        unsigned int ret = 0;
        EXPECT_EQ(CLIENT_ParseData("ptz.factory.instance", c.answer, b, sizeof b, &ret), 1);
        EXPECT_EQ(b[0], c.enabled);
        // The returned length is one byte, but the clearing reaches the whole four-byte buffer.
        EXPECT_EQ(b[3], 0);
        EXPECT_EQ(ret, 1u);
    }
}

TEST(PtzLens, ZoomAndFocusEnvelopes)
{
    tagCFG_VIDEOIN_ZOOM_SET z{};
    unsigned int ret = 0;
    const std::string forty = ptzArrayOf(40, R"({"Speed":3,"DigitalZoom":true,"ZoomLimit":8})");
    ASSERT_EQ(CLIENT_ParseData("VideoInZoom", (R"({"result":true,"channel":2,"params":{"table":)" + forty + "}}").c_str(),
                               &z, sizeof z, &ret),
              1);
    // The channel stands beside "result" in the envelope, outside the table.
    EXPECT_EQ(z.nChannel, 2);
    // Forty entries are cut to 32, and the check of index 31 shows that the last slot is really
    // filled.
    EXPECT_EQ(z.nVideoInZoomNum, 32);
    EXPECT_EQ(z.stVideoInZoom[31].nZoomLimit, 8);
    EXPECT_EQ(ret, sizeof z);

    tagCFG_VIDEOIN_FOCUS_SET f{};
    EXPECT_EQ(CLIENT_ParseData("VideoInFocus", R"({"result":0,"params":{"table":[]}})", &f, sizeof f, &ret), 0);
    // A table that is present must be an array. A missing one is accepted below as an empty set.
    EXPECT_EQ(CLIENT_ParseData("VideoInFocus", R"({"result":1,"params":{"table":{}}})", &f, sizeof f, &ret), 0);
    ret = 77;
    f.nVideoInFocusNum = 3;
    ASSERT_EQ(CLIENT_ParseData("VideoInFocus", R"({"result":1,"channel":5})", &f, sizeof f, &ret), 1);
    EXPECT_EQ(f.nChannel, 5);
    EXPECT_EQ(f.nVideoInFocusNum, 0);
    EXPECT_EQ(ret, 77u) << "no table: the returned length is not written";
    // The set is zeroed before the text is read, also for a refused answer.
    f.nChannel = 9;
    EXPECT_EQ(CLIENT_ParseData("VideoInFocus", R"({"result":0})", &f, sizeof f, &ret), 0);
    EXPECT_EQ(f.nChannel, 0);

    struct Case {
        const char* mode;
        int parsed;
    };
    // Mode names match by exact case here, unlike the control mode of "Ptz". The value 2 stands
    // for anything that is neither name, such as "auto" or a number, and packing a 2 leaves the
    // member out.
    for (const Case& c : {Case{"\"Auto\"", 1}, Case{"\"Manual\"", 0}, Case{"\"auto\"", 2}, Case{"3", 2}}) {
        SCOPED_TRACE(c.mode);
        const std::string t = std::string(R"({"result":true,"params":{"table":[{"FocusLimitSelectMode":)") + c.mode +
                              "}]}}";
        ASSERT_EQ(CLIENT_ParseData("VideoInFocus", t.c_str(), &f, sizeof f, &ret), 1);
        EXPECT_EQ(f.stVideoInFocus[0].emFocusLimitSelectMode, c.parsed);
    }
    f.stVideoInFocus[0].emFocusLimitSelectMode = 2;
    EXPECT_FALSE(dt::valueOf(dt::packed("VideoInFocus", &f, sizeof f))[0].isMember("FocusLimitSelectMode"));

    z = tagCFG_VIDEOIN_ZOOM_SET{};
    z.nVideoInZoomNum = 1;
    // A negative speed or limit is left out of the text, so only the digital zoom flag remains.
    z.stVideoInZoom[0] = {-1, 1, -1};
    EXPECT_EQ(dt::valueOf(dt::packed("VideoInZoom", &z, sizeof z)), dt::valueOf(R"([{"DigitalZoom":true}])"));
    // 33 is the smallest count past the 32 entries. The call below passes 0 as its last argument,
    // where accepted packs leave that argument out.
    z.nVideoInZoomNum = 33;
    dt::packed("VideoInZoom", &z, sizeof z, 0);
    z.nVideoInZoomNum = 0;
    EXPECT_EQ(dt::packed("VideoInZoom", &z, sizeof z), "null\n");
    // Input short of one set is "null" too. The text must leave two bytes
    // of the buffer free; the buffer is not cleared.
    std::vector<char> text(64, 'q');
    ASSERT_EQ(CLIENT_PacketData("VideoInZoom", &z, sizeof z - 1, text.data(), static_cast<unsigned>(text.size())), 1);
    EXPECT_STREQ(text.data(), "null\n");
    EXPECT_EQ(text.back(), 'q');
    // The text is five characters long and must not exceed the buffer size less two. With 6 bytes
    // that leaves 4, so the call fails and writes nothing; with 7 it leaves 5 and the text fits.
    std::vector<char> exact(6, 'q');  // "null\n" and its zero
    EXPECT_EQ(CLIENT_PacketData("VideoInZoom", &z, sizeof z, exact.data(), static_cast<unsigned>(exact.size())), 0);
    EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(6, 'q'));
    std::vector<char> room(7, 'q');
    ASSERT_EQ(CLIENT_PacketData("VideoInZoom", &z, sizeof z, room.data(), static_cast<unsigned>(room.size())), 1);
    EXPECT_STREQ(room.data(), "null\n");
}

TEST(PtzInfrared, CategoriesAndCounts)
{
    tagCFG_INFRARED_BOARD_SET b{};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("InfraredBoard",
                               dt::answerOf(R"([{"Category":"TV","CommPort":2,"TemplateID":4000000000},)"
                                            R"({"Category":"DVR"},{"Category":"tv","Name":"Hall"}])")
                                   .c_str(),
                               &b, sizeof b, &ret),
              1);
    EXPECT_EQ(b.nBoardNum, 3);
    // "TV" is 1 and "DVR" is 0. Matching is by exact case, so "tv" gives 0 and reads like a "DVR"
    // board.
    EXPECT_EQ(b.stuBoards[0].emCategory, 1);
    EXPECT_EQ(b.stuBoards[1].emCategory, 0);
    EXPECT_EQ(b.stuBoards[2].emCategory, 0);
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so it survives only if both
    // directions treat the number as unsigned.
    EXPECT_EQ(b.stuBoards[0].nTemplateID, 4000000000u);
    // 5 has no category name. The member is still written, as an empty string.
    b.stuBoards[1].emCategory = 5;
    const Json::Value v = dt::valueOf(dt::packed("InfraredBoard", &b, sizeof b));
    EXPECT_EQ(v[0]["CommPort"], Json::Value(2));
    EXPECT_EQ(v[0]["TemplateID"].asUInt(), 4000000000u);
    EXPECT_EQ(v[1]["Category"].asString(), "");
    b.nBoardNum = 99;
    EXPECT_EQ(dt::valueOf(dt::packed("InfraredBoard", &b, sizeof b)).size(), 16u) << "a count past the room: the room";

    // The set holds 16 templates of 128 keys each, so it is kept on the heap and not on the stack.
    auto t = std::make_unique<tagCFG_INFRARED_TEMPLATE_SET>();
    const std::string keys = ptzArrayOf(200, R"({"Name":"Power","Text":"On"})");
    // Both limits are overrun at once: 20 templates against 16, and 200 keys in each against 128.
    const std::string table = ptzArrayOf(20, std::string(R"({"ID":1,"Keys":)") + keys + "}");
    ASSERT_EQ(CLIENT_ParseData("InfraredBoardTemplate", dt::answerOf(table).c_str(), t.get(), sizeof *t, &ret), 1);
    EXPECT_EQ(t->nTemplateNum, 16);
    EXPECT_EQ(t->stuTemplates[15].nKeyNum, 128);
    t->nTemplateNum = 1;
    t->stuTemplates[0].nKeyNum = 500;
    EXPECT_EQ(dt::valueOf(dt::packed("InfraredBoardTemplate", t.get(), sizeof *t))[0]["Keys"].size(), 128u);
    // A template without keys has no "Keys" member at all, not an empty array.
    t->stuTemplates[0].nKeyNum = 0;
    EXPECT_FALSE(dt::valueOf(dt::packed("InfraredBoardTemplate", t.get(), sizeof *t))[0].isMember("Keys"));
    dt::packed("InfraredBoardTemplate", t.get(), sizeof *t - 1, 0);
    // The set is zeroed before the text is read, also for a refused answer;
    // the packet leaves its text buffer around the text as it was.
    b.nBoardNum = 3;
    EXPECT_EQ(CLIENT_ParseData("InfraredBoard", R"({"result":false,"params":{"table":[]}})", &b, sizeof b, &ret), 0);
    EXPECT_EQ(b.nBoardNum, 0);
    std::vector<char> text(64, 'q');
    ASSERT_EQ(CLIENT_PacketData("InfraredBoard", &b, sizeof b, text.data(), static_cast<unsigned>(text.size())), 1);
    EXPECT_STREQ(text.data(), "null\n");
    EXPECT_EQ(text.back(), 'q');
}

TEST(PtzCanFilter, CapacitiesAndCallerArrays)
{
    // The filters do not own their PID arrays; they point into this vector, four slots apiece, so
    // it must not be resized while a set is in use. The -1 fill shows which slots a parse wrote.
    std::vector<int32_t> pids(16 * 4, -1);
    tagCFG_CAN_FILTER_SET s{};
    // Resets the set and gives each of its 16 filters its own four slots. The capacity may be
    // larger than 16, as one case needs. The slots are not refilled, so later cases still see the
    // PIDs of earlier ones.
    auto arm = [&](int cap) {
        s = tagCFG_CAN_FILTER_SET{};
        s.nMaxFilter = cap;
        for (int i = 0; i < 16; ++i) {
            s.stuFilters[i].pnPID = &pids[i * 4];
            s.stuFilters[i].nMaxPID = 4;
        }
    };
    const std::string filter = R"({"ResponseTimeout":5,"Filter":{"PID":[1,2,3,4,5,6,7,8,9,10],"Policy":"White"}})";
    unsigned int ret = 0;
    arm(2);
    ASSERT_EQ(CLIENT_ParseData("CANFilter", dt::answerOf(ptzArrayOf(5, filter)).c_str(), &s, sizeof s, &ret), 1);
    // The returned counts tell how many items the answer held, not how many were stored: 5 filters
    // against room for 2, and 10 PIDs against room for 4. A caller can compare them with its
    // capacities to notice a cut.
    EXPECT_EQ(s.nRetFilter, 5);
    EXPECT_EQ(s.stuFilters[1].nRetPIDNum, 10);
    EXPECT_EQ(s.stuFilters[2].nRetPIDNum, 0);
    // Slot 7 is the fourth and last of filter 1. Slot 8 is the first of filter 2, which lies past
    // the capacity of 2 and must stay untouched.
    EXPECT_EQ(pids[4 + 3], 4);
    EXPECT_EQ(pids[8], -1);
    EXPECT_EQ(s.stuFilters[0].emPolicy, 2);
    EXPECT_EQ(ret, sizeof s);
    // A capacity of 20 is more than the 16 entries the record has, so the parse has to stop at
    // index 15.
    arm(20);
    ASSERT_EQ(CLIENT_ParseData("CANFilter", dt::answerOf(ptzArrayOf(20, filter)).c_str(), &s, sizeof s, &ret), 1);
    EXPECT_EQ(s.stuFilters[15].nResponseTimeout, 5);

    arm(1);
    ASSERT_EQ(CLIENT_ParseData("CANFilter", dt::answerOf(R"([{"Filter":{"Policy":"white"}}])").c_str(), &s, sizeof s,
                               &ret),
              1);
    EXPECT_EQ(s.stuFilters[0].emPolicy, 0);
    ret = 9;
    // An answer without a table succeeds, but with a returned length of 0, so the result alone
    // does not say that filters were read.
    ASSERT_EQ(CLIENT_ParseData("CANFilter", R"({"result":true,"params":{}})", &s, sizeof s, &ret), 1);
    EXPECT_EQ(ret, 0u);
    arm(3);
    // A null array within the capacity fails the call when its entry is reached, after entry 0 was
    // filled.
    s.stuFilters[1].pnPID = nullptr;
    EXPECT_EQ(CLIENT_ParseData("CANFilter", dt::answerOf(ptzArrayOf(3, filter)).c_str(), &s, sizeof s, &ret), 0);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(s.stuFilters[0].nResponseTimeout, 5) << "the entries before it stay filled";
    dt::packed("CANFilter", &s, sizeof s, 0);
    // ... and the text buffer is left all zero.
    std::vector<char> text(64, 'q');
    EXPECT_EQ(CLIENT_PacketData("CANFilter", &s, sizeof s, text.data(), static_cast<unsigned>(text.size())), 0);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(text.size(), '\0'));

    arm(1);
    s.stuFilters[0].emPolicy = 0;
    const Json::Value v = dt::valueOf(dt::packed("CANFilter", &s, sizeof s));
    EXPECT_TRUE(v[0]["Filter"]["Policy"].isNull());
    // A null check alone would also pass for an absent key, so this line is what proves that the
    // key is written.
    EXPECT_TRUE(v[0]["Filter"].isMember("Policy"));
    // Packing takes the number of PIDs from the capacity member: the set was just reset, so the
    // returned count is 0, yet four are written.
    EXPECT_EQ(v[0]["Filter"]["PID"].size(), 4u);
}

}  // namespace

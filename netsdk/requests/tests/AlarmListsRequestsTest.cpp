// The alarm-host list and reading requests and the loudspeaker's prompt and
// file requests: their texts (read back by python3's json as well), the
// replies they read (fixtures of each family) and their versioned copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqAlarmHost.h"
#include "netsdk/requests/ReqAlarmHostLists.h"
#include "netsdk/requests/ReqSpeak.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

namespace {

// Checks requests in both directions without a device. For sending, a request is filled with
// SetRequestInfo, serialized and paired with an expected text, and the pairs are compared together
// at the end of the test. For receiving, a reply is built around a "params" fragment and given to
// Deserialize, after which the request's public members are inspected. The small helpers share one
// session number and one request id, so an expected envelope always matches the header the request
// was given.
constexpr uint32_t kAlSession = 71;
// Works out to 0x212B, so the envelopes carry "id":8491.
constexpr uint32_t kAlRequestId = (0x21u << 8) | 43u;
tagReqPublicParam alHeader(uint32_t object) { return {kAlSession, kAlRequestId, object}; }

// Serializes the request and passes the buffer on to ownedText. If that yields no text, the result
// is an empty string, so the comparison fails instead of the test crashing.
std::string alText(IPDU& request)
{
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// Wraps the fragment in a complete reply and returns the code of Deserialize, 0 for success. The
// fragment is pasted in as it stands, so it must be valid JSON by itself. With result set to
// false, the same params arrive as a refusal.
int alRead(IPDU& request, const std::string& params, bool result = true)
{
    const std::string reply = std::string("{\"id\":1,\"result\":") + (result ? "true" : "false") +
                              ",\"params\":" + params + ",\"session\":71}";
    return request.Deserialize(reply.c_str(), static_cast<int>(reply.size()));
}

// Builds the expected request text. The params are pasted in raw, so "null" becomes a JSON null
// and not a string.
std::string alEnvelope(const char* method, const std::string& params, uint32_t object)
{
    return std::string(R"({"id":)") + std::to_string(kAlRequestId) + R"(,"method":")" + method + R"(","params":)" +
           params + R"(,"session":)" + std::to_string(kAlSession) + R"(,"object":)" + std::to_string(object) + "}";
}

}  // namespace

// The first text of each pair is what the request wrote, the second what it should say. Collecting
// them lets a single call at the end compare them all.
TEST(AlarmListsRequests, TextsOfEveryRequest)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    CReqGetAnalogAlarmData data;
    data.SetRequestInfo(alHeader(9), 3);
    pairs.push_back({alText(data), alEnvelope("AnalogAlarm.getInfo", R"({"index":[3]})", 9)});
    CReqDevCommGetCollect comm;
    // The largest object id must be written unsigned, as 4294967295 and not as -1.
    comm.SetRequestInfo(alHeader(0xFFFFFFFFu));
    pairs.push_back({alText(comm), alEnvelope("devComm.factory.getCollect", "null", 0xFFFFFFFFu)});
    CReqSubSystemActiveGet active;
    // Nothing of this structure shows up in the request: its params are null and only the header's
    // object names the target.
    active.SetRequestInfo(alHeader(5), tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES{12, 2, true});
    pairs.push_back({alText(active), alEnvelope("alarmSubSystem.getActiveStatus", "null", 5)});
    // The end of a bus subscription: "object" also when 0, "proc" 1.
    CReqBusDetach busDetach;
    // The last argument is an address, which must not leak into the text; "proc" is expected to be
    // 1 whatever it points to.
    busDetach.SetRequestInfo(kAlSession, kAlRequestId, 0, &kAlSession);
    pairs.push_back({alText(busDetach), alEnvelope("bus.detach", R"({"proc":1})", 0)});
    CReqBusDestroy busDestroy;
    busDestroy.SetRequestInfo(alHeader(5));
    pairs.push_back({alText(busDestroy), alEnvelope("bus.destroy", "null", 5)});

    // Prompt items: 20 asked, 16 written; types without a word are "".
    auto play = std::make_unique<tagNET_CTRL_START_PLAYAUDIOEX>();
    std::memset(play.get(), 0, sizeof *play);
    play->dwSize = sizeof *play;
    play->nAudioCount = 20;
    std::string items = "[";
    const char* const words[] = {"", "Phrase", "File", "PlateNumber", "Money", "Date", "Time", "Empty", ""};
    for (int i = 0; i < 16; ++i) {
        // The remainder runs through types 0 to 8 and starts again, so item 9 has type 0 and an
        // empty word, and item 15 has type 6, "Time".
        play->stuAudioInfo[i].emAudioType = i % 9;
        std::snprintf(play->stuAudioInfo[i].szDetail, 128, "d%d", i);
        // Item 2, for example, becomes {"Detail":"d2","Type":"File"}, with a comma before every
        // item but the first. The closing bracket is added where the envelope is built.
        items += std::string(i ? "," : "") + R"({"Detail":"d)" + std::to_string(i) + R"(","Type":")" + words[i % 9] +
                 "\"}";
    }
    CReqSpeakStartPlayEx ex;
    ex.SetRequestInfo(alHeader(4), *play);
    pairs.push_back({alText(ex), alEnvelope("speak.startPlayEx", R"({"info":)" + items + "]}", 4)});
    // The items are still filled in; the count alone decides. Zero gives null params, not an empty
    // "info" list.
    play->nAudioCount = 0;
    CReqSpeakStartPlayEx none;
    none.SetRequestInfo(alHeader(4), *play);
    pairs.push_back({alText(none), alEnvelope("speak.startPlayEx", "null", 4)});

    // Files: actions by word, "" for -1 and 3.
    auto files = std::make_unique<tagNET_CTRL_UPDATE_FILES>();
    std::memset(files.get(), 0, sizeof *files);
    files->dwSize = sizeof *files;
    files->nFileCount = 4;
    // In order these should give "Del", "", "" and "Add". An action without a word still writes
    // its entry, with an empty text.
    const int actions[] = {2, -1, 3, 1};
    for (int i = 0; i < 4; ++i) {
        files->stuFileInfo[i].emAction = actions[i];
        files->stuFileInfo[i].bSaveFlag = i == 3;
        std::snprintf(files->stuFileInfo[i].szFilePath, 260, "/a/%d", i);
    }
    CReqSpeakUpdateFiles update;
    update.SetRequestInfo(alHeader(4), *files);
    pairs.push_back({alText(update),
                     alEnvelope("speak.updateFiles",
                                R"({"info":[{"Action":"Del","Path":"/a/0","SaveFlag":false},)"
                                R"({"Action":"","Path":"/a/1","SaveFlag":false},)"
                                R"({"Action":"","Path":"/a/2","SaveFlag":false},)"
                                R"({"Action":"Add","Path":"/a/3","SaveFlag":true}]})",
                                4)});
    reqtest::expectPythonReadsAsGolden(pairs, "alarm-lists-golden");
}

// The ends of a bus subscription and of the arming object read the boolean
// "result": a missing one is no success.
TEST(AlarmListsRequests, EndingRepliesNeedTheirResult)
{
    struct Case {
        const char* reply;
        uint32_t expected;
    };
    // A refusal with an error object gets a code of its own, while a missing "result" and a text
    // that is no JSON end in the same one.
    const Case cases[] = {
        {R"({"id":1,"result":true})", 0},
        {R"({"id":1,"result":false,"error":{"code":285409281}})", 0x80000007u},
        {R"({"id":1,"params":null})", 0x80000015u},
        {"not json", 0x80000015u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const int length = static_cast<int>(std::strlen(c.reply));
        CReqBusDetach detach;
        // Deserialize returns an int, in which codes from 0x80000000 up are negative; the cast
        // lets them be compared with the unsigned constants.
        EXPECT_EQ(static_cast<uint32_t>(detach.Deserialize(c.reply, length)), c.expected);
        CReqBusDestroy destroy;
        EXPECT_EQ(static_cast<uint32_t>(destroy.Deserialize(c.reply, length)), c.expected);
        CReqSetArmModeDestroy arming;
        EXPECT_EQ(static_cast<uint32_t>(arming.Deserialize(c.reply, length)), c.expected);
        // The answer flag follows the result of the reading just done: 1 after success, 0 after
        // any of the failures.
        EXPECT_EQ(destroy.GetRespondTpye(), c.expected == 0 ? 1 : 0);
    }
}

// Most blocks take a fresh request, so a value left by an earlier reply can't pass for one just
// read. ASSERT guards the readings whose results are then inspected, because going on after a
// failure would index an empty list in some of them.
TEST(AlarmListsRequests, RepliesOfEachFamily)
{
    // 200 sensor types: 128 kept.
    std::string sensors = "[";
    for (int i = 0; i < 200; ++i) sensors += std::string(i ? "," : "") + "\"s" + std::to_string(i) + "\"";
    CReqAnalogAlarmGetSensorList list;
    ASSERT_EQ(alRead(list, R"({"sensorList":)" + sensors + "]}"), 0);
    // The surplus is dropped without an error, and the entries kept are the first 128 in their
    // order, s0 to s127.
    EXPECT_EQ(list.m_list.nSupportSensorNum, 128);
    EXPECT_STREQ(list.m_list.szSensorList[127], "s127");
    CReqAnalogAlarmGetSensorList missing;
    // A missing "sensorList" is an error, unlike the missing "info" of a reading further down.
    EXPECT_NE(alRead(missing, R"({"other":[]})"), 0);

    // A reading: the first of an array; a number leaves the preset.
    CReqGetAnalogAlarmData two;
    // The second element must not overwrite the first: the channel stays 2 and doesn't become 7.
    // The words turn into numbers, "LOWER2" into 7 and "Fahrenheit" into 2.
    ASSERT_EQ(alRead(two, R"({"info":[{"index":2,"status":"LOWER2","unit":"Fahrenheit","value":1.5},{"index":7}]})"), 0);
    EXPECT_EQ(two.m_data.stuInfo.nChannel, 2);
    EXPECT_EQ(two.m_data.stuInfo.emStatus, 7);
    EXPECT_EQ(two.m_data.stuInfo.emUnit, 2);
    EXPECT_FLOAT_EQ(two.m_data.stuInfo.fValue, 1.5f);
    CReqGetAnalogAlarmData number;
    ASSERT_EQ(alRead(number, R"({"info":5})"), 0);
    // The sensor type is preset to -1 but the status to 0, which tells an untouched reading from
    // one read without a status, where it is -1.
    EXPECT_EQ(number.m_data.stuInfo.emSensorType, -1);
    EXPECT_EQ(number.m_data.stuInfo.nChannel, 0);
    EXPECT_EQ(number.m_data.stuInfo.emStatus, 0) << "untouched";
    CReqGetAnalogAlarmData none;
    ASSERT_EQ(alRead(none, R"({"other":1})"), 0);
    EXPECT_EQ(none.m_data.stuInfo.emStatus, 0) << "no \"info\": untouched";
    // An empty array or a first element that is no object reads a reading
    // without members: status -1 (missing), unit 0, the rest as preset.
    for (const char* reply : {R"({"info":[]})", R"({"info":[7,{"index":3}]})"}) {
        CReqGetAnalogAlarmData odd;
        ASSERT_EQ(alRead(odd, reply), 0) << reply;
        EXPECT_EQ(odd.m_data.stuInfo.emStatus, -1) << reply;
        EXPECT_EQ(odd.m_data.stuInfo.emUnit, 0) << reply;
        // For the second reply this shows that the reader doesn't search on for an object: index 3
        // of the later element is not used.
        EXPECT_EQ(odd.m_data.stuInfo.nChannel, 0) << reply;
        EXPECT_EQ(odd.m_data.stuInfo.emSensorType, -1) << reply;
    }

    // Lists: defaults for missing members; a list that is no array fails.
    CReqAnalogAlarmInChannels analog;
    ASSERT_EQ(alRead(analog, R"({"channels":[{"Slot":1},null]})"), 0);
    // The null element counts too and becomes a record of defaults, so positions in the list match
    // those in the reply.
    ASSERT_EQ(analog.m_records.size(), 2u);
    // A missing level is -1, but a missing slot is 0.
    EXPECT_EQ(analog.m_records[0].nLevel1, -1);
    EXPECT_EQ(analog.m_records[1].nSlot, 0);
    // A member present with another kind is read as a number (0) or a text
    // (empty), not skipped; every element is kept, past 4,096 too.
    CReqAnalogAlarmInChannels kinds;
    ASSERT_EQ(alRead(kinds, R"({"channels":[{"Slot":"2","Level1":"x","Level2":[1],"Name":7}]})"), 0);
    ASSERT_EQ(kinds.m_records.size(), 1u);
    EXPECT_EQ(kinds.m_records[0].nSlot, 0);
    // Here the member exists with the wrong kind, so it is 0 and not the -1 of a missing level.
    EXPECT_EQ(kinds.m_records[0].nLevel1, 0);
    EXPECT_EQ(kinds.m_records[0].nLevel2, 0);
    EXPECT_STREQ(kinds.m_records[0].szName, "");
    // Left without its end on purpose of reuse: both readings below add the closing "]}"
    // themselves.
    std::string many = R"({"channels":[)";
    for (int i = 0; i < 5000; ++i) many += i ? ",{\"Slot\":1}" : "{\"Slot\":1}";
    CReqAlarmInChannels all;
    ASSERT_EQ(alRead(all, many + "]}"), 0);
    EXPECT_EQ(all.m_records.size(), 5000u);
    CReqAnalogAlarmInChannels allAnalog;
    ASSERT_EQ(alRead(allAnalog, many + "]}"), 0);
    EXPECT_EQ(allAnalog.m_records.size(), 5000u);
    CReqAlarmInChannels inKinds;
    ASSERT_EQ(alRead(inKinds, R"({"channels":[{"Slot":true,"Channel":2.5,"Name":{}}]})"), 0);
    // A boolean counts as a number, true as 1, and a fraction loses its decimals, 2.5 giving 2. An
    // object in place of a name gives an empty text.
    EXPECT_EQ(inKinds.m_records[0].nSlot, 1);
    EXPECT_EQ(inKinds.m_records[0].nChannel, 2);
    EXPECT_STREQ(inKinds.m_records[0].szName, "");
    CReqAlarmInChannels in;
    EXPECT_NE(alRead(in, R"({"channels":{"Slot":1}})"), 0);
    // An empty list would be readable, but a false "result" makes the reply fail regardless of its
    // params.
    EXPECT_NE(alRead(in, R"({"channels":[]})", false), 0);

    // The collection count is a number; a list is not read as one.
    CReqDevCommGetCollect comm;
    ASSERT_EQ(alRead(comm, R"({"channels":6})"), 0);
    EXPECT_EQ(comm.m_count.nCommCount, 6);
    CReqDevCommGetCollect real;
    ASSERT_EQ(alRead(real, R"({"channels":6.75})"), 0);
    // The fraction is cut off, not rounded, which would give 7.
    EXPECT_EQ(real.m_count.nCommCount, 6);
    CReqDevCommGetCollect listed;
    // Set to 9 beforehand, so the 0 below proves that the reader wrote it and didn't just leave
    // the member alone.
    listed.m_count.nCommCount = 9;
    ASSERT_EQ(alRead(listed, R"({"channels":[6]})"), 0);
    EXPECT_EQ(listed.m_count.nCommCount, 0);
    CReqDevCommGetCollect absent;
    // The member must be present: a wrong kind still succeeds with 0, a missing one fails.
    EXPECT_NE(alRead(absent, R"({"count":6})"), 0);

    // A sub-system's state: missing is inactive.
    CReqSubSystemActiveGet active;
    // Starts as true, so that false afterwards can only come from the reading.
    active.m_status.bActive = true;
    ASSERT_EQ(alRead(active, "{}"), 0);
    EXPECT_FALSE(active.m_status.bActive);
    // "active" read as a boolean.
    ASSERT_EQ(alRead(active, R"({"active":1})"), 0);
    EXPECT_TRUE(active.m_status.bActive);
    // The same request was true a moment ago; the empty text has to turn it back to false.
    ASSERT_EQ(alRead(active, R"({"active":""})"), 0);
    EXPECT_FALSE(active.m_status.bActive);

    // A play status in lower case.
    CReqSpeakStartPlayEx play;
    ASSERT_EQ(alRead(play, R"({"Status":"busy"})"), 0);
    EXPECT_EQ(play.StatusCode(), static_cast<int>(0x800001FFu));
}

TEST(AlarmListsRequests, UpdateFilesCopyNeedsItsFirstEntrysSize)
{
    auto from = std::make_unique<tagNET_CTRL_UPDATE_FILES>();
    auto to = std::make_unique<tagNET_CTRL_UPDATE_FILES>();
    std::memset(from.get(), 0, sizeof *from);
    // The fill pattern makes untouched bytes recognizable. The sizes are set after it, as it
    // overwrites them.
    std::memset(to.get(), 0x11, sizeof *to);
    from->dwSize = to->dwSize = sizeof *from;
    from->nFileCount = 3;
    std::strcpy(from->stuFileInfo[0].szFilePath, "/x");
    // Only the destination's first entry gets a real size here, while the source's entries still
    // say 0. That zero is what keeps the entries from being copied, although the count is.
    to->stuFileInfo[0].dwSize = sizeof to->stuFileInfo[0];
    CReqSpeakUpdateFiles::InterfaceParamConvert(from.get(), to.get());
    EXPECT_EQ(to->nFileCount, 3u);
    EXPECT_EQ(to->stuFileInfo[0].szFilePath[0], 0x11) << "entries left as they were";

    from->stuFileInfo[0].dwSize = sizeof from->stuFileInfo[0];
    // The other destination entries still held 0x11111111 as their size from the fill. In the
    // source, only the first entry has been given a size.
    for (auto& f : to->stuFileInfo) f.dwSize = sizeof f;
    CReqSpeakUpdateFiles::InterfaceParamConvert(from.get(), to.get());
    EXPECT_STREQ(to->stuFileInfo[0].szFilePath, "/x");
}

#include "netsdk/requests/ReqParkingControl.h"

TEST(AlarmListsRequests, ParkingControllerTexts)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Three outcomes for the speed: a word, a null member, or no member at all. Each fragment
    // brings its own trailing comma, so the empty one still leaves valid JSON.
    const std::pair<int, const char*> speeds[] = {{1, R"("speed":"Normal",)"}, {3, R"("speed":null,)"}, {7, ""}};
    for (const auto& [speed, member] : speeds) {
        tagNET_CTRL_ECK_LED_SET_PARAM led{};
        led.dwSize = sizeof led;
        led.emLEDSpeed = speed;
        led.nCount = 2;
        CReqParkingControlSetLED r;
        r.SetRequestInfo(alHeader(8), led);
        pairs.push_back({alText(r), alEnvelope("ParkingControl.setLED",
                                               std::string("{") + member + R"("count":2,"customData":""})", 8)});
    }
    auto cards = std::make_unique<tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM>();
    std::memset(cards.get(), 0, sizeof *cards);
    cards->dwSize = sizeof *cards;
    // Asks for 60 cards, while only 50 are filled and expected in the text.
    cards->nCount = 60;
    std::string info = "[";
    for (int i = 0; i < 50; ++i) {
        cards->stuCards[i].nCardNum = static_cast<uint32_t>(i);
        // Type 1 must come out as null and type 4 as "Admin", so card 0 reads
        // {"CardType":null,"Num":0}.
        cards->stuCards[i].emCardType = i == 0 ? 1 : 4;
        info += std::string(i ? "," : "") + R"({"CardType":)" + (i == 0 ? "null" : "\"Admin\"") + R"(,"Num":)" +
                std::to_string(i) + "}";
    }
    CReqParkingControlImportICCard import;
    import.SetRequestInfo(alHeader(8), *cards);
    pairs.push_back({alText(import), alEnvelope("ParkingControl.importICCard", R"({"Info":)" + info + "]}", 8)});
    // All counts are zero, which gives null params instead of an object with empty lists.
    tagNET_CTRL_ECK_SET_PARK_INFO_PARAM park{};
    park.dwSize = sizeof park;
    CReqParkingControlSetParkInfo none;
    none.SetRequestInfo(alHeader(8), park);
    pairs.push_back({alText(none), alEnvelope("ParkingControl.setParkInfo", "null", 8)});
    reqtest::expectPythonReadsAsGolden(pairs, "parking-golden");

    // A negative screen count taken as unsigned sends the 8 entries.
    park.nScreenNum = -1;
    // Marks the last of the 8 entries, so the check below shows that the list is sent to its end.
    park.nScreenIndex[7] = 3;
    CReqParkingControlSetParkInfo negative;
    negative.SetRequestInfo(alHeader(8), park);
    const NetSDK::Json::Value sent = reqtest::parse(alText(negative));
    EXPECT_EQ(sent["params"]["info"]["ScreenIndex"].size(), 8u);
    EXPECT_EQ(sent["params"]["info"]["ScreenIndex"][7u].asInt(), 3);
    // This list has 8 entries as well, although its values were never set and are zero.
    EXPECT_EQ(sent["params"]["info"]["FreeParkNum"].size(), 8u);
}

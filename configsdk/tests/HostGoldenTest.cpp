// Golden answers of the alarm-host, access-control, intercom, camera and
// diagnosis names: each answer is parsed into room for four records, the
// records read are packed back, and python3 judges the text against the
// table the device expects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_camera.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_intercom.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Sends each golden answer through CLIENT_ParseData and CLIENT_PacketData and leaves the verdict
// on the packed text to one Python script. The loop over kGoldenNames writes each packed text to a
// temporary directory and adds its path, with that of the expected table, to a list. The script
// reads the list after the loop, so an ASSERT that fails on the way ends the test before anything
// is judged.
struct GoldenName {
    const char* name;
    std::size_t size;
    bool exactLength = false;  // the parse takes exactly one record's room
};

const GoldenName kGoldenNames[] = {
    {"AlarmServer", sizeof(tagCFG_ALARMSERVER_GROUP_INFO)},
    {"PSTNAlarmServer", sizeof(tagCFG_PSTN_ALARMSERVER_GROUP_INFO)},
    {"AlarmKeyboard", sizeof(tagCFG_ALARMKEYBOARD_INFO)},
    {"ExAlarmBox", sizeof(tagCFG_EXALARMBOX_INFO)},
    {"ExAlarmOut", sizeof(tagCFG_EXALARMOUTPUT_INFO)},
    {"AlarmOut", sizeof(tagCFG_ALARMOUT_INFO)},
    {"SnapLinkage", sizeof(tagCFG_SNAPLINKAGE_INFO)},
    {"CommGlobal", sizeof(tagCFG_COMMGLOBAL_INFO)},
    {"AlarmSubSystem", sizeof(tagCFG_ALARM_SUBSYSTEM_INFO)},
    {"DefenceAreaDelay", sizeof(tagCFG_DEFENCEAREADELAY_INFO)},
    {"AlarmShieldRule", sizeof(tagCFG_ALARMSHIELDRULE_INFO)},
    {"SensorSampling", sizeof(tagCFG_SENSORSAMPLING_INFO)},
    {"TimeSpeedLimit", sizeof(tagCFG_TIMESPEEDLIMIT_INFO)},
    {"VoiceAlert", sizeof(tagCFG_VOICEALERT_INFO)},
    {"Wireless", sizeof(tagCFG_WIRELESS_INFO)},
    {"AccessControl", sizeof(tagCFG_ACCESS_EVENT_INFO)},
    {"AccessControlGeneral", sizeof(tagCFG_ACCESS_GENERAL_INFO)},
    {"AccessWorkMode", sizeof(tagCFG_ACCESS_WORK_MODE_INFO)},
    {"AccessTimeSchedule", sizeof(tagCFG_ACCESS_TIMESCHEDULE_INFO)},
    {"OpenDoorGroup", sizeof(tagCFG_OPEN_DOOR_GROUP_INFO)},
    {"OpenDoorRoute", sizeof(tagCFG_OPEN_DOOR_ROUTE_INFO)},
    {"Building", sizeof(tagCFG_BUILDING_NUMBERING)},
    {"BuildingExternal", sizeof(tagCFG_BUILDING_EXTERNAL_NUMBERING)},
    {"VTNoAnswerForward", sizeof(tagCFG_VT_NOANSWER_FORWARD_SET)},
    {"VTOCall", sizeof(tagCFG_VTO_CALL_NUMBERING)},
    {"DialRule", sizeof(tagCFG_DIAL_RULE_SET)},
    {"VTSCallInfo", sizeof(tagCFG_TIME_SECTION)},
    {"VideoTalkPhoneGeneral", sizeof(tagCFG_VIDEO_TALK_PHONE_SETTINGS)},
    {"VideoInOptions", sizeof(tagCFG_VIDEOIN_OPTION_SET)},
    {"VideoInMetering", sizeof(tagCFG_VIDEOIN_METERING_SET)},
    {"FishEye", sizeof(tagCFG_FISHEYE_DETAIL_INFO)},
    {"videoDiagnosisServer.getCaps", sizeof(tagCFG_VIDEODIAGNOSIS_CAPS_INFO), true},
};

std::string goldenPath(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// The records come from calloc and so must go back through free; unique_ptr has no usable default
// deleter for void.
struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};

TEST(HostGolden, AnswersParseAndPackBack)
{
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    talvo::test::TempDir dir("configsdk-host");
    // One python3 run judges every pair: "ours expected" per line.
    std::string pairs;
    for (const GoldenName& c : kGoldenNames) {
        SCOPED_TRACE(c.name);
        const std::string answer = talvo::test::readFile(goldenPath(std::string(c.name) + ".answer.json"));
        ASSERT_FALSE(answer.empty());
        // Four records of room let an answer with several entries fill more than one; a name
        // marked exactLength is given just its one record.
        const std::size_t room = c.exactLength ? c.size : c.size * 4;
        std::unique_ptr<void, FreeBlock> records(std::calloc(1, room));
        ASSERT_NE(records, nullptr);
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), records.get(), static_cast<unsigned>(room), &ret), 1);
        // Checked apart because a length of 0 would pass the whole-records test below.
        ASSERT_GT(ret, 0u);
        EXPECT_EQ(ret % c.size, 0u);
        std::string text(1 << 18, '\0');
        // Passes ret rather than room, so only the records that were filled are packed and not the
        // zeroed rest.
        ASSERT_EQ(CLIENT_PacketData(c.name, records.get(), ret, text.data(), static_cast<unsigned>(text.size())), 1);
        const std::string ours = dir.file(std::string(c.name) + ".ours.json");
        // c_str() ends the text at the first NUL; writing the whole string would add the unused
        // part of the 262144-byte buffer to the file.
        ASSERT_TRUE(talvo::test::writeFile(ours, text.c_str()));
        // The script splits each line at whitespace into exactly two fields, so neither path may
        // contain a blank.
        pairs += ours + " " + goldenPath(std::string(c.name) + ".table.json") + "\n";
    }
    const std::string list = dir.file("pairs.txt");
    ASSERT_TRUE(talvo::test::writeFile(list, pairs));
    // Compares parsed values, so key order and spacing do not count but the order of list elements
    // does. A text that is not JSON or differs sets bad and the loop goes on, so one run reports
    // every pair that fails; bad then becomes the exit status.
    const std::string judge =
        "import json,sys\n"
        "bad=0\n"
        "for line in open(sys.argv[1]):\n"
        "    ours,expected=line.split()\n"
        "    try:\n"
        "        a=json.loads(open(ours,encoding='utf-8').read())\n"
        "    except ValueError as e:\n"
        "        print('not JSON:',ours,e); bad=1; continue\n"
        "    b=json.load(open(expected,encoding='utf-8'))\n"
        "    if a!=b:\n"
        "        print(ours); print(' ours:    ',json.dumps(a,sort_keys=True)); print(' expected:',json.dumps(b,sort_keys=True)); bad=1\n"
        "sys.exit(bad)\n";
    const std::string script = dir.file("judge_all.py");
    ASSERT_TRUE(talvo::test::writeFile(script, judge));
    const talvo::test::CommandResult r =
        talvo::test::runCommand(talvo::test::python3() + " " + script + " " + list, true);
    // The output holds both versions of each differing pair, with sorted keys for reading side by
    // side.
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace

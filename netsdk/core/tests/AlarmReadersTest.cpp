// An alarm host's lists and readings through CLIENT_QueryDevState (the alarm
// object's inputs, analog channels, a sub-system's state, a sensor reading,
// the sensor types, the collection count) and its acknowledgements through
// CLIENT_ControlDevice (an event acknowledged, defaults restored), against
// the demo device: request sequences, refusals before any traffic, objects
// left (none) and hostile answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netsdk/core/tests/DomainTestUtil.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoAlarmReaders.h"

using namespace coretest;
using talvo::demo::DemoAlarmReaders;
using talvo::demo::DemoDomain;

namespace {

constexpr int kReaderWait = 5000;  // far above an answer on a loaded machine

// The base is constructed before the members, so m_domain already exists when m_readers is
// attached to it. The same wait goes to the base and to each query made through query().
class AlarmReadersTest : public DomainTest {
protected:
    AlarmReadersTest() : DomainTest(DemoAlarmReaders::objects(), kReaderWait) {}
    // 0 or the last error of a state query; `returned` receives its length.
    template <typename Record>
    uint32_t query(int type, Record& record, int length = sizeof(Record))
    {
        // A value no answer gives as its length, so a length left over from the query before
        // cannot pass for a new one.
        m_returned = -7;
        // The last error is read straight after the failed call, and success becomes 0, so a test
        // compares one number and a failure prints the code. The buffer length is a separate
        // argument from the record's own dwSize, which lets a test make the two disagree.
        return CLIENT_QueryDevState(m_login, type, reinterpret_cast<char*>(&record), length, &m_returned, kReaderWait)
                   ? 0u
                   : CLIENT_GetLastError();
    }
    // Sets the answers the demo device gives. An answer set for a method stays in force until the
    // next setParams for it, which some checks below rely on.
    DemoAlarmReaders m_readers{m_domain};
    int m_returned = 0;
};

}  // namespace

// One list call is made with four shapes of caller array: elements larger than the layout,
// elements of size 1, an element of size 0, and an analog array with more room than the answer
// needs.
TEST_F(AlarmReadersTest, InputListsFillTheCallersArrayAtItsStride)
{
    // Three inputs for an array of two. The second has no slot or name and the third has no place,
    // so the count and the records written must differ.
    m_readers.setParams("alarm.getAlarmInChannels",
                        R"({"channels":[{"Slot":1,"Channel":4,"Name":"door"},{"Channel":5},{"Name":"hall"}]})");
    // A caller's element larger than this layout: records sit at its stride.
    struct Wide {
        // Must stay the first member: its dwSize then lies at the start of the element, where the
        // stride is read, and tail is what follows the known layout.
        tagNET_ALARM_CHANNEL_INFO info;
        char tail[20];
    };
    std::vector<Wide> wide(2);
    for (Wide& w : wide) {
        // The pattern makes every later write visible. It has to come before dwSize is set, as it
        // covers that field too.
        std::memset(static_cast<void*>(&w), 0x5A, sizeof w);
        w.info.dwSize = sizeof w;
    }
    tagNET_ALARM_CHANNELS list{};
    list.dwSize = sizeof list;
    list.nMaxCount = 2;
    // The library sees a plain record pointer. That the next element lies sizeof(Wide) further on
    // is known to it from dwSize alone.
    list.pstuChannelInfo = &wide[0].info;
    ASSERT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, list), 0u);
    EXPECT_EQ(list.nRetCount, 3) << "the device's count, not the capacity";
    // The length is that of the list record, not of the array: three 4-byte fields, 4 bytes of
    // padding and an 8-byte pointer make 24.
    EXPECT_EQ(m_returned, 24);
    EXPECT_EQ(wide[0].info.nSlot, 1);
    EXPECT_EQ(wide[0].info.nChannel, 4);
    EXPECT_STREQ(wide[0].info.szName, "door");
    // With a stride of the plain layout this record would have landed in the first element's tail,
    // and 5 would not be found here.
    EXPECT_EQ(wide[1].info.nChannel, 5);
    EXPECT_EQ(wide[1].info.dwSize, sizeof(Wide)) << "the caller's size stays";
    EXPECT_EQ(static_cast<unsigned char>(wide[1].tail[0]), 0x5A) << "nothing past the known layout";
    // The whole exchange in order: an object is created, asked once and destroyed, with no other
    // request between.
    EXPECT_EQ(m_domain.methods(),
              (std::vector<std::string>{"alarm.factory.instance", "alarm.getAlarmInChannels", "alarm.destroy"}));
    EXPECT_TRUE(entry("alarm.getAlarmInChannels").hasObject);
    EXPECT_EQ(settledLiveObjects(), 0);

    // Six elements of size 1 (6 bytes): only those whose 4-byte size lies
    // inside the array are written; the last ones' sizes lay past it.
    m_readers.setParams("alarm.getAlarmInChannels", R"({"channels":[{},{},{},{},{},{}]})");
    // Element i starts at byte i, so its size takes bytes i to i + 3. That fits in 6 bytes for
    // elements 0, 1 and 2; element 3 would need byte 6, which is outside.
    testrecord::GuardedRecord six(6, 1);
    ASSERT_TRUE(six.ok());
    six.put<uint32_t>(0, 1);
    tagNET_ALARM_CHANNELS tiny{};
    tiny.dwSize = sizeof tiny;
    tiny.nMaxCount = 6;
    tiny.pstuChannelInfo = six.as<tagNET_ALARM_CHANNEL_INFO>();
    ASSERT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, tiny), 0u);
    EXPECT_EQ(tiny.nRetCount, 6);
    // The size word is the caller's and must come back as 1, although the elements overlap and two
    // more start inside this word.
    EXPECT_EQ(six.get<uint32_t>(0), 1u);

    // A first element of size 0: every record goes over it by its size 0, so
    // nothing is written into the array; the count and the length still come.
    tagNET_ALARM_CHANNEL_INFO unsized{};
    std::memset(static_cast<void*>(&unsized), 0x5A, sizeof unsized);
    unsized.dwSize = 0;
    tagNET_ALARM_CHANNELS zero{};
    zero.dwSize = sizeof zero;
    zero.nMaxCount = 1;
    zero.pstuChannelInfo = &unsized;
    m_returned = 0;
    ASSERT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, zero), 0u);
    // The answer with six empty channels is still set, so the count is 6 although the capacity is
    // 1.
    EXPECT_EQ(zero.nRetCount, 6);
    EXPECT_EQ(m_returned, 24);
    EXPECT_EQ(unsized.dwSize, 0u);
    // Four bytes of the 0x5A pattern read as one number, so a single byte written there would
    // change it.
    EXPECT_EQ(unsized.nChannel, 0x5A5A5A5A) << "nothing written over the element";

    // Analog channels: a missing level is -1.
    m_domain.clearLog();
    // Each channel lacks one of the two levels, so -1 is checked for both fields. The array has
    // four places for two records, which shows that the count follows the answer and not the
    // capacity.
    m_readers.setParams("AnalogAlarm.getAnalogAlarmInChannels",
                        R"({"channels":[{"Slot":2,"Level1":30,"Name":"tank"},{"Level2":9}]})");
    std::vector<tagNET_ANALOGALARM_CHANNELS_INFO> analog(4);
    for (auto& a : analog) a.dwSize = sizeof a;
    tagNET_ANALOGALARM_CHANNELS channels{};
    channels.dwSize = sizeof channels;
    channels.nMaxCount = 4;
    channels.pstuChannelInfo = analog.data();
    ASSERT_EQ(query(QX_DEVSTATE_ANALOG_ALARM_CHANNELS, channels), 0u);
    EXPECT_EQ(channels.nRetCount, 2);
    EXPECT_EQ(analog[0].nSlot, 2);
    EXPECT_EQ(analog[0].nLevel1, 30);
    EXPECT_EQ(analog[0].nLevel2, -1);
    EXPECT_STREQ(analog[0].szName, "tank");
    EXPECT_EQ(analog[1].nLevel1, -1);
    EXPECT_EQ(analog[1].nLevel2, 9);
    EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"AnalogAlarm.factory.instance",
                                                            "AnalogAlarm.getAnalogAlarmInChannels",
                                                            "AnalogAlarm.destroy"}));
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(AlarmReadersTest, SubSystemsSensorsAndTheCollectionCount)
{
    // Sub-system 2 is made active and 3 is left alone, so the loop sees both states.
    m_readers.setSubSystemActive(2, true);
    for (int channel : {2, 3}) {
        tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES s{};
        s.dwSize = sizeof s;
        s.nChannelId = channel;
        // Preset to the opposite of the expected state: false for 2, true for 3. A query that left
        // the field alone would fail in both rounds.
        s.bActive = channel != 2;
        m_domain.clearLog();
        ASSERT_EQ(query(QX_DEVSTATE_SUBSYSTEM_ACTIVE, s), 0u);
        EXPECT_EQ(s.bActive, channel == 2);
        // Three 4-byte fields: the size, the channel and the state.
        EXPECT_EQ(m_returned, 12);
        const NetSDK::Json::Value made = paramsOf(entry("alarmSubSystem.factory.instance"));
        EXPECT_EQ(made["channel"].asInt(), channel) << "the sub-system is the object's";
        // The channel was given when the object was created, so the state request itself carries
        // no parameters.
        EXPECT_TRUE(paramsOf(entry("alarmSubSystem.getActiveStatus")).isNull());
    }

    // 200 sensor types: 128 kept, names cut to 63 characters.
    std::string sensors = "[";
    // Builds "s0" to "s199". The first gets 100 further letters, 102 in all, and so is the one
    // that has to be cut.
    for (int i = 0; i < 200; ++i) sensors += std::string(i ? "," : "") + "\"s" + std::to_string(i) + std::string(i == 0 ? 100 : 0, 'x') + "\"";
    m_readers.setParams("AnalogAlarm.getSensorList", "{\"sensorList\":" + sensors + "]}");
    auto list = std::make_unique<tagNET_SENSOR_LIST>();
    std::memset(list.get(), 0, sizeof *list);
    list->dwSize = sizeof *list;
    m_domain.clearLog();
    ASSERT_EQ(query(QX_DEVSTATE_SENSOR_LIST, *list), 0u);
    EXPECT_EQ(list->nSupportSensorNum, 128);
    EXPECT_EQ(std::strlen(list->szSensorList[0]), 63u);
    // Index 127 is the last place. Finding "s127" there shows that the first 128 names are kept in
    // order.
    EXPECT_STREQ(list->szSensorList[127], "s127");
    EXPECT_EQ(m_returned, static_cast<int>(sizeof *list));
    EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"AnalogAlarm.factory.instance",
                                                            "AnalogAlarm.getSensorList", "AnalogAlarm.destroy"}));

    // The collection count goes to object 4294967295; one byte short is refused first.
    m_readers.setParams("devComm.factory.getCollect", R"({"channels":5})");
    tagNET_GET_COMM_COUNT comm{sizeof comm, 0};
    m_domain.clearLog();
    // The log was cleared just before, so an empty log afterwards proves that the length of 7 was
    // refused without a request.
    EXPECT_EQ(query(QX_DEVSTATE_COMM_COUNT, comm, sizeof comm - 1), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.methods().empty());
    ASSERT_EQ(query(QX_DEVSTATE_COMM_COUNT, comm), 0u);
    EXPECT_EQ(comm.nCommCount, 5);
    EXPECT_EQ(m_returned, 8);
    // This is the largest unsigned 32-bit number; it does not fit a signed int.
    EXPECT_EQ(entry("devComm.factory.getCollect").object, 4294967295u);
    // A dwSize past the buffer is the caller's newer layout: the current
    // members are filled.
    tagNET_GET_COMM_COUNT newer{sizeof newer + 16, 0};
    // The buffer length stays 8 while dwSize says 24. This is accepted, unlike the buffer of 7
    // bytes above: what counts is room for the known members.
    ASSERT_EQ(query(QX_DEVSTATE_COMM_COUNT, newer), 0u);
    EXPECT_EQ(newer.nCommCount, 5);
    NetSDK::Json::Value sent;
    // The request text is parsed again to see how the number was written. Sent as -1 it would not
    // be an unsigned value.
    NetSDK::Json::Reader().parse(entry("devComm.factory.getCollect").text, sent, false);
    EXPECT_TRUE(sent["object"].isUInt());
    EXPECT_EQ(sent["object"].asUInt(), 4294967295u);
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(AlarmReadersTest, OneSensorsReading)
{
    // An answer of the device and the fields expected in stuInfo after it.
    struct Case {
        const char* info;
        int channel, type, status, unit;
        float value;
    };
    // The sensor type is -1 throughout, as no answer names one. The status tells the last two
    // cases apart: a reading without a status gives -1, while an answer that is no reading leaves
    // the 0 of the zeroed record.
    const Case cases[] = {
        // An array: its first reading; "Upper3" in any case is above level 3.
        {R"([{"index":3,"value":21.5,"status":"Upper3","unit":"Centigrade"},{"index":9}])", 3, -1, 4, 1, 21.5f},
        // The unit compares with its case; a missing status is unknown.
        {R"({"index":4,"value":-2,"unit":"centigrade"})", 4, -1, -1, 0, -2.0f},
        // Not a reading: the preset stays and the call succeeds.
        {"7", 0, -1, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        m_readers.setParams("AnalogAlarm.getInfo", std::string("{\"info\":") + c.info + "}");
        tagNET_GET_ANALOGALARM_DATA data{};
        data.dwSize = sizeof data;
        // Channel 3 is asked for in each round. The second answer says index 4, and 4 is what must
        // be reported: the channel comes from the answer, not from the request.
        data.nChannel = 3;
        // The inner record has a size of its own, and the query is refused without it.
        data.stuInfo.dwSize = sizeof data.stuInfo;
        m_domain.clearLog();
        ASSERT_EQ(query(QX_DEVSTATE_ANALOG_ALARM_DATA, data), 0u);
        EXPECT_EQ(data.stuInfo.nChannel, c.channel);
        EXPECT_EQ(data.stuInfo.emSensorType, c.type);
        EXPECT_EQ(data.stuInfo.emStatus, c.status);
        EXPECT_EQ(data.stuInfo.emUnit, c.unit);
        EXPECT_FLOAT_EQ(data.stuInfo.fValue, c.value);
        // The channel is sent as an array with one element, not as a plain number.
        const NetSDK::Json::Value index = paramsOf(entry("AnalogAlarm.getInfo"))["index"];
        ASSERT_EQ(index.size(), 1u);
        // The unsigned suffix picks the array index; a plain 0 could also be taken as a null
        // member name.
        EXPECT_EQ(index[0u].asInt(), 3);
        EXPECT_EQ(settledLiveObjects(), 0);
    }

    // Members present but of another kind are read as numbers: 0, not the
    // caller's values.
    m_readers.setParams("AnalogAlarm.getInfo", R"({"info":{"index":"5","value":"x","time":"y"}})");
    tagNET_GET_ANALOGALARM_DATA data{};
    data.dwSize = sizeof data;
    data.nChannel = 3;
    data.stuInfo.dwSize = sizeof data.stuInfo;
    // Values other than 0, so that a field left untouched can be told from one read as 0.
    data.stuInfo.nChannel = 8;
    data.stuInfo.fValue = 1.5f;
    data.stuInfo.stuTime.dwYear = 1999;
    ASSERT_EQ(query(QX_DEVSTATE_ANALOG_ALARM_DATA, data), 0u);
    // The text "5" gives 0 and not 5: strings are not converted to numbers.
    EXPECT_EQ(data.stuInfo.nChannel, 0);
    EXPECT_FLOAT_EQ(data.stuInfo.fValue, 0.0f);
    // Just the change is checked, not the year that an unreadable time yields.
    EXPECT_NE(data.stuInfo.stuTime.dwYear, 1999u);
    EXPECT_EQ(settledLiveObjects(), 0);
}

// The log is read once, at the end. A request sent by any of the calls above it would show there.
TEST_F(AlarmReadersTest, RefusalsBeforeAnyTraffic)
{
    tagNET_GET_ANALOGALARM_DATA data{};
    data.stuInfo.dwSize = sizeof data.stuInfo;
    // The outer size is 0 and the inner one right, then the other way round, so each check has to
    // refuse without help from the other.
    EXPECT_EQ(query(QX_DEVSTATE_ANALOG_ALARM_DATA, data), NET_ERROR_INVALID_DWSIZE);
    data.dwSize = sizeof data;
    data.stuInfo.dwSize = 0;
    EXPECT_EQ(query(QX_DEVSTATE_ANALOG_ALARM_DATA, data), NET_ERROR_INVALID_DWSIZE);
    data.stuInfo.dwSize = sizeof data.stuInfo;
    EXPECT_EQ(query(QX_DEVSTATE_ANALOG_ALARM_DATA, data, 100), NET_ILLEGAL_PARAM) << "a record past its buffer";

    tagNET_ALARM_CHANNEL_INFO one{};
    one.dwSize = sizeof one;
    // Everything but the capacity is right. Below, the capacity is mended and the array taken
    // away, then the array given back and the buffer shortened to 23, one byte less than the
    // record.
    tagNET_ALARM_CHANNELS list{sizeof list, 0, 0, &one};
    EXPECT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, list), NET_ILLEGAL_PARAM) << "no capacity";
    list.nMaxCount = 1;
    list.pstuChannelInfo = nullptr;
    EXPECT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, list), NET_ILLEGAL_PARAM) << "no array";
    list.pstuChannelInfo = &one;
    EXPECT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, list, 23), NET_ILLEGAL_PARAM) << "a short buffer";

    tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES s{sizeof s, 1, false};
    // One byte less than the record's 12.
    EXPECT_EQ(query(QX_DEVSTATE_SUBSYSTEM_ACTIVE, s, 11), NET_ILLEGAL_PARAM);
    tagNET_SENSOR_LIST* none = nullptr;
    int returned = 0;
    // Called directly because query() takes a reference and cannot pass a null buffer. The test
    // asks for failure here, not for a certain code.
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_SENSOR_LIST, reinterpret_cast<char*>(none), 0, &returned,
                                      kReaderWait));

    // A control with a size of 0 gives the general parameter error, where the analog query above
    // gives the size error.
    tagNET_CTRL_ALARM_ACK ack{0, 5};
    EXPECT_EQ(control(431, &ack), NET_ILLEGAL_PARAM);
    tagNET_CTRL_RESTORE_DEFAULT restore{sizeof restore, ""};
    EXPECT_EQ(control(407, &restore), NET_ILLEGAL_PARAM) << "empty names";
    restore.szCfgNames = nullptr;
    EXPECT_EQ(control(407, &restore), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.methods().empty());
}

TEST_F(AlarmReadersTest, EventsAcknowledgedAndDefaultsRestored)
{
    tagNET_CTRL_ALARM_ACK ack{sizeof ack, 77};
    ASSERT_EQ(control(431, &ack), 0u);
    EXPECT_EQ(m_readers.acknowledged(), std::vector<int>{77});
    EXPECT_EQ(m_domain.methods(), std::vector<std::string>{"eventManager.receipt"}) << "no method check, no object";

    m_domain.clearLog();
    // The names are separated by "&&" with spaces around it. The device must receive two names
    // without those spaces.
    tagNET_CTRL_RESTORE_DEFAULT restore{sizeof restore, "Encode && Network"};
    ASSERT_EQ(control(407, &restore), 0u);
    EXPECT_EQ(m_readers.restored(), std::vector<std::string>{"Encode,Network"});
    // This has to come before the log is read: it gives the destroy time to arrive, and without it
    // the list below could lack its last entry.
    EXPECT_EQ(settledLiveObjects(), 0);  // the destroy goes without waiting
    EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"configManager.factory.instance", "configManager.restore",
                                                            "configManager.destroy"}));
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(AlarmReadersTest, HostileAnswersGiveCodesNotOverruns)
{
    // 10,000 inputs with a 1 MB name: all reported, two written, a cut name.
    std::string many = "[{\"Name\":\"" + std::string(1 << 20, 'n') + "\"}";
    // Channels 1 to 9999 follow the named first entry, which makes 10,000. The second record must
    // therefore hold channel 1.
    for (int i = 1; i < 10000; ++i) many += ",{\"Channel\":" + std::to_string(i) + "}";
    m_readers.setParams("alarm.getAlarmInChannels", "{\"channels\":" + many + "]}");
    tagNET_ALARM_CHANNEL_INFO two[2]{};
    two[0].dwSize = two[1].dwSize = sizeof two[0];
    tagNET_ALARM_CHANNELS list{sizeof list, 2, 0, two};
    ASSERT_EQ(query(QX_DEVSTATE_ALARM_CHANNELS, list), 0u);
    EXPECT_EQ(list.nRetCount, 10000);
    // 127 characters and the terminator fill a field of 128; the other million are dropped.
    EXPECT_EQ(std::strlen(two[0].szName), 127u);
    EXPECT_EQ(two[1].nChannel, 1);

    struct Case {
        const char* method;
        const char* params;
        int type;
    };
    // An object in place of the array, a string in place of the list, and an answer without the
    // expected member. All three must end in a data error, not in success with an empty result.
    const Case wrong[] = {
        {"alarm.getAlarmInChannels", R"({"channels":{"Channel":1}})", QX_DEVSTATE_ALARM_CHANNELS},
        {"AnalogAlarm.getSensorList", R"({"sensorList":"gas"})", QX_DEVSTATE_SENSOR_LIST},
        {"devComm.factory.getCollect", R"({"count":3})", QX_DEVSTATE_COMM_COUNT},
    };
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.method);
        m_readers.setParams(c.method, c.params);
        auto buffer = std::make_unique<tagNET_SENSOR_LIST>();  // large enough for each record
        std::memset(buffer.get(), 0, sizeof *buffer);
        // The copy takes along the capacity of 2 and the pointer to the array above, which is
        // still alive, so the request is valid and the answer alone is wrong. The other records
        // need just their size, 8 for the count.
        if (c.type == QX_DEVSTATE_ALARM_CHANNELS) std::memcpy(buffer.get(), &list, sizeof list);
        else buffer->dwSize = c.type == QX_DEVSTATE_COMM_COUNT ? 8 : sizeof *buffer;
        EXPECT_EQ(query(c.type, *buffer), NET_RETURN_DATA_ERROR);
    }
    EXPECT_EQ(settledLiveObjects(), 0);
}

// "alarm.getExAlarmCaps", "alarm.getExAlarmBoxCaps" and
// "AnalogAlarm.getCaps": what an alarm host supports of extension alarms,
// extension boxes and analog channels. Read only.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Turns the JSON capability answers of an alarm host into fixed-size records. The three exported
// parsers share capsParse, which checks the arguments, clears the output, parses the answer,
// applies one of two tests to "result" and hands the capability node to the reader it was given.
// Readers fill a zeroed heap record, and only a reply that passes the test is copied to the
// caller. A reply that fails therefore leaves zeros and returns 0.
enum class ResultTest { Text, Boolean };

bool resultPasses(const Json::Value& result, ResultTest test)
{
    if (result.isNull()) {
        return true;  // an answer without "result" passes
    }
    if (test == ResultTest::Boolean) {
        return result.asBool();  // the converter's boolean read: a number not 0 passes
    }
    // Text test: only the word true passes, so a "result" of 1, which the Boolean test accepts,
    // fails here.
    return EqualNoCase(result.asString().c_str(), "true");
}

// Both levels are bounded by the record: out must have room for 256 lists of 16 methods each. A
// device that sends 300 lists gets count 256 and the rest are dropped.
void readSenseLists(const Json::Value& lists, int32_t& count, tagCFG_SENSE_METHOD_LIST* out)
{
    if (lists.type() != Json::arrayValue) {
        count = 0;
        return;
    }
    count = clampCount(lists.size(), 256);
    for (int i = 0; i < count; ++i) {
        const Json::Value& list = lists[static_cast<Json::ArrayIndex>(i)];
        if (list.type() != Json::arrayValue) {
            // A member that is not an array keeps its place with no methods, so list i still lands
            // in out[i].
            out[i].nMethodNum = 0;
            continue;
        }
        out[i].nMethodNum = clampCount(list.size(), 16);
        for (int k = 0; k < out[i].nMethodNum; ++k) {
            out[i].emMethods[k] = SenseMethodStrToEm(list[static_cast<Json::ArrayIndex>(k)].asString().c_str());
        }
    }
}

// A null value leaves the member alone; in capsParse the record starts zeroed, so a missing key
// reads as 0.
void intIf(const Json::Value& v, int32_t& member)
{
    if (!v.isNull()) {
        member = v.asInt();
    }
}

void readExAlarmCaps(const Json::Value& c, tagCFG_EXALARM_CAPS_INFO& x)
{
    intIf(c["AlarmIn"], x.nAlarmInCount);
    intIf(c["AlarmOut"], x.nAlarmOutCount);
    intIf(c["MaxDelay"], x.nMaxDelay);
    const Json::Value& areas = c["DefenceAreaTypes"];
    if (areas.type() == Json::arrayValue) {
        static const char* const kAreas[] = {"Intime", "Delay", "Fullday"};
        x.nDefenceAreaTypeNum = clampCount(areas.size(), 8);
        for (int i = 0; i < x.nDefenceAreaTypeNum; ++i) {
            const std::string name = areas[static_cast<Json::ArrayIndex>(i)].asString().substr(0, 31);
            // 0 stands for a name not in the table, otherwise the value is the table position plus
            // one: "Delay" sits at 1 and gives 2. The comparison is exact, case included.
            x.emDefenceAreaTypes[i] = 0;
            for (int k = 0; k < 3; ++k) {
                if (name == kAreas[k]) {
                    x.emDefenceAreaTypes[i] = k + 1;
                }
            }
        }
    } else {
        x.nDefenceAreaTypeNum = 0;
    }
    readSenseLists(c["SupportSenseMethod"], x.nSupportSenseMethodNum, x.stuSupportSenseMethod);
    const Json::Value& protocols = c["ProtocolList"];
    if (protocols.type() == Json::arrayValue) {
        x.nExAlarmBoxProtocolNum = clampCount(protocols.size(), 8);
        for (int i = 0; i < x.nExAlarmBoxProtocolNum; ++i) {
            const std::string name = protocols[static_cast<Json::ArrayIndex>(i)].asString().substr(0, 31);
            // An exact match gives 1; every other protocol name still takes an entry, with 0.
            x.emExAlarmBoxProtocols[i] = name == "QX_AlarmBox" ? 1 : 0;
        }
    } else {
        x.nExAlarmBoxProtocolNum = 0;
    }
}

void readBoxCaps(const Json::Value& c, tagCFG_EXALARMBOX_CAPS_INFO& x)
{
    intIf(c["AlarmIn"], x.nAlarmInCount);
    intIf(c["AlarmOut"], x.nAlarmOutCount);
}

void readAnalogCaps(const Json::Value& c, tagCFG_ANALOGALARM_CAPS_INFO& x)
{
    intIf(c["LocalAnalogs"], x.nLocalAnalogNum);
    intIf(c["ExAnalogs"], x.nExAnalogNum);
    readSenseLists(c["SupportSenseMethod"], x.nSupportSenseMethodNum, x.stuSupportSenseMethod);
}

// A cleared working record is filled and copied out only on success; the
// output is cleared once the arguments are accepted.
template <typename T>
int capsParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, ResultTest test,
              void (*read)(const Json::Value&, T&))
{
    if (text == nullptr || out == nullptr || outLength < sizeof(T)) {
        return 0;
    }
    std::unique_ptr<T> work(new (std::nothrow) T());
    if (!work) {
        return 0;
    }
    // Clears all outLength bytes, not just one record, and comes before parsing so that bad JSON
    // leaves no old data behind.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || !resultPasses(root["result"], test)) {
        return 0;
    }
    const Json::Value& caps = AnswerCaps(root);
    // An answer without capabilities still succeeds, with an all-zero record.
    if (!caps.isNull()) {
        read(caps, *work);
    }
    setLength(returnedLength, sizeof(T));
    std::memcpy(out, work.get(), sizeof(T));
    return 1;
}

}  // namespace

int ExAlarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return capsParse<tagCFG_EXALARM_CAPS_INFO>(text, out, outLength, returnedLength, ResultTest::Text, readExAlarmCaps);
}

int ExAlarmBox_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return capsParse<tagCFG_EXALARMBOX_CAPS_INFO>(text, out, outLength, returnedLength, ResultTest::Text, readBoxCaps);
}

int AnalogAlarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return capsParse<tagCFG_ANALOGALARM_CAPS_INFO>(text, out, outLength, returnedLength, ResultTest::Boolean,
                                                   readAnalogCaps);
}

}  // namespace ConfigSdk

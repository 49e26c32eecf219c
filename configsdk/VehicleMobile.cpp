// "TimeSpeedLimit", "VoiceAlert" and "Wireless": dated speed limits and timed
// announcements of vehicle devices, and the mobile data connection.
#include <cstdio>
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Each member is tested before it is read, so one the JSON leaves out keeps whatever the item
// already held. listParse does not clear the items first, so that is the content of the caller's
// buffer.
void readSpeedLimit(const Json::Value& t, tagCFG_TIMESPEEDLIMIT_ITEM& s)
{
    if (!t["Enable"].isNull()) {
        s.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    if (!t["DaySpeedLimit"].isNull()) {
        s.nDaySpeedLimit = t["DaySpeedLimit"].asInt();
    }
    if (!t["NightSpeedLimit"].isNull()) {
        s.nNightSpeedLimit = t["NightSpeedLimit"].asInt();
    }
    // A missing "BeginDay" reads as null and so do its members, so the stored month and day both
    // stay. Month and day are also tested separately, so a date giving only one of them changes
    // only that one.
    const Json::Value& begin = t["BeginDay"];
    if (!begin["Month"].isNull()) {
        s.nBeginMonth = begin["Month"].asInt();
    }
    if (!begin["Day"].isNull()) {
        s.nBeginDay = begin["Day"].asInt();
    }
    const Json::Value& end = t["EndDay"];
    if (!end["Month"].isNull()) {
        s.nEndMonth = end["Month"].asInt();
    }
    if (!end["Day"].isNull()) {
        s.nEndDay = end["Day"].asInt();
    }
    if (!t["DayTime"].isNull()) {
        GetTimeSection(t["DayTime"].asString().c_str(), s.stuDayTime);
    }
}

// Every member is written whatever its value, with no range check on months, days or speeds. A
// field the parse left alone therefore goes out as the caller's buffer held it.
void writeSpeedLimit(const tagCFG_TIMESPEEDLIMIT_ITEM& s, Json::Value& t)
{
    t["Enable"] = s.bEnable != 0;
    t["DaySpeedLimit"] = s.nDaySpeedLimit;
    t["NightSpeedLimit"] = s.nNightSpeedLimit;
    t["BeginDay"]["Month"] = s.nBeginMonth;
    t["BeginDay"]["Day"] = s.nBeginDay;
    t["EndDay"]["Month"] = s.nEndMonth;
    t["EndDay"]["Day"] = s.nEndDay;
    SetTimeSection(t["DayTime"], s.stuDayTime);
}

void readVoiceAlert(const Json::Value& t, tagCFG_VOICEALERT_ITEM& v)
{
    if (!t["Interval"].isNull()) {
        v.nInterval = t["Interval"].asInt();
    }
    readTextIf(t["Text"], v.szText);
    if (!t["Time"].isNull()) {
        // "8:30" gives hour 8 and minute 30. The conversion count is not looked at: "8" sets the
        // hour and keeps the old minute, and text that does not start with a number changes
        // neither.
        std::sscanf(t["Time"].asString().c_str(), "%d:%d", &v.nHour, &v.nMinute);
    }
}

void writeVoiceAlert(const tagCFG_VOICEALERT_ITEM& v, Json::Value& t)
{
    t["Interval"] = v.nInterval;
    writeText(t["Text"], v.szText);
    char time[32];
    // Hour 8 and minute 5 give "08:05". The width of two is a minimum, not a limit, so larger
    // values print in full; two 32-bit integers, the colon and the terminator need at most 24
    // bytes.
    std::snprintf(time, sizeof time, "%02d:%02d", v.nHour, v.nMinute);
    t["Time"] = time;
}

// The list parse of both names: the count is set to 0 once the reply is
// accepted; a table that is not an array succeeds with no entries.
template <typename Info, typename Item, int Most>
int listParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, int32_t Info::*count,
              Item (Info::*items)[Most], void (*read)(const Json::Value&, Item&))
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(Info)) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    auto& info = *static_cast<Info*>(out);
    // Nothing has been written to the caller's record before this point, so a refused reply leaves
    // it unchanged.
    info.*count = 0;
    const Json::Value& table = AnswerTable(root);
    if (table.type() == Json::arrayValue) {
        // Most is deduced from the declared length of the item array, so the bound follows the
        // record if that array is resized.
        info.*count = clampCount(table.size(), Most);
        for (int i = 0; i < info.*count; ++i) {
            // Entries are filled over their old content, and those past the count are not touched,
            // so only the first count entries belong to this reply.
            read(table[static_cast<Json::ArrayIndex>(i)], (info.*items)[i]);
        }
    }
    // The length reported is that of the whole record, however few entries were filled.
    setLength(returnedLength, sizeof(Info));
    return 1;
}

// A null or short record is refused (writing the text null and reporting
// success sent an empty table to the device for a caller's failure); a
// whole record whose count is 0 writes the text of a JSON null.
template <typename Info, typename Item, int Most>
int listPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength, int32_t Info::*count,
               Item (Info::*items)[Most], void (*write)(const Item&, Json::Value&))
{
    if (in == nullptr || out == nullptr || inLength < sizeof(Info) || outLength == 0) {
        return 0;
    }
    const auto& info = *static_cast<const Info*>(in);
    // The value starts as null and turns into an array only when the first entry is indexed, which
    // is why a count of 0 yields a JSON null and not an empty array.
    Json::Value value;
    const int n = clampCount(info.*count, Most);
    for (int i = 0; i < n; ++i) {
        write((info.*items)[i], value[static_cast<Json::ArrayIndex>(i)]);
    }
    return writeOut(value, out, outLength);
}

void readWireless(const Json::Value& g, tagCFG_WIRELESS_INFO& w)
{
    if (!g["Enable"].isNull()) {
        w.bEnable = g["Enable"].asBool() ? 1 : 0;
    }
    if (!g["KeepAlive"].isNull()) {
        w.nKeepAlive = g["KeepAlive"].asInt();
    }
    // Only the exact, case-sensitive "CTNET" is recognised; for any other name emAPN keeps its
    // earlier value.
    if (!g["APN"].isNull() && g["APN"].asString().substr(0, 127) == "CTNET") {
        w.emAPN = 0;
    }
    readTextIf(g["UserName"], w.szUserName);
    readTextIf(g["Password"], w.szPassword);
    if (!g["Day3GFluxTactic"].isNull()) {
        // A text other than the two known ones leaves the field as it was. The numbers must match
        // those writeWirelessSettings turns back into text; the same holds for the action below.
        const std::string tactic = g["Day3GFluxTactic"].asString();
        if (tactic == "ByFlux") {
            w.emDay3GFluxTactic = 0;
        } else if (tactic == "ByTime") {
            w.emDay3GFluxTactic = 1;
        }
    }
    if (!g["Day3GFluxUp"].isNull()) {
        w.dwDay3GFluxUp = g["Day3GFluxUp"].asUInt();
    }
    if (!g["Day3GFluxUse"].isNull()) {
        w.dwDay3GFluxUse = g["Day3GFluxUse"].asUInt();
    }
    if (!g["Day3GFluxAction"].isNull()) {
        const std::string action = g["Day3GFluxAction"].asString();
        if (action == "Nothing") {
            w.emDay3GFluxAction = 0;
        } else if (action == "3GNetDown") {
            w.emDay3GFluxAction = 1;
        }
    }
    // The schedule is passed as a pointer to its first cell, so 7 and 6 must equal the declared
    // dimensions of stuTimeSection; the write side repeats them.
    GetJsonTimeSchedule(g["TimeSection"], &w.stuTimeSection[0][0], 7, 6);
}

// The settings lie one level down, under "3G", and a null table leaves the record untouched.
void readWirelessAnswer(const Json::Value& table, tagCFG_WIRELESS_INFO& w)
{
    if (!table.isNull()) {
        readWireless(table["3G"], w);
    }
}

// The traffic limits are unsigned both ways: written signed, a limit the
// device gave above 2^31 - 1 went back to it as a negative number
// (corrupted on a read-and-write round trip).
void writeWirelessSettings(const tagCFG_WIRELESS_INFO& w, Json::Value& t)
{
    Json::Value& g = t["3G"];
    g["Enable"] = w.bEnable != 0;
    g["KeepAlive"] = w.nKeepAlive;
    // Only 0 has a name here; for any other value "APN" is left out of the JSON.
    if (w.emAPN == 0) {
        g["APN"] = "CTNET";
    }
    writeText(g["UserName"], w.szUserName);
    writeText(g["Password"], w.szPassword);
    // The range test has to come first: without it a value such as 2 would fall to the second
    // branch and be sent as "ByFlux". Out of range, the member is omitted.
    if (w.emDay3GFluxTactic == 0 || w.emDay3GFluxTactic == 1) {
        g["Day3GFluxTactic"] = w.emDay3GFluxTactic == 1 ? "ByTime" : "ByFlux";
    }
    // As a signed 32-bit number, a limit of 3000000000 would be written as -1294967296.
    g["Day3GFluxUp"] = static_cast<Json::UInt>(w.dwDay3GFluxUp);
    g["Day3GFluxUse"] = static_cast<Json::UInt>(w.dwDay3GFluxUse);
    if (w.emDay3GFluxAction == 0 || w.emDay3GFluxAction == 1) {
        g["Day3GFluxAction"] = w.emDay3GFluxAction == 1 ? "3GNetDown" : "Nothing";
    }
    SetJsonTimeSchedule(g["TimeSection"], &w.stuTimeSection[0][0], 7, 6);
}

}  // namespace

// The member pointers select the count and the item array, and the template arguments are deduced
// from them. The packet function must name the same two members for a record to survive a round
// trip.
int TimeSpeedLimitParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return listParse(text, out, outLength, returnedLength, &tagCFG_TIMESPEEDLIMIT_INFO::nTimeSpeedLimitNum,
                     &tagCFG_TIMESPEEDLIMIT_INFO::stuTimeSpeedLimit, readSpeedLimit);
}

int TimeSpeedLimitPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return listPacket(in, inLength, out, outLength, &tagCFG_TIMESPEEDLIMIT_INFO::nTimeSpeedLimitNum,
                      &tagCFG_TIMESPEEDLIMIT_INFO::stuTimeSpeedLimit, writeSpeedLimit);
}

int VoiceAlertParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return listParse(text, out, outLength, returnedLength, &tagCFG_VOICEALERT_INFO::nVoiceAlertNum,
                     &tagCFG_VOICEALERT_INFO::stuVoiceAlert, readVoiceAlert);
}

int VoiceAlertPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return listPacket(in, inLength, out, outLength, &tagCFG_VOICEALERT_INFO::nVoiceAlertNum,
                      &tagCFG_VOICEALERT_INFO::stuVoiceAlert, writeVoiceAlert);
}

CONFIGSDK_OBJECT_ANSWER(Wireless_Parse, tagCFG_WIRELESS_INFO, ReadAsRecord, readWirelessAnswer)

CONFIGSDK_OBJECT_PACKET(Wireless_Packet, tagCFG_WIRELESS_INFO, writeWirelessSettings)

}  // namespace ConfigSdk

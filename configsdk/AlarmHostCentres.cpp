// "AlarmServer", "PSTNAlarmServer", "AlarmKeyboard" and "ExAlarmBox": the
// alarm centres an alarm host reports to and the keyboards and extension
// boxes on its serial buses.
#include <cstdio>
#include <cstring>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace detail {
// Converts alarm centre, keyboard and extension box settings between JSON and fixed-size records,
// each with a reader and a matching writer. The centres are one record with up to eight backups or
// servers; keyboards and boxes share one record type and pass through the table helpers, which
// handle one object or an array. The four tables here serve both directions: records store the
// position in a table, so reordering or inserting entries changes the meaning of stored records.
// Several readers leave a field alone when its key is null, so what a record held before can
// survive a parse.
const int arrBaud[10] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
const int arrDataBit[4] = {5, 6, 7, 8};
const char* const arrParity[3] = {"None", "Odd", "Even"};
const char* const arrStopBit[3] = {"1", "1.5", "2"};
}  // namespace detail

namespace {

using namespace detail;

// Used for the main server and for each backup. A null key leaves its field as it was.
void readServer(const Json::Value& t, tagCFG_ALARMSERVER_INFO& s)
{
    if (!t["Enable"].isNull()) {
        s.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    readTextIf(t["Protocol"], s.szProtocol);
    readTextIf(t["Connection"], s.szConnection);
    readTextIf(t["Address"], s.szAddress);
    if (!t["Port"].isNull()) {
        s.nPort = t["Port"].asInt();
    }
    readTextIf(t["UserName"], s.szUserName);
    readTextIf(t["Password"], s.szPassword);
    if (!t["ReportWeekDay"].isNull()) {
        s.nReportWeekDay = t["ReportWeekDay"].asInt();
    }
    if (!t["ReportTime"].isNull()) {
        const std::string time = t["ReportTime"].asString().substr(0, 15);
        // Fields are stored as they are matched: "08:30" sets hour 8 and minute 30 and leaves the
        // second unchanged.
        std::sscanf(time.c_str(), "%02d:%02d:%02d", &s.nReportHour, &s.nReportMinute, &s.nReportSecond);
    }
}

void writeServer(const tagCFG_ALARMSERVER_INFO& s, Json::Value& t)
{
    t["Enable"] = s.bEnable != 0;
    writeText(t["Protocol"], s.szProtocol);
    writeText(t["Connection"], s.szConnection);
    writeText(t["Address"], s.szAddress);
    t["Port"] = s.nPort;
    writeText(t["UserName"], s.szUserName);
    writeText(t["Password"], s.szPassword);
    t["ReportWeekDay"] = s.nReportWeekDay;
    // Three ints of at most 11 characters, two colons and the zero need 36 bytes, so no value is
    // cut.
    char time[48];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", s.nReportHour, s.nReportMinute, s.nReportSecond);
    t["ReportTime"] = time;
}

void readPstn(const Json::Value& t, tagCFG_PSTN_ALARM_SERVER_INFO& s)
{
    readTextIf(t["Name"], s.szName);
    readTextIf(t["Number"], s.szNumber);
    if (!t["Protocol"].isNull()) {
        // Only CID has a number of its own; any other name becomes 0, which writePstn writes as an
        // empty text.
        s.emProtocol = EqualNoCase(t["Protocol"].asString().c_str(), "CID") ? 1 : 0;
    }
    if (!t["Mode"].isNull()) {
        const std::string mode = t["Mode"].asString();
        s.emMode = EqualNoCase(mode.c_str(), "DTMF 5/S") ? 1 : EqualNoCase(mode.c_str(), "DTMF 10/S") ? 2 : 0;
    }
    if (!t["TryCount"].isNull()) {
        s.nTryCount = t["TryCount"].asInt();
    }
    if (!t["Delay"].isNull()) {
        s.nDelay = t["Delay"].asInt();
    }
    readTextIf(t["Account"], s.szAccount);
}

void writePstn(const tagCFG_PSTN_ALARM_SERVER_INFO& s, Json::Value& t)
{
    writeText(t["Name"], s.szName);
    writeText(t["Number"], s.szNumber);
    t["Protocol"] = s.emProtocol == 1 ? "CID" : "";
    t["Mode"] = s.emMode == 1 ? "DTMF 5/S" : s.emMode == 2 ? "DTMF 10/S" : "";
    t["TryCount"] = s.nTryCount;
    t["Delay"] = s.nDelay;
    writeText(t["Account"], s.szAccount);
}

// "Attribute": [baud, data bits, parity name, stop-bit name]; a value in no
// table leaves its index as it was.
void readAttribute(const Json::Value& a, tagCFG_COMM_PROP& p)
{
    // Each element is looked up by itself. [9600, 8, "None", "1"] is stored as 5, 3, 0, 0, the
    // positions in the four tables.
    const int baud = a[0].asInt();
    for (int i = 0; i < 10; ++i) {
        if (arrBaud[i] == baud) {
            p.byBaudRate = static_cast<uint8_t>(i);
            break;
        }
    }
    const int bits = a[1].asInt();
    for (int i = 0; i < 4; ++i) {
        if (arrDataBit[i] == bits) {
            p.byDataBit = static_cast<uint8_t>(i);
            break;
        }
    }
    const std::string parity = a[2].asString();
    for (int i = 0; i < 3; ++i) {
        if (parity == arrParity[i]) {
            p.byParity = static_cast<uint8_t>(i);
            break;
        }
    }
    const std::string stop = a[3].asString();
    for (int i = 0; i < 3; ++i) {
        if (stop == arrStopBit[i]) {
            p.byStopBit = static_cast<uint8_t>(i);
            break;
        }
    }
}

void writeAttribute(const tagCFG_COMM_PROP& p, Json::Value& a)
{
    // The limits are the last positions of the tables. An index past them would read outside the
    // table, so that element is not assigned.
    if (p.byBaudRate <= 9) {
        a[0] = arrBaud[p.byBaudRate];
    }
    if (p.byDataBit <= 3) {
        a[1] = arrDataBit[p.byDataBit];
    }
    if (p.byParity <= 2) {
        a[2] = arrParity[p.byParity];
    }
    if (p.byStopBit <= 2) {
        a[3] = arrStopBit[p.byStopBit];
    }
}

// Keyboards read every member; extension boxes only those present.
void readSerialPeer(const Json::Value& t, tagCFG_ALARMKEYBOARD_INFO& k, bool everyMember)
{
    // With everyMember a missing key is read as well and resets the field to 0 or an empty text;
    // without it the caller's value stays.
    if (everyMember || !t["Enable"].isNull()) {
        k.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    if (everyMember || !t["ProtocolName"].isNull()) {
        readText(t["ProtocolName"], k.szProtocolName);
    }
    if (everyMember || !t["Port"].isNull()) {
        k.nPort = t["Port"].asInt();
    }
    if (everyMember || !t["Address"].isNull()) {
        k.nAddress = t["Address"].asInt();
    }
    // Not governed by everyMember: an attribute value in no table keeps its old index for
    // keyboards too.
    readAttribute(t["Attribute"], k.stuCommAttr);
}

void writeSerialPeer(const tagCFG_ALARMKEYBOARD_INFO& k, Json::Value& t)
{
    t["Enable"] = k.bEnable != 0;
    writeText(t["ProtocolName"], k.szProtocolName);
    t["Port"] = k.nPort;
    t["Address"] = k.nAddress;
    writeAttribute(k.stuCommAttr, t["Attribute"]);
}

void readAlarmServerGroup(const Json::Value& table, tagCFG_ALARMSERVER_GROUP_INFO& g)
{
    if (!table.isNull()) {
        // The main server's members lie directly in the table, beside the "BackupAlarmServers"
        // array, so the same node is read for both.
        readServer(table, g.stuMainServer);
        const Json::Value& backups = table["BackupAlarmServers"];
        if (backups.type() == Json::arrayValue) {
            // The count is set, not added to: a caller's stale count never
            // runs past the eight entries.
            g.nBackupAlarmServerNum = clampCount(backups.size(), 8);
            for (int i = 0; i < g.nBackupAlarmServerNum; ++i) {
                readServer(backups[static_cast<Json::ArrayIndex>(i)], g.stuBackupAlarmServer[i]);
            }
        }
    }
}

void writeAlarmServerGroup(const tagCFG_ALARMSERVER_GROUP_INFO& g, Json::Value& t)
{
    writeServer(g.stuMainServer, t);
    // The count comes from the caller and may exceed the array: 12 is treated as 8. With 0 no
    // "BackupAlarmServers" key is created.
    const int n = clampCount(g.nBackupAlarmServerNum, 8);
    for (int i = 0; i < n; ++i) {
        writeServer(g.stuBackupAlarmServer[i], t["BackupAlarmServers"][static_cast<Json::ArrayIndex>(i)]);
    }
}

}  // namespace

// These macros define the exported pair; the JSON layout itself is decided by the reader and
// writer named here.
CONFIGSDK_OBJECT_ANSWER(AlarmDevice_AlarmServer_Parse, tagCFG_ALARMSERVER_GROUP_INFO, ReadAsRecord,
                        readAlarmServerGroup)

CONFIGSDK_OBJECT_PACKET(AlarmDevice_AlarmServer_Packet, tagCFG_ALARMSERVER_GROUP_INFO, writeAlarmServerGroup)

int AlarmDevice_PSTN_Alarm_Server_Prase(const char* text, void* out, unsigned int outLength,
                                        unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_PSTN_ALARMSERVER_GROUP_INFO)) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        return 0;
    }
    // The caller's record is filled in place without being cleared, so server members missing from
    // the answer keep their old values, and entries past nServerCount are not touched.
    auto& g = *static_cast<tagCFG_PSTN_ALARMSERVER_GROUP_INFO*>(out);
    g.bEnable = table["Enable"].asBool() ? 1 : 0;
    const Json::Value& servers = table["Servers"];
    if (servers.type() != Json::arrayValue) {
        return 0;
    }
    g.nServerCount = clampCount(servers.size(), 8);
    for (int i = 0; i < g.nServerCount; ++i) {
        readPstn(servers[static_cast<Json::ArrayIndex>(i)], g.stuServers[i]);
    }
    setLength(returnedLength, sizeof g);
    return 1;
}

int AlarmDevice_PSTN_Alarm_Server_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_PSTN_ALARMSERVER_GROUP_INFO) || outLength == 0) {
        return 0;
    }
    const auto& g = *static_cast<const tagCFG_PSTN_ALARMSERVER_GROUP_INFO*>(in);
    Json::Value t;
    t["Enable"] = g.bEnable != 0;
    const int n = clampCount(g.nServerCount, 8);
    for (int i = 0; i < n; ++i) {
        writePstn(g.stuServers[i], t["Servers"][static_cast<Json::ArrayIndex>(i)]);
    }
    return writeOut(t, out, outLength);
}

int AlarmKeyboard_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Reads as many keyboards as fit: an array of 5 with room for 3 fills 3 and returns the length
    // of 3. The true makes missing keys reset their fields.
    return parseRecordTable<tagCFG_ALARMKEYBOARD_INFO>(
        text, out, outLength, returnedLength,
        [](const Json::Value& v, tagCFG_ALARMKEYBOARD_INFO& k) { readSerialPeer(v, k, true); });
}

// Exactly one record: an object; any other length: an array.
int AlarmKeyboard_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The test is on the exact byte length. One record plus a few spare bytes still holds one
    // record by division, but comes out as an array of one.
    return packetRecordTable<tagCFG_ALARMKEYBOARD_INFO>(in, inLength, out, outLength,
                                                        inLength != sizeof(tagCFG_ALARMKEYBOARD_INFO), writeSerialPeer);
}

int AlarmExAlarmBox_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Boxes share the keyboard record, but false keeps the caller's value for a missing key, so
    // what the buffer holds before the call matters.
    return parseRecordTable<tagCFG_ALARMKEYBOARD_INFO>(
        text, out, outLength, returnedLength,
        [](const Json::Value& v, tagCFG_ALARMKEYBOARD_INFO& k) { readSerialPeer(v, k, false); });
}

int AlarmExAlarmBox_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // A single box is written as an array too, unlike a single keyboard.
    return packetRecordTable<tagCFG_ALARMKEYBOARD_INFO>(in, inLength, out, outLength, true, writeSerialPeer);
}

}  // namespace ConfigSdk

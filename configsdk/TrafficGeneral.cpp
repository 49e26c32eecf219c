// A device's general identity ("General") and the parking-space indicator
// light states ("ParkingSpaceLightState").
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/CodecEntries.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// Converts two records: a device's identity and the indicator light values of parking spaces. The
// light parser does its own checks, zeroes the record and passes the table to
// readParkingLightState, which reads each row through ParseParkingSpaceLightStat; writeLightRow is
// the reverse. The identity record is read by readDevGeneral under an answer rule. A colour's
// index in this table is its byte in a light row in both directions, so reordering the names
// changes the meaning of stored records.
const char* const g_szLightColor[7] = {"Red", "Yellow", "Blue", "Green", "Purple", "White", "Pink"};

// Looks a colour up ignoring case: "green" sets 3. A name that isn't in the table sets -1, while a
// null name leaves color as it was.
void ConvertStrToEmColor(const char* name, int32_t& color)
{
    if (name == nullptr) {
        return;
    }
    color = -1;
    for (int32_t i = 0; i < 7; ++i) {
        if (strcasecmp(name, g_szLightColor[i]) == 0) {
            color = i;
            return;
        }
    }
}

// At most 8 members that are not null are looked at, in byte order of
// their names; a colour's byte takes the value modulo 256.
void ParseParkingSpaceLightStat(const Json::Value& row, uint8_t (&states)[8])
{
    // A missing row or one of another type leaves its bytes alone; ParkingSpaceLightState_Parse
    // has zeroed them beforehand.
    if (row.type() != Json::objectValue) {
        return;
    }
    const std::size_t n = std::min<std::size_t>(row.size(), 8);
    std::size_t counted = 0;
    for (const std::string& name : row.getMemberNames()) {
        if (counted >= n) {
            break;
        }
        if (row[name].isNull()) {
            continue;
        }
        // Unknown names use up the limit too: eight non-null members that sort before "Red" would
        // end the loop before any colour is reached.
        ++counted;
        int32_t color = -1;
        ConvertStrToEmColor(name.c_str(), color);
        if (color >= 0) {
            // Keeps the low byte: 257 is stored as 1 and -1 as 255.
            states[color] = static_cast<uint8_t>(row[name].asInt() & 0xff);
        }
    }
}

namespace {

void writeLightRow(const uint8_t (&states)[8], Json::Value& row)
{
    // Writes the 7 named colours, zeros included. The row's eighth byte has no name and stays out
    // of the text.
    for (int i = 0; i < 7; ++i) {
        row[g_szLightColor[i]] = states[i];
    }
}

void readParkingLightState(const Json::Value& t, tagCFG_PARKINGSPACE_LIGHT_STATE_INFO& s)
{
    ParseParkingSpaceLightStat(t["SpaceFree"], s.bySpaceFree);
    ParseParkingSpaceLightStat(t["SpaceFull"], s.bySpaceFull);
    ParseParkingSpaceLightStat(t["SpaceOverLine"], s.bySpaceOverLine);
    ParseParkingSpaceLightStat(t["SpaceOrder"], s.bySpaceOrder);
    // If "NetworkException" is missing, both lookups yield null and the port count becomes 0.
    const Json::Value& abort = t["NetworkException"]["NetPortAbort"];
    s.nNetPortAbortNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(detail::SizeOf(abort), 4));
    for (int i = 0; i < s.nNetPortAbortNum; ++i) {
        ParseParkingSpaceLightStat(abort[i], s.byNetPortAbort[i]);
    }
}

void readDevGeneral(const Json::Value& t, tagCFG_DEV_GENERAL_INFO& g)
{
    if (detail::Present(t["LocalNo"])) {
        g.nLocalNo = t["LocalNo"].asInt();
    }
    parseStrtoUtf8(t["MachineName"], g.szMachineName, sizeof g.szMachineName);
    parseStrtoUtf8(t["MachineAddress"], g.szMachineAddress, sizeof g.szMachineAddress);
    parseStrtoUtf8(t["MachineGroup"], g.szMachineGroup, sizeof g.szMachineGroup);
    // Tests for the key itself, so a "MachineID" that is present with a null value is also passed
    // to detail::Text.
    if (t.isMember("MachineID")) {
        detail::Text(t["MachineID"], g.szMachineID);
    }
}

}  // namespace

// "result" is not looked at; the whole buffer is cleared before the text is
// read; the identity record never reports a filled length, also on success.
CONFIGSDK_OBJECT_ANSWER_RULE(
    VideoAnalyze_IntellectiveDevGeneral_Parse, tagCFG_DEV_GENERAL_INFO,
    (AnswerRule{.missing = Missing::Fails, .untested = true, .clear = true, .keepReturnedLength = true}),
    readDevGeneral)

int VideoAnalyze_IntellectiveDevGeneral_Packet(const void* in, unsigned int inLength, char* out,
                                               unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_DEV_GENERAL_INFO)) {
        return 0;
    }
    const auto& g = *static_cast<const tagCFG_DEV_GENERAL_INFO*>(in);
    Json::Value doc;
    // Writes four keys; MachineID takes part in reading only.
    doc["LocalNo"] = g.nLocalNo;
    doc["MachineName"] = detail::Str(g.szMachineName);
    doc["MachineAddress"] = detail::Str(g.szMachineAddress);
    doc["MachineGroup"] = detail::Str(g.szMachineGroup);
    return WriteText(doc, out, outLength);
}

// One record is zeroed before the text is read (not the rest of the
// buffer); "result" is not looked at; the table must be there; no returned
// length is written.
int ParkingSpaceLightState_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // The length has to be checked before the memset below, which writes a full record.
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO)) {
        return 0;
    }
    auto& s = *static_cast<tagCFG_PARKINGSPACE_LIGHT_STATE_INFO*>(out);
    // Comes before the text is read, so a call that then fails on the text or the table leaves a
    // zeroed record, not the previous one. It also gives colours missing from a row the value 0.
    std::memset(&s, 0, sizeof s);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    if (t.isNull()) {
        return 0;
    }
    readParkingLightState(t, s);
    (void)returnedLength;
    return 1;
}

int ParkingSpaceLightState_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 ||
        inLength < sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO)) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_PARKINGSPACE_LIGHT_STATE_INFO*>(in);
    Json::Value doc;
    writeLightRow(s.bySpaceFree, doc["SpaceFree"]);
    writeLightRow(s.bySpaceFull, doc["SpaceFull"]);
    writeLightRow(s.bySpaceOverLine, doc["SpaceOverLine"]);
    writeLightRow(s.bySpaceOrder, doc["SpaceOrder"]);
    // Creates "NetworkException" along with the first port, so a record without ports writes no
    // such key.
    for (int i = 0; i < detail::Capped(s.nNetPortAbortNum, 4); ++i) {
        writeLightRow(s.byNetPortAbort[i], doc["NetworkException"]["NetPortAbort"][i]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

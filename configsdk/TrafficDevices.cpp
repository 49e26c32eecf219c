// Small settings of traffic and parking devices: working state, parking-space
// screens and cells, lane-state reports, the wiper mode and a vehicle
// device's start-up delay.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// An absent key leaves the member alone. After entryListParse has cleared the buffer that means 0,
// so the caller cannot tell a missing number from a 0 sent by the device.
void trafficInt(const Json::Value& v, const char* key, int32_t& member)
{
    if (detail::Present(v[key])) {
        member = v[key].asInt();
    }
}

// "params"."table" as one object or a non-empty array of them, into as many
// records as fit (a null element skipped where skipNull says so, the next
// one taking its place). The whole buffer is cleared and 0 stored as the
// returned length before the answer is read.
template <typename T>
int entryListParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
                   void (*read)(const Json::Value&, T&), bool skipNull)
{
    // Room for one record is enough; a longer list is cut to what fits. This check comes before
    // the clearing, so refused arguments leave the buffer and the returned length as they were.
    if (text == nullptr || out == nullptr || outLength < sizeof(T)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    // Stored early so that each failure below reports a length of 0 along with the cleared buffer.
    detail::SetReturned(returnedLength, 0);
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // An empty array fails here, whereas an array holding only nulls passes: with skipNull it ends
    // in success and a returned length of 0.
    if (t.type() != Json::objectValue && (t.type() != Json::arrayValue || t.size() == 0)) {
        return 0;
    }
    auto* records = static_cast<T*>(out);
    std::size_t filled = 0;
    if (t.type() == Json::objectValue) {
        read(t, records[0]);
        filled = 1;
    } else {
        // The division rounds down: a buffer of three and a half records takes three elements of a
        // list of five.
        const std::size_t n = std::min<std::size_t>(t.size(), outLength / sizeof(T));
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            // With skipNull the list [A, null, B] fills records 0 and 1, and the returned length
            // covers two records. Without it the null is read like an object with no keys, so B
            // stays in record 2 and positions match the device's list.
            if (skipNull && t[i].isNull()) {
                continue;
            }
            read(t[i], records[filled++]);
        }
    }
    // The caller gets the number of records by dividing this length by the record size.
    detail::SetReturned(returnedLength, filled * sizeof(T));
    return 1;
}

void readWorkState(const Json::Value& v, tagCFG_WORKSTATE_INFO& w)
{
    trafficInt(v, "State", w.nState);
    trafficInt(v, "MatchMode", w.nMatchMode);
}

// Texts are taken only from JSON strings; a member of another kind stays empty from the clearing
// in entryListParse.
void readScreen(const Json::Value& v, tagCFG_PARKINGSPACE_SCREEN_INFO& s)
{
    if (v["ipAddr"].isString()) {
        detail::Text(v["ipAddr"], s.szIPAddr);
    }
    trafficInt(v, "port", s.nPort);
    if (v["authorization"].isString()) {
        detail::Text(v["authorization"], s.szAuthorization);
    }
    if (v["deviceNo"].isString()) {
        detail::Text(v["deviceNo"], s.szDeviceNo);
    }
    // Only a JSON boolean counts: a number 1 is ignored and bEnable stays 0.
    if (v["enable"].isBool()) {
        s.bEnable = v["enable"].asBool() ? 1 : 0;
    }
}

// All keys are written, empty texts included, under the same lower-case spelling that readScreen
// looks for.
void writeScreen(const tagCFG_PARKINGSPACE_SCREEN_INFO& s, Json::Value& v)
{
    v["ipAddr"] = detail::Str(s.szIPAddr);
    v["port"] = s.nPort;
    v["authorization"] = detail::Str(s.szAuthorization);
    v["deviceNo"] = detail::Str(s.szDeviceNo);
    v["enable"] = s.bEnable != 0;
}

void readStatus(const Json::Value& v, tagCFG_PARKINGSPACE_STATUS_INFO& s)
{
    trafficInt(v, "cellNumber", s.nCellNumber);
    trafficInt(v, "cellType", s.nCellType);
}

void writeStatus(const tagCFG_PARKINGSPACE_STATUS_INFO& s, Json::Value& v)
{
    v["cellNumber"] = s.nCellNumber;
    v["cellType"] = s.nCellType;
}

void readRainBrush(const Json::Value& v, tagCFG_RAINBRUSHMODE_INFO& r)
{
    if (v["Mode"].isString()) {
        const char* m = v["Mode"].asCString();
        // The comparison ignores case. A word other than these two gives 0, the same as a missing
        // "Mode".
        r.emMode = strcasecmp(m, "Manual") == 0 ? 1 : (strcasecmp(m, "Timing") == 0 ? 2 : 0);
    }
    if (v["EnableMode"].isInt()) {
        const int e = v["EnableMode"].asInt();
        // The device's value is shifted up by one so that 0 is left to mean absent or not known: 0
        // becomes 1, 1 becomes 2, and 7 becomes 0. writeRainBrush shifts it back.
        r.emEnableMode = e == 0 ? 1 : (e == 1 ? 2 : 0);
    }
    // -2 marks a port the device did not send, because the cleared value 0 could be a real one. It
    // is set for each record read, and writeRainBrush leaves the key out when it finds it.
    r.nPort = -2;
    if (v["Port"].isInt()) {
        r.nPort = v["Port"].asInt();
    }
}

void writeRainBrush(const tagCFG_RAINBRUSHMODE_INFO& r, Json::Value& v)
{
    // A mode outside 1 and 2 is written as "Unknown", which readRainBrush turns back into 0.
    v["Mode"] = r.emMode == 1 ? "Manual" : (r.emMode == 2 ? "Timing" : "Unknown");
    // For a value other than 1 or 2 the key is left out, so an absent "EnableMode" survives a
    // parse followed by a packet.
    if (r.emEnableMode == 2) {
        v["EnableMode"] = 1;
    } else if (r.emEnableMode == 1) {
        v["EnableMode"] = 0;
    }
    if (r.nPort != -2) {
        v["Port"] = r.nPort;
    }
}

// A whole number of records, always an array.
template <typename T>
int arrayPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength,
                void (*write)(const T&, Json::Value&))
{
    // Zero needs its own test, since 0 % sizeof(T) is 0 and would pass as a whole number of
    // records.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength == 0 || inLength % sizeof(T) != 0) {
        return 0;
    }
    const auto* records = static_cast<const T*>(in);
    Json::Value doc(Json::arrayValue);
    for (std::size_t i = 0; i < inLength / sizeof(T); ++i) {
        // Indexing one past the end grows the array, and write fills the new element in place.
        write(records[i], doc[static_cast<Json::ArrayIndex>(i)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// Absent keys keep the zeros of the buffer, which the rule of Vehicle_AutoStartupDelay_Parse has
// cleared beforehand.
void readAutoStartupDelay(const Json::Value& t, tagCFG_AUTO_STARTUP_DELAY_INFO& d)
{
    if (detail::Present(t["Enable"])) {
        d.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    trafficInt(t, "Delay", d.nDelay);
}

}  // namespace

// The one list here that skips null elements: the records are closed up, so a record's index need
// not be its index in the device's list.
int Traffic_WorkState_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return entryListParse<tagCFG_WORKSTATE_INFO>(text, out, outLength, returnedLength, readWorkState, true);
}

int Traffic_WorkState_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Exactly one record is taken, and it is written as an object, not an array. The parser may
    // return several, which then have to be packed one by one.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength != sizeof(tagCFG_WORKSTATE_INFO)) {
        return 0;
    }
    const auto& w = *static_cast<const tagCFG_WORKSTATE_INFO*>(in);
    Json::Value doc;
    doc["State"] = w.nState;
    doc["MatchMode"] = w.nMatchMode;
    return WriteText(doc, out, outLength, Output::Kept);
}

// Null elements keep their slot as cleared records, so a screen's index is its position in the
// device's list.
int Traffic_ParkingspaceScreen_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return entryListParse<tagCFG_PARKINGSPACE_SCREEN_INFO>(text, out, outLength, returnedLength, readScreen, false);
}

int Traffic_ParkingspaceScreen_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return arrayPacket<tagCFG_PARKINGSPACE_SCREEN_INFO>(in, inLength, out, outLength, writeScreen);
}

int Traffic_ParkingspaceStatus_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return entryListParse<tagCFG_PARKINGSPACE_STATUS_INFO>(text, out, outLength, returnedLength, readStatus, false);
}

int Traffic_ParkingspaceStatus_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return arrayPacket<tagCFG_PARKINGSPACE_STATUS_INFO>(in, inLength, out, outLength, writeStatus);
}

// A null element of the list becomes a record with both modes 0 and nPort -2, not one of plain
// zeros.
int TrafficSnap_RainBrushMode_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return entryListParse<tagCFG_RAINBRUSHMODE_INFO>(text, out, outLength, returnedLength, readRainBrush, false);
}

int TrafficSnap_RainBrushMode_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    constexpr std::size_t size = sizeof(tagCFG_RAINBRUSHMODE_INFO);
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < size) {
        return 0;
    }
    const auto* records = static_cast<const tagCFG_RAINBRUSHMODE_INFO*>(in);
    Json::Value doc;
    // One record exactly gives an object; a longer input gives an array, with bytes beyond the
    // last whole record ignored. An input of two and a half records is written as an array of two.
    if (inLength == size) {
        writeRainBrush(records[0], doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / size; ++i) {
            writeRainBrush(records[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

int LaneStateReportParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_LANES_STATE_REPORT_INFO), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // An answer without a table fails here, before the returned length is set.
    if (t.isNull()) {
        return 0;
    }
    auto& r = *static_cast<tagCFG_LANES_STATE_REPORT_INFO*>(out);
    if (detail::Present(t["Enable"])) {
        // Read as a number and reduced to 0 or 1, so a device value of 5 is stored as 1.
        r.bEnable = t["Enable"].asInt() != 0 ? 1 : 0;
    }
    trafficInt(t, "Period", r.nPeriod);
    detail::SetReturned(returnedLength, sizeof r);
    return 1;
}

int LaneStateReportPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Bytes after the first record are accepted and ignored.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_LANES_STATE_REPORT_INFO)) {
        return 0;
    }
    const auto& r = *static_cast<const tagCFG_LANES_STATE_REPORT_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = r.bEnable != 0;
    doc["Period"] = r.nPeriod;
    return WriteText(doc, out, outLength);
}

// "result" is not looked at; an error answer without a table is refused
// (read as a record of zeros it would report the device's failure as
// success).
CONFIGSDK_OBJECT_ANSWER_RULE(Vehicle_AutoStartupDelay_Parse, tagCFG_AUTO_STARTUP_DELAY_INFO,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .untested = true, .clear = true}),
                             readAutoStartupDelay)

int Vehicle_AutoStartupDelay_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Only the first record is written, even if the input has room for more.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO)) {
        return 0;
    }
    const auto& d = *static_cast<const tagCFG_AUTO_STARTUP_DELAY_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = d.bEnable != 0;
    doc["Delay"] = d.nDelay;
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

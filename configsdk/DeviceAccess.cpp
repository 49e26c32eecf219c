// The device's network clients: the address filter ("AccessFilter"), the
// keep-alive rule ("DeviceKeepAlive") and the client's own record kept on
// the device ("ClientCustomData").
#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

constexpr int kListCap = 1024;

// Slot i of texts belongs to element i of the list, and the result is the number of slots filled.
// A non-string element still takes its slot, as an empty text, so positions stay in step with the
// enable flags that readFilter stores. A list of 1100 addresses gives 1024 and the rest is
// dropped.
int readAddressList(const Json::Value& list, char (*texts)[96])
{
    if (list.type() != Json::arrayValue) {
        return 0;
    }
    const int count = std::min<int>(static_cast<int>(list.size()), kListCap);
    for (int i = 0; i < count; ++i) {
        detail::Text(list[i], texts[i], 96);
    }
    return count;
}

void writeAddressList(const char (*texts)[96], int32_t count, Json::Value& out)
{
    // The member is made an array before the loop, so a count of 0 is written as an empty list and
    // not as null.
    out = Json::Value(Json::arrayValue);
    const int n = detail::Capped(count, kListCap);
    for (int i = 0; i < n; ++i) {
        out.append(detail::Str(texts[i], 96));
    }
}

// Has the LocalReader shape: p is the full working record that ParseOneVersioned hands over, not
// the caller's buffer, so fields can be written here without regard to the caller's record size.
bool readFilter(const Json::Value& t, void* p)
{
    auto& f = *static_cast<AV_CFG_AccessFilter*>(p);
    f.bEnable = t["Enable"].asBool() ? 1 : 0;
    f.nType = t["Type"].asString() == "TrustList" ? 1 : 0;
    f.nTrustListNum = readAddressList(t["TrustList"], f.szTrustList);
    f.nBannedListNum = readAddressList(t["BannedList"], f.szBannedList);
    // One flag array serves both lists, so the flags are taken from the list that Type names.
    // nType has to be set before this line.
    const Json::Value& enables = t[f.nType == 1 ? "TrustEnable" : "BannedEnable"];
    if (enables.type() == Json::arrayValue) {
        const int count = std::min<int>(static_cast<int>(enables.size()), kListCap);
        for (int i = 0; i < count; ++i) {
            f.bListEnable[i] = enables[i].asBool() ? 1 : 0;
        }
    }
    return true;
}

void writeFilter(const void* p, Json::Value& d)
{
    const auto& f = *static_cast<const AV_CFG_AccessFilter*>(p);
    d["Enable"] = f.bEnable != 0;
    d["Type"] = f.nType != 0 ? "TrustList" : "BannedList";
    writeAddressList(f.szTrustList, f.nTrustListNum, d["TrustList"]);
    writeAddressList(f.szBannedList, f.nBannedListNum, d["BannedList"]);
    const bool trust = f.nType == 1;
    // The flags follow the length of the chosen list: with nType 1 and three trusted addresses,
    // TrustEnable gets three entries. An empty list creates no enable member.
    const int count = detail::Capped(trust ? f.nTrustListNum : f.nBannedListNum, kListCap);
    for (int i = 0; i < count; ++i) {
        d[trust ? "TrustEnable" : "BannedEnable"][i] = f.bListEnable[i] != 0;
    }
}

void readKeepAlive(const Json::Value& t, tagCFG_DEVICE_KEEPALIVE_INFO& k)
{
    // Lookup by name needs an object, so another kind of table leaves k unchanged. Inside an
    // object, a missing or null member keeps the value k already had.
    if (t.type() == Json::objectValue) {
        if (detail::Present(t["Enable"])) {
            k.bEnable = t["Enable"].asBool() ? 1 : 0;
        }
        if (detail::Present(t["Interval"])) {
            k.nInterval = t["Interval"].asInt();
        }
        if (detail::Present(t["FailTimes"])) {
            k.nFailTimes = t["FailTimes"].asInt();
        }
        if (detail::Present(t["WaitBootTime"])) {
            k.nWaitBootTime = t["WaitBootTime"].asInt();
        }
    }
}

void readClientCustomData(const Json::Value& t, tagCFG_CLIENT_CUSTOM_INFO& c)
{
    detail::Text(t["Description"], c.szDescription);
    // pszData and nDataLen are inputs: the caller owns the buffer and both must hold their values
    // before this reader runs. Text clears nDataLen bytes and keeps one for the terminator, so a
    // length of 8 takes at most 7 characters.
    if (c.pszData != nullptr && c.nDataLen >= 1) {
        detail::Text(t["Data"], c.pszData, static_cast<std::size_t>(c.nDataLen));
    }
    const Json::Value& binary = t["Binary"];
    if (binary.type() == Json::arrayValue) {
        c.bBinary = 1;
        c.nBinaryNum = std::min<int>(static_cast<int>(binary.size()), 128);
        for (int i = 0; i < c.nBinaryNum; ++i) {
            // The numbers travel as signed 32-bit values: a negative one is
            // the same 32 bits read back.
            c.nBinary[i] = binary[i].isInt() && binary[i].asInt() < 0 ? static_cast<uint32_t>(binary[i].asInt())
                                                                       : binary[i].asUInt();
        }
    } else {
        c.bBinary = 0;
    }
}

}  // namespace

int Device_AccesFilter_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return detail::ParseOneVersioned(ParamCopy::kAccessFilter, Json::objectValue, readFilter, text, out, outLength,
                                    returnedLength);
}

int Device_AccesFilter_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return detail::PacketOneVersioned(ParamCopy::kAccessFilter, writeFilter, in, inLength, out, outLength);
}

CONFIGSDK_OBJECT_ANSWER(Device_KeepAlive_Parse, tagCFG_DEVICE_KEEPALIVE_INFO, ReadAsRecord, readKeepAlive)

int Device_KeepAlive_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (out == nullptr || outLength == 0) {
        return 0;
    }
    // Clearing comes before the input checks, so a refused record leaves an empty text in out and
    // not an earlier one.
    std::memset(out, 0, outLength);
    // The input is looked at only once it is known to hold a whole record
    // (its interval would be read from a null or short input); without one
    // there is nothing to write, and "null" would be stored over the
    // device's rule.
    if (in == nullptr || inLength < sizeof(tagCFG_DEVICE_KEEPALIVE_INFO)) {
        return 0;
    }
    const auto& k = *static_cast<const tagCFG_DEVICE_KEEPALIVE_INFO*>(in);
    // An interval of 9 is refused and 10 is written. readKeepAlive applies no such limit, so a
    // record read from a device can still be refused here.
    if (k.nInterval < 10) {
        return 0;
    }
    Json::Value doc;
    doc["Enable"] = k.bEnable != 0;
    doc["Interval"] = k.nInterval;
    doc["FailTimes"] = k.nFailTimes;
    doc["WaitBootTime"] = k.nWaitBootTime;
    return WriteText(doc, out, outLength);
}

// The rule stands in parentheses because the comma between its braces would otherwise split it
// into two macro arguments.
CONFIGSDK_OBJECT_ANSWER_RULE(Device_ClientCustomData_Parse, tagCFG_CLIENT_CUSTOM_INFO,
                             (AnswerRule{.missing = Missing::Fails, .objectOnly = true}), readClientCustomData)

int Device_ClientCustomData_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || inLength != sizeof(tagCFG_CLIENT_CUSTOM_INFO) || out == nullptr || outLength == 0) {
        return 0;
    }
    const auto& c = *static_cast<const tagCFG_CLIENT_CUSTOM_INFO*>(in);
    Json::Value doc;
    doc["Description"] = detail::Str(c.szDescription);
    // A null pszData leaves Data out of the document, while a buffer with a length below 1 writes
    // it as an empty text.
    if (c.pszData != nullptr) {
        // The text ends at its terminator or at the end of the caller's buffer.
        doc["Data"] = c.nDataLen >= 1 ? detail::Str(c.pszData, static_cast<std::size_t>(c.nDataLen)) : std::string();
    }
    // bBinary decides whether the member exists: 0 leaves it out, and a set flag with a count of 0
    // writes an empty array.
    if (c.bBinary != 0) {
        Json::Value& binary = doc["Binary"];
        binary = Json::Value(Json::arrayValue);
        const int count = detail::Capped(c.nBinaryNum, 128);
        for (int i = 0; i < count; ++i) {
            // 4294967295 goes out as -1, which readClientCustomData turns back into the same 32
            // bits.
            binary.append(Json::Value(static_cast<Json::Int>(static_cast<int32_t>(c.nBinary[i]))));
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk

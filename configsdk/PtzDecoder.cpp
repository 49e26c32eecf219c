// The PTZ decoder of a channel ("Ptz"), the device's serial ports ("Comm")
// and whether PTZ control is on ("ptz.factory.instance").
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/PtzFamily.h"
#include "configsdk/SerialAttribute.h"
#include "configsdk/SingleRecord.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Builds the record in a local and copies it out whole at the end. It never refuses a table; what
// counts as a failed answer is settled by the rule given to the parser macro below.
bool readPtzDecoder(const Json::Value& t, void* record)
{
    tagCFG_PTZ_DECODER_INFO d{};
    // The valid flag tells a matrix number of 0 from an absent one, and Comm_PTZ_Packet writes the
    // key back only when it is set. PTZType works the same way.
    if (detail::Present(t["NumberInMatrixs"])) {
        d.bNumberInMatrixValid = 1;
        d.nNumberInMatrix = t["NumberInMatrixs"].asInt();
    }
    if (detail::Present(t["PTZType"])) {
        d.bPTZTypeValid = 1;
        // Reduced to 0 or 1: a 3 is stored as 1, a -2 as 0.
        d.nPTZType = t["PTZType"].asInt() > 0 ? 1 : 0;
    }
    if (detail::Present(t["Enable"])) {
        d.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    detail::TextIfPresent(t["ProtocolName"], d.szProtocolName);
    if (detail::Present(t["Address"])) {
        d.nDecoderAddress = t["Address"].asInt();
    }
    if (detail::Present(t["Attribute"])) {
        ParseCommAttr(t["Attribute"], d.stuAttribute);
    }
    if (detail::Present(t["Port"])) {
        d.nPort = t["Port"].asInt();
    }
    // A pair of preset and time: [5, 30] gives preset 5 and time 30. Without it the preset is -1,
    // since 0 could not be told from a preset numbered 0.
    const Json::Value& homing = t["Homing"];
    if (detail::Present(homing)) {
        d.nHomingPreset = homing[0].asInt();
        d.nHomingTime = homing[1].asInt();
    } else {
        d.nHomingPreset = -1;
    }
    if (detail::Present(t["ControlMode"])) {
        // The comparison ignores case, and any other word gives 0, which Comm_PTZ_Packet writes as
        // "RS485".
        d.emControlMode = strcasecmp(t["ControlMode"].asCString(), "Coaxial") == 0 ? 1 : 0;
    }
    std::memcpy(record, &d, sizeof d);
    return true;
}

}  // namespace

// "result" is not looked at; the table must be there.
CONFIGSDK_OBJECT_ANSWER_PARSER(Comm_PTZ_Parse, tagCFG_PTZ_DECODER_INFO,
                               (AnswerRule{.missing = Missing::Fails, .untested = true, .clear = true}),
                               readPtzDecoder)

int Comm_PTZ_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_PTZ_DECODER_INFO) || outLength == 0) {
        return 0;
    }
    const auto& d = *static_cast<const tagCFG_PTZ_DECODER_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = d.bEnable != 0;
    doc["ProtocolName"] = detail::Str(d.szProtocolName);
    doc["Address"] = d.nDecoderAddress;
    PacketCommAttr(d.stuAttribute, doc["Attribute"]);
    if (d.bNumberInMatrixValid != 0) {
        doc["NumberInMatrixs"] = d.nNumberInMatrix;
    }
    if (d.bPTZTypeValid != 0) {
        doc["PTZType"] = d.nPTZType > 0 ? 1 : 0;
    }
    doc["Port"] = d.nPort;
    // Every negative preset is written as -1, the value the reader uses for an absent pair; -7
    // also becomes -1.
    doc["Homing"][0] = d.nHomingPreset < 0 ? -1 : d.nHomingPreset;
    doc["Homing"][1] = d.nHomingTime;
    // A control mode other than 0 or 1 has no word and leaves the key out.
    if (d.emControlMode == 1) {
        doc["ControlMode"] = "Coaxial";
    } else if (d.emControlMode == 0) {
        doc["ControlMode"] = "RS485";
    }
    return WriteText(doc, out, outLength);
}

namespace {

void readCommPorts(const Json::Value& t, tagCFG_COMM_PORT_SET& set)
{
    // 16 is the bound of the set's port list, so an answer with 20 ports gives a count of 16 and
    // the last four are dropped.
    set.nCommNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 16));
    for (int i = 0; i < set.nCommNum; ++i) {
        const Json::Value& e = t[i];
        tagCFG_COMM_PORT_ENTRY& c = set.stuComms[i];
        detail::Text(e["ProtocolName"], c.szProtocolName);
        // A port without "Attribute" keeps the zeroed one from the clearing of the set.
        if (detail::Present(e["Attribute"])) {
            ParseCommAttrLoose(e["Attribute"], c.stuAttribute);
        }
        c.nAddress = e["Address"].asInt();
    }
}

}  // namespace

// Parse refuses a buffer short of one whole set (it zeroes and fills one).
CONFIGSDK_OBJECT_ANSWER_RULE(Comm_Comm_Parse, tagCFG_COMM_PORT_SET,
                             (AnswerRule{.missing = Missing::Fails, .clear = true, .arrayOnly = true}),
                             readCommPorts)

// A count above the 16 entries of the set writes the 16; input short of one
// set writes "null". The text buffer is not cleared.
int Comm_Comm_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (out == nullptr || outLength == 0) {
        return 0;
    }
    Json::Value doc;
    // The input is read as a set only if it covers a whole one; otherwise the count is 0 and the
    // pointer is not followed.
    const bool whole = in != nullptr && inLength >= sizeof(tagCFG_COMM_PORT_SET);
    const int count = whole ? detail::Capped(static_cast<const tagCFG_COMM_PORT_SET*>(in)->nCommNum, 16) : 0;
    for (int i = 0; i < count; ++i) {
        const auto& set = *static_cast<const tagCFG_COMM_PORT_SET*>(in);
        const tagCFG_COMM_PORT_ENTRY& c = set.stuComms[i];
        // The first port turns the null document into an array, so a whole set with no ports also
        // writes "null".
        Json::Value& e = doc[i];
        e["ProtocolName"] = detail::Str(c.szProtocolName);
        e["Address"] = c.nAddress;
        PacketCommAttr(c.stuAttribute, e["Attribute"]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// Here "result" is the answer itself and not a sign of failure: a false one returns 1 with the
// byte set to 0. Only bad arguments or unreadable text return 0.
int PTZ_Enable_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength == 0) {
        return 0;
    }
    // Clears the caller's entire buffer, although only its first byte carries the answer and the
    // reported length is 1.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    *static_cast<uint8_t*>(out) = root["result"].asInt() != 0 ? 1 : 0;
    detail::SetReturned(returnedLength, 1);
    return 1;
}

}  // namespace ConfigSdk

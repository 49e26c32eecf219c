// The device's network interfaces ("Network", keyed by interface name), its
// private service with the multicast and register servers ("DVRIP"),
// e-mail, and the legacy form of the NAS configuration.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_network.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// The position is the policy's number. Slot 0 has no text, so parsing and packing below both work
// on 1 to 4.
const char* const g_szStreamPolicy[5] = {"", "None", "Quality", "Fluency", "AutoAdapt"};

namespace {

// An absent member leaves the field as it was, so the record's starting values act as the
// defaults.
template <typename T>
void intIfPresent(const Json::Value& v, T& out)
{
    if (detail::Present(v)) {
        out = static_cast<T>(v.asInt());
    }
}

// Stores exactly 0 or 1, and like intIfPresent leaves the field alone when the member is absent.
void boolIfPresent(const Json::Value& v, uint8_t& out)
{
    if (detail::Present(v)) {
        out = v.asBool() ? 1 : 0;
    }
}

// The name is the member's key in the "Network" object, not a value inside it; it is wrapped in a
// Json::Value because Text reads from one.
void readInterface(const std::string& name, const Json::Value& v, tagCFG_NET_IFACE_SETTINGS& i)
{
    detail::Text(Json::Value(name), i.szName);
    detail::Text(v["IPAddress"], i.szIP);
    detail::Text(v["SubnetMask"], i.szSubnetMask);
    detail::Text(v["DefaultGateway"], i.szDefGateway);
    // Read as a number, so that true and 1 both count as on; writeInterface writes a boolean.
    i.bDhcpEnable = v["DhcpEnable"].asInt() != 0 ? 1 : 0;
    i.bDnsAutoGet = v["DnsAutoGet"].asInt() != 0 ? 1 : 0;
    i.nMTU = v["MTU"].asInt();
    // The record keeps two servers, and further ones in the answer are not read.
    detail::Text(v["DnsServers"][0], i.szDnsServers[0]);
    detail::Text(v["DnsServers"][1], i.szDnsServers[1]);
}

// The name is not written here: Net_Network_Packet uses it as the key of the object passed in.
void writeInterface(const tagCFG_NET_IFACE_SETTINGS& i, Json::Value& v)
{
    v["IPAddress"] = detail::Str(i.szIP);
    v["SubnetMask"] = detail::Str(i.szSubnetMask);
    v["DefaultGateway"] = detail::Str(i.szDefGateway);
    v["DhcpEnable"] = i.bDhcpEnable != 0;
    v["DnsAutoGet"] = i.bDnsAutoGet != 0;
    v["MTU"] = i.nMTU;
    // Stops at the first empty slot, so a server in slot 1 is written only when slot 0 is filled.
    // With slot 0 empty there is no "DnsServers" at all.
    for (int k = 0; k < 2 && i.szDnsServers[k][0] != '\0'; ++k) {
        v["DnsServers"][k] = detail::Str(i.szDnsServers[k]);
    }
}

// Counts interfaces up from the value already in nInterfaceNum, so the record must arrive cleared.
void readNetworkSettings(const Json::Value& t, tagCFG_NETWORK_SETTINGS& n)
{
    detail::Text(t["Hostname"], n.szHostName);
    detail::Text(t["Domain"], n.szDomain);
    detail::Text(t["DefaultInterface"], n.szDefInterface);
    // Interfaces by member name in ascending byte order: every member that is
    // an object with members, while fewer than 32 are stored.
    for (const std::string& name : t.getMemberNames()) {
        // Checked before the slot is taken, which keeps the index within 0 to 31.
        if (n.nInterfaceNum >= 32) {
            break;
        }
        const Json::Value& v = t[name];
        // The names walked include "Hostname", "Domain" and "DefaultInterface"; they hold texts,
        // and this test keeps them from being stored as interfaces.
        if (v.type() != Json::objectValue || v.size() == 0) {
            continue;
        }
        readInterface(name, v, n.stuInterfaces[n.nInterfaceNum++]);
    }
}

// "RegisterServer" has to be read before "RegisterServerEx", whose entries start at the count the
// former leaves.
void readDvripSettings(const Json::Value& t, tagCFG_DVRIP_SETTINGS& d)
{
    intIfPresent(t["TCPPort"], d.nTcpPort);
    intIfPresent(t["SSLPort"], d.nSSLPort);
    intIfPresent(t["MaxConnections"], d.nMaxConnections);
    intIfPresent(t["UDPPort"], d.nUDPPort);
    boolIfPresent(t["MCASTEnable"], d.bMCASTEnable);
    intIfPresent(t["MCASTPort"], d.nMCASTPort);
    detail::TextIfPresent(t["MCASTAddress"], d.szMCASTAddress);
    if (detail::Present(t["RegisterServer"])) {
        d.nRegistersNum = 1;
        Net_Parse_Register_Info(t["RegisterServer"], d.stuRegisters[0]);
    }
    // "RegisterServerEx" continues after "RegisterServer", ten in all.
    const Json::Value& ex = t["RegisterServerEx"];
    if (ex.type() == Json::arrayValue) {
        const int first = d.nRegistersNum;
        // With "RegisterServer" present and 12 more listed, min(12, 10 - 1) = 9 entries go to
        // slots 1 to 9, ten in all. Without "RegisterServer" the list starts at slot 0.
        const int n = std::min<int>(static_cast<int>(ex.size()), 10 - first);
        for (int i = 0; i < n; ++i) {
            // The result is not looked at: a null element still takes its slot, which keeps its
            // cleared values, so later servers hold their positions.
            Net_Parse_Register_Info(ex[i], d.stuRegisters[first + i]);
        }
        d.nRegistersNum += n;
    }
    if (detail::Present(t["StreamPolicy"])) {
        Net_Parse_StreamPolicy(t["StreamPolicy"], d.emStreamPolicy);
    }
}

// Absent members keep what the record held before, which is why the parse works on a cleared one.
void readEmailSettings(const Json::Value& t, tagCFG_EMAIL_SETTINGS& e)
{
    boolIfPresent(t["Enable"], e.bEnable);
    boolIfPresent(t["SslEnable"], e.bSslEnable);
    boolIfPresent(t["TlsEnable"], e.bTlsEnable);
    detail::TextIfPresent(t["Address"], e.szAddress);
    intIfPresent(t["Port"], e.nPort);
    detail::TextIfPresent(t["UserName"], e.szUsername);
    detail::TextIfPresent(t["Password"], e.szPassword);
    boolIfPresent(t["Anonymous"], e.bAnonymous);
    detail::TextIfPresent(t["SendAddress"], e.szSendAddress);
    const Json::Value& receivers = t["Receivers"];
    if (receivers.type() == Json::arrayValue) {
        // At most 100 receivers are kept. A "Receivers" that is not an array leaves the count as
        // it was.
        e.nRetReciversNum = std::min<int>(static_cast<int>(receivers.size()), 100);
        for (int i = 0; i < e.nRetReciversNum; ++i) {
            detail::Text(receivers[i], e.szReceivers[i]);
        }
    }
    detail::TextIfPresent(t["Title"], e.szTitle);
    boolIfPresent(t["OnlyAttachment"], e.bOnlyAttachment);
    boolIfPresent(t["AttachEnable"], e.bAttachEnable);
    intIfPresent(t["SendInterv"], e.nSendInterv);
    const Json::Value& health = t["HealthReport"];
    if (detail::Present(health)) {
        // Records that the answer had this group at all; Net_Email_Packet writes "HealthReport"
        // only when it is set, so a device that does not send the group is not sent one.
        e.abHealthReport = 1;
        boolIfPresent(health["Enable"], e.bHealthReportEnable);
        intIfPresent(health["Interval"], e.nHealthReportInterval);
    }
}

}  // namespace

// Fills one slot for both "RegisterServer" and the entries of "RegisterServerEx". A null value
// gives 0 with the slot unchanged; otherwise just the members present are stored.
int Net_Parse_Register_Info(const Json::Value& v, tagCFG_REGISTER_SERVER_INFO& server)
{
    if (v.isNull()) {
        return 0;
    }
    boolIfPresent(v["Enable"], server.bEnable);
    detail::TextIfPresent(v["DeviceID"], server.szDeviceID);
    const Json::Value& servers = v["Servers"];
    if (servers.type() == Json::arrayValue) {
        // Up to 10 addresses per register server; the rest are dropped.
        server.nServersNum = std::min<int>(static_cast<int>(servers.size()), 10);
        for (int i = 0; i < server.nServersNum; ++i) {
            intIfPresent(servers[i]["Port"], server.stuServers[i].nPort);
            detail::TextIfPresent(servers[i]["Address"], server.stuServers[i].szAddress);
        }
    }
    return 1;
}

// Cleared first, so a text that matches none of the four, or is not a string, gives 0. Case is
// ignored: "quality" gives 2.
void Net_Parse_StreamPolicy(const Json::Value& text, tagSTREAM_POLICY& policy)
{
    policy = 0;
    for (int i = 1; i < 5; ++i) {
        if (text.isString() && strcasecmp(text.asCString(), g_szStreamPolicy[i]) == 0) {
            policy = i;
        }
    }
}

// A policy outside 1 to 4 leaves the member as it was passed in, which also keeps the index within
// the table.
void Net_Packet_StreamPolicy(Json::Value& member, tagSTREAM_POLICY policy)
{
    if (policy >= 1 && policy <= 4) {
        member = g_szStreamPolicy[policy];
    }
}

// "Servers" comes into being with its first entry, so a server without addresses is written
// without that member. The result is 1 in every case.
int Net_Packet_Register_Info(Json::Value& v, const tagCFG_REGISTER_SERVER_INFO& server)
{
    v["Enable"] = server.bEnable != 0;
    v["DeviceID"] = detail::Str(server.szDeviceID);
    for (int i = 0; i < detail::Capped(server.nServersNum, 10); ++i) {
        v["Servers"][i]["Port"] = server.stuServers[i].nPort;
        v["Servers"][i]["Address"] = detail::Str(server.stuServers[i].szAddress);
    }
    return 1;
}

// The macro makes the parse entry point out of the record type and the reader. The cleared form
// matters here because readNetworkSettings appends at nInterfaceNum.
CONFIGSDK_OBJECT_ANSWER_CLEARED(Net_Network_Parse, tagCFG_NETWORK_SETTINGS, ReadAsRecord, readNetworkSettings)

int Net_Network_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Input without a whole record is refused: the empty document's text
    // "null" reported as a success would be stored over the device's
    // interfaces (a caller's missing input taken for a configuration).
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_NETWORK_SETTINGS)) {
        return 0;
    }
    const auto& n = *static_cast<const tagCFG_NETWORK_SETTINGS*>(in);
    Json::Value doc;
    doc["Hostname"] = detail::Str(n.szHostName);
    doc["Domain"] = detail::Str(n.szDomain);
    doc["DefaultInterface"] = detail::Str(n.szDefInterface);
    for (int i = 0; i < detail::Capped(n.nInterfaceNum, 32); ++i) {
        // The name becomes the key, so two records with the same name write into one object and
        // the later values win.
        writeInterface(n.stuInterfaces[i], doc[detail::Str(n.stuInterfaces[i].szName)]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// A cleared record is needed because readDvripSettings places the extra servers after the count it
// finds.
CONFIGSDK_OBJECT_ANSWER_CLEARED(Net_DVRIP_Parse, tagCFG_DVRIP_SETTINGS, ReadAsRecord, readDvripSettings)

int Net_DVRIP_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Refused without a whole record, as "Network": "null" would be stored
    // over the device's service ports.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_DVRIP_SETTINGS)) {
        return 0;
    }
    const auto& d = *static_cast<const tagCFG_DVRIP_SETTINGS*>(in);
    Json::Value doc;
    doc["TCPPort"] = d.nTcpPort;
    doc["SSLPort"] = d.nSSLPort;
    doc["MaxConnections"] = d.nMaxConnections;
    doc["UDPPort"] = d.nUDPPort;
    doc["MCASTPort"] = d.nMCASTPort;
    doc["MCASTEnable"] = d.bMCASTEnable != 0;
    doc["MCASTAddress"] = detail::Str(d.szMCASTAddress);
    // Slot 0 goes to "RegisterServer" and the rest to "RegisterServerEx", the reverse of
    // readDvripSettings. With a count of 3, slots 1 and 2 become elements 0 and 1 of the list;
    // with 0 neither member is written.
    const int count = detail::Capped(d.nRegistersNum, 10);
    if (count > 0) {
        Net_Packet_Register_Info(doc["RegisterServer"], d.stuRegisters[0]);
        for (int i = 0; i < count - 1; ++i) {
            Net_Packet_Register_Info(doc["RegisterServerEx"][i], d.stuRegisters[i + 1]);
        }
    }
    // The lookup creates "StreamPolicy" before the policy is examined, so policy 0 leaves the
    // member in the text as null.
    Net_Packet_StreamPolicy(doc["StreamPolicy"], d.emStreamPolicy);
    return WriteText(doc, out, outLength, Output::Kept);
}

// Starting from a cleared record gives members the device leaves out the values 0 or empty.
CONFIGSDK_OBJECT_ANSWER_CLEARED(Net_Email_Parse, tagCFG_EMAIL_SETTINGS, ReadAsRecord, readEmailSettings)

int Net_Email_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // As in the two packets above, a partial record is refused before any member is read.
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_EMAIL_SETTINGS) || outLength == 0) {
        return 0;
    }
    const auto& e = *static_cast<const tagCFG_EMAIL_SETTINGS*>(in);
    Json::Value doc;
    doc["Enable"] = e.bEnable != 0;
    doc["SslEnable"] = e.bSslEnable != 0;
    doc["TlsEnable"] = e.bTlsEnable != 0;
    doc["Address"] = detail::Str(e.szAddress);
    doc["Port"] = e.nPort;
    doc["UserName"] = detail::Str(e.szUsername);
    doc["Password"] = detail::Str(e.szPassword);
    doc["Anonymous"] = e.bAnonymous != 0;
    doc["SendAddress"] = detail::Str(e.szSendAddress);
    // Without receivers the member is not written at all.
    for (int i = 0; i < detail::Capped(e.nRetReciversNum, 100); ++i) {
        doc["Receivers"][i] = detail::Str(e.szReceivers[i]);
    }
    doc["Title"] = detail::Str(e.szTitle);
    doc["OnlyAttachment"] = e.bOnlyAttachment != 0;
    doc["AttachEnable"] = e.bAttachEnable != 0;
    doc["SendInterv"] = e.nSendInterv;
    if (e.abHealthReport != 0) {
        doc["HealthReport"]["Enable"] = e.bHealthReportEnable != 0;
        doc["HealthReport"]["Interval"] = e.nHealthReportInterval;
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

// Reads the "NAS" member of the document directly instead of going through AnswerTable. The values
// are gathered in a separate record and copied out at the end.
int Net_NAS_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_NAS_LEGACY_SETTINGS)) {
        return 0;
    }
    // The whole buffer is cleared, past the record too, and before the text is read, so that
    // unreadable text leaves zeros and not the caller's old contents.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    // Kept on the heap for its size: 256 channels of 7 days with 2 sections are 3584 sections,
    // some 100 KB.
    auto work = std::make_unique<tagCFG_NAS_LEGACY_SETTINGS>();
    std::memset(work.get(), 0, sizeof *work);
    tagCFG_NAS_LEGACY_SETTINGS& n = *work;
    const Json::Value& nas = root["NAS"];
    if (detail::Present(nas["En"])) {
        n.bEnable = nas["En"].asInt() != 0 ? 1 : 0;
    }
    intIfPresent(nas["Version"], n.nVersion);
    intIfPresent(nas["Protocol"], n.nProtocol);
    detail::TextIfPresent(nas["Address"], n.szAddress);
    intIfPresent(nas["Port"], n.nPort);
    detail::TextIfPresent(nas["UserName"], n.szUserName);
    detail::TextIfPresent(nas["Password"], n.szPassword);
    detail::TextIfPresent(nas["Directory"], n.szDirectory);
    intIfPresent(nas["FileLen"], n.nFileLen);
    intIfPresent(nas["Interval"], n.nInterval);
    const Json::Value& channels = nas["ChnTime"];
    // Channels past 256 are ignored, and a "ChnTime" that is not an array counts as none.
    const int channelCount = channels.type() == Json::arrayValue ? std::min<int>(channels.size(), 256) : 0;
    for (int c = 0; c < channelCount; ++c) {
        for (int d = 0; d < 7; ++d) {
            const Json::Value& day = channels[c][d];
            for (int k = 0; k < 2; ++k) {
                char en[16];
                char time[16];
                // The two sections of a day are numbered members, "En0" with "Time0" and "En1"
                // with "Time1", not an array.
                std::snprintf(en, sizeof en, "En%d", k);
                std::snprintf(time, sizeof time, "Time%d", k);
                // The mask decides whether a section exists: without it the time text is not read
                // and the section stays zero.
                if (!detail::Present(day[en])) {
                    continue;
                }
                tagCFG_TIME_SECTION& s = n.stuChnTime[c][d][k];
                s.dwRecordMask = static_cast<uint32_t>(day[en].asInt());
                // "08:00:00-18:30:00" gives begin 8, 0, 0 and end 18, 30, 0. Reading stops at the
                // first part that does not fit, and the fields after it keep their zeros.
                std::sscanf(day[time].asCString(), "%02d:%02d:%02d-%02d:%02d:%02d", &s.nBeginHour, &s.nBeginMin,
                            &s.nBeginSec, &s.nEndHour, &s.nEndMin, &s.nEndSec);
                // Counts sections over all channels and days, not channels: two channels with both
                // sections on each day give 28.
                ++n.nChnTimeNum;
            }
        }
    }
    std::memcpy(out, &n, sizeof n);
    // Reports the size of the record, even when the caller's buffer is larger.
    detail::SetReturned(returnedLength, sizeof n);
    return 1;
}

}  // namespace ConfigSdk

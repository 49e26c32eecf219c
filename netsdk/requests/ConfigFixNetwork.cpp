// Network configuration names: "Network", "Network_DNS", "RTSP", "DDNS",
// "AccessFilter", "Email", "AlarmServer", "NTP", "DVRIP_NET",
// "DVRIP_REGISTER", "DVRIP_TRANS", "PPPoE", "Web", "Multicast" and "IPv6".
// They convert binary records only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/requests/ReqConfigProtocolFix.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace cfgfix {
namespace {

// Takes the field as an array reference, so N comes from its declaration and the length handed to
// packText cannot drift from the record. A plain pointer does not compile here.
template <std::size_t N>
void packField(Json::Value& out, const char (&field)[N])
{
    packText(out, field, N);
}
// The parse twin of packField. N is the full size of the destination array, so a resized record
// field needs no change at the call sites.
template <std::size_t N>
void parseField(const Json::Value& in, char (&field)[N])
{
    parseFieldText(in, field, N);
}
// strnlen stops at N, so a field filled to its last byte without a terminator is read whole and
// not past its end. A name of N characters comes back with all N.
template <std::size_t N>
std::string textOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// ---------------------------------------------------------------------------
// "Network": one object per card, keyed by the card's interface name

enum BondMode : uint8_t { kBondNone = 0, kBondBalance = 1, kBondMulti = 2, kBondFaultTolerant = 3 };
// Doubles as the table key that Parse_NetWork reads the bonding settings from and as the card name
// that Packet_NetWork writes them for.
constexpr const char* kBondCard = "bond0";

// Six mode words fold onto two record values, so a mode does not survive a round trip word for
// word: "BalanceXOR" is parsed to kBondBalance, which Packet_NetWork writes back as "BalanceRR".
const Word kBondModes[] = {
    {"BalanceRR", kBondBalance},  {"BalanceXOR", kBondBalance},          {"BalanceTLB", kBondBalance},
    {"BalanceALB", kBondBalance}, {"Broadcast", kBondFaultTolerant}, {"ActiveBackup", kBondFaultTolerant},
};
// Serves the parse direction; Packet_NetWork writes its two mode words as literals.
const WordMap mBondModes = words(kBondModes, true);

// Enable and DhcpEnable share byFlags as bits 0 and 1, so a value of 2 means DHCP on and the card
// disabled. szName has no row because it is the key the card's object sits under.
const Row kCardRows[] = {
    CFGFIX_ROW(QXDEV_ETHERNET_EX, szIP, "IPAddress", Text),
    CFGFIX_ROW(QXDEV_ETHERNET_EX, szSubnetMask, "SubnetMask", Text),
    CFGFIX_ROW(QXDEV_ETHERNET_EX, szGateway, "DefaultGateway", Text),
    CFGFIX_ROW(QXDEV_ETHERNET_EX, byFlags, "Enable", Bit, .arg = 0),
    CFGFIX_ROW(QXDEV_ETHERNET_EX, byFlags, "DhcpEnable", Bit, .arg = 1),
};
const Table tCard = table(kCardRows, sizeof(QXDEV_ETHERNET_EX));

// Just the host name is a plain row. The cards are handled in code, since their keys are card
// names held in the record and not fixed paths.
const Row kNetworkRows[] = {
    CFGFIX_ROW(NET_CFG_EX, szHostName, "Hostname", Text),
};
const Table tNetwork = table(kNetworkRows, sizeof(NET_CFG_EX));

// Packs the host name by table, then one object per card under the card's own name, and last the
// name of the default card. Bonding is written for the bond card alone.
int Packet_NetWork(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<NET_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tNetwork, bytesOf(cfg), out);
    std::string defaultCard;
    // The count comes from the caller's buffer, so it is clamped before it indexes stEthernet: a
    // negative count packs no cards, and one above QX_MAX_ETHERNET_EX stops at the end of the
    // array.
    const int cards = std::clamp(cfg->nEthernetNum, 0, QX_MAX_ETHERNET_EX);
    for (int i = 0; i < cards; ++i) {
        const QXDEV_ETHERNET_EX& card = cfg->stEthernet[i];
        const std::string name = textOf(card.szName);
        // Creates the member when the name is new. Two cards with the same name share one object,
        // and the later one overwrites the earlier one's values.
        Json::Value& object = out[name];
        Pack(tCard, bytesOf(&card), object);
        // When several cards carry the flag, the last one wins. When none does, DefaultInterface
        // is still written, as an empty string.
        if (card.byDefault != 0) {
            defaultCard = name;
        }
        if (_stricmp(name.c_str(), kBondCard) == 0) {
            // kBondNone matches none of these branches, so it leaves both Bonding and Mode out.
            // Parse_NetWork reads a missing Bonding as "leave the mode alone", which keeps the two
            // directions in step.
            if (card.byBondMode == kBondBalance) {
                object["Bonding"] = true;
                object["Mode"] = "BalanceRR";
            } else if (card.byBondMode == kBondFaultTolerant) {
                object["Bonding"] = true;
                object["Mode"] = "ActiveBackup";
            } else if (card.byBondMode == kBondMulti) {
                // kBondMulti is the value that stands for "Bonding": false, and no Mode goes with
                // it. Parse_NetWork maps false back to kBondMulti.
                object["Bonding"] = false;
            }
        }
    }
    out["DefaultInterface"] = defaultCard;
    return kDone;
}

// The output record is also an input: nEthernetNum and the szName of the cards must be filled in
// before the call, because cards are looked up in the table by those names. Table members that
// match no card in the record are ignored, and no card is added.
int Parse_NetWork(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<NET_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tNetwork, in, bytesOf(cfg));
    // A const lookup of a missing member yields the null value, so a table without the bond card
    // runs through both lookups and ends as "not present".
    const Json::Value& bonding = in[kBondCard]["Bonding"];
    // kBondNone here means that the table gave no bonding setting; the loop below then leaves
    // byBondMode as it was.
    int bond = kBondNone;
    if (present(bonding)) {
        if (!bonding.asBool()) {
            bond = kBondMulti;
        } else {
            valueOf(mBondModes, in[kBondCard]["Mode"].asString(), bond);
        }
    }
    // A missing DefaultInterface reads as an empty string, so a card with a non-empty name that is
    // found in the table gets byDefault 0.
    const std::string defaultCard = in["DefaultInterface"].asString();
    const int cards = std::clamp(cfg->nEthernetNum, 0, QX_MAX_ETHERNET_EX);
    for (int i = 0; i < cards; ++i) {
        QXDEV_ETHERNET_EX& card = cfg->stEthernet[i];
        const std::string name = textOf(card.szName);
        const Json::Value& object = in[name];
        // A card the table does not mention keeps its settings, which lets a caller send a table
        // for some of the cards.
        if (!present(object)) {
            continue;
        }
        // The mode read from the bond card goes to every card found in the table, not just to the
        // bond card's own entry.
        if (bond != kBondNone) {
            card.byBondMode = static_cast<uint8_t>(bond);
        }
        card.byDefault = _stricmp(name.c_str(), defaultCard.c_str()) == 0 ? 1 : 0;
        Parse(tCard, object, bytesOf(&card));
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "Network_DNS"

constexpr const char* kFallbackCard = "eth0";

// Writes the two servers by position, primary at index 0 and secondary at index 1, directly under
// the top-level "DnsServers". An empty server still takes its place in the list.
int Packet_NetWork_DNS(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_DNS_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Json::Value& servers = out["DnsServers"];
    packField(servers[0], cfg->szPrimaryDns);
    packField(servers[1], cfg->szSecondaryDns);
    return kDone;
}

// Looks for the list inside a card's object, unlike the packet side: the card is the one
// DefaultInterface names, or kFallbackCard when that member is absent. With "DefaultInterface":
// "eth2" it reads eth2.DnsServers.
int Parse_NetWork_DNS(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_DNS_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    const std::string card = present(in["DefaultInterface"]) ? in["DefaultInterface"].asString() : kFallbackCard;
    const Json::Value& servers = in[card]["DnsServers"];
    // A missing card or list is not an error: the record stays as it was and the result is still
    // kDone.
    if (!isArray(servers)) {
        return kDone;
    }
    // The servers are checked one by one, so a list with just a primary leaves the secondary
    // address untouched.
    if (isText(servers[0])) {
        parseField(servers[0], cfg->szPrimaryDns);
    }
    if (isText(servers[1])) {
        parseField(servers[1], cfg->szSecondaryDns);
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "RTSP", "Web", "DVRIP_NET", "PPPoE", "Multicast"

const Row kRtspRows[] = {
    CFGFIX_ROW(QXDEV_RTSP_CFG, wPort, "Port", UInt),
};
// The table has static storage because packTable and parseTable take it as a template reference
// argument, which needs an object with a fixed address.
const Table tRtsp = table(kRtspRows, sizeof(QXDEV_RTSP_CFG));

int Packet_RTSP(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    return packTable<QXDEV_RTSP_CFG, tRtsp>(info, out);
}

// Adds one rule to the table routine: a table without "Port" is refused, where the other all-table
// names accept a table with members missing. The buffer test comes first here and runs again
// inside parseTable, with the same result.
int Parse_RTSP(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (binaryOut<QXDEV_RTSP_CFG>(info) == nullptr || !present(in["Port"])) {
        return kRefused;
    }
    return parseTable<QXDEV_RTSP_CFG, tRtsp>(info, in);
}

// One field out of a large record that DVRIP_NET, Multicast and PPPoE also use. The size given is
// that of the whole record, matching the buffer length that binaryIn and binaryOut demand.
const Row kWebRows[] = {
    CFGFIX_ROW(QXDEV_NET_CFG_EX, wHttpPort, "Port", UInt),
};
const Table tWeb = table(kWebRows, sizeof(QXDEV_NET_CFG_EX));

// Expands inside the offset calculation of CFGFIX_ROW to one fixed element of stRemoteHost. Both
// tables below need it, so the #undef has to stay after the second one.
#define MULTICAST_HOST stRemoteHost[QX_REMOTE_HOST_MULTICAST]
const Row kDvripNetRows[] = {
    CFGFIX_ROW(QXDEV_NET_CFG_EX, wMaxConnections, "MaxConnections", UInt),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, wTcpPort, "TCPPort", UInt),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, wUdpPort, "UDPPort", UInt),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, wSslPort, "SSLPort", UInt),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, MULTICAST_HOST.byEnable, "MCASTEnable", Bool, .flags = EqOne),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, MULTICAST_HOST.wPort, "MCASTPort", UInt),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, MULTICAST_HOST.szAddress, "MCASTAddress", Text),
};
// The three MCAST rows point at the same fields as tMulticast, so parsing "DVRIP_NET" and
// "Multicast" into one record lets the later call overwrite the multicast host of the earlier one.
const Table tDvripNet = table(kDvripNetRows, sizeof(QXDEV_NET_CFG_EX));

// The paths lead through element 0 of the "QXII" list, so one multicast host is carried and
// further elements have no row. The enable row has no EqOne flag, unlike the MCASTEnable row on
// the same byte.
const Row kMulticastRows[] = {
    CFGFIX_ROW(QXDEV_NET_CFG_EX, MULTICAST_HOST.byEnable, "QXII.0.Enable", Bool),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, MULTICAST_HOST.wPort, "QXII.0.Port", UInt),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, MULTICAST_HOST.szAddress, "QXII.0.MulticastAddr", Text),
};
const Table tMulticast = table(kMulticastRows, sizeof(QXDEV_NET_CFG_EX));
#undef MULTICAST_HOST

const Row kPppoeRows[] = {
    CFGFIX_ROW(QXDEV_NET_CFG_EX, stPppoe.byEnable, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, stPppoe.szUserName, "UserName", Text),
    CFGFIX_ROW(QXDEV_NET_CFG_EX, stPppoe.szPassword, "Password", Text),
};
const Table tPppoe = table(kPppoeRows, sizeof(QXDEV_NET_CFG_EX));

// ---------------------------------------------------------------------------
// "DDNS": an array of accounts

constexpr const char* kVendorDdnsName = "TALVO DDNS";
constexpr const char* kVendorDdnsProtocol = "QXDDNS";
constexpr int kSecondsPerMinute = 60;

const Row kDdnsServerRows[] = {
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, byEnable, "Enable", Bool),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, szServerAddress, "Address", Text),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, dwPort, "Port", Int),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, szDomainName, "HostName", Text),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, szUserName, "UserName", Text),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, szPassword, "Password", Text),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, dwKeepAlive, "KeepAlive", UInt, .arg = kSecondsPerMinute),
    CFGFIX_ROW(QX_DDNS_SERVER_CFG, szEmail, "EmailAddress", Text),
};
const Table tDdnsServer = table(kDdnsServerRows, sizeof(QX_DDNS_SERVER_CFG));

// The empty path makes the table itself the array of accounts, with no member around it. The
// number of accounts is tied to the 4-byte dwServerCount and limited by QX_MAX_DDNS_NUM.
const Row kDdnsRows[] = {
    CFGFIX_ROW(QXDEV_MULTI_DDNS_CFG, stServers, "", Array, .flags = UnsignedCount, .arg = QX_MAX_DDNS_NUM, .sub = &tDdnsServer,
               .countOffset = offsetof(QXDEV_MULTI_DDNS_CFG, dwServerCount), .countWidth = 4),
};
const Table tDdns = table(kDdnsRows, sizeof(QXDEV_MULTI_DDNS_CFG));

// Runs in two passes: the table packs the plain fields of the accounts, then the loop adds the
// default host and the protocol, which need a decision per account.
int Packet_MULTI_DDNS(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_MULTI_DDNS_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tDdns, bytesOf(cfg), out);
    // The size of the packed array sets the number of rounds, so element i and stServers[i] must
    // be the same account. That holds when out is empty on entry.
    for (Json::ArrayIndex i = 0; i < out.size(); ++i) {
        const QX_DDNS_SERVER_CFG& server = cfg->stServers[i];
        Json::Value& element = out[i];
        Json::Value& host = element["DefaultHostName"];
        // Just the value 1 counts as a default host. For other values the name in the record is
        // dropped, and an empty one is written with Enable false.
        if (server.byDefaultHost == 1) {
            packField(host["HostName"], server.szDefaultHostName);
            host["Enable"] = true;
        } else {
            host["Enable"] = false;
            host["HostName"] = "";
        }
        const std::string protocol = textOf(server.szProtocol);
        element["Protocol"] = _stricmp(protocol.c_str(), kVendorDdnsName) == 0 ? kVendorDdnsProtocol : protocol;
    }
    return kDone;
}

// Runs the table first, then walks the accounts again for the protocol and the default host, the
// fields that have no row.
int Parse_MULTI_DDNS(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_MULTI_DDNS_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tDdns, in, bytesOf(cfg));
    // Read after Parse, because dwServerCount is the count field of the array row in tDdns.
    for (uint32_t i = 0; i < cfg->dwServerCount; ++i) {
        const Json::Value& element = in[i];
        if (!present(element)) {
            continue;
        }
        QX_DDNS_SERVER_CFG& server = cfg->stServers[i];
        // Without a "Protocol" member the account keeps the protocol already in the record.
        if (present(element["Protocol"])) {
            parseField(element["Protocol"], server.szProtocol);
            // A 32-byte protocol fills the field without a terminator.
            if (_stricmp(textOf(server.szProtocol).c_str(), kVendorDdnsName) == 0) {
                parseField(Json::Value(kVendorDdnsProtocol), server.szProtocol);
            }
        }
        const Json::Value& host = element["DefaultHostName"];
        // A missing DefaultHostName yields null, which reads as false, so leaving the member out
        // switches the default host off and clears its name; it does not keep the old setting.
        if (host["Enable"].asBool()) {
            server.byDefaultHost = 1;
            parseField(host["HostName"], server.szDefaultHostName);
        } else {
            server.byDefaultHost = 0;
            // Clears the whole field and not just its first byte, so no part of the former name
            // stays in the record.
            std::memset(server.szDefaultHostName, 0, sizeof server.szDefaultHostName);
        }
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "AccessFilter"

const Word kFilterTypes[] = {{"TrustList", 0}, {"BannedList", 1}};
// The same two words serve twice in this table: as values of "Type" and as the keys of the two
// address lists.
const WordMap mFilterTypes = words(kFilterTypes, true);

// Both lists have rows of their own, each with its own count field, so they are carried together
// whatever "Type" selects.
const Row kFilterRows[] = {
    CFGFIX_ROW(QXDEV_IPIFILTER_CFG_EX, dwEnable, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(QXDEV_IPIFILTER_CFG_EX, dwType, "Type", Enum, .map = &mFilterTypes),
    CFGFIX_ROW(QXDEV_IPIFILTER_CFG_EX, szBannedIP, "BannedList", TextArray, .flags = UnsignedCount, .arg = QX_MAX_IPIFILTER_NUM,
               .countOffset = offsetof(QXDEV_IPIFILTER_CFG_EX, dwBannedIPNum), .countWidth = 4),
    CFGFIX_ROW(QXDEV_IPIFILTER_CFG_EX, szTrustIP, "TrustList", TextArray, .flags = UnsignedCount, .arg = QX_MAX_IPIFILTER_NUM,
               .countOffset = offsetof(QXDEV_IPIFILTER_CFG_EX, dwTrustIPNum), .countWidth = 4),
};
const Table tFilter = table(kFilterRows, sizeof(QXDEV_IPIFILTER_CFG_EX));

// ---------------------------------------------------------------------------
// "Email"

enum SecureMode : uint8_t { kPlainMail = 0, kSslMail = 1, kTlsMail = 2 };

// bySSLMode and the receivers have no rows because they do not map one to one: one byte becomes
// two flags, and three fields become one list. "SendInterv" is the key as the table spells it, so
// it must not be completed.
const Row kMailRows[] = {
    CFGFIX_ROW(QXDEV_MAIL_CFG, szMailServer, "Address", Text),
    CFGFIX_ROW(QXDEV_MAIL_CFG, wMailServerPort, "Port", UInt),
    CFGFIX_ROW(QXDEV_MAIL_CFG, szSendAddress, "SendAddress", Text),
    CFGFIX_ROW(QXDEV_MAIL_CFG, szUserName, "UserName", Text),
    CFGFIX_ROW(QXDEV_MAIL_CFG, szPassword, "Password", Text),
    CFGFIX_ROW(QXDEV_MAIL_CFG, szTitle, "Title", Text),
    CFGFIX_ROW(QXDEV_MAIL_CFG, byEnable, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(QXDEV_MAIL_CFG, wSendInterval, "SendInterv", UInt),
    CFGFIX_ROW(QXDEV_MAIL_CFG, byAnonymous, "Anonymous", Bool, .flags = EqOne),
    CFGFIX_ROW(QXDEV_MAIL_CFG, byAttachEnable, "AttachEnable", Bool, .flags = EqOne),
};
const Table tMail = table(kMailRows, sizeof(QXDEV_MAIL_CFG));

int Packet_Email(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_MAIL_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tMail, bytesOf(cfg), out);
    // One mode byte becomes two flags, at most one of them true. Plain mail, and a value outside
    // the enum, gives false for both.
    out["SslEnable"] = cfg->bySSLMode == kSslMail;
    out["TlsEnable"] = cfg->bySSLMode == kTlsMail;
    // Pointers to whole arrays keep the length in the type, so packField still sees 128. The
    // initializer stops compiling if one of the three fields changes size.
    const char(*receivers[])[128] = {&cfg->szReceiver1, &cfg->szReceiver2, &cfg->szReceiver3};
    for (int i = 0; i < 3; ++i) {
        // Empty receivers are skipped but positions are kept: with just szReceiver2 set, the list
        // is [null, "b@x"]. With all three empty, "Receivers" is not created at all.
        if ((*receivers[i])[0] != '\0') {
            packField(out["Receivers"][i], *receivers[i]);
        }
    }
    return kDone;
}

int Parse_Email(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_MAIL_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tMail, in, bytesOf(cfg));
    // SslEnable is tested first, so it wins when both flags are true. Missing flags read as false,
    // so a table with neither sets the mode back to plain mail.
    cfg->bySSLMode = in["SslEnable"].asBool() ? kSslMail : in["TlsEnable"].asBool() ? kTlsMail : kPlainMail;
    const Json::Value& receivers = in["Receivers"];
    // Without an array the three receivers stay as they are. With a shorter one, the indexes past
    // its end give the null value, and that is what parseField receives.
    if (isArray(receivers)) {
        parseField(receivers[0], cfg->szReceiver1);
        parseField(receivers[1], cfg->szReceiver2);
        parseField(receivers[2], cfg->szReceiver3);
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "AlarmServer"

const Row kAlarmServerRows[] = {
    CFGFIX_ROW(ALARMCENTER_UP_CFG, byEnable, "Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(ALARMCENTER_UP_CFG, wPort, "Port", UInt),
    CFGFIX_ROW(ALARMCENTER_UP_CFG, szAddress, "Address", Text),
};
const Table tAlarmServer = table(kAlarmServerRows, sizeof(ALARMCENTER_UP_CFG));

// Report days: the record counts 0 never, 1 every day, 2..8 Sunday..Saturday;
// the table -1 never, 7 every day, 0..6 Sunday..Saturday.
constexpr int kNeverDay = 0;
constexpr int kEveryDay = 1;
constexpr int kFirstWeekDay = 2;
constexpr int kLastWeekDay = 8;

// The day needs two record fields, dwReportEnable and nReportDay, and the hour becomes a time
// text; the rest is done by the table.
int Packet_AlarmServer(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<ALARMCENTER_UP_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tAlarmServer, bytesOf(cfg), out);
    // A disabled report counts as "never" whatever day is stored, so that day does not reach the
    // table.
    if (cfg->dwReportEnable == 0 || cfg->nReportDay == kNeverDay) {
        out["ReportWeekDay"] = -1;
    } else if (cfg->nReportDay == kEveryDay) {
        // Every day is 7 in the table because 0..6 are taken by the weekdays.
        out["ReportWeekDay"] = 7;
    } else if (cfg->nReportDay >= kFirstWeekDay && cfg->nReportDay <= kLastWeekDay) {
        // Shifts the weekday down by two: Tuesday is 4 in the record and 2 in the table. A day
        // outside 0..8 reaches no branch, and ReportWeekDay is then left out.
        out["ReportWeekDay"] = cfg->nReportDay - kFirstWeekDay;
    }
    char time[32];
    // The record holds just the hour, so minutes and seconds are written as zero: 9 becomes
    // "9:0:0". The longest int gives 15 characters, well within the buffer.
    std::snprintf(time, sizeof time, "%d:0:0", cfg->nReportHour);
    out["ReportTime"] = time;
    return kDone;
}

// The reverse of the packet routine. Day and hour are independent: a table that lacks one of them
// leaves the matching record fields unchanged.
int Parse_AlarmServer(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<ALARMCENTER_UP_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tAlarmServer, in, bytesOf(cfg));
    const Json::Value& day = in["ReportWeekDay"];
    if (present(day)) {
        const int v = day.asInt();
        if (v == -1) {
            // Both fields are set, since the packet side reads either of them as "never".
            cfg->dwReportEnable = 0;
            cfg->nReportDay = kNeverDay;
        } else if (v == 7) {
            cfg->dwReportEnable = 1;
            cfg->nReportDay = kEveryDay;
        } else {
            cfg->dwReportEnable = 1;
            // Values other than -1 and 7 come here without a range check: 2 (Tuesday) becomes 4.
            // The sum is done unsigned because adding two to a value near the int maximum would
            // overflow a signed add, which is undefined.
            cfg->nReportDay = static_cast<int32_t>(static_cast<uint32_t>(v) + kFirstWeekDay);
        }
    }
    if (isText(in["ReportTime"])) {
        int hour = 0;
        int minute = 0;
        int second = 0;
        // One number is enough, so "18" and "18:30:0" both give hour 18; minutes and seconds are
        // read but not stored. A text that does not begin with a number sets the hour to 0.
        cfg->nReportHour = std::sscanf(in["ReportTime"].asCString(), "%d:%d:%d", &hour, &minute, &second) >= 1 ? hour : 0;
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "NTP"

enum NtpAddress : int32_t { kServerIp = 0, kDomainName = 1 };

// The address has no row because its field depends on nAddressType, which is not in the table
// either.
const Row kNtpRows[] = {
    CFGFIX_ROW(QXDEV_NTP_CFG, byEnable, "Enable", Bool),
    CFGFIX_ROW(QXDEV_NTP_CFG, nPort, "Port", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_NTP_CFG, nUpdatePeriod, "UpdatePeriod", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_NTP_CFG, nTimeZone, "TimeZone", Int, .flags = Integral),
};
const Table tNtp = table(kNtpRows, sizeof(QXDEV_NTP_CFG));

// The address type chooses which of two fields becomes "Address", and the type itself is not
// written. An unknown type still gets the member, with an empty text.
int Packet_NTP(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_NTP_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tNtp, bytesOf(cfg), out);
    if (cfg->nAddressType == kServerIp) {
        packField(out["Address"], cfg->szServerIP);
    } else if (cfg->nAddressType == kDomainName) {
        packField(out["Address"], cfg->szDomainName);
    } else {
        out["Address"] = "";
    }
    return kDone;
}

// Since the table carries no address type, nAddressType must already be set in the output record
// when this is called; it decides which field takes the address.
int Parse_NTP(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_NTP_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tNtp, in, bytesOf(cfg));
    if (isText(in["Address"])) {
        if (cfg->nAddressType == kDomainName) {
            parseField(in["Address"], cfg->szDomainName);
        } else {
            // Types other than kDomainName land here, including those for which Packet_NTP writes
            // an empty address.
            parseField(in["Address"], cfg->szServerIP);
        }
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "DVRIP_REGISTER"

const Row kRegisterRows[] = {
    CFGFIX_ROW(QXDEV_REGISTER_SERVER, bServerEnable, "RegisterServer.Enable", Bool, .flags = EqOne),
    CFGFIX_ROW(QXDEV_REGISTER_SERVER, szDeviceID, "RegisterServer.DeviceID", Text),
};
const Table tRegister = table(kRegisterRows, sizeof(QXDEV_REGISTER_SERVER));

// The enable flag and device ID go by table into "RegisterServer", and the server list is then
// added to that same object.
int Packet_DVRIP_REGISTER(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_REGISTER_SERVER>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Pack(tRegister, bytesOf(cfg), out);
    // Caps the stored count at the length of stServers, so a larger byte in the buffer cannot lead
    // the loop past the array.
    const int count = std::min<int>(cfg->byServerNum, QX_MAX_REGISTER_SERVERS);
    for (int i = 0; i < count; ++i) {
        // Looked up inside the loop, so a record with no servers produces no "Servers" member.
        Json::Value& servers = out["RegisterServer"]["Servers"];
        const QXDEV_SERVER_ADDR& server = cfg->stServers[i];
        servers[i]["Port"] = server.nPort;
        // A record can hold an address in either of two fields; the value 1 selects the long one,
        // and other values the short one.
        if (server.byLongAddress == 1) {
            packField(servers[i]["Address"], server.szLongAddress);
        } else {
            packField(servers[i]["Address"], server.szAddress);
        }
    }
    return kDone;
}

int Parse_DVRIP_REGISTER(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_REGISTER_SERVER>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    Parse(tRegister, in, bytesOf(cfg));
    const Json::Value& servers = in["RegisterServer"]["Servers"];
    // A missing list, or one that is not an array, counts as zero servers. Entries above the
    // record's capacity are dropped without refusing the table.
    const uint32_t count = std::min<uint32_t>(isArray(servers) ? servers.size() : 0, QX_MAX_REGISTER_SERVERS);
    // Replaces the old count, so a table without a list empties the register servers. Entries past
    // the new count keep their old bytes.
    cfg->byServerNum = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Servers are always stored in the long form.
        QXDEV_SERVER_ADDR& server = cfg->stServers[i];
        // An entry without a port reads as null and stores 0.
        server.nPort = static_cast<int32_t>(servers[i]["Port"].asUInt());
        server.byLongAddress = 1;
        parseField(servers[i]["Address"], server.szLongAddress);
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "DVRIP_TRANS"

int Packet_DVRIP_StreamPolicy(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_TRANSFER_STRATEGY_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // The conversion itself is in CReqConfigProtocolFix; this routine adds the buffer check that
    // makes it valid to pass the record by reference.
    CReqConfigProtocolFix::Packet_StreamPolicy(out["StreamPolicy"], *cfg);
    return kDone;
}

int Parse_DVRIP_StreamPolicy(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_TRANSFER_STRATEGY_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // When "StreamPolicy" is missing, the null value is passed on, and the result is still kDone.
    CReqConfigProtocolFix::Parse_StreamPolicy(in["StreamPolicy"], *cfg);
    return kDone;
}

// ---------------------------------------------------------------------------
// "IPv6": the settings of "eth0"

constexpr const char* kIpv6Card = "eth0";
constexpr unsigned kMaxDnsServers = 2;

// The card name is written into the paths, so the rows match a member spelled exactly "eth0".
// Parse_IPv6 relies on this when it reshapes its input.
const Row kIpv6Rows[] = {
    CFGFIX_ROW(QXDEV_IPV6_CFG, szLinkLocalAddress, "eth0.LinkLocalAddress", Text, .flags = PacketOnly),
    CFGFIX_ROW(QXDEV_IPV6_CFG, szIPAddress, "eth0.IPAddress", Text),
    CFGFIX_ROW(QXDEV_IPV6_CFG, nPrefix, "eth0.Prefix", UInt),
    CFGFIX_ROW(QXDEV_IPV6_CFG, szDefaultGateway, "eth0.DefaultGateway", Text),
    CFGFIX_ROW(QXDEV_IPV6_CFG, bDhcpEnable, "eth0.DhcpEnable", Bool),
};
const Table tIpv6 = table(kIpv6Rows, sizeof(QXDEV_IPV6_CFG));

// Writes Enable and DnsServerEnable as true whatever the record holds. Parse_IPv6 refuses a table
// where either is missing or false, so a packed table meets both conditions.
int Packet_IPv6(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_IPV6_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    out["Enable"] = true;
    Pack(tIpv6, bytesOf(cfg), out);
    // Taken after Pack so that the DNS members join the object the rows have filled.
    Json::Value& card = out[kIpv6Card];
    card["DnsServerEnable"] = true;
    packField(card["DnsServers"][0], cfg->szPrimaryDns);
    packField(card["DnsServers"][1], cfg->szSecondaryDns);
    return kDone;
}

// Stricter than the other parse routines: Enable must be true, no members besides Enable and the
// card are accepted, and DNS must be enabled. A refusal can come after fields have been written,
// so the record may be partly changed when the result is kRefused.
int Parse_IPv6(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_IPV6_CFG>(info);
    if (cfg == nullptr || !in["Enable"].asBool()) {
        return kRefused;
    }
    // The members in the library's key order: "eth0" is written when it comes,
    // a member of another name refuses the table (what came before stays).
    for (const std::string& name : in.getMemberNames()) {
        if (_stricmp(name.c_str(), "Enable") == 0) {
            continue;
        }
        // The comparison ignores case, so "ETH0" is accepted. If a table holds both spellings,
        // both are applied in key order, "ETH0" first and "eth0" over it.
        if (_stricmp(name.c_str(), kIpv6Card) != 0) {
            return kRefused;
        }
        const Json::Value& card = in[name];
        Json::Value shaped;
        // Puts the card under the exact key that the row paths use. Without this step, a card
        // named "ETH0" would pass the name test but match no row.
        shaped[kIpv6Card] = card;
        Parse(tIpv6, shaped, bytesOf(cfg));
        // Tested after the address rows are parsed, so a table without this flag is refused with
        // the addresses already stored. A missing flag reads as false.
        if (!card["DnsServerEnable"].asBool()) {
            return kRefused;
        }
        const Json::Value& servers = card["DnsServers"];
        // No list is fine and keeps the stored servers; the loop goes on to the next member.
        if (!present(servers)) {
            continue;
        }
        // The record has room for two servers. A longer list is refused, not cut, and neither
        // server field is touched for it.
        if (servers.size() > kMaxDnsServers) {
            return kRefused;
        }
        if (present(servers[0])) {
            parseField(servers[0], cfg->szPrimaryDns);
        }
        if (present(servers[1])) {
            parseField(servers[1], cfg->szSecondaryDns);
        }
    }
    return kDone;
}

// ---------------------------------------------------------------------------

// The routines of the configurations that are all table, by their names.
constexpr PacketFn Packet_IpFilter = packTable<QXDEV_IPIFILTER_CFG_EX, tFilter>;
// The names from here to the Multicast pair are function pointers to instances of packTable and
// parseTable. A name that later needs a rule of its own gets a real function instead, as RTSP has.
constexpr ParseFn Parse_IpFilter = parseTable<QXDEV_IPIFILTER_CFG_EX, tFilter>;
constexpr PacketFn Packet_DVRIP_NET = packTable<QXDEV_NET_CFG_EX, tDvripNet>;
constexpr ParseFn Parse_DVRIP_NET = parseTable<QXDEV_NET_CFG_EX, tDvripNet>;
constexpr PacketFn Packet_PPPoE = packTable<QXDEV_NET_CFG_EX, tPppoe>;
constexpr ParseFn Parse_PPPoE = parseTable<QXDEV_NET_CFG_EX, tPppoe>;
constexpr PacketFn Packet_Web = packTable<QXDEV_NET_CFG_EX, tWeb>;
constexpr ParseFn Parse_Web = parseTable<QXDEV_NET_CFG_EX, tWeb>;
constexpr PacketFn Packet_Mulitcast = packTable<QXDEV_NET_CFG_EX, tMulticast>;
constexpr ParseFn Parse_Mulitcast = parseTable<QXDEV_NET_CFG_EX, tMulticast>;

// Ties each configuration name to its two directions, packet first and parse second. The two
// function types differ in the constness of the table, so swapping them does not compile.
const Routine kNetworkRoutines[] = {
    {"Network", Packet_NetWork, Parse_NetWork},
    {"Network_DNS", Packet_NetWork_DNS, Parse_NetWork_DNS},
    {"RTSP", Packet_RTSP, Parse_RTSP},
    {"DDNS", Packet_MULTI_DDNS, Parse_MULTI_DDNS},
    {"AccessFilter", Packet_IpFilter, Parse_IpFilter},
    {"Email", Packet_Email, Parse_Email},
    {"AlarmServer", Packet_AlarmServer, Parse_AlarmServer},
    {"NTP", Packet_NTP, Parse_NTP},
    {"DVRIP_NET", Packet_DVRIP_NET, Parse_DVRIP_NET},
    {"DVRIP_REGISTER", Packet_DVRIP_REGISTER, Parse_DVRIP_REGISTER},
    {"DVRIP_TRANS", Packet_DVRIP_StreamPolicy, Parse_DVRIP_StreamPolicy},
    {"PPPoE", Packet_PPPoE, Parse_PPPoE},
    {"Web", Packet_Web, Parse_Web},
    {"Multicast", Packet_Mulitcast, Parse_Mulitcast},
    {"IPv6", Packet_IPv6, Parse_IPv6},
};

// Lists the tables for the span checks, with the nested card and account tables under names of
// their own. "Network_DNS" and "DVRIP_TRANS" are absent because their routines use no table. A new
// table has to be added here to be checked.
const NamedTable kNetworkTables[] = {
    {"Network", &tNetwork},         {"Network/card", &tCard},    {"RTSP", &tRtsp},
    {"DDNS", &tDdns},               {"DDNS/account", &tDdnsServer}, {"AccessFilter", &tFilter},
    {"Email", &tMail},              {"AlarmServer", &tAlarmServer}, {"NTP", &tNtp},
    {"DVRIP_NET", &tDvripNet},      {"DVRIP_REGISTER", &tRegister}, {"PPPoE", &tPppoe},
    {"Web", &tWeb},                 {"Multicast", &tMulticast},  {"IPv6", &tIpv6},
};

}  // namespace

// The group takes both lengths from the array types, so adding an entry needs no count to be
// updated. The extern declaration in the header gives this const object external linkage, which
// makes it reachable although the arrays it points to are local to this file.
const Group kNetworkGroup = group(kNetworkRoutines, kNetworkTables);

}  // namespace cfgfix

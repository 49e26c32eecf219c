// The network configuration (command 2): the basic block (type 2, 88
// bytes) between its bytes and the network record, gathered with the card
// lists, the host texts and the mail text, and scattered back; the baud
// table of the serial lines.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

constexpr std::array<int, 10> kBaudRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr int kHostNameOffset = 8;
constexpr std::size_t kHostNameBytes = 15;  // byte 23 stays the device's
constexpr int kMulticastFlagOffset = 47;

enum SpeedDuplex : uint8_t { k100MbitAuto = 5 };

#define NET(member) offsetof(QXDEV_NET_CFG, member)
#define HOST(i, member) (NET(stRemoteHost) + (i) * sizeof(QXDEV_REMOTE_HOST) + offsetof(QXDEV_REMOTE_HOST, member))
constexpr uint8_t kAddr = sizeof(QXDEV_REMOTE_HOST::szAddress);
constexpr uint8_t kCardText = sizeof(QXDEV_ETHERNET::szIP);

// Card address rows, relative to the card.
constexpr FieldRow kCardRows[] = {
    {24, 4, offsetof(QXDEV_ETHERNET, szIP), Conv::Ipv4, kCardText},
    {28, 4, offsetof(QXDEV_ETHERNET, szSubnetMask), Conv::Ipv4, kCardText},
    {32, 4, offsetof(QXDEV_ETHERNET, szGateway), Conv::Ipv4, kCardText},
};

// The ports and the multicast flag: always written.
constexpr FieldRow kPortRows[] = {
    {62, 2, NET(wHttpPort), Conv::UInt},       {64, 2, NET(wServicePort), Conv::UInt},
    {66, 2, NET(wTcpPort), Conv::UInt},        {68, 2, NET(wMaxConnections), Conv::UInt},
    {70, 2, NET(wSslPort), Conv::UInt},        {72, 2, NET(wUdpPort), Conv::UInt},
    {kMulticastFlagOffset, 1, HOST(3, byEnable), Conv::Bit, 0},
};

// One server's rows: written only when its address text is not empty.
struct ServerRows {
    std::size_t address;  // the record offset of the address text
    FieldRow rows[3];
    int count;
};
const ServerRows kServers[] = {
    {HOST(0, szAddress),
     {{40, 4, HOST(0, szAddress), Conv::Ipv4, kAddr}, {44, 2, HOST(0, wPort), Conv::UInt},
      {84, 1, HOST(0, byEnable), Conv::UInt}},
     3},
    {HOST(1, szAddress), {{56, 4, HOST(1, szAddress), Conv::Ipv4, kAddr}, {60, 2, HOST(1, wPort), Conv::UInt}}, 2},
    {HOST(3, szAddress), {{76, 4, HOST(3, szAddress), Conv::Ipv4, kAddr}, {80, 2, HOST(3, wPort), Conv::UInt}}, 2},
    {HOST(2, szAddress), {{48, 4, HOST(2, szAddress), Conv::Ipv4, kAddr}, {52, 2, HOST(2, wPort), Conv::UInt}}, 2},
    {NET(stAuxHost.szAddress), {{36, 4, NET(stAuxHost.szAddress), Conv::Ipv4, kAddr}}, 1},
};

constexpr FieldRow kHostNameRow[] = {{kHostNameOffset, kHostNameBytes, NET(szHostName), Conv::Text}};

}  // namespace

namespace devconfig {

int BaudRateOfIndex(int index)
{
    return index >= 0 && index < static_cast<int>(kBaudRates.size()) ? kBaudRates[static_cast<std::size_t>(index)]
                                                                       : -1;
}

int BaudIndexOfRate(uint32_t rate)
{
    for (std::size_t i = 0; i < kBaudRates.size(); ++i)
        if (static_cast<uint32_t>(kBaudRates[i]) == rate) return static_cast<int>(i);
    return -1;
}

int ChangeBaudRate(uint32_t value)
{
    if (value < kBaudRates.size()) return BaudRateOfIndex(static_cast<int>(value));
    return std::max(BaudIndexOfRate(value), 0);
}

void NetworkFromBlock(std::span<const unsigned char> block, QXDEV_NET_CFG& config)
{
    DecodeFields(kHostNameRow, block, &config);
    DecodeFields(kPortRows, block, &config);
    for (const ServerRows& s : kServers) DecodeFields(std::span(s.rows, static_cast<std::size_t>(s.count)), block, &config);
    QXDEV_ETHERNET& card = config.stEthernet[0];
    DecodeFields(kCardRows, block, &card);
    card.byKind = 0;
    card.byFlags = 1;
    card.byDefault = 1;
    card.bySpeedDuplex = k100MbitAuto;
}

void NetworkIntoBlock(const QXDEV_NET_CFG& config, std::span<unsigned char> block)
{
    if (block.size() < static_cast<std::size_t>(kNetworkBlockSize)) return;
    for (const QXDEV_ETHERNET& card : config.stEthernet) {
        if (card.byKind != 0) continue;
        if (card.szIP[0] != '\0') EncodeFields(kCardRows, &card, block);
        break;
    }
    const auto* bytes = reinterpret_cast<const char*>(&config);
    for (const ServerRows& s : kServers)
        if (bytes[s.address] != '\0') EncodeFields(std::span(s.rows, static_cast<std::size_t>(s.count)), &config, block);
    std::memset(block.data() + kHostNameOffset, 0, kHostNameBytes);
    std::memcpy(block.data() + kHostNameOffset, config.szHostName, ::strnlen(config.szHostName, kHostNameBytes));
    EncodeFields(kPortRows, &config, block);
}

}  // namespace devconfig

namespace {

enum NetworkBlock : int { kBlockNetwork = 2, kBlockMail = 11, kBlockPppoe = 13, kBlockDomainHost = 14 };
constexpr int kHostTextBuffer = 128;
constexpr int kHostTextOut = 1024;
constexpr int kMailBuffer = 1024;
constexpr int kMaxCards = 10;
constexpr int kCommandCards = 2;  // the cards command 2's record carries
constexpr int kCommandMode = 1;
constexpr auto kWritePause = std::chrono::milliseconds(30);
constexpr uint32_t kErrNetworkPartly = 0x80000038;  // part of the network configuration was not written
constexpr std::size_t kMailFields = 8;
constexpr std::size_t kMailWordsWritten = 10;  // eight fields, then two empty words

enum CardFlag : uint8_t { kCardEnabled = 1, kCardDhcp = 2, kCardDhcpKnown = 4 };

struct LinkMode {
    uint8_t value;
    const char* speed;
    const char* duplex;
};
constexpr LinkMode kLinkModes[] = {
    {1, "10Mbps", "Full"},  {2, "10Mbps", "Auto"},  {3, "10Mbps", "Half"}, {4, "100Mbps", "Full"},
    {5, "100Mbps", "Auto"}, {6, "100Mbps", "Half"}, {7, "Auto", "Auto"},
};
constexpr uint8_t kLinkAuto = 7;
constexpr const char* kBondWords[] = {"bond", "balance", "multi", "fault-toerant"};
constexpr const char* kFirstCardName = "eth0";

uint8_t linkModeOf(const CONFIG_ETHERNET& c)
{
    for (const LinkMode& m : kLinkModes)
        if (m.value != kLinkAuto && ::strcasecmp(c.szSpeed, m.speed) == 0 && ::strcasecmp(c.szDuplex, m.duplex) == 0)
            return m.value;
    return kLinkAuto;
}

uint8_t bondOf(const CONFIG_ETHERNET& c)
{
    for (std::size_t i = 0; i < std::size(kBondWords); ++i)
        if (std::strcmp(c.szBondMode, kBondWords[i]) == 0) return static_cast<uint8_t>(i);
    return 0;
}

template <std::size_t N, std::size_t M>
void copyText(char (&out)[N], const char (&in)[M])
{
    CopyWord(out, std::string_view(in, ::strnlen(in, M)), std::min(N, M) - 1);
}

// The card records the reader starts from: card 0 from the basic block.
void firstCard(const QXDEV_ETHERNET& fromBlock, CONFIG_ETHERNET& c)
{
    std::strcpy(c.szName, kFirstCardName);
    copyText(c.szIP, fromBlock.szIP);
    copyText(c.szSubnetMask, fromBlock.szSubnetMask);
    copyText(c.szGateway, fromBlock.szGateway);
    c.byEnable = 1;
    c.byDefault = 1;
    std::strcpy(c.szDuplex, "Auto");
    std::strcpy(c.szSpeed, "100Mbps");
}

void cardFromRecord(const CONFIG_ETHERNET& c, QXDEV_ETHERNET_EX& e)
{
    copyText(e.szName, c.szName);
    copyText(e.szIP, c.szIP);
    copyText(e.szSubnetMask, c.szSubnetMask);
    copyText(e.szGateway, c.szGateway);
    copyText(e.szMAC, c.szMAC);
    e.byKind = c.byKind;
    e.byDefault = c.byDefault;
    // Each state is one bit: a device's enable value of 2 or more, or'ed in
    // whole, set the DHCP bits of a card without DHCP.
    e.byFlags = static_cast<uint8_t>((c.byEnable != 0 ? kCardEnabled : 0) | (c.byDhcpEnable != 0 ? kCardDhcp : 0) |
                                     (c.byDhcpValid != 0 ? kCardDhcpKnown : 0));
    e.bySpeedDuplex = linkModeOf(c);
    e.byBondMode = bondOf(c);
}

// The caller's card into the device's record; `withBond`: the caller's record
// carries a bonding word (command 2's does not).
void cardIntoRecord(const QXDEV_ETHERNET_EX& e, bool withBond, CONFIG_ETHERNET& c)
{
    copyText(c.szIP, e.szIP);
    copyText(c.szSubnetMask, e.szSubnetMask);
    copyText(c.szGateway, e.szGateway);
    copyText(c.szMAC, e.szMAC);
    c.byKind = e.byKind;
    c.byDefault = e.byDefault;
    c.byEnable = (e.byFlags & kCardEnabled) != 0 ? 1 : 0;
    c.byDhcpEnable = (e.byFlags & kCardDhcp) != 0 ? 1 : 0;
    // Words that already read as the caller's value stay as the device has
    // them: a 1000 Mbit/s card reads as automatic, and writing "Auto" back
    // changed its link mode on every write.
    for (const LinkMode& m : kLinkModes) {
        if (m.value != e.bySpeedDuplex || linkModeOf(c) == m.value) continue;
        std::strcpy(c.szSpeed, m.speed);
        std::strcpy(c.szDuplex, m.duplex);
    }
    // Command 2's card carries no bonding word: writing the zero it holds set
    // every card to "bond".
    if (withBond && e.byBondMode < std::size(kBondWords) && bondOf(c) != e.byBondMode)
        std::strcpy(c.szBondMode, kBondWords[e.byBondMode]);
}

template <std::size_t N>
bool safeText(const char (&text)[N], std::initializer_list<const char*> separators)
{
    return SafeInText(text, N, separators);
}

// Whether every caller text that goes into a device text can go there.
bool networkTextsSafe(const NET_CFG_EX& c, int cards)
{
    const QXDEV_REMOTE_HOST& p = c.stPppoe;
    const QXDEV_REMOTE_HOST& d = c.stDomainHost;
    if (!safeText(c.szHostName, {"&&"}) || !safeText(p.szUserName, {"&&"}) || !safeText(p.szPassword, {"&&"}) ||
        !safeText(d.szUserName, {"&&"}) || !safeText(d.szAddress, {"&&"}))
        return false;
    const QXDEV_NET_MAIL& m = c.stMail;
    if (m.wNoUpdate != 1 &&
        (!safeText(m.szServer, {"&&", ":", "|"}) || !safeText(m.szSendAddress, {"&&"}) ||
         !safeText(m.szUserName, {"&&"}) || !safeText(m.szPassword, {"&&"}) || !safeText(m.szTitle, {"&&"}) ||
         !safeText(m.szReceivers[0], {"&&"}) || !safeText(m.szReceivers[1], {"&&"}) ||
         !safeText(m.szReceivers[2], {"&&"})))
        return false;
    for (int i = 0; i < cards; ++i) {
        const QXDEV_ETHERNET_EX& e = c.stEthernet[i];
        for (auto ok : {safeText(e.szIP, {"::", "&&"}), safeText(e.szSubnetMask, {"::", "&&"}),
                        safeText(e.szGateway, {"::", "&&"}), safeText(e.szMAC, {"::", "&&"}),
                        safeText(e.szName, {"::", "&&"})})
            if (!ok) return false;
    }
    return true;
}

// The mail text after the caller's mail: empty when the caller changed
// nothing the device's text holds. Fields the caller left as the device's
// view has them keep the device's words (a view cuts the longer ones), and
// the device's further words stay. Writing the view's own text instead
// (ten fields, names and passwords cut to 15 bytes) lost the device's other
// mail settings and its longer names on every network write.
std::string mailUpdate(const QXDEV_NET_MAIL& mail, const std::string& current)
{
    QXDEV_NET_MAIL now{};
    ParseMailString(current.c_str(), static_cast<int>(current.size()), &now);
    const std::string_view mine[kMailFields] = {
        TextOf(mail.szReceivers[0]), TextOf(mail.szReceivers[1]), TextOf(mail.szReceivers[2]),
        TextOf(mail.szSendAddress),  TextOf(mail.szUserName),     TextOf(mail.szPassword),
        TextOf(mail.szTitle),        {}};
    const std::string_view theirs[kMailFields] = {
        TextOf(now.szReceivers[0]), TextOf(now.szReceivers[1]), TextOf(now.szReceivers[2]),
        TextOf(now.szSendAddress),  TextOf(now.szUserName),     TextOf(now.szPassword),
        TextOf(now.szTitle),        {}};
    const bool serverSame = TextOf(mail.szServer) == TextOf(now.szServer) && mail.wPort == now.wPort;
    bool changed = !serverSame;
    for (std::size_t i = 0; i + 1 < kMailFields; ++i) changed = changed || mine[i] != theirs[i];
    if (!changed) return {};
    auto words = SplitText(current, "&&");
    if (words.size() < kMailWordsWritten) words.resize(kMailWordsWritten);
    if (!serverSame) {
        const std::size_t second = words[0].find('|');
        words[0] = std::string(TextOf(mail.szServer)) + ":" + std::to_string(mail.wPort) +
                   (second == std::string::npos ? std::string() : words[0].substr(second));
    }
    for (std::size_t i = 0; i + 1 < kMailFields; ++i)
        if (mine[i] != theirs[i]) words[i + 1] = std::string(mine[i]);
    std::string text = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) text += "&&" + words[i];
    return text;
}

}  // namespace

int CDevConfig::GetDevConfig_NetCfg(afk_device_s* device, NET_CFG_EX& cfg, int cardHint, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    std::vector<unsigned char> block(kNetworkBlockSize, 0);
    const int got = ReadBlock(*this, device, kBlockNetwork, 0, block, kNetworkBlockSize, waitMs);
    if (got < 0) return got;
    if (got != kNetworkBlockSize) return LengthError(got, kNetworkBlockSize);
    QXDEV_NET_CFG view{};
    NetworkFromBlock(block, view);
    NetCfgToEx(view, cfg);  // the host name, the ports and the servers

    CONFIG_ETHERNET cards[kMaxCards] = {};
    firstCard(view.stEthernet[0], cards[0]);
    int count = cardHint;
    GetDevConfig_EthernetCfg(device, cards, count, waitMs);
    GetDevConfig_EtherDHCPCfg(device, cards, waitMs);
    cfg.nEthernetNum = std::clamp(count, 0, kMaxCards);
    for (int i = 0; i < cfg.nEthernetNum; ++i) cardFromRecord(cards[i], cfg.stEthernet[i]);
    // The host texts name their card by these.
    KeepCards(device, cards);

    std::vector<char> text(kHostTextBuffer, 0);
    int n = 0;
    if (QueryConfig(device, kBlockPppoe, 0, text.data(), kHostTextBuffer, &n, waitMs) >= 0)
        ParseHostString(kHostPppoe, text.data(), n, &cfg.stPppoe, cfg.szPppoeAddress, device);
    std::fill(text.begin(), text.end(), 0);
    if (QueryConfig(device, kBlockDomainHost, 0, text.data(), kHostTextBuffer, &n, waitMs) >= 0)
        ParseHostString(kHostDomain, text.data(), n, &cfg.stDomainHost, cfg.szDomainName, device);

    std::vector<char> mail(kMailBuffer + 1, 0);
    const int r = QueryConfig(device, kBlockMail, 0, mail.data(), kMailBuffer, &n, waitMs);
    if (r < 0) return r;
    ParseMailString(mail.data(), static_cast<int>(::strnlen(mail.data(), static_cast<std::size_t>(n))), &cfg.stMail);
    return r;
}

int CDevConfig::SetDevConfig_NetCfg(afk_device_s* device, const NET_CFG_EX* cfg, int mode, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int supplied = mode == kCommandMode ? kCommandCards : std::clamp(cfg->nEthernetNum, 0, kMaxCards);
    // A separator in a caller's text would shift the fields of the device's
    // text: such texts are refused before anything is sent.
    if (!networkTextsSafe(*cfg, supplied)) return code(NET_ILLEGAL_PARAM);
    DeviceLock lock = LockDevice(device);

    int failures = 0;
    auto wrote = [&](int r) {
        if (r < 0) ++failures;
        else std::this_thread::sleep_for(kWritePause);
    };
    std::vector<char> text(kHostTextOut, 0);
    int n = DecodeHostString(kHostPppoe, &cfg->stPppoe, nullptr, text.data(), kHostTextOut, device);
    wrote(n > 0 ? SetupConfig(device, kBlockPppoe, 0, text.data(), n, waitMs) : -1);
    n = DecodeHostString(kHostDomain, &cfg->stDomainHost, cfg->szHostName, text.data(), kHostTextOut, device);
    wrote(n > 0 ? SetupConfig(device, kBlockDomainHost, 0, text.data(), n, waitMs) : -1);

    if (cfg->stMail.wNoUpdate != 1) {
        std::vector<char> now(kMailBuffer + 1, 0);
        std::string update;  // empty: the caller changed nothing of the device's text
        bool built = true;
        const int r = QueryConfig(device, kBlockMail, 0, now.data(), kMailBuffer, &n, waitMs);
        if (r < 0) {
            // The device's text is unknown: nothing of it is overwritten.
            built = false;
        } else if (n > 0) {
            update = mailUpdate(cfg->stMail, std::string(now.data(), ::strnlen(now.data(), static_cast<std::size_t>(n))));
        } else {
            // The device has no text yet: the view's own form.
            n = DecodeMailCfg(&cfg->stMail, now.data(), kMailBuffer);
            built = n > 0;
            if (built) update.assign(now.data(), static_cast<std::size_t>(n));
        }
        if (!built || update.size() >= static_cast<std::size_t>(kMailBuffer)) ++failures;
        else if (!update.empty())
            wrote(SetupConfig(device, kBlockMail, 0, update.data(), static_cast<int>(update.size()), waitMs));
    }

    // The basic block; unreadable, the call ends here.
    std::vector<unsigned char> block(kNetworkBlockSize, 0);
    const int got = ReadBlock(*this, device, kBlockNetwork, 0, block, kNetworkBlockSize, waitMs);
    if (got != kNetworkBlockSize) return code(kErrNetworkPartly);

    // The cards: the device's records, with the caller's cards written over
    // them by position (the device cards beyond the caller's stay as the
    // device has them).
    CONFIG_ETHERNET records[kMaxCards] = {};
    int count = mode == kCommandMode ? 1 : std::clamp(cfg->nEthernetNum, 0, kMaxCards);
    if (count == 1) std::strcpy(records[0].szName, kFirstCardName);
    GetDevConfig_EthernetCfg(device, records, count, waitMs);
    count = std::clamp(count, 0, kMaxCards);
    for (int i = 0; i < std::min(supplied, count); ++i)
        cardIntoRecord(cfg->stEthernet[i], mode != kCommandMode, records[i]);
    SetDevConfig_EtherDHCPCfg(device, records, count, waitMs);
    SetDevConfig_EthernetCfg(device, records, count, waitMs);

    QXDEV_NET_CFG view{};
    NetCfgFromEx(*cfg, view);
    NetworkIntoBlock(view, block);
    wrote(SetupConfig(device, kBlockNetwork, 0, reinterpret_cast<const char*>(block.data()), kNetworkBlockSize, waitMs));
    return failures == 0 ? 0 : code(kErrNetworkPartly);
}

namespace devconfig {

void NetCfgToEx(const QXDEV_NET_CFG& in, NET_CFG_EX& out)
{
    out.dwSize = sizeof out;
    std::memcpy(out.szHostName, in.szHostName, offsetof(NET_CFG_EX, nEthernetNum) - offsetof(NET_CFG_EX, szHostName));
    for (int i = 0; i < kCommandCards; ++i) std::memcpy(&out.stEthernet[i], &in.stEthernet[i], sizeof in.stEthernet[i]);
    std::memcpy(out.stRemoteHost, in.stRemoteHost, offsetof(NET_CFG_EX, stMail) - offsetof(NET_CFG_EX, stRemoteHost));
    out.stMail = in.stMail;
}

void NetCfgFromEx(const NET_CFG_EX& in, QXDEV_NET_CFG& out)
{
    out.dwSize = sizeof out;
    std::memcpy(out.szHostName, in.szHostName, offsetof(QXDEV_NET_CFG, stEthernet) - offsetof(QXDEV_NET_CFG, szHostName));
    for (int i = 0; i < kCommandCards; ++i) std::memcpy(&out.stEthernet[i], &in.stEthernet[i], sizeof out.stEthernet[i]);
    std::memcpy(out.stRemoteHost, in.stRemoteHost, offsetof(QXDEV_NET_CFG, stMail) - offsetof(QXDEV_NET_CFG, stRemoteHost));
    out.stMail = in.stMail;
}

int ReadNetworkCommand(CDevConfig& config, afk_device_s* device, void* record, int waitMs)
{
    auto local = std::make_unique<NET_CFG_EX>();
    const int r = config.GetDevConfig_NetCfg(device, *local, kCommandMode, waitMs);
    if (r < 0) return r;
    NetCfgFromEx(*local, *static_cast<QXDEV_NET_CFG*>(record));
    return r;
}

int WriteNetworkCommand(CDevConfig& config, afk_device_s* device, void* record, int waitMs)
{
    auto local = std::make_unique<NET_CFG_EX>();
    NetCfgToEx(*static_cast<const QXDEV_NET_CFG*>(record), *local);
    return config.SetDevConfig_NetCfg(device, local.get(), kCommandMode, waitMs);
}

}  // namespace devconfig

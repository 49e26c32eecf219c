// The device's card lists: the Ethernet list (type 39 parameter 0, records
// of eight "::"-separated fields joined by "&&"), the interface-state list
// (39/1: entries "name,kind,enable,MAC" joined by "::", "&&", the default
// card's name) and the DHCP list (35: "name::flag" joined by "&&"). Cards
// are matched by name.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

enum CardListType : int { kBlockCards = 39, kBlockDhcp = 35 };
enum CardListParam : int { kCardList = 0, kInterfaceStates = 1 };
// The read buffer's size and also the write limit: a list text of 1024 bytes or more is refused
// before it is sent.
constexpr int kCardListBuffer = 1024;
constexpr int kDhcpBuffer = 512;
// Callers' arrays must have room for this many records: the list read may fill all ten, and the
// DHCP read walks all ten without taking a count.
constexpr int kMaxCards = 10;
constexpr std::size_t kMaxDhcpEntries = 32;
constexpr std::size_t kMaxStateEntries = 10;
constexpr int kAttributeWithoutFirstCard = 1;

struct CardAbilities {
    bool dhcp = false;
    bool defaultQuery = false;
    bool multiNet = false;
};

// A failed mask read gives the same answer as a device without abilities, all three false, so
// callers then take the plainest path or refuse.
CardAbilities abilities(CDevConfig& config, afk_device_s* device, int waitMs)
{
    QXDEV_ABILITY_MASKS masks{};
    CardAbilities a;
    if (!ReadAbilityMasks(config, device, masks, waitMs)) return a;
    a.dhcp = masks.dwAbilityMask[kAbilityDhcp] != 0;
    a.defaultQuery = masks.dwAbilityMask[kAbilityDefaultQuery] != 0;
    a.multiNet = masks.dwAbilityMask[kAbilityMultiNet] != 0;
    return a;
}

// The attribute value of a device whose card list leaves out its first card;
// `r` the query's result.
bool listWithoutFirstCard(CDevConfig& config, afk_device_s* device, int waitMs, int& r)
{
    // A negative `r` also answers false. The Ethernet calls hand that code back when no later
    // request replaces it.
    tagafk_dev_attribute_s attribute{};
    r = config.QueryAttribute(device, attribute, waitMs);
    return r >= 0 && attribute.nValue30 == kAttributeWithoutFirstCard;
}

// A text list: the query's code, or 0 with `text` (possibly empty).
int readList(CDevConfig& config, afk_device_s* device, int type, int param, int size, std::string& text, int waitMs)
{
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 0);
    int got = 0;
    const int r = config.QueryConfig(device, type, param, buffer.data(), size, &got, waitMs);
    // The text ends at the first zero byte or after `got` bytes, whichever comes first. A negative
    // `got` counts as 0, since as a size_t it would become a huge limit.
    text.assign(buffer.data(), ::strnlen(buffer.data(), static_cast<std::size_t>(std::max(got, 0))));
    return r;
}

// An unnamed record matches nothing: matched with an empty word or an empty
// default name, every unused record became the default card.
bool sameName(const char* a, const std::string& b) { return a[0] != '\0' && ::strcasecmp(a, b.c_str()) == 0; }

template <std::size_t N>
void copyField(char (&out)[N], const std::string& word)
{
    CopyWord(out, word, N - 1);
}

template <std::size_t N>
bool safeField(const char (&text)[N])
{
    // A separator inside a field would split it in two and shift the fields after it, because
    // records are read back by position.
    return SafeInText(text, N, {"::", "&&"});
}

}  // namespace

// Fills the records in two passes: the card list gives names and addresses, then the interface
// states add kind, enable flag and default mark to the cards whose names match. The second pass
// depends on names already being in `cards`.
int CDevConfig::GetDevConfig_EthernetCfg(afk_device_s* device, CONFIG_ETHERNET* cards, int& count, int waitMs)
{
    if (device == nullptr || cards == nullptr) return -1;
    const CardAbilities a = abilities(*this, device, waitMs);
    int r = 0;
    const bool withoutFirst = listWithoutFirstCard(*this, device, waitMs, r);
    if (withoutFirst || a.multiNet) {
        std::string text;
        r = readList(*this, device, kBlockCards, kCardList, kCardListBuffer, text, waitMs);
        if (r >= 0 && !text.empty()) {
            const auto records = SplitWords(text, "&&");
            if (records.empty()) return code(NET_RETURN_DATA_ERROR);
            // With the first card left out, record 0 belongs to cards[1]: three records give start
            // 1 and count 4, and cards[0] keeps what the caller had there. A multi-card device
            // lists all its cards, so nothing is shifted.
            const int start = withoutFirst && !a.multiNet ? 1 : 0;
            count = std::min(static_cast<int>(records.size()) + start, kMaxCards);
            for (int i = start; i < count; ++i) {
                const auto f = SplitWords(records[static_cast<std::size_t>(i - start)], "::");
                if (f.empty()) break;
                CONFIG_ETHERNET& c = cards[i];
                copyField(c.szName, WordAt(f, 0));
                copyField(c.szIP, WordAt(f, 1));
                copyField(c.szSubnetMask, WordAt(f, 2));
                copyField(c.szGateway, WordAt(f, 3));
                copyField(c.szMAC, WordAt(f, 4));
                copyField(c.szBondMode, WordAt(f, 5));
                copyField(c.szDuplex, WordAt(f, 6));
                copyField(c.szSpeed, WordAt(f, 7));
            }
        }
    } else {
        // Such a device has one card and no list to read. Its record is not filled here, so the
        // state pass below can match it only by a name the caller has already set.
        count = 1;
    }
    if (!a.defaultQuery) return r;
    std::string text;
    r = readList(*this, device, kBlockCards, kInterfaceStates, kCardListBuffer, text, waitMs);
    if (r < 0 || text.empty()) return r;
    const auto parts = SplitWords(text, "&&");
    // Exactly two parts are expected. For "eth0,0,1,M0::eth1,1,1,M1&&eth1" the first holds two
    // entries and the second names eth1 as the default card.
    if (parts.size() != 2) return code(NET_RETURN_DATA_ERROR);
    // Cut to the length copyField leaves in szName, so an overlong default name still equals the
    // equally cut name in its record.
    std::string defaultName = parts[1].substr(0, sizeof(CONFIG_ETHERNET::szName) - 1);
    const auto entries = SplitWords(parts[0], "::");
    if (entries.empty()) return code(NET_RETURN_DATA_ERROR);
    for (std::size_t e = 0; e < entries.size() && e < kMaxStateEntries; ++e) {
        const auto w = SplitWords(entries[e], ",");
        if (w.empty()) break;
        for (int i = 0; i < count; ++i) {
            CONFIG_ETHERNET& c = cards[i];
            if (!sameName(c.szName, w[0])) continue;
            c.byKind = static_cast<uint8_t>(std::atoi(WordAt(w, 1).c_str()));
            c.byEnable = static_cast<uint8_t>(std::atoi(WordAt(w, 2).c_str()));
            // The MAC from the card list has precedence; the state entry only fills one that is
            // still empty.
            if (c.szMAC[0] == '\0') copyField(c.szMAC, WordAt(w, 3));
        }
    }
    // Each counted card is written, not just the match, so a default mark left from an earlier
    // read is cleared.
    for (int i = 0; i < count; ++i) cards[i].byDefault = sameName(cards[i].szName, defaultName) ? 1 : 0;
    return r;
}

// Checks the fields of all cards before the first request, so a separator in the last card is
// found before anything is written. The default card's name and the card list then go out as two
// separate writes, each depending on what the device offers.
int CDevConfig::SetDevConfig_EthernetCfg(afk_device_s* device, const CONFIG_ETHERNET* cards, int count, int waitMs)
{
    if (device == nullptr || cards == nullptr) return code(NET_ILLEGAL_PARAM);
    // A negative count becomes 0 and one above ten becomes ten, which bounds every loop below.
    count = std::clamp(count, 0, kMaxCards);
    for (int i = 0; i < count; ++i) {
        const CONFIG_ETHERNET& c = cards[i];
        if (!safeField(c.szName) || !safeField(c.szIP) || !safeField(c.szSubnetMask) || !safeField(c.szGateway) ||
            !safeField(c.szMAC) || !safeField(c.szBondMode) || !safeField(c.szDuplex) || !safeField(c.szSpeed))
            return code(NET_ILLEGAL_PARAM);
    }
    const CardAbilities a = abilities(*this, device, waitMs);
    int r = 0;
    const bool withoutFirst = listWithoutFirstCard(*this, device, waitMs, r);
    if (a.defaultQuery) {
        // If several cards are marked, the last one wins; if none is, an empty name of length 0 is
        // sent.
        const char* name = "";
        for (int i = 0; i < count; ++i)
            if (cards[i].byDefault == 1) name = cards[i].szName;
        r = SetupConfig(device, kBlockCards, kInterfaceStates, name,
                        static_cast<int>(::strnlen(name, sizeof(CONFIG_ETHERNET::szName))), waitMs);
    }
    // A device without a card list takes no addresses from here. The result is then that of the
    // default card write, or of the attribute query when there was no such write.
    if (!withoutFirst && !a.multiNet) return r;
    std::string text;
    // Mirrors the read: where the device leaves out its first card, cards[0] is not sent and
    // cards[1] becomes record 0.
    for (int i = withoutFirst && !a.multiNet ? 1 : 0; i < count; ++i) {
        const CONFIG_ETHERNET& c = cards[i];
        if (!text.empty()) text += "&&";
        // Empty fields keep their "::", so a record has seven separators whatever it holds and the
        // reader finds each field at its place. The speed is added after the loop because no
        // separator follows it.
        for (const char* f : {c.szName, c.szIP, c.szSubnetMask, c.szGateway, c.szMAC, c.szBondMode, c.szDuplex}) {
            text += f;
            text += "::";
        }
        text += c.szSpeed;
    }
    // The text is empty when count is 0, or when the only card is the one the device leaves out.
    if (text.empty() || text.size() >= static_cast<std::size_t>(kCardListBuffer)) return code(NET_ILLEGAL_PARAM);
    return SetupConfig(device, kBlockCards, kCardList, text.data(), static_cast<int>(text.size()), waitMs);
}

// Needs the names already in `cards`, normally from GetDevConfig_EthernetCfg, and an array of ten
// records. Cards the reply does not name keep their DHCP members as they were.
int CDevConfig::GetDevConfig_EtherDHCPCfg(afk_device_s* device, CONFIG_ETHERNET* cards, int waitMs)
{
    if (device == nullptr || cards == nullptr) return -1;
    // A failed ability read ends here too, with the same -1 as a device without DHCP lists.
    if (!abilities(*this, device, waitMs).dhcp) return -1;
    std::string text;
    const int r = readList(*this, device, kBlockDhcp, 0, kDhcpBuffer, text, waitMs);
    if (r < 0 || text.empty()) return r;
    const auto entries = SplitWords(text, "&&");
    if (entries.empty()) return code(NET_RETURN_DATA_ERROR);
    for (std::size_t e = 0; e < entries.size() && e < kMaxDhcpEntries; ++e) {
        const auto w = SplitWords(entries[e], "::");
        if (w.empty()) break;
        // Every record is matched by name, wherever it stands: matched only
        // below the number of entries, a list naming some of the cards left
        // the later ones' DHCP unknown and off, and the next write turned it off.
        for (int i = 0; i < kMaxCards; ++i) {
            if (!sameName(cards[i].szName, w[0])) continue;
            cards[i].byDhcpEnable = static_cast<uint8_t>(std::atoi(WordAt(w, 1).c_str()));
            // Tells a card the device reported as off from one it did not mention: after
            // "eth0::1&&eth1::0" both are valid, with enable 1 and 0.
            cards[i].byDhcpValid = 1;
        }
    }
    return r;
}

// Sends the flag of each counted card without looking at byDhcpValid, so the flags should come
// from a read or be set on purpose. Two cards give a text such as "eth0::1&&eth1::0".
int CDevConfig::SetDevConfig_EtherDHCPCfg(afk_device_s* device, const CONFIG_ETHERNET* cards, int count, int waitMs)
{
    if (device == nullptr || cards == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!abilities(*this, device, waitMs).dhcp) return -1;
    std::string text;
    for (int i = 0; i < std::clamp(count, 0, kMaxCards); ++i) {
        if (!safeField(cards[i].szName)) return code(NET_ILLEGAL_PARAM);
        if (!text.empty()) text += "&&";
        text += cards[i].szName;
        // to_string takes the byte as an integer, so a flag of 1 is written as the digit "1" and
        // not as a control character.
        text += "::" + std::to_string(cards[i].byDhcpEnable);
    }
    if (text.empty() || text.size() >= static_cast<std::size_t>(kDhcpBuffer)) return code(NET_ILLEGAL_PARAM);
    return SetupConfig(device, kBlockDhcp, 0, text.data(), static_cast<int>(text.size()), waitMs);
}

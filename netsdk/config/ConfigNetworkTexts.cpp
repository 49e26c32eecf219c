// The texts of the network configuration: the PPPoE and domain-host texts
// (types 13 and 14, a 32-bit value and "&&"-separated fields) and the mail
// server's view of the mail text (type 11). Caller text that holds a
// separator, CR or LF is refused, never spliced in.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

constexpr const char* kFieldEnd = "&&";
constexpr int kPrefixSize = 4;
constexpr uint32_t kHostOff = 1;  // the value of a record that is off
constexpr std::size_t kMaxHostFields = 4;  // a fifth field ended by "&&" breaks the text
constexpr std::size_t kPppoeAddressIndex = 2;
constexpr std::size_t kPppoeCardIndex = 3;

// The fields' limits when read (bytes before the terminator).
constexpr std::size_t kUserNameMax = 63;
constexpr std::size_t kPasswordMax = 31;
constexpr std::size_t kPppoeAddressField = 31;  // longer address fields are refused
constexpr std::size_t kPppoeAddressKept = 15;
constexpr std::size_t kCardNameMax = 63;
constexpr std::size_t kDomainNameMax = 63;
constexpr std::size_t kAddressMax = 15;
constexpr std::size_t kPortDigits = 5;

// The fields' limits when written (bytes of the member).
constexpr std::size_t kUserNameOut = 64;
constexpr std::size_t kPasswordOut = 32;
constexpr std::size_t kCardNameOut = 64;
constexpr std::size_t kAddressOut = 16;
constexpr std::size_t kHostNameOut = 16;

// The mail text's fields.
constexpr std::size_t kMailServerField = 65;
constexpr std::size_t kMailServerMax = 15;
constexpr std::size_t kMailAddressMax = 127;
constexpr std::size_t kMailAccountMax = 15;
constexpr std::size_t kMailTitleMax = 63;
constexpr std::size_t kMailFieldsEnded = 10;

bool safe(std::string_view text, std::initializer_list<const char*> separators)
{
    return SafeInText(text.data(), text.size(), separators);
}

// The name of card `index` of the device's kept card records ("" when the
// device object keeps none).
std::string keptCardName(afk_device_s* device, int index)
{
    CONFIG_ETHERNET cards[kKeptCards] = {};
    if (device == nullptr || !GetKeptCards(device, cards)) return {};
    return std::string(TextOf(cards[index].szName));
}

// The card a PPPoE text names: the index of the kept record of that name
// among the first two (1 when both carry it), 0 when none does.
uint8_t interfaceOf(afk_device_s* device, const std::string& name)
{
    if (name.empty()) return 0;
    uint8_t index = 0;
    for (int i = 0; i < 2; ++i)
        if (::strcasecmp(keptCardName(device, i).c_str(), name.c_str()) == 0) index = static_cast<uint8_t>(i);
    return index;
}

// One field of a host text into its member; false when it is too long.
bool storeHostField(int kind, std::size_t field, const std::string& word, QXDEV_REMOTE_HOST& host, char* extra,
                    afk_device_s* device)
{
    auto put = [&](char* out, std::size_t max, std::size_t kept) {
        if (word.size() > max) return false;
        CopyWord(out, word, kept);
        return true;
    };
    if (kind == kHostPppoe) {
        switch (field) {
        case 0: return put(host.szUserName, kUserNameMax, kUserNameMax);
        case 1: return put(host.szPassword, kPasswordMax, kPasswordMax);
        case 2: return put(extra, kPppoeAddressField, kPppoeAddressKept);
        case 3:
            if (word.size() > kCardNameMax) return false;
            host.byInterface = interfaceOf(device, word);
            return true;
        default: return true;
        }
    }
    switch (field) {
    case 0: return put(extra, kDomainNameMax, kDomainNameMax);
    // The second field is the account's name both ways: read into the
    // password, a read-then-write sent an empty name and lost the device's.
    case 1: return put(host.szUserName, kUserNameMax, kUserNameMax);
    case 2: return put(host.szAddress, kAddressMax, kAddressMax);
    default: return true;
    }
}

}  // namespace

namespace devconfig {

bool GetKeptCards(afk_device_s* device, CONFIG_ETHERNET (&cards)[kKeptCards])
{
    static_assert(sizeof cards == 1040, "the device object keeps five card records");
    return device->get_info(device, DeviceInfo::CoreBlock27, cards) == 0;
}

void KeepCards(afk_device_s* device, const CONFIG_ETHERNET* cards)
{
    CONFIG_ETHERNET kept[kKeptCards] = {};
    std::memcpy(kept, cards, sizeof kept);
    device->set_info(device, DeviceInfo::CoreBlock27, kept);
}

int DecodeHostString(int kind, const QXDEV_REMOTE_HOST* host, const char* hostName, char* buffer, int length,
                     afk_device_s* device)
{
    if (buffer == nullptr || length <= 0 || host == nullptr) return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    if (length < kPrefixSize) return 0;
    putU32(reinterpret_cast<unsigned char*>(buffer), host->byEnable == 0 ? kHostOff : 0);
    std::string text;
    if (kind == kHostPppoe) {
        const std::string_view user = TextOf(host->szUserName, kUserNameOut);
        const std::string_view password = TextOf(host->szPassword, kPasswordOut);
        const std::string card = keptCardName(device, host->byInterface == 1 ? 1 : 0);
        if (!safe(user, {kFieldEnd}) || !safe(password, {kFieldEnd}) || !safe(card, {kFieldEnd})) return 0;
        text.append(user).append(kFieldEnd).append(password).append(kFieldEnd).append(kFieldEnd);
        text.append(TextOf(card.c_str(), kCardNameOut));
    } else if (kind == kHostDomain) {
        const std::string_view name = hostName != nullptr ? TextOf(hostName, kHostNameOut) : std::string_view();
        const std::string_view user = TextOf(host->szUserName, kUserNameOut);
        const std::string_view address = TextOf(host->szAddress, kAddressOut);
        if (!safe(name, {kFieldEnd}) || !safe(user, {kFieldEnd}) || !safe(address, {kFieldEnd})) return 0;
        text.append(name).append(kFieldEnd).append(user).append(kFieldEnd).append(address).append(kFieldEnd);
        text.append(std::to_string(host->wPort));
    } else {
        return kPrefixSize;
    }
    // The text and its terminator must fit after the value.
    if (text.size() + 1 > static_cast<std::size_t>(length - kPrefixSize)) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        return 0;
    }
    std::memcpy(buffer + kPrefixSize, text.data(), text.size());
    return kPrefixSize + static_cast<int>(text.size());
}

int ParseHostString(int kind, const char* text, int length, QXDEV_REMOTE_HOST* host, char* extra,
                    afk_device_s* device)
{
    // A text shorter than its 32-bit value is refused, not read past its end.
    if (text == nullptr || host == nullptr || extra == nullptr || length < kPrefixSize) return -1;
    host->byEnable = getU32(reinterpret_cast<const unsigned char*>(text)) == 0 ? 1 : 0;
    const auto body = TextOf(text + kPrefixSize, static_cast<std::size_t>(length - kPrefixSize));
    if (body.empty()) return 0;
    const auto fields = SplitText(body, kFieldEnd);
    const std::size_t ended = fields.size() - 1;
    for (std::size_t i = 0; i < ended; ++i) {
        if (i >= kMaxHostFields) return -1;
        if (!storeHostField(kind, i, fields[i], *host, extra, device)) return -1;
    }
    const std::string& last = fields.back();
    if (kind == kHostDomain) {
        if (last.size() > kPortDigits) return -1;
        host->wPort = static_cast<uint16_t>(std::atoi(last.c_str()));
        return 0;
    }
    // A last field is the address at its place; the card name is taken there
    // too, since the writer's own text ends with it: dropped, a link on the
    // second card came back as the first and the next write moved it there.
    if (last.empty() || (ended != kPppoeAddressIndex && ended != kPppoeCardIndex)) return 0;
    if (!storeHostField(kind, ended, last, *host, extra, device)) return -1;
    return 0;
}

int DecodeMailCfg(const QXDEV_NET_MAIL* mail, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0 || mail == nullptr) return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    const std::string_view server = TextOf(mail->szServer);
    if (!safe(server, {kFieldEnd, ":", "|"})) return 0;
    std::string text(server);
    text.append(":").append(std::to_string(mail->wPort)).append(kFieldEnd);
    const std::string_view fields[] = {TextOf(mail->szReceivers[0]), TextOf(mail->szReceivers[1]),
                                       TextOf(mail->szReceivers[2]), TextOf(mail->szSendAddress),
                                       TextOf(mail->szUserName),     TextOf(mail->szPassword),
                                       TextOf(mail->szTitle)};
    for (std::string_view f : fields) {
        if (!safe(f, {kFieldEnd})) return 0;
        text.append(f).append(kFieldEnd);
    }
    text.append(kFieldEnd);
    if (text.size() + 1 > static_cast<std::size_t>(length)) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size());
    return static_cast<int>(text.size());
}

int ParseMailString(const char* text, int length, QXDEV_NET_MAIL* mail)
{
    if (text == nullptr || mail == nullptr || length < 1) return -1;
    const auto fields = SplitText(TextOf(text, static_cast<std::size_t>(length)), kFieldEnd);
    const std::size_t ended = fields.size() - 1;
    char* const addresses[] = {mail->szReceivers[0], mail->szReceivers[1], mail->szReceivers[2], mail->szSendAddress};
    for (std::size_t i = 0; i < ended; ++i) {
        const std::string& f = fields[i];
        if (i == 0) {
            if (f.size() > kMailServerField) return -1;
            const std::string pair = f.substr(0, f.find('|'));
            const std::size_t colon = pair.find(':');
            if (pair.empty() || colon == std::string::npos) continue;
            if (colon > kMailServerMax) return -1;
            CopyWord(mail->szServer, pair.substr(0, colon), kMailServerMax);
            mail->wPort = static_cast<uint16_t>(std::atoi(pair.c_str() + colon + 1));
        } else if (i <= 4) {
            if (f.size() > kMailAddressMax) return -1;
            CopyWord(addresses[i - 1], f, kMailAddressMax);
        } else if (i <= 6) {
            if (f.size() > kMailAccountMax) return -1;
            CopyWord(i == 5 ? mail->szUserName : mail->szPassword, f, kMailAccountMax);
        } else if (i == 7) {
            if (f.size() > kMailTitleMax) return -1;
            CopyWord(mail->szTitle, f, kMailTitleMax);
        }
    }
    return ended == kMailFieldsEnded ? 0 : -1;
}

}  // namespace devconfig

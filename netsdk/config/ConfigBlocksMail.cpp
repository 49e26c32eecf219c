// Mail (command 27): the full view of the mail text (type 11), words
// separated by "&&": the server part ("server:port", a second pair after
// "|"), three receivers, the sender, the account, the subject, three device
// words, and in the long form the switch, the secure mode, the interval,
// anonymous login and attachments. The writer rebuilds the text on the
// device's current one, keeping its form and its own words.
#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

constexpr int kBlockMail = 11;
constexpr int kMailBuffer = 1024;
constexpr std::size_t kLongFormAbove = 13;   // more words: the long form
constexpr std::size_t kSwitchesAbove = 14;   // more words: anonymous login and attachments
constexpr std::size_t kShortWithSwitch[] = {12, 13};
enum MailWord : std::size_t {
    kServers = 0,
    kReceiver1 = 1,
    kSender = 4,
    kUser = 5,
    kPassword = 6,
    kTitle = 7,
    kDeviceWords = 8,
    kSwitch = 11,
    kSslMode = 12,
    kInterval = 13,
    kAnonymous = 14,
    kAttach = 15,
};
constexpr int kDeviceWordCount = 3;

bool isFalse(const std::string& word, const char* spelling) { return ::strcasecmp(word.c_str(), spelling) == 0; }

void readServer(const std::string& pair, char* server, std::size_t size, uint16_t& port)
{
    const auto w = SplitWords(pair, ":");
    CopyWord(server, WordAt(w, 0), size - 1);
    port = static_cast<uint16_t>(std::atoi(WordAt(w, 1).c_str()));
}


}  // namespace

namespace devconfig {

int ParseMailStringEx(const char* text, QXDEV_MAIL_CFG* out)
{
    if (out == nullptr || text == nullptr) return -1;
    *out = {};
    const auto w = SplitWords(text, "&&");
    if (w.empty()) return -1;
    if (!w[kServers].empty()) {
        const auto pairs = SplitWords(w[kServers], "|");
        readServer(WordAt(pairs, 0), out->szMailServer, sizeof out->szMailServer, out->wMailServerPort);
        if (pairs.size() > 1)
            readServer(pairs[1], out->szMailServer2, sizeof out->szMailServer2, out->wMailServerPort2);
    }
    char* const receivers[] = {out->szReceiver1, out->szReceiver2, out->szReceiver3};
    for (std::size_t i = 0; i < 3; ++i) CopyWord(receivers[i], WordAt(w, kReceiver1 + i), sizeof out->szReceiver1 - 1);
    CopyWord(out->szSendAddress, WordAt(w, kSender), sizeof out->szSendAddress - 1);
    CopyWord(out->szUserName, WordAt(w, kUser), sizeof out->szUserName - 1);
    CopyWord(out->szPassword, WordAt(w, kPassword), sizeof out->szPassword - 1);
    CopyWord(out->szTitle, WordAt(w, kTitle), sizeof out->szTitle - 1);
    if (w.size() > kLongFormAbove) {
        out->byEnable = isFalse(w[kSwitch], "false") ? 0 : 1;
        out->bySSLMode = static_cast<uint8_t>(std::atoi(w[kSslMode].c_str()));
        out->wSendInterval = static_cast<uint16_t>(std::atoi(w[kInterval].c_str()));
        if (w.size() > kSwitchesAbove) {
            out->byAnonymous = isFalse(w[kAnonymous], "False") ? 0 : 1;
            out->byAttachEnable = isFalse(WordAt(w, kAttach), "False") ? 0 : 1;
        }
    } else {
        out->byEnable = isFalse(WordAt(w, kSwitch), "false") || isFalse(WordAt(w, kSslMode), "false") ? 0 : 1;
    }
    return 0;
}

int BulidMailStringEx(std::string& out, const char* current, const QXDEV_MAIL_CFG* in)
{
    if (current == nullptr || in == nullptr) return code(NET_ILLEGAL_PARAM);
    const auto w = SplitWords(current, "&&");
    if (w.empty()) return code(NET_RETURN_DATA_ERROR);
    // Caller text that holds the text's separators (or a line end) is
    // refused: it would shift the device's words, writing one field's text
    // into another's place (and a line end could carry a header into the
    // mail the device sends).
    const std::string_view servers[] = {TextOf(in->szMailServer), TextOf(in->szMailServer2)};
    for (std::string_view s : servers)
        if (!SafeInText(s.data(), s.size(), {"&&", ":", "|"})) return code(NET_ILLEGAL_PARAM);
    const std::string_view fields[] = {TextOf(in->szReceiver1), TextOf(in->szReceiver2), TextOf(in->szReceiver3),
                                       TextOf(in->szSendAddress), TextOf(in->szUserName), TextOf(in->szPassword),
                                       TextOf(in->szTitle)};
    for (std::string_view f : fields)
        if (!SafeInText(f.data(), f.size(), {"&&"})) return code(NET_ILLEGAL_PARAM);
    // The device's choice of one or two servers stays.
    out.assign(servers[0]).append(":").append(std::to_string(in->wMailServerPort));
    if (w[kServers].find('|') != std::string::npos)
        out.append("|").append(servers[1]).append(":").append(std::to_string(in->wMailServerPort2));
    for (std::string_view f : fields) out.append("&&").append(f);
    const std::size_t n = w.size();
    if (n > kLongFormAbove) {
        for (int i = 0; i < kDeviceWordCount; ++i) out.append("&&").append(w[kDeviceWords + static_cast<std::size_t>(i)]);
        out.append(in->byEnable != 0 ? "&&true" : "&&false");
        out.append("&&").append(std::to_string(in->bySSLMode));
        out.append("&&").append(std::to_string(in->wSendInterval));
        if (n > kSwitchesAbove) {
            out.append(in->byAnonymous != 0 ? "&&True" : "&&False");
            out.append(in->byAttachEnable != 0 ? "&&True" : "&&False");
        }
    } else if (n == kShortWithSwitch[0] || n == kShortWithSwitch[1]) {
        for (std::size_t i = kDeviceWords; i + 1 < n; ++i) out.append("&&").append(w[i]);
        out.append(in->byEnable != 0 ? "&&true" : "&&false");
    } else {
        for (std::size_t i = kDeviceWords; i < n; ++i) out.append("&&").append(w[i]);
    }
    // The text and its terminator must fit the device's buffer.
    if (out.size() >= static_cast<std::size_t>(kMailBuffer)) return code(NET_ILLEGAL_PARAM);
    return 0;
}

}  // namespace devconfig

int CDevConfig::GetDevConfig_MailCfg(afk_device_s* device, QXDEV_MAIL_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    std::string text;
    const int r = ReadText(*this, device, kBlockMail, 0, kMailBuffer, text, waitMs);
    if (r < 0) return r;
    return ParseMailStringEx(text.c_str(), cfg);
}

int CDevConfig::SetDevConfig_MailCfg(afk_device_s* device, const QXDEV_MAIL_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    DeviceLock lock = LockDevice(device);
    std::string current;
    int r = ReadText(*this, device, kBlockMail, 0, kMailBuffer, current, waitMs);
    if (r < 0) return r;
    std::string text;
    r = BulidMailStringEx(text, current.c_str(), cfg);
    if (r < 0) return r;
    return SetupConfig(device, kBlockMail, 0, text.data(), static_cast<int>(text.size()), waitMs);
}

// The device states the device tells as text (text-protocol queries and
// separated lists in system information) and those that only read a value
// the device object keeps.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/DevState.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "netsdk/transport/platform/SdkText.h"

using namespace devconfig;

namespace devstate {

// Both query helpers end here, so a caller has one test to make: a negative result means there is
// no text. A failure code passes through unchanged, and a call that succeeded but returned no
// bytes becomes NET_RETURN_DATA_ERROR.
TextReply emptyChecked(int r, const std::vector<char>& buffer, int got)
{
    TextReply t;
    t.result = r;
    if (r < 0) return t;
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        t.result = code(NET_RETURN_DATA_ERROR);
        return t;
    }
    // The text ends at the first NUL or after got bytes, whichever comes first, and got is capped
    // by the buffer's size so a larger count cannot read past it. With got 10 and the bytes "abc"
    // followed by a NUL, the text is "abc".
    t.text.assign(buffer.data(), ::strnlen(buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(got))));
    return t;
}

// The input goes on as a bare pointer with no length, so its form must fit the request: callers
// here pass nothing, a NUL-terminated name, or the address of a 32-bit channel number.
TextReply textQuery(Call& c, TextRequest request, const void* input, int size)
{
    // One zeroed byte more than the size passed to the query, so a reply that fills all of size
    // still has a NUL after it.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 0);
    int got = 0;
    const int r = c.host.TextQuery(c.device, request, static_cast<const char*>(input), buffer.data(), size, &got,
                                   c.waitMs);
    return emptyChecked(r, buffer, got);
}

// The binary-numbered counterpart of textQuery: the type selects the information, and the reply
// goes through the same empty check.
TextReply systemInfo(Call& c, int type, int size, int param)
{
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 0);
    int got = 0;
    const int r = c.config.QuerySystemInfo(c.device, type, buffer.data(), size, &got, c.waitMs, param);
    return emptyChecked(r, buffer, got);
}

// On false, out keeps what it held, since it is cleared only after a successful parse. Callers
// rely on true meaning at least one word: they take front() or element 0 without testing the size.
bool deviceWords(std::string_view text, std::string_view sep, std::vector<std::string>& out)
{
    CStrParse parse;
    parse.setSpliter(std::string(sep));
    if (parse.Parse(std::string(text)) == 0) return false;
    out.clear();
    for (std::size_t i = 0; i < parse.Size(); ++i) out.push_back(parse.getWord(static_cast<int>(i)));
    return true;
}

// Unlike deviceWords this cannot fail and keeps empty pieces: "a,,b" split at "," gives "a", ""
// and "b", and an empty text gives one empty piece. The separator must not be empty, because find
// would then match at 0 each time and the loop would not end.
std::vector<std::string> split(std::string_view s, std::string_view sep)
{
    std::vector<std::string> out;
    for (;;) {
        // When no separator is left, at is npos and substr takes the whole rest, so the last piece
        // is stored before the loop breaks.
        const std::size_t at = s.find(sep);
        out.emplace_back(s.substr(0, at));
        if (at == std::string_view::npos) break;
        s.remove_prefix(at + sep.size());
    }
    return out;
}

namespace {

constexpr int kLongTextReplySize = 4096;
// AtmTypes reads up to 1024 names of each of two kinds; 262144 bytes leave 128 for each of those
// 2048 lines.
constexpr int kAtmReplySize = 262144;

// The device name a backup state names (input), all of its N bytes when
// it has no terminator: empty when the name is (refused, logged).
template <std::size_t N>
std::string backupName(const char (&name)[N])
{
    std::string text(name, ::strnlen(name, N));
    if (text.empty()) CONFIG_LOG(kTraceParam, "invalid szName");
    return text;
}

// The record is copied byte for byte, so T must be trivially copyable, and the length is not
// tested here: the caller's buffer must already be known to hold sizeof record. The result is only
// handed back, which lets a state end with one return.
template <typename T>
int putRecord(Call& c, const T& record, int result = 0)
{
    std::memcpy(c.buffer, &record, sizeof record);
    *c.returned = sizeof record;
    return result;
}

constexpr int kSysLanguages = 20;
constexpr int kSysTextPair = 29;
constexpr int kSysSplitModes = 19;
constexpr int kSysCameraProtocols = 35;
constexpr int kSplitReplySize = 512;

// The states that say "1" for success.
constexpr int kDone = 1;

}  // namespace

int ProtocolVersion(Call& c)
{
    // The 1 set here is what gets reported if get_info leaves the value alone.
    int32_t v = 1;
    c.device->get_info(c.device, DeviceInfo::ProtocolVersion, &v);
    putU32(reinterpret_cast<unsigned char*>(c.buffer), static_cast<uint32_t>(v));
    *c.returned = 4;
    return 0;
}

// The reply is cut twice: at "&&", of which only the first word is used, and that word at "|" into
// language names. What is stored is not the name but its index in g_pszLanguage, so the order of
// that table is part of the result. Names not in the table are dropped without an error.
int Languages(Call& c)
{
    const TextReply t = systemInfo(c, kSysLanguages);
    if (t.result < 0) return t.result;
    std::vector<std::string> words, parts;
    if (!deviceWords(t.text, "&&", words) || !deviceWords(words.front(), "|", parts))
        return code(NET_RETURN_DATA_ERROR);
    QXDEV_LANGUAGE_LIST l{};
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        for (std::size_t i = 0; i < std::size(g_pszLanguage); ++i) {
            if (!sameText(part, g_pszLanguage[i])) continue;
            // sizeof serves as the element count, which holds only while the elements are single
            // bytes. Once the array is full, further names are still matched but not stored.
            if (l.dwCount < sizeof l.byLanguages) l.byLanguages[l.dwCount++] = static_cast<uint8_t>(i);
            break;
        }
    }
    return putRecord(c, l);
}

int TextPair(Call& c)
{
    const TextReply t = systemInfo(c, kSysTextPair);
    if (t.result < 0) return t.result;
    std::vector<std::string> words;
    // The size is tested only after a successful parse; a reply without a second word is an error,
    // and words after the second are ignored.
    if (!deviceWords(t.text, "::", words) || words.size() < 2) return code(NET_RETURN_DATA_ERROR);
    QXDEV_TEXT_PAIR p{};
    copyInto(p.szFirst, words[0]);
    copyInto(p.szSecond, words[1]);
    return putRecord(c, p);
}

int DeviceText(Call& c)
{
    char text[256] = {};
    c.device->get_info(c.device, DeviceInfo::DeviceTypeName, text);
    // The last byte is forced to NUL so that strlen stays inside the array whatever get_info
    // wrote.
    text[sizeof text - 1] = '\0';
    const int n = static_cast<int>(std::strlen(text));
    // The buffer must hold the terminator too, though the returned length leaves it out: "ABC"
    // needs a length of 4, copies 4 bytes and reports 3.
    if (c.length < n + 1) {
        CONFIG_LOG(kTraceParam, "invalid buf len. nBufLen=%d, expValue=%d", c.length, n);
        return code(NET_ILLEGAL_PARAM);
    }
    std::memcpy(c.buffer, text, static_cast<std::size_t>(n) + 1);
    *c.returned = n;
    return 0;
}

int BackupSwitch(Call& c)
{
    if (c.length < 1) return code(NET_ILLEGAL_PARAM);
    // Cleared before the query, so that on a failure the caller finds 0 and not an old value.
    c.buffer[0] = 0;
    const TextReply t = textQuery(c, TextRequest::BackupExtraOptionQuery);
    if (t.result < 0) return t.result;
    const auto v = Keys(t.text).any("EnableExBackup:", 64);
    if (!v) return code(NET_RETURN_DATA_ERROR);
    // Any number other than 0 counts as on, so the caller sees only 0 or 1.
    c.buffer[0] = number(v) != 0 ? 1 : 0;
    *c.returned = 1;
    return 0;
}

int BackupNames(Call& c)
{
    const TextReply t = textQuery(c, TextRequest::BackupGeneralQuery, nullptr, kLongTextReplySize);
    if (t.result < 0) return t.result;
    QXDEV_BACKUP_DEVICE_LIST l{};
    const Keys k(t.text);
    // The record holds 16 names: those after them are not read.
    while (l.dwCount < 16) {
        // The count doubles as the index in the key: DeviceName[0]:, then DeviceName[1]: and so
        // on. The first index missing ends the list, so names after a gap are not found.
        const auto v = k.any("DeviceName[" + std::to_string(l.dwCount) + "]:", 32);
        if (!v) break;
        copyInto(l.szNames[l.dwCount++], *v);
    }
    return putRecord(c, l);
}

// The caller's buffer is both input and output: it brings the name in szName and receives the
// whole record. If the name is refused or the query fails, the buffer stays as it was; once a
// reply has come it is overwritten, even when the reply turns out incomplete.
int BackupDevice(Call& c)
{
    QXDEV_BACKUP_DEVICE d{};
    std::memcpy(&d, c.buffer, sizeof d);
    const std::string name = backupName(d.szName);
    if (name.empty()) return code(NET_ILLEGAL_PARAM);
    const TextReply t = textQuery(c, TextRequest::BackupDeviceQuery, name.c_str());
    if (t.result < 0) return t.result;
    // The caller's record is cleared (its name put back) and filled key by
    // key: a key missing or out of range ends the fill there.
    QXDEV_BACKUP_DEVICE out{};
    std::memcpy(out.szName, d.szName, sizeof d.szName);
    // The fill is a lambda so that a missing key can leave it early while the copy into the
    // caller's buffer below still runs.
    const int result = [&] {
        const Keys k(t.text);
        const auto type = k.any("type:", 32);
        // The test is made on the byte that will be stored. A type of 3 ends the fill with an
        // error, and the members from byType on stay zero.
        if (!type || static_cast<uint8_t>(number(type)) > 2) return code(NET_RETURN_DATA_ERROR);
        out.byType = static_cast<uint8_t>(number(type));
        const auto bus = k.any("bus:", 32);
        if (!bus || static_cast<uint8_t>(number(bus)) > 3) return code(NET_RETURN_DATA_ERROR);
        out.byBus = static_cast<uint8_t>(number(bus));
        const auto cap = k.any("capability:", 32);
        if (!cap) return code(NET_RETURN_DATA_ERROR);
        out.dwCapability = static_cast<uint32_t>(number(cap));
        const auto remain = k.any("remain:", 32);
        if (!remain) return code(NET_RETURN_DATA_ERROR);
        out.dwRemain = static_cast<uint32_t>(number(remain));
        const auto dir = k.any("directory:", 128);
        if (!dir) return code(NET_RETURN_DATA_ERROR);
        copyInto(out.szDirectory, *dir);
        return 0;
    }();
    // Copied before the result is tested, so a caller also gets a partly filled record; the
    // returned length is set only when all keys were read.
    std::memcpy(c.buffer, &out, sizeof out);
    if (result < 0) return result;
    *c.returned = sizeof out;
    return 0;
}

int BackupProgress(Call& c)
{
    QXDEV_BACKUP_PROGRESS p{};
    std::memcpy(&p, c.buffer, sizeof p);
    const std::string name = backupName(p.szName);
    if (name.empty()) return code(NET_ILLEGAL_PARAM);
    const TextReply t = textQuery(c, TextRequest::BackupProgress, name.c_str());
    if (t.result < 0) return t.result;
    // As the backup device: the record cleared, its name put back, then
    // filled key by key.
    QXDEV_BACKUP_PROGRESS out{};
    std::memcpy(out.szName, p.szName, sizeof p.szName);
    const Keys k(t.text);
    // The result starts as an error and turns to 0 only after both keys are read. With Capability
    // present and Remain missing, the caller gets the capability together with the error code.
    int result = code(NET_RETURN_DATA_ERROR);
    if (const auto cap = k.any("Capability:", 32)) {
        out.dwCapability = static_cast<uint32_t>(number(cap));
        if (const auto remain = k.any("Remain:", 32)) {
            out.dwRemain = static_cast<uint32_t>(number(remain));
            result = 0;
        }
    }
    std::memcpy(c.buffer, &out, sizeof out);
    if (result < 0) return result;
    *c.returned = sizeof out;
    return 0;
}

int AtmTypes(Call& c)
{
    const TextReply t = textQuery(c, TextRequest::AtmGeneralQuery, nullptr, kAtmReplySize);
    if (t.result < 0) return t.result;
    // The record holds two tables of up to 1024 names, so it is built on the heap rather than the
    // stack.
    auto a = std::make_unique<QXDEV_ATM_TYPES>();
    Keys trade(t.text);
    while (a->dwTradeTypes < 1024) {
        const auto v = trade.next("SupportTradeType:", 64);
        if (!v) break;
        copyInto(a->szTradeTypes[a->dwTradeTypes++], *v);
    }
    // A second reader starts again from the beginning of the reply, since the first has already
    // moved through it. The two kinds may therefore be mixed in any order in the text.
    Keys exception(t.text);
    while (a->dwExceptionTypes < 1024) {
        const auto v = exception.next("SupportExceptionType:", 64);
        if (!v) break;
        copyInto(a->szExceptionTypes[a->dwExceptionTypes++], *v);
    }
    std::memcpy(c.buffer, a.get(), sizeof *a);
    *c.returned = sizeof *a;
    return 0;
}

int SipStates(Call& c)
{
    // The position in this table is the value stored for a channel: "registering" is stored as 3.
    // Reordering the names would change what callers read.
    static constexpr const char* kStates[] = {"online", "offline", "sip_invalid", "registering", "talking"};
    // The caller's record is cleared first; the channels answered before a
    // failure keep their states in it.
    QXDEV_SIP_STATE s{};
    // Every exit after this point goes through put, so the record is written on failure too.
    // dwChannels is set only after the loop, so it is still 0 in the record of a failed query.
    const auto put = [&](int result) {
        std::memcpy(c.buffer, &s, sizeof s);
        return result;
    };
    // A negative channel count becomes 0, and one above the size of byStates is cut to it, which
    // keeps the index below in range.
    const int n = std::clamp(c.device->channelcount(c.device), 0, static_cast<int>(sizeof s.byStates));
    for (int i = 0; i < n; ++i) {
        // The query reads its input through a pointer, so the channel needs a variable of fixed
        // width that lives through the call.
        const int32_t channel = i;
        const TextReply t = textQuery(c, TextRequest::SipStateQuery, &channel);
        if (t.result < 0) return put(t.result);
        const auto v = Keys(t.text).any("RegisteredState:", 64);
        if (!v) return put(code(NET_RETURN_DATA_ERROR));
        for (std::size_t k = 0; k < std::size(kStates); ++k)
            if (sameText(*v, kStates[k])) s.byStates[i] = static_cast<uint8_t>(k);
    }
    s.dwChannels = static_cast<uint32_t>(n);
    *c.returned = sizeof s;
    return put(kDone);
}

int WifiAccessPoint(Call& c)
{
    // Positions in both tables are the numbers stored in the record: "WPA2" gives 4 and "AES"
    // gives 3. The texts are compared with what the device sends, so order and spelling both
    // matter.
    static constexpr const char* kSafeTypes[] = {"OPEN", "RESTRICTE", "WEP", "WPA", "WPA2", "WPA-PSK", "WPA2-PSK"};
    static constexpr const char* kEncryptions[] = {"OPEN", "TKIP", "WEP", "AES", "NONE", "AUTO", "SHARED"};
    const TextReply t = textQuery(c, TextRequest::WifiStateQuery);
    if (t.result < 0) return t.result;
    // The keys are read straight into the caller's record, in order: a
    // missing one ends the read with the members before it filled.
    QXDEV_WIFI_AP_STATE w{};
    // Starting from the caller's record rather than a zeroed one means that members whose keys are
    // not reached keep the values the caller passed in.
    std::memcpy(&w, c.buffer, sizeof w);
    const char* text = t.text.c_str();
    auto into = [&](const char* key, char* out, int size) {
        return GetProtocolValue(text, key, "\r\n", out, size) != nullptr;
    };
    // Reads a key through a local buffer and sets out only when the key is found, so a failed
    // lookup leaves the previous value in v. Results must be used only after a true return.
    auto value = [&](const char* key, std::optional<std::string>& out) {
        char v[256];
        if (!into(key, v, sizeof v)) return false;
        out = std::string(v);
        return true;
    };
    // Gives -1 for a missing value or a name not in the table; callers test for it before casting
    // the index to unsigned.
    auto indexOf = [](const std::optional<std::string>& v, const auto& names) {
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (v && sameText(*v, names[i])) return static_cast<int>(i);
        return -1;
    };
    const int result = [&] {
        std::optional<std::string> v;
        if (!into("SSID:", w.szSSID, sizeof w.szSSID)) return code(NET_RETURN_DATA_ERROR);
        // The conversion writes back into szSSID, so its source has to be a separate copy.
        const std::string ssid(w.szSSID);
        ConvertUtf8ToAnsi(ssid, w.szSSID, sizeof w.szSSID);
        if (!value("Enable:", v)) return code(NET_RETURN_DATA_ERROR);
        w.bEnable = number(v) > 0 ? 1 : 0;
        if (!value("SafeType:", v) || indexOf(v, kSafeTypes) < 0) return code(NET_RETURN_DATA_ERROR);
        w.dwSecurity = static_cast<uint32_t>(indexOf(v, kSafeTypes));
        if (!value("Encryprion:", v) || indexOf(v, kEncryptions) < 0) return code(NET_RETURN_DATA_ERROR);
        w.dwEncryption = static_cast<uint32_t>(indexOf(v, kEncryptions));
        if (!value("Strength:", v)) return code(NET_RETURN_DATA_ERROR);
        w.nStrength = number(v);
        if (!into("HostIP:", w.szHostIP, sizeof w.szHostIP) ||
            !into("HostNetmask:", w.szHostNetmask, sizeof w.szHostNetmask) ||
            !into("HostGateway:", w.szHostGateway, sizeof w.szHostGateway))
            return code(NET_RETURN_DATA_ERROR);
        // These two keys are optional: without them the query still succeeds and the members keep
        // the caller's values.
        if (value("PriLevel:", v)) w.nPriLevel = number(v);
        if (value("Dhcp:", v)) w.bDHCP = number(v) > 0 ? 1 : 0;
        return kDone;
    }();
    // The record goes back on failure as well, but the returned length is set only on success.
    std::memcpy(c.buffer, &w, sizeof w);
    if (result >= 0) *c.returned = sizeof w;
    return result;
}

int SubModules(Call& c)
{
    const TextReply t = textQuery(c, TextRequest::SubModulesQuery);
    if (t.result < 0) return t.result;
    auto l = std::make_unique<QXDEV_SUBMODULE_LIST>();
    // Values are looked up as long as the count's and cut to their members.
    constexpr std::size_t kModuleValue = 128;
    // This reader takes the count first and then goes on to the module names from there, while the
    // hardware and software readers below start from the top of the reply.
    Keys names(t.text);
    const auto count = names.next("SubModuleNum:", kModuleValue);
    if (!count) return code(NET_RETURN_DATA_ERROR);
    // A device that tells 40 modules gives 32: the cap bounds both the stored count and the index
    // into stModules.
    const int n = std::min(number(count), 32);
    l->nCount = n;
    if (n > 0) {
        Keys hardware(t.text), software(t.text);
        for (int i = 0; i < n; ++i) {
            // The three values of a module are joined only by position: the i-th name, the i-th
            // hardware version and the i-th software version. This relies on the device giving
            // each key once per module, in the same order.
            if (const auto v = names.next("ModuleName:", kModuleValue)) copyInto(l->stModules[i].szName, *v);
            if (const auto v = hardware.next("HardWareVersion:", kModuleValue))
                copyInto(l->stModules[i].szHardwareVersion, *v);
            if (const auto v = software.next("SoftwareVersion:", kModuleValue))
                copyInto(l->stModules[i].szSoftwareVersion, *v);
        }
    }
    std::memcpy(c.buffer, l.get(), sizeof *l);
    *c.returned = sizeof *l;
    return kDone;
}

// The value is a list of disk:level words with disks numbered from 1. "1:2&&3:4" sets byLevels[0]
// to 2 and byLevels[2] to 4, and disks not listed stay 0.
int DiskDamage(Call& c)
{
    const TextReply t = textQuery(c, TextRequest::IdeExtInfoQuery);
    if (t.result < 0) return t.result;
    const std::string value = Keys(t.text).any("DiskDamageLevel:", 256).value_or("");
    if (value.empty()) return code(NET_RETURN_DATA_ERROR);
    std::vector<std::string> words;
    if (!deviceWords(value, "&&", words)) return code(NET_RETURN_DATA_ERROR);
    QXDEV_DISK_DAMAGE d{};
    for (const std::string& word : words) {
        // A word is split as the device's splitter does: an empty one ends
        // the walk, a missing level reads as 0.
        std::vector<std::string> parts;
        if (!deviceWords(word, ":", parts)) break;
        const int disk = std::atoi(parts[0].c_str());
        // atoi gives 0 for text that is not a number, so such a word fails here too, and so does a
        // number below 1. The whole query then fails with nothing written to the caller, which
        // also keeps disk - 1 from going negative.
        if (disk < 1) return code(NET_RETURN_DATA_ERROR);
        // The record holds 144 disks: numbers beyond are not stored.
        if (disk <= static_cast<int>(sizeof d.byLevels))
            d.byLevels[disk - 1] = static_cast<uint8_t>(parts.size() > 1 ? std::atoi(parts[1].c_str()) : 0);
    }
    // The result of putRecord is dropped because this state reports success as 1.
    putRecord(c, d);
    return kDone;
}

int CameraProtocols(Call& c)
{
    const TextReply t = systemInfo(c, kSysCameraProtocols);
    if (t.result < 0) return t.result;
    std::vector<std::string> parts;
    if (!deviceWords(t.text, "|", parts)) return code(NET_RETURN_DATA_ERROR);
    QXDEV_CAMERA_PROTOCOLS p{};
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        // Entries past the end of the array are left out without an error; empty ones were skipped
        // before and take no place.
        if (p.dwCount >= std::size(p.nProtocols)) break;
        p.nProtocols[p.dwCount++] = TranslateIPCType(part.c_str());
    }
    return putRecord(c, p);
}

int HardKey(Call& c)
{
    const TextReply t = textQuery(c, TextRequest::SipHardKeyQuery);
    if (t.result < 0) return t.result;
    const auto v = Keys(t.text).any("HardKeyState:", 64);
    if (!v) return code(NET_RETURN_DATA_ERROR);
    QXDEV_HARDKEY_STATE h{};
    // Any number other than 0 is stored as 1.
    h.byState = number(v) != 0 ? 1 : 0;
    putRecord(c, h);
    return kDone;
}

int SplitModes(Call& c)
{
    const TextReply t = systemInfo(c, kSysSplitModes, kSplitReplySize);
    if (t.result < 0) return t.result;
    QXDEV_SPLIT_MODES m{};
    // An empty list answers the zeroed record as a missing one does. The
    // fault mended: the fallback to the binary state query sent a request
    // that no reply completes, so the caller waited out its whole wait and
    // got a timeout from a device that had answered.
    std::vector<std::string> parts;
    // The value is tested before it is dereferenced, so a missing key skips the parse and leaves
    // the count at 0. A value of "1|4|9" gives a count of 3 and the modes 1, 4 and 9.
    if (const auto v = Keys(t.text).any("SupportSliptMode:", 256); v && deviceWords(*v, "|", parts))
        // The record holds 52 modes: those after them are not read.
        for (std::size_t k = 0; k < parts.size() && k < std::size(m.nModes); ++k)
            m.nModes[m.dwCount++] = std::atoi(parts[k].c_str());
    return putRecord(c, m);
}

int Online(Call& c)
{
    // Online is what the caller is told if get_info does not set the value.
    int32_t online = 1;
    c.device->get_info(c.device, DeviceInfo::Online, &online);
    if (c.length < 4) return code(NET_ILLEGAL_PARAM);
    putU32(reinterpret_cast<unsigned char*>(c.buffer), static_cast<uint32_t>(online));
    *c.returned = 4;
    return kDone;
}

int DeviceFlag(Call& c)
{
    uint8_t flag = 0;
    c.device->get_info(c.device, DeviceInfo::LoginByte23, &flag);
    // The byte is passed on as the device object holds it, not reduced to 0 or 1 as in
    // BackupSwitch.
    c.buffer[0] = static_cast<char>(flag);
    *c.returned = 1;
    return 0;
}

namespace {
constexpr int kSysSnapCaps = 31;
constexpr int kSnapReplySize = 4096;
// Two head words plus at most 16 channel words.
constexpr std::size_t kSnapMaxWords = 18;
constexpr std::size_t kSnapHeadWords = 2;
constexpr int kSysWifiCountries = 40;
constexpr int kWifiReplySize = 2048;
constexpr std::size_t kWifiMaxChannels = 32;

// Stores the values of one list item into a counted byte array.
template <std::size_t N>
void putValues(const std::vector<std::string>& parts, uint32_t& count, uint8_t (&values)[N])
{
    // The count restarts, so a key that appears twice for a channel keeps its last list. Element 0
    // is the key itself, so values begin at 1: "MODE:0:1" stores 0 and 1 with a count of 2.
    count = 0;
    for (std::size_t i = 1; i < parts.size() && count < N; ++i)
        values[count++] = static_cast<uint8_t>(std::atoi(parts[i].c_str()));
}
}  // namespace

// The reply is nested three deep: "&" parts the words, "::" the items of a channel, ":" a key from
// its values. In "SNAP&x&1::SIZE:0:2::QUALITY:5" the second word is not looked at, and the third
// gives channel 1, a size mask of 5 (bits 0 and 2) and one quality, 5.
int SnapCaps(Call& c)
{
    const TextReply t = systemInfo(c, kSysSnapCaps, kSnapReplySize);
    if (t.result < 0) return t.result;
    std::vector<std::string> words;
    if (!deviceWords(t.text, "&", words)) return code(NET_RETURN_DATA_ERROR);
    // Surplus words are cut first. A reply then needs the "SNAP" mark and at least one channel
    // word, which also keeps the subtraction below from wrapping.
    if (words.size() > kSnapMaxWords) words.resize(kSnapMaxWords);
    if (words.size() < kSnapHeadWords + 1 || !sameText(words[0], "SNAP")) return code(NET_RETURN_DATA_ERROR);
    auto caps = std::make_unique<QXDEV_SNAP_CAPS>();
    caps->dwCount = static_cast<uint32_t>(
        std::min(words.size() - kSnapHeadWords, std::size(caps->stChannels)));
    for (uint32_t k = 0; k < caps->dwCount; ++k) {
        QXDEV_SNAP_CHANNEL_CAPS& r = caps->stChannels[k];
        std::vector<std::string> items;
        // A word that does not parse still has its place in dwCount, with a zeroed entry, so later
        // channels keep their positions.
        if (!deviceWords(words[kSnapHeadWords + k], "::", items)) continue;
        for (const std::string& item : items) {
            std::vector<std::string> parts;
            if (!deviceWords(item, ":", parts)) continue;
            const std::string& key = parts[0];
            if (sameText(key, "SIZE")) {
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    // A size beyond the mask's 32 bits would shift past its
                    // width (undefined): it sets no bit.
                    const int bit = std::atoi(parts[i].c_str());
                    if (bit >= 0 && bit < 32) r.dwSizeMask |= 1u << bit;
                }
            } else if (sameText(key, "FREQUENCE")) {
                putValues(parts, r.dwFrameRates, r.byFrameRates);
            } else if (sameText(key, "MODE")) {
                putValues(parts, r.dwModes, r.byModes);
            } else if (sameText(key, "FORMAT")) {
                putValues(parts, r.dwFormats, r.byFormats);
            } else if (sameText(key, "QUALITY")) {
                putValues(parts, r.dwQualities, r.byQualities);
            } else if (parts.size() == 1) {
                // An item with no values that is none of the known keys is taken as the channel
                // number.
                r.dwChannel = static_cast<uint32_t>(std::atoi(key.c_str()));
            }
        }
    }
    std::memcpy(c.buffer, caps.get(), sizeof *caps);
    *c.returned = sizeof *caps;
    return 0;
}

int WifiCountries(Call& c)
{
    const TextReply t = systemInfo(c, kSysWifiCountries, kWifiReplySize);
    if (t.result < 0) return t.result;
    NetSDK::Json::Value root;
    NetSDK::Json::Reader reader;
    if (!reader.parse(t.text, root, false)) return code(NET_RETURN_DATA_ERROR);
    auto list = std::make_unique<QXDEV_WIFI_ROUTE_COUNTRIES>();
    // A missing key reads as a null value, so a reply without countries gives an empty list and
    // success rather than an error. Only text that is not JSON fails.
    const NetSDK::Json::Value& countries = root["WIFIRoute"]["Country"];
    if (countries.isObject()) {
        for (const std::string& name : countries.getMemberNames()) {
            if (list->dwCount >= std::size(list->stCountries)) break;
            const NetSDK::Json::Value& chn = countries[name]["ValidChn"];
            // The separate null test leaves out a country without ValidChn even where isArray
            // accepts null as an empty array.
            if (!chn.isArray() || chn.isNull()) continue;
            // The count rises only for a country that is kept, so skipped ones leave no gaps in
            // the list.
            QXDEV_WIFI_COUNTRY& r = list->stCountries[list->dwCount++];
            copyInto(r.szCountry, name);
            // A country with 40 channels keeps the first 32, and the stored count is the cut one,
            // so it matches what the loop fills.
            r.dwChannels = static_cast<uint32_t>(std::min<std::size_t>(chn.size(), kWifiMaxChannels));
            for (uint32_t i = 0; i < r.dwChannels; ++i) r.nChannels[i] = chn[i].asInt();
        }
    }
    std::memcpy(c.buffer, list.get(), sizeof *list);
    *c.returned = sizeof *list;
    return 0;
}

}  // namespace devstate

/*
 * Converts between the separator-joined texts of device settings and fixed-size records, and does
 * calendar arithmetic on NET_TIME. The settings parsers cut their input with splitFields, give
 * each piece a meaning by its position and write text members through storeText. The builders
 * append the members in that same order and leave the result unterminated, with its length in
 * *len. The multi-server functions loop over the single-server ones, and the time comparisons rest
 * on the decimal keys of dateKey and timeKey. Nothing is kept between calls: the caller supplies
 * the records and the output buffers.
 */
#include "netsdk/transport/platform/SdkConfigText.h"

#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkText.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

namespace {

struct Field {
    std::string text;
    // False only for the last piece, which ran to the end of the text; the parsers use this to
    // tell a closed field from a trailing one.
    bool ended;  // followed by the separator
};

// Splits the first len bytes of text (up to an inner zero byte) at sep.
std::vector<Field> splitFields(const char* text, int len, const char* sep)
{
    std::vector<Field> fields;
    std::string all(text, strnlen(text, static_cast<std::size_t>(len)));
    std::size_t sepLen = std::strlen(sep);
    std::size_t start = 0;
    for (;;) {
        std::size_t at = all.find(sep, start);
        if (at == std::string::npos) {
            fields.push_back(Field{all.substr(start), false});
            break;
        }
        fields.push_back(Field{all.substr(start, at - start), true});
        start = at + sepLen;
    }
    return fields;
}

// Copies at most maxChars characters of text into a field of fieldSize bytes,
// zero-filled first (so the field is terminated when maxChars < fieldSize).
void storeText(char* field, std::size_t fieldSize, const std::string& text, std::size_t maxChars)
{
    std::memset(field, 0, fieldSize);
    std::size_t n = text.size() < maxChars ? text.size() : maxChars;
    // Second bound, for a maxChars larger than the array: the text then fills the field completely
    // and has no terminator, which is why readers go through fieldLen.
    if (n > fieldSize) {
        n = fieldSize;
    }
    std::memcpy(field, text.data(), n);
}

// Text that does not start with a number gives 0.
uint32_t toU32(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

// Length of a text field that may fill its array without a terminator.
std::size_t fieldLen(const char* field, std::size_t size) { return strnlen(field, size); }

// Puts the date into one decimal number whose order is the calendar order: 5 March 2024 becomes
// 20240305. This holds while month and day stay below 100.
uint32_t dateKey(const NET_TIME& t) { return t.dwYear * 10000 + t.dwMonth * 100 + t.dwDay; }
uint32_t timeKey(const NET_TIME& t) { return t.dwHour * 10000 + t.dwMinute * 100 + t.dwSecond; }

NET_TIME unpack(const qxtime& q)
{
    NET_TIME t{};
    t.dwYear = q.year + 2000u;
    t.dwMonth = q.month;
    t.dwDay = q.day;
    // Hour 24 stands for the end of the day. It becomes the last second of the same day, so the
    // date needs no carry and the result still sorts before the next day.
    if (q.hour == 24) {
        t.dwHour = 23;
        t.dwMinute = 59;
        t.dwSecond = 59;
    } else {
        t.dwHour = q.hour;
        t.dwMinute = q.minute;
        t.dwSecond = q.second;
    }
    return t;
}

// Returns 0 for a month outside 1 to 12; GetSeekTimeByOffsetTime then steps on to the next month
// without using up any days. Century years are leap years only when divisible by 400: February has
// 29 days in 2000 and 28 in 1900.
uint32_t monthLength(uint32_t month, uint32_t year)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default: return 0;
    }
}

time_t localSeconds(const NET_TIME& t)
{
    tm parts{};
    parts.tm_year = static_cast<int>(t.dwYear) - 1900;
    parts.tm_mon = static_cast<int>(t.dwMonth) - 1;
    parts.tm_mday = static_cast<int>(t.dwDay);
    parts.tm_hour = static_cast<int>(t.dwHour);
    parts.tm_min = static_cast<int>(t.dwMinute);
    parts.tm_sec = static_cast<int>(t.dwSecond);
    // A negative value lets mktime work out whether daylight saving applies on that date; 0 would
    // shift summer times by an hour in zones that use it.
    parts.tm_isdst = -1;
    return mktime(&parts);
}

}  // namespace

// ---------------------------------------------------------------------------
// Time

bool IsTimeValid(const NET_TIME& a, const NET_TIME& b)
{
    return a.dwYear != 0 && a.dwMonth != 0 && a.dwDay != 0 && b.dwYear != 0 && b.dwMonth != 0 && b.dwDay != 0;
}

// The time of day matters only when the dates are equal, so the two keys are compared one after
// the other instead of being joined into a number too big for 32 bits.
bool operator>=(const NET_TIME& a, const NET_TIME& b)
{
    uint32_t da = dateKey(a), db = dateKey(b);
    if (da != db) {
        return da > db;
    }
    return timeKey(a) >= timeKey(b);
}

bool operator>(const NET_TIME& a, const NET_TIME& b)
{
    uint32_t da = dateKey(a), db = dateKey(b);
    if (da != db) {
        return da > db;
    }
    return timeKey(a) > timeKey(b);
}

bool operator<(const NET_TIME& a, const NET_TIME& b) { return b > a; }

bool operator<=(const NET_TIME& a, const NET_TIME& b) { return b >= a; }

// Both sides are unpacked first, so that 24:00:00 and 23:59:59 of one day compare as equal.
bool operator>=(const qxtime& a, const qxtime& b) { return unpack(a) >= unpack(b); }

// The subtraction is done in 64 bits and then cut to unsigned, so a `to` that lies one second
// before `from` gives 4294967295, not -1. Callers that need a plain distance must pass the earlier
// time first.
unsigned GetOffsetTime(const NET_TIME& from, const NET_TIME& to)
{
    return static_cast<unsigned>(static_cast<long long>(localSeconds(to)) - static_cast<long long>(localSeconds(from)));
}

// Works on calendar fields alone, without time zone or daylight saving. Example: 31 December 2023
// 23:59:50 plus 15 gives 65 seconds, so 5 and carry 1; the minute becomes 0, the hour 0 and the
// day 32, which the loop turns into 1 January 2024.
NET_TIME GetSeekTimeByOffsetTime(const NET_TIME& t, unsigned seconds)
{
    NET_TIME r = t;
    // 64 bits, so that a large offset added to the seconds cannot wrap around.
    uint64_t total = static_cast<uint64_t>(t.dwSecond) + seconds;
    r.dwSecond = static_cast<uint32_t>(total % 60);
    total = static_cast<uint64_t>(t.dwMinute) + total / 60;
    r.dwMinute = static_cast<uint32_t>(total % 60);
    total = static_cast<uint64_t>(t.dwHour) + total / 60;
    r.dwHour = static_cast<uint32_t>(total % 24);
    uint64_t day = static_cast<uint64_t>(t.dwDay) + total / 24;
    uint32_t month = t.dwMonth;
    uint32_t year = t.dwYear;
    // Takes off one month's length per round until the day fits. The length is looked up anew each
    // time because the year, and with it February, may have changed.
    for (;;) {
        uint32_t length = monthLength(month, year);
        if (day <= length) {
            break;
        }
        day -= length;
        if (month >= 12) {
            month = 1;
            ++year;
        } else {
            ++month;
        }
    }
    r.dwDay = static_cast<uint32_t>(day);
    r.dwMonth = month;
    r.dwYear = year;
    return r;
}

// ---------------------------------------------------------------------------
// Lists and numbers

int ParseChannelNameBuf(const char* text, int len, char* out, int outLen)
{
    if (text == nullptr || out == nullptr || len == 0) {
        return -1;
    }
    if (len < 0) {
        return 0;
    }
    int count = 0;
    for (const Field& f : splitFields(text, len, "&&")) {
        // Tests the end of the slot about to be written, so with outLen 128 the third name is
        // dropped and 2 is returned.
        if ((count + 1) * 64 > outLen) {
            break;
        }
        char* slot = out + count * 64;
        std::size_t n = f.text.size() < 63 ? f.text.size() : 63;
        // The bytes after the name stay as they were (callers zero-fill).
        std::memcpy(slot, f.text.data(), n);
        slot[63] = '\0';
        ++count;
    }
    return count;
}

// Reads the first two parts and passes over the rest: "4.1.3" gives major 4 and minor 1, so
// 0x00040001.
int ParseVersionString(const char* text, int len, unsigned* out)
{
    if (len == 0 || text == nullptr || out == nullptr) {
        return -1;
    }
    *out = 0;
    if (len < 0) {
        return 0;
    }
    std::string all(text, strnlen(text, static_cast<std::size_t>(len)));
    std::size_t dot = all.find('.');
    // Without a dot the call still succeeds, and the result stays at the 0 stored above.
    if (dot == std::string::npos) {
        return 0;
    }
    std::string major = all.substr(0, dot);
    std::size_t next = all.find('.', dot + 1);
    std::string minor = all.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
    if (major.size() >= 32 || minor.size() >= 32) {
        return -1;
    }
    *out = (static_cast<unsigned>(std::atoi(major.c_str())) << 16) | static_cast<unsigned>(std::atoi(minor.c_str()));
    return 0;
}

char* Ip2Str(unsigned ip, char* out)
{
    if (out == nullptr) {
        return out;
    }
    // The longest result is 15 characters plus the zero byte, which is exactly the 16 bytes
    // allowed here.
    std::snprintf(out, 16, "%d.%d.%d.%d", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
    return out;
}

unsigned Str2Ip(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    unsigned ip = 0;
    unsigned position = 0;
    const char* p = text;
    for (;;) {
        unsigned byte = static_cast<unsigned>(std::atoi(p)) & 0xFF;
        ip |= byte << (8 * (position % 4));
        const char* dot = std::strchr(p, '.');
        if (dot == nullptr) {
            break;
        }
        p = dot + 1;
        ++position;
    }
    return ip;
}

int Convert3GDateType(const char* text, int len, QX_3G_TIMESECT* sect)
{
    if (text == nullptr || sect == nullptr || len <= 0) {
        return -1;
    }
    // sscanf needs a terminated string, while the input is only bounded by len.
    std::string copy(text, strnlen(text, static_cast<std::size_t>(len)));
    int v[6] = {};
    // All six numbers must be read before sect is touched, so a partial match leaves the record as
    // it was. "08:00:00-18:30:00" gives 8, 0, 0, 18, 30, 0.
    if (std::sscanf(copy.c_str(), "%d:%d:%d-%d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) < 6) {
        return -1;
    }
    sect->byBeginHour = static_cast<uint8_t>(v[0]);
    sect->byBeginMin = static_cast<uint8_t>(v[1]);
    sect->byBeginSec = static_cast<uint8_t>(v[2]);
    sect->byEndHour = static_cast<uint8_t>(v[3]);
    sect->byEndMin = static_cast<uint8_t>(v[4]);
    sect->byEndSec = static_cast<uint8_t>(v[5]);
    return 0;
}

// Only the list's links are rearranged; the records stay where they are and remain owned by
// whoever owned them before.
void SortRecordFileList(std::list<NET_RECORDFILE_INFO*>& files)
{
    files.sort([](const NET_RECORDFILE_INFO* a, const NET_RECORDFILE_INFO* b) {
        // Two null entries must compare as equal, with false in both directions, or the ordering
        // would break the rules that sort depends on.
        if (a == nullptr || b == nullptr) {
            return a != nullptr && b == nullptr;  // null entries go last
        }
        return b->startTime > a->startTime;
    });
}

int GetLocalMacAddr(macaddr_node_t* out, char*)
{
    if (out == nullptr) {
        return -1;
    }
    // Cleared before the search, because finding no suitable interface also returns 0: the caller
    // recognises that case only by the zeros.
    std::memset(out->addr, 0, sizeof out->addr);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return -1;
    }
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // The loopback interface reports a 6-byte address of zeros and comes
        // first: taking it would give every phone the same empty address.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET || (it->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const sockaddr_ll* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        if (ll->sll_halen == 6) {
            std::memcpy(out->addr, ll->sll_addr, 6);
            break;
        }
    }
    // The address has been copied out by now; `it` and `ll` point into this list and must not be
    // used after it.
    freeifaddrs(list);
    return 0;
}

// Compares without regard to case, so "ok" and "OK" both give 0. As 0 is a valid code, callers
// must test for -1 to detect an unknown word.
int ParseDynamicResponseCode(const char* word)
{
    static const struct {
        int code;
        const char* word;
    } kWords[] = {
        {0, "OK"}, {1, "InValidAuthority"}, {4, "Error"}, {13, "Read_Limit"}, {14, "PreviewOpened"}, {15, "CompressOpened"},
    };
    if (word == nullptr) {
        return -1;
    }
    for (const auto& row : kWords) {
        if (_stricmp(row.word, word) == 0) {
            return row.code;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Dynamic DNS

int ParseDdnsItem(const char* text, int len, QX_DDNS_SERVER_CFG* item, unsigned* bits)
{
    if (len == 0 || text == nullptr || item == nullptr || bits == nullptr) {
        return -1;
    }
    if (len < 0) {
        return 0;
    }
    *bits = 0;
    std::vector<Field> fields = splitFields(text, len, "&&");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i].text;
        if (!fields[i].ended) {
            // The last field counts only in these positions.
            if (i == 8) {
                storeText(item->szExtra, sizeof item->szExtra, f, 31);
            } else if (i == 9) {
                if (f.size() >= 32) {
                    return -1;
                }
                item->dwKeepAlive = toU32(f);
                *bits |= QX_DDNS_BIT_KEEPALIVE;
            } else if (i == 12) {
                storeText(item->szDefaultHostName, sizeof item->szDefaultHostName, f, 59);
                *bits |= QX_DDNS_BIT_HOSTMODE;
            }
            break;
        }
        switch (i) {
        case 0:
        case 1:
        case 4:
        case 9:
            if (f.size() >= 32) {
                return -1;
            }
            if (i == 0) {
                item->dwId = toU32(f);
            } else if (i == 1) {
                // Any non-zero number is stored as 1.
                item->byEnable = std::atoi(f.c_str()) != 0 ? 1 : 0;
            } else if (i == 4) {
                item->dwPort = toU32(f);
            } else {
                item->dwKeepAlive = toU32(f);
                *bits |= QX_DDNS_BIT_KEEPALIVE;
            }
            break;
        case 2:
            if (f.size() >= 32) {
                return -1;
            }
            storeText(item->szProtocol, sizeof item->szProtocol, f, 31);
            break;
        case 3:
            if (f.size() >= 256) {
                return -1;
            }
            storeText(item->szServerAddress, sizeof item->szServerAddress, f, 255);
            break;
        case 5: {
            // The limit applies to the converted text, since the conversion can change the number
            // of bytes.
            std::string converted = ConvertUtf8ToAnsi(f);
            if (converted.size() >= 256) {
                return -1;
            }
            storeText(item->szDomainName, sizeof item->szDomainName, converted, 255);
            break;
        }
        case 6: {
            // Here the length is checked before the conversion, and storeText then cuts the
            // converted name to 63 bytes.
            if (f.size() >= 64) {
                return -1;
            }
            storeText(item->szUserName, sizeof item->szUserName, ConvertUtf8ToAnsi(f), 63);
            break;
        }
        case 7:
            if (f.size() >= 32) {
                return -1;
            }
            storeText(item->szPassword, sizeof item->szPassword, f, 31);
            break;
        case 8:
            if (f.size() >= 32) {
                return -1;
            }
            storeText(item->szExtra, sizeof item->szExtra, f, 31);
            break;
        case 10:
            // Longer e-mail texts are cut to 63 characters, where most other fields refuse them
            // with -1.
            storeText(item->szEmail, sizeof item->szEmail, f, 63);
            *bits |= QX_DDNS_BIT_EMAIL;
            break;
        case 11:
            // A longer word is passed over and leaves byDefaultHost unchanged; a shorter one other
            // than "Default" sets it to 0.
            if (f.size() < 32) {
                item->byDefaultHost = _stricmp(f.c_str(), "Default") == 0 ? 1 : 0;
            }
            break;
        case 12:
            storeText(item->szDefaultHostName, sizeof item->szDefaultHostName, f, 59);
            *bits |= QX_DDNS_BIT_HOSTMODE;
            break;
        default:
            break;  // fields after 12 are passed over
        }
    }
    return 0;
}

// Clears cfg before looking at a negative len, so that case yields an empty record and 0. The bits
// of all servers are ORed into *bits, which is not reset here: the caller must set its starting
// value.
int ParseMultiDdnsString(const char* text, int len, QXDEV_MULTI_DDNS_CFG* cfg, unsigned* bits)
{
    if (len == 0 || text == nullptr || cfg == nullptr || bits == nullptr) {
        return -1;
    }
    std::memset(cfg, 0, sizeof *cfg);
    cfg->dwSize = sizeof *cfg;
    if (len < 0) {
        return 0;
    }
    for (const Field& server : splitFields(text, len, "::")) {
        unsigned itemBits = 0;
        // An empty piece has length 0, for which ParseDdnsItem returns -1, so "::" after a single
        // server makes the whole parse fail. Servers already read remain in cfg.
        if (ParseDdnsItem(server.text.c_str(), static_cast<int>(server.text.size()),
                          &cfg->stServers[cfg->dwServerCount], &itemBits) != 0) {
            return -1;
        }
        *bits |= itemBits;
        // The count goes up only after a server was parsed, and the loop ends as soon as the array
        // is full, so the index above stays within it.
        if (++cfg->dwServerCount >= QX_MAX_DDNS_NUM) {
            break;
        }
    }
    return 0;
}

// With all three option bits set, the fields come out in positions 0 to 12 as ParseDdnsItem reads
// them. Domain and user name are turned back into UTF-8; the other texts are copied byte for byte.
int BuildDdnsItem(const QX_DDNS_SERVER_CFG* item, char* out, int* len, unsigned bits, int capacity)
{
    if (item == nullptr || out == nullptr || len == nullptr) {
        return -1;
    }
    std::string text;
    auto number = [&](unsigned value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", value);
        text += digits;
    };
    // Bounded by the array size, because a full field may lack a terminator.
    auto field = [&](const char* value, std::size_t size) { text.append(value, fieldLen(value, size)); };
    number(item->dwId);
    text += "&&";
    number(item->byEnable);
    text += "&&";
    field(item->szProtocol, sizeof item->szProtocol);
    text += "&&";
    field(item->szServerAddress, sizeof item->szServerAddress);
    text += "&&";
    number(item->dwPort);
    text += "&&";
    text += ConvertAnsiToUtf8(std::string(item->szDomainName, fieldLen(item->szDomainName, sizeof item->szDomainName)));
    text += "&&";
    text += ConvertAnsiToUtf8(std::string(item->szUserName, fieldLen(item->szUserName, sizeof item->szUserName)));
    text += "&&";
    field(item->szPassword, sizeof item->szPassword);
    text += "&&";
    field(item->szExtra, sizeof item->szExtra);
    if ((bits & QX_DDNS_BIT_KEEPALIVE) != 0) {
        text += "&&";
        number(item->dwKeepAlive);
    }
    if ((bits & QX_DDNS_BIT_EMAIL) != 0) {
        text += "&&";
        field(item->szEmail, sizeof item->szEmail);
    }
    if ((bits & QX_DDNS_BIT_HOSTMODE) != 0) {
        text += "&&";
        text += item->byDefaultHost == 1 ? "Default" : "Manual";
        text += "&&";
        field(item->szDefaultHostName, sizeof item->szDefaultHostName);
    }
    // The text is complete before its size is checked, so on failure neither out nor *len has been
    // changed. A text of exactly `capacity` bytes still fits.
    if (capacity < 0 || text.size() > static_cast<std::size_t>(capacity)) {
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    *len = static_cast<int>(text.size());
    return 0;
}

int BuildMultiDdnsString(const QXDEV_MULTI_DDNS_CFG* cfg, char* out, int* len, unsigned bits)
{
    if (cfg == nullptr || out == nullptr || len == nullptr) {
        return -1;
    }
    // A server with every field full takes up to 880 bytes: a 400-byte work
    // area would be overrun by it.
    char* work = new (std::nothrow) char[QX_DDNS_ITEM_MAX_LEN];
    if (work == nullptr) {
        return -1;
    }
    // Read now, because *len is overwritten with the result at the end.
    int capacity = *len;
    int pos = 0;
    int result = 0;
    // A count above the 10 servers of the record would read past it.
    uint32_t count = cfg->dwServerCount < static_cast<uint32_t>(QX_MAX_DDNS_NUM) ? cfg->dwServerCount
                                                                                 : static_cast<uint32_t>(QX_MAX_DDNS_NUM);
    for (uint32_t i = 0; i < count; ++i) {
        int itemLen = 0;
        // Room for the "::" is demanded after the last server as well: two servers of 100 bytes
        // need a capacity of 204, although the final length is 202.
        if (BuildDdnsItem(&cfg->stServers[i], work, &itemLen, bits, QX_DDNS_ITEM_MAX_LEN) != 0 ||
            pos + itemLen + 2 > capacity) {
            result = -1;
            break;
        }
        std::memcpy(out + pos, work, static_cast<std::size_t>(itemLen));
        pos += itemLen;
        std::memcpy(out + pos, "::", 2);
        pos += 2;
    }
    // Reached on success and after a break alike. On -1, *len still gives the length of the
    // servers that did fit.
    delete[] work;
    *len = pos > 0 ? pos - 2 : 0;
    return result;
}

// ---------------------------------------------------------------------------
// URL block and strategies

int ParseUrlCfgString(const char* text, int len, QXDEV_URL_CFG* cfg)
{
    if (len == 0 || text == nullptr || cfg == nullptr) {
        return -1;
    }
    if (len < 0) {
        return 0;
    }
    std::vector<Field> fields = splitFields(text, len, "::");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i].text;
        if (!fields[i].ended) {
            // A trailing piece counts only as field 9; in a shorter text the last piece is
            // dropped, so "1::5" sets byEnable and nothing else.
            if (i == 9) {
                storeText(cfg->szText3, sizeof cfg->szText3, f, 47);
            }
            break;
        }
        switch (i) {
        case 0:
        case 1:
        case 3:
        case 4:
            if (f.size() >= 32) {
                return -1;
            }
            if (i == 0) {
                cfg->byEnable = std::atoi(f.c_str()) != 0 ? 1 : 0;
            } else if (i == 1) {
                cfg->nValue1 = std::atoi(f.c_str());
            } else if (i == 3) {
                cfg->wPort = static_cast<uint16_t>(std::atoi(f.c_str()));
            } else {
                cfg->nValue2 = std::atoi(f.c_str());
            }
            break;
        case 2:
            // 15 characters are the longest dotted IPv4 address.
            if (f.size() > 15) {
                return -1;
            }
            storeText(cfg->szAddress, sizeof cfg->szAddress, f, 15);
            break;
        case 5:
        case 6:
            if (f.size() >= 128) {
                return -1;
            }
            storeText(i == 5 ? cfg->szText1 : cfg->szText2, 128, f, 127);
            break;
        case 7:
        case 8:
            break;
        default:
            return -1;  // a field 9 followed by "::"
        }
    }
    return 0;
}

int BuildUrlCfgString(const QXDEV_URL_CFG* cfg, char* out, int* len)
{
    if (cfg == nullptr || out == nullptr || len == nullptr) {
        return static_cast<int>(0x80000007);
    }
    std::string text = std::to_string(cfg->byEnable) + "::" + std::to_string(cfg->nValue1) + "::";
    text.append(cfg->szAddress, fieldLen(cfg->szAddress, sizeof cfg->szAddress));
    text += "::" + std::to_string(cfg->wPort) + "::" + std::to_string(cfg->nValue2) + "::";
    text.append(cfg->szText1, fieldLen(cfg->szText1, sizeof cfg->szText1));
    text += "::";
    text.append(cfg->szText2, fieldLen(cfg->szText2, sizeof cfg->szText2));
    // Three separators in a row stand for the empty fields 7 and 8, which puts szText3 in position
    // 9, where ParseUrlCfgString expects it.
    text += "::::::";
    text.append(cfg->szText3, fieldLen(cfg->szText3, sizeof cfg->szText3));
    std::memcpy(out, text.data(), text.size());
    *len = static_cast<int>(text.size());
    return 0;
}

// Expects an enable number and a word, as in "1::Auto", which stores 1 and 2. An unknown word
// leaves nStrategy as it was and still returns 0.
int ParseTransStrategyCfgString(const char* text, int len, QXDEV_TRANSFER_STRATEGY_CFG* cfg)
{
    if (len == 0 || text == nullptr || cfg == nullptr) {
        return -1;
    }
    if (len < 0) {
        return 0;
    }
    std::vector<Field> fields = splitFields(text, len, "::");
    for (std::size_t i = 0; i < fields.size() && i < 2; ++i) {
        const std::string& f = fields[i].text;
        if (f.size() >= 32) {
            return -1;
        }
        if (i == 0) {
            if (!fields[i].ended) {
                break;  // a single field without "::" is ignored
            }
            cfg->byEnable = std::atoi(f.c_str()) != 0 ? 1 : 0;
        } else if (_stricmp(f.c_str(), "ImgQlty-First") == 0) {
            cfg->nStrategy = 0;
        } else if (_stricmp(f.c_str(), "Fluency-First") == 0) {
            cfg->nStrategy = 1;
        } else if (_stricmp(f.c_str(), "Auto") == 0) {
            cfg->nStrategy = 2;
        }
    }
    return 0;
}

int BuildTransStrategyCfgString(const QXDEV_TRANSFER_STRATEGY_CFG* cfg, char* out, int* len)
{
    if (cfg == nullptr || out == nullptr || len == nullptr) {
        return -1;
    }
    // Any value other than 1 and 2 is written as "ImgQlty-First", so the text holds a word the
    // parser knows.
    const char* word = cfg->nStrategy == 2 ? "Auto" : (cfg->nStrategy == 1 ? "Fluency-First" : "ImgQlty-First");
    std::string text = std::to_string(cfg->byEnable) + "::" + word;
    std::memcpy(out, text.data(), text.size());
    *len = static_cast<int>(text.size());
    return 0;
}

int ParseDownloadStrategyCfgString(const char* text, int len, QXDEV_DOWNLOAD_STRATEGY_CFG* cfg)
{
    if (len == 0 || text == nullptr || cfg == nullptr) {
        return -1;
    }
    std::string first;
    // A negative len leaves `first` empty, which reads as 0: unlike the other strategy parser,
    // this one then switches byEnable off instead of leaving it alone.
    if (len > 0) {
        first = splitFields(text, len, "::").front().text;
    }
    if (first.size() >= 32) {
        return -1;
    }
    cfg->byEnable = std::atoi(first.c_str()) != 0 ? 1 : 0;
    return 0;
}

int BuildDownloadStrategyCfgString(const QXDEV_DOWNLOAD_STRATEGY_CFG* cfg, char* out, int* len)
{
    if (cfg == nullptr || out == nullptr || len == nullptr) {
        return -1;
    }
    std::string text = std::to_string(cfg->byEnable);
    std::memcpy(out, text.data(), text.size());
    *len = static_cast<int>(text.size());
    return 0;
}

/*
 * Makes and reads the parts of a UsernameToken: the time text, the SHA-1 digest and its Base64
 * form. wsse_make_digest joins the nonce, the time text and the password text, hashes them and
 * writes the result into the same HTTP_WSSE, so nonce, created, username and realm must be filled
 * in before it is called. The realm setting and the C library's zone state are shared by the
 * process, each behind its own mutex.
 */
#include "p2p/tou/P2PSDK/Wsse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/Utils/Sha1.h"

namespace Talvo {
namespace Tou {

namespace {

std::mutex g_realmMutex;
std::string g_realm = kDefaultWsseRealm;
// The C library's time-zone state (localtime_r, mktime): a server and a
// device endpoint in one process stamp and read times from their own threads.
std::mutex g_zoneMutex;

constexpr int kTimeTextMin = 20;     // "YYYY-MM-DDTHH:MM:SS" and one more
constexpr int kZoneAt = 19;          // where the zone starts
constexpr size_t kZoneTextLength = 6;  // "+hh:mm"

// Local time minus UTC at t, in seconds (daylight saving included).
long zoneOffset(time_t t)
{
    struct tm local {};
    localtime_r(&t, &local);
    // timegm reads the local fields as if they were UTC, so the difference is the offset: 14:00
    // local at 12:00 UTC gives 7200.
    return static_cast<long>(timegm(&local) - t);
}

}  // namespace

void setWsseRealm(const std::string& realm)
{
    std::lock_guard<std::mutex> lock(g_realmMutex);
    g_realm = realm;
}

std::string wsseRealm()
{
    std::lock_guard<std::mutex> lock(g_realmMutex);
    return g_realm;
}

int base64_encode(const unsigned char* data, int len, char* out, int outSize)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (data == nullptr || out == nullptr || len < 0) return -1;
    const int need = (len + 2) / 3 * 4;
    // The terminator needs one byte more than the text. A 20-byte SHA-1 hash gives 7 groups, 28
    // characters, and so needs 29 bytes.
    if (outSize <= need) return -1;
    int o = 0;
    for (int i = 0; i < len; i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < len ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < len ? data[i + 2] : 0;
        // Three bytes form 24 bits that are read as four groups of 6, with missing bytes taken as
        // 0. The single byte 0x4D gives indexes 19 and 16 and two pads: "TQ==".
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = i + 1 < len ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < len ? kAlphabet[v & 63] : '=';
    }
    out[o] = '\0';
    return o;
}

int wsse_make_time(char* buffer, int size, long t)
{
    if (buffer == nullptr || size <= 0) return -1;
    const time_t tt = static_cast<time_t>(t);
    std::lock_guard<std::mutex> lock(g_zoneMutex);
    struct tm local {};
    localtime_r(&tt, &local);
    char base[32];
    if (std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local) == 0) return -1;
    const long offset = zoneOffset(std::time(nullptr));
    int n;
    if (offset == 0) {
        n = std::snprintf(buffer, static_cast<size_t>(size), "%sZ", base);
    } else {
        // The size and the sign are split so that both divisions work on a positive number: 19800
        // gives 5 hours and 1800 / 60 = 30 minutes, "+05:30".
        const long a = offset < 0 ? -offset : offset;
        n = std::snprintf(buffer, static_cast<size_t>(size), offset > 0 ? "%s+%02d:%02d" : "%s-%02d:%02d", base,
                          static_cast<int>(a / 3600), static_cast<int>(a % 3600 / 60));
    }
    return n < 0 || n >= size ? -1 : n;
}

long wsse_get_time(const char* text)
{
    if (text == nullptr || std::strlen(text) < static_cast<size_t>(kTimeTextMin)) return 0;
    struct tm fields {};
    if (std::sscanf(text, "%d-%d-%dT%d:%d:%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday, &fields.tm_hour,
                    &fields.tm_min, &fields.tm_sec) != 6) {
        return 0;
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // -1 lets mktime work out by itself whether daylight saving applies to these fields.
    fields.tm_isdst = -1;
    std::lock_guard<std::mutex> lock(g_zoneMutex);
    const time_t local = mktime(&fields);
    if (local == static_cast<time_t>(-1)) return 0;
    // mktime took the fields as local time; adding the local offset turns them into the same
    // fields read as UTC, and the text's own zone is taken off below. On a host at +01:00,
    // "12:00:00+02:00" becomes 11:00 UTC, then 12:00, then 10:00. A text ending in "Z" needs no
    // further shift.
    long result = static_cast<long>(local) + zoneOffset(std::time(nullptr));
    if (std::strlen(text + kZoneAt) == kZoneTextLength) {
        int hours = 0;
        int minutes = 0;
        if (std::sscanf(text + kZoneAt + 1, "%d:%d", &hours, &minutes) == 2) {
            const long shift = hours * 3600L + minutes * 60L;
            if (text[kZoneAt] == '+') result -= shift;
            if (text[kZoneAt] == '-') result += shift;
        }
    }
    return result;
}

int wsse_make_digest(HTTP_WSSE* wsse, const char* password)
{
    if (wsse == nullptr || password == nullptr) return -1;
    std::string real = wsse->realm[0] != '\0'
                           ? std::string(wsse->realm) + ":" + wsse->username + ":" + password
                           : std::string(password);
    // Both cuts, here and after joining, change what is hashed, so the two ends must cut at the
    // same lengths to get equal digests.
    if (real.size() > kWsseMaxText) real.resize(kWsseMaxText);
    std::string all = std::string(wsse->nonce) + wsse->created + real;
    if (all.size() > kWsseMaxText) all.resize(kWsseMaxText);
    unsigned char hash[Utils::Sha1HashSize];
    Utils::CSha1 sha;
    sha.update(reinterpret_cast<const unsigned char*>(all.data()), all.size());
    sha.final(hash, sizeof hash);
    return base64_encode(hash, sizeof hash, wsse->digest, sizeof wsse->digest) < 0 ? -1 : 0;
}

}  // namespace Tou
}  // namespace Talvo

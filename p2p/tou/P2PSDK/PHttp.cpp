/*
 * Turns an HTTP_REC into the bytes of one text message and back. phttp_generate collects the
 * header lines in a string and copies them, with the body, into the caller's buffer only once
 * everything is known to fit. phttp_parse walks a received datagram line by line, fills the record
 * and leaves its body pointer inside the caller's data. Text that is too long is cut when reading
 * but makes the call fail when writing. The method-name switch is process-wide state that the
 * writer reads; the parser accepts both spellings whatever its value.
 */
#include "p2p/tou/P2PSDK/PHttp.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Talvo {
namespace Tou {

namespace {

std::atomic<int> g_safeMode{0};

constexpr size_t kTokenSize = 32;       // first token of the first line, header names
constexpr size_t kLongTokenSize = 1024;  // second token, header values

// Copies at most size - 1 bytes of [p, p + n) and terminates.
void copyCut(char* out, size_t size, const char* p, size_t n)
{
    // size must be at least 1, because 0 would wrap the subtraction to a huge limit. With size 32
    // and n 40, 31 bytes are copied and out[31] takes the terminator.
    n = std::min(n, size - 1);
    std::memcpy(out, p, n);
    out[n] = '\0';
}

template <size_t N>
void copyCut(char (&out)[N], const std::string& s)
{
    copyCut(out, N, s.data(), s.size());
}

// Appends printf output; false when it does not fit.
bool append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool append(std::string& out, const char* format, ...)
{
    char line[1400];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text needs, so 1400 or more means the line was cut.
    // Nothing is appended then, and the caller drops the message.
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) return false;
    out.append(line, static_cast<size_t>(n));
    return true;
}

// The leading decimal number of text (atoi's reading), clamped to int.
int toInt(const char* text)
{
    // strtoll saturates instead of overflowing, so a digit string of any length gives a defined
    // value to clamp: "3000000000" becomes 2147483647, and text without a leading number becomes
    // 0.
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void phttp_safemode(int on) { g_safeMode.store(on != 0 ? 1 : 0); }
int phttp_safemode() { return g_safeMode.load(); }

int phttp_generate(const HTTP_REC* rec, char* buffer, int size)
{
    if (rec == nullptr || buffer == nullptr || size <= 0) return -1;
    // Cleared before anything can fail, so that a message that does not fit leaves zeros behind
    // and not half a message.
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::string out;
    const bool response = rec->type == HttpKindResponse;
    bool ok = true;
    if (response) {
        ok = append(out, "HTTP/1.1 %d %s\r\n", rec->status, rec->reason);
    } else {
        const bool get = rec->type == HttpKindGet;
        const char* method = phttp_safemode() != 0 ? (get ? "QXGET" : "QXPOST") : (get ? "GET" : "POST");
        ok = append(out, "%s %s HTTP/1.1\r\n", method, rec->path);
    }
    // From here ok keeps the first failure: the short circuit skips later appends, and one test
    // before the copy covers them all.
    ok = ok && append(out, "CSeq: %d\r\n", rec->cseq);
    if (rec->host[0] != '\0') ok = ok && append(out, "Host: %s\r\n", rec->host);
    if (rec->date[0] != '\0') ok = ok && append(out, "Date: %s\r\n", rec->date);
    if (!response && rec->auth != 0) {
        ok = ok && append(out, "Authorization: WSSE profile=\"UsernameToken\"\r\n");
        ok = ok && append(out,
                          "X-WSSE: UsernameToken Username=\"%s\", PasswordDigest=\"%s\", Nonce=\"%s\", "
                          "Created=\"%s\"\r\n",
                          rec->wsse.username, rec->wsse.digest, rec->wsse.nonce, rec->wsse.created);
    }
    const bool hasBody = rec->body != nullptr && rec->contentLength > 0;
    if (hasBody) {
        ok = ok && append(out, "Content-Type: \r\n");
        ok = ok && append(out, "Content-Length: %d\r\n", rec->contentLength);
    } else if (!response && rec->type == HttpKindPost) {
        ok = ok && append(out, "Content-Length: 0\r\n");
    }
    out += "\r\n";
    if (!ok) return -1;
    const size_t bodyLen = hasBody ? static_cast<size_t>(rec->contentLength) : 0;
    // An exact fit is accepted, so there may be no NUL after the message; callers must go by the
    // returned length.
    if (out.size() + bodyLen > static_cast<size_t>(size)) return -1;
    std::memcpy(buffer, out.data(), out.size());
    if (bodyLen > 0) std::memcpy(buffer + out.size(), rec->body, bodyLen);
    return static_cast<int>(out.size() + bodyLen);
}

int phttp_parse(HTTP_REC* rec, const char* data, int length)
{
    if (rec == nullptr) return PHttpNotAMessage;
    std::memset(rec, 0, sizeof *rec);
    if (data == nullptr || length <= 0) return PHttpNotAMessage;
    const char* end = data + length;
    const char* line = data;
    bool first = true;
    long long contentLength = 0;
    while (line < end) {
        const char* eol = nullptr;
        // Searching for the pair leaves a lone CR or LF inside the line, and p + 1 < end keeps the
        // second read within the data.
        for (const char* p = line; p + 1 < end; ++p) {
            if (p[0] == '\r' && p[1] == '\n') {
                eol = p;
                break;
            }
        }
        if (eol == nullptr) return PHttpNotAMessage;
        const std::string text(line, eol);
        const char* next = eol + 2;
        if (first) {
            first = false;
            const size_t sp1 = text.find(' ');
            // Two spaces are required: "HTTP/1.1 200 OK" gives the tokens "HTTP/1.1" and "200",
            // and the rest, "OK", is the reason.
            const size_t sp2 = sp1 == std::string::npos ? sp1 : text.find(' ', sp1 + 1);
            if (sp2 == std::string::npos) return PHttpNotAMessage;
            char token1[kTokenSize];
            char token2[kLongTokenSize];
            copyCut(token1, text.substr(0, sp1));
            copyCut(token2, text.substr(sp1 + 1, sp2 - sp1 - 1));
            if (std::strncmp(token1, "HTTP", 4) == 0) {
                rec->type = HttpKindResponse;
                rec->status = toInt(token2);
                copyCut(rec->reason, text.substr(sp2 + 1));
            } else {
                const bool get = std::strcmp(token1, "GET") == 0 || std::strcmp(token1, "QXGET") == 0;
                rec->type = get ? HttpKindGet : HttpKindPost;
                copyCut(rec->path, token2);
            }
        } else if (text.empty()) {
            const long long headerLength = next - data;
            const long long available = end - next;
            // The sum is bounded, not just the length, so that headerLength + contentLength still
            // fits the int returned below.
            if (contentLength < 0 || contentLength > INT32_MAX - headerLength) return PHttpNotAMessage;
            if (available < contentLength) return PHttpShortBody;
            rec->headerLength = static_cast<int>(headerLength);
            rec->contentLength = static_cast<int>(contentLength);
            rec->body = next;
            return static_cast<int>(headerLength + contentLength);
        } else {
            const size_t colon = text.find(':');
            if (colon != std::string::npos) {
                char name[kTokenSize];
                copyCut(name, text.substr(0, colon));
                // Skips the colon and the one character after it: in "CSeq: 7" the colon is at 4
                // and the value starts at 6. The size test matters because substr throws for a
                // start past the end.
                const std::string value = colon + 2 <= text.size() ? text.substr(colon + 2) : std::string();
                char valueText[kLongTokenSize];
                copyCut(valueText, value);
                if (strcasecmp(name, "CSeq") == 0) {
                    rec->cseq = toInt(valueText);
                } else if (strcasecmp(name, "Content-length") == 0) {
                    contentLength = std::strtoll(valueText, nullptr, 10);
                } else if (strcasecmp(name, "Date") == 0) {
                    copyCut(rec->date, value);
                }
            }
        }
        line = next;
    }
    return PHttpNotAMessage;
}

}  // namespace Tou
}  // namespace Talvo

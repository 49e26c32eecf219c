/*
 * Converts bytes to and from Base64 and hexadecimal text, and reads and writes whole files through
 * POSIX descriptors. Both Base64 encoders share one routine that packs three bytes into four
 * digits, and decoding reverses this after filtering the input. File calls retry when a signal
 * interrupts a read or write. The atomic write depends on its order: fill a temporary file, sync
 * it, close it, then rename it over the target.
 */
#include "platform/foundation/Data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvo::platform::foundation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;
constexpr int kPad = -2;

// Both special results are negative, so they cannot be confused with the digit values 0 to 63.
int base64Digit(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return kPad;
    return kNotInAlphabet;
}

std::string encode(const uint8_t* p, size_t n)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 = 2 groups, or 8 characters.
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left over fills two digits, the second padded with zero bits. "M" (0x4D) gives v =
    // 0x4D0000, digits 19 and 16, so "TQ==".
    if (n - i == 1) {
        uint32_t v = uint32_t{p[i]} << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// write may accept only part of the data, so the pointer and count advance until nothing is left.
bool writeAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

std::string base64Encode(const Bytes& data) { return encode(data.data(), data.size()); }

std::string base64Encode(std::string_view data)
{
    return encode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

std::optional<Bytes> base64Decode(std::string_view text, Base64Options options)
{
    std::vector<int> digits;
    digits.reserve(text.size());
    for (unsigned char c : text) {
        int d = base64Digit(c);
        if (d == kNotInAlphabet) {
            if (options == Base64Options::Strict) return std::nullopt;
            continue;
        }
        // "=" is kept as a digit, so padding counts towards the groups of four checked below.
        // Empty input passes that check and decodes to empty bytes.
        digits.push_back(d);
    }
    if (digits.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(digits.size() / 4 * 3);
    for (size_t i = 0; i < digits.size(); i += 4) {
        const int* g = &digits[i];
        bool last = i + 4 == digits.size();
        // Each pad removes one output byte: "TQ==" has two and yields the single byte 0x4D.
        int pads = (g[3] == kPad) + (g[2] == kPad);
        // Padding only at the very end, and never in the first two places.
        if (g[0] == kPad || g[1] == kPad || (pads && !last) || (g[2] == kPad && g[3] != kPad)) return std::nullopt;
        uint32_t v = (uint32_t(g[0]) << 18) | (uint32_t(g[1]) << 12) | (uint32_t(pads >= 2 ? 0 : g[2]) << 6) |
                     uint32_t(pads >= 1 ? 0 : g[3]);
        out.push_back(static_cast<uint8_t>(v >> 16));
        if (pads < 2) out.push_back(static_cast<uint8_t>(v >> 8));
        if (pads < 1) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::string dataDescription(const Bytes& data)
{
    static const char hex[] = "0123456789abcdef";
    std::string s = "<";
    for (size_t i = 0; i < data.size(); ++i) {
        // A blank goes before bytes 4, 8 and so on, but not before the first: five bytes 1 to 5
        // give "<01020304 05>".
        if (i && i % 4 == 0) s += ' ';
        s += hex[data[i] >> 4];
        s += hex[data[i] & 15];
    }
    return s + ">";
}

Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string toString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::optional<Bytes> readFileBytes(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Bytes out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            // An error midway drops what was read, so a caller does not get part of a file as if
            // it were whole.
            return std::nullopt;
        }
        if (r == 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    ::close(fd);
    return out;
}

bool writeFileBytes(const std::string& path, const Bytes& data, bool atomically, std::string* error)
{
    // Reads errno, so it must still hold the failed call's value when this runs.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    // The temporary file shares the target's folder and so normally its file system, which rename
    // needs to replace the target in one step.
    std::string target = atomically ? path + ".tmp-XXXXXX" : path;
    int fd;
    if (atomically) {
        fd = ::mkstemp(target.data());
        // mkstemp creates the file readable by its owner only; this gives it the permissions
        // requested in the direct case, though without the umask applied.
        if (fd >= 0) ::fchmod(fd, 0644);
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) return fail("open");
    bool ok = writeAll(fd, data.data(), data.size());
    // The contents are flushed before the rename, so the new name should not reach the disk ahead
    // of its data.
    if (ok && atomically) ok = ::fsync(fd) == 0;
    // close and unlink can overwrite errno, so the reason is saved and put back before it is
    // reported.
    int saved = errno;
    ::close(fd);
    if (!ok) {
        if (atomically) ::unlink(target.c_str());
        errno = saved;
        return fail("write");
    }
    if (atomically && ::rename(target.c_str(), path.c_str()) != 0) {
        saved = errno;
        ::unlink(target.c_str());
        errno = saved;
        return fail("rename");
    }
    return true;
}

bool writeFileBytes(const std::string& path, std::string_view data, bool atomically, std::string* error)
{
    return writeFileBytes(path, toBytes(data), atomically, error);
}

}  // namespace talvo::platform::foundation

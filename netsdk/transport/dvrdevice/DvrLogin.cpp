/*
 * Builds the login request, derives the enciphered and digest forms of a credential, and turns the
 * login answer into device information. build_login_packet writes the header and, by login type,
 * hands the body to one of the specialised builders, which write behind the header and record the
 * body length. parse_login_respond validates the answer, works on a bounded copy of its body and
 * finds the device type first, because later counts and abilities depend on it. The two DES keys
 * come from the shared settings at the time of use, so SetDvrLoginSettings must run before the
 * forms that need them.
 */
#include "netsdk/transport/dvrdevice/DvrLogin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "netsdk/transport/dvrdevice/DvrDes.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/Md5.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/transport/platform/SdkText.h"
#include "netsdk/transport/platform/SharedSettings.h"

namespace {

const char* const kSource = "qxdevprob";

SharedSettings<DvrLoginSettings> g_settings;

// Room for a body after the header, keeping one byte for a terminating zero.
constexpr std::size_t kBodyRoom = kLoginPacketBufferSize - DvrPacket::kHeaderSize - 1;

// Reads at most `limit` characters, so a longer text is shortened and a null one counts as empty.
std::size_t cut(const char* text, std::size_t limit) { return text == nullptr ? 0 : ::strnlen(text, limit); }

// A negative length means that the text ends at its zero; otherwise the length is an upper bound
// and an earlier zero still ends the text. "admin" gives 5 for -1, 3 for 3 and 5 for 10.
std::size_t given(const char* text, int length)
{
    if (text == nullptr) return 0;
    if (length < 0) return std::strlen(text);
    return ::strnlen(text, static_cast<std::size_t>(length));
}

// The header field and the caller's count must agree, so both are set here. The count leaves out
// the header, and the out parameter may be null.
void setBody(unsigned char* packet, unsigned int* bodyLength, std::size_t n)
{
    DvrPacket::SetExtLength(packet, static_cast<uint32_t>(n));
    if (bodyLength != nullptr) *bodyLength = static_cast<unsigned int>(n);
}

// A user name and password longer than the 512-byte request would be written
// past it: such a body is refused (the request goes without it).
bool bodyFits(std::size_t n)
{
    if (n <= kBodyRoom) return true;
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Login body too long, size:%d", static_cast<int>(n));
    return false;
}

// Enciphers the text (cut to 63 characters) with the given key; the cipher
// text has its full padded length. Returns that length.
int encipher(const char* text, const std::string& key, unsigned char out[64])
{
    // With at most 63 characters the padded cipher text is at most 64 bytes, which is exactly the
    // room in `out`.
    char in[64] = {};
    std::size_t n = cut(text, 63);
    // An empty or null text gives 0, the same as a failed encryption below, so callers cannot tell
    // the two apart and treat both as no cipher text.
    if (n == 0) return 0;
    std::memcpy(in, text, n);
    int outLength = 0;
    if (DesEncrypt(reinterpret_cast<char*>(out), in, static_cast<int>(n), key.data(), static_cast<int>(key.size()),
                   &outLength) != 1) {
        return 0;
    }
    return outLength;
}

std::string md5Upper(const std::string& s)
{
    char out[33] = {};
    md5_hexstr(s.data(), s.size(), out);
    return out;
}

// Not interchangeable with md5Upper: a digest is hashed again as text, so another letter case in
// the first step changes the final result completely.
std::string md5Lower(const std::string& s)
{
    char out[33] = {};
    md5_hexstr_Low(s.data(), s.size(), out);
    return out;
}

// The longest silence a device that keeps the connection alive itself may
// announce ("Interval:" times "Inactive:"), in seconds: the silence check
// counts milliseconds on the 32-bit tick counter, so a longer time could not
// be measured (its milliseconds overflow into a short time-out), and the
// product of two large figures would overflow 32 bits.
constexpr int64_t kMaxKeepAliveTimeoutS = 0xFFFFFFFFLL / 1000;

// A count of seconds of the answer text: decimal digits, at most the
// keep-alive bound; anything else counts as 0.
int64_t secondsValue(const char* text)
{
    // The bound is tested after each digit, so a very long row of digits cannot overflow. "60"
    // gives 60, "60s" also 60, "-5" gives 0 and "99999999" gives 4294967.
    int64_t v = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > kMaxKeepAliveTimeoutS) return kMaxKeepAliveTimeoutS;
    }
    return v;
}

// Value of a key of the answer text into a 64-byte buffer; false when absent.
bool textValue(const char* text, const char* key, char out[64])
{
    return GetProtocolValue(text, key, "\r\n", out, 64) != nullptr;
}

// Maps the kind in byte 12 of the answer to the type number and name reported to the caller. Kinds
// 63, 73, 254 and 255 have no row, because they need more of the answer than this one byte.
struct DevTypeRow {
    uint8_t code;
    int type;
    const char* name;
};

// Types are not unique: codes 51, 55 and 60 all give 20, so a type cannot be turned back into the
// device's code. The table is searched before the special kinds, so a row added for one of those
// would take over its handling.
const DevTypeRow kDevTypes[] = {
    {0, 10, "QXDVR_HB"},        {1, 9, "QXDVR_GB"},          {2, 8, "QXDVR_LB"},
    {3, 2, "QXDVR_NONREALTIME"}, {4, 15, "QXDVR_ATM"},       {5, 23, "QXNVS_NVS_S"},
    {6, 24, "QXNVS_NVS_E"},     {7, 16, "QXDVR_NB"},         {8, 17, "QXDVR_LN"},
    {9, 18, "QXDVR_BAV"},       {10, 21, "QXDVR_NVS_B"},     {11, 22, "QXNVS_NVS_H"},
    {12, 26, "QX_NVD_SERIAL"},  {50, 19, "QXSDIP"},          {51, 20, "QXIPC"},
    {55, 20, "QX_IPC_400"},     {60, 20, "QX_IPC_A6"},       {61, 27, "QX_DVR_N5"},
    {62, 28, "QX_DVR_MIX_DVR"}, {64, 44, "QX_ESS_SERIAL"},   {65, 31, "QX_NVR_SERIAL"},
    {66, 32, "QX_DVR_N51"},     {67, 33, "QX_ITSE_SERIAL"},  {68, 34, "QX_ITC_SERIAL"},
    {69, 42, "QX_DVR_N52"},     {70, 35, "QX_ITC_HWS"},      {71, 36, "QX_PVR_SERIAL"},
    {72, 41, "QX_MATRIX_SERIAL"}, {74, 43, "QX_DVR_N56"},    {76, 46, "QX_PC_NVR"},
    {77, 51, "UDS"},
};

// Our own model names that select the special types of the "DVR" and "A"
// classes.
const char* const kDvrModel = "TALVO-DVR-M1";
// The order matters: the position is added to 52, so the second name gives type 53.
const char* const kAModels[3] = {"TALVO-A-M1", "TALVO-A-M2", "TALVO-A-M3"};

// The target needs room for 256 bytes: at most 255 characters and the terminating zero.
void copyName(char* name, const char* text, std::size_t n)
{
    if (n > 255) n = 255;
    std::memcpy(name, text, n);
    name[n] = '\0';
}

// The text lines of an answer body: after the leading name for kinds 254 and
// 255. `body` is zero-terminated (one byte beyond its length).
const char* bodyText(const unsigned char* answer, const char* body, std::size_t length)
{
    // Other kinds have no leading name. For "NVR", a zero and "Realm:x" (length 11) the name has 3
    // characters and the text starts at offset 4. If no zero ends the name, the result points at
    // the terminating zero, which reads as an empty text.
    if (answer[12] < 254) return body;
    std::size_t nameLength = ::strnlen(body, length);
    return nameLength < length ? body + nameLength + 1 : body + length;
}

}  // namespace

DvrLoginSettings GetDvrLoginSettings() { return g_settings.get(); }

void SetDvrLoginSettings(const DvrLoginSettings& settings) { g_settings.set(settings); }

uint32_t DvrLoginTime() { return static_cast<uint32_t>(::time(nullptr)); }

// ---------------------------------------------------------------------------
// Builders

void build_login_packet_comn(unsigned char* packet, const char* user, const char* password, unsigned int* bodyLength,
                             int userLength, int passwordLength)
{
    // Short credentials go into two 8-byte header fields, longer ones into the body as user, "&&",
    // password. One long value moves both: 5 and 8 characters stay in the header, 5 and 9 make a
    // body of 16 bytes.
    std::size_t u = given(user, userLength);
    std::size_t p = given(password, passwordLength);
    if (u <= 8 && p <= 8) {
        // No terminating zero is written: shorter values rely on the header having been cleared,
        // and a value of 8 characters fills its field completely. The body length stays 0 in this
        // form.
        std::memcpy(packet + 8, user, u);
        std::memcpy(packet + 16, password, p);
        return;
    }
    std::size_t n = u + 2 + p;
    if (!bodyFits(n)) return;
    unsigned char* b = packet + DvrPacket::kHeaderSize;
    std::memcpy(b, user, u);
    std::memcpy(b + u, "&&", 2);
    std::memcpy(b + u + 2, password, p);
    setBody(packet, bodyLength, n);
}

// Both parts are enciphered separately with bodyKey and joined by "&&". Each is at most 64 bytes,
// so the body cannot exceed 130 bytes and bodyFits is not consulted. A part that could not be
// enciphered is simply left out, while the separator stays.
void build_login_packet_kzpl(unsigned char* packet, const char* user, const char* password, unsigned int* bodyLength)
{
    const std::string key = GetDvrLoginSettings().bodyKey;
    unsigned char eu[64] = {};
    unsigned char ep[64] = {};
    int nu = encipher(user, key, eu);
    int np = encipher(password, key, ep);
    std::size_t n = static_cast<std::size_t>(nu) + 2 + static_cast<std::size_t>(np);
    unsigned char* b = packet + DvrPacket::kHeaderSize;
    std::memcpy(b, eu, static_cast<std::size_t>(nu));
    std::memcpy(b + nu, "&&", 2);
    std::memcpy(b + nu + 2, ep, static_cast<std::size_t>(np));
    setBody(packet, bodyLength, n);
}

// The body is user, password and at most 64 characters of `extra`, joined by "&&". User and
// password must not be null here; build_login_packet checks that before the call.
void build_login_packet_IntelBox(unsigned char* packet, const char* user, const char* password, const char* extra,
                                 unsigned int* bodyLength)
{
    packet[28] = 1;
    std::string text = std::string(user) + "&&" + password + "&&" + std::string(extra, cut(extra, 64));
    if (!bodyFits(text.size())) return;
    std::memcpy(packet + DvrPacket::kHeaderSize, text.data(), text.size());
    // This zero is not part of the recorded length; its place is the byte that kBodyRoom keeps
    // free.
    packet[DvrPacket::kHeaderSize + text.size()] = 0;
    setBody(packet, bodyLength, text.size());
}

// Base64 contains no '&', so the "&&" between the two encoded parts cannot be confused with their
// content. Encoding makes the body about a third longer (6 characters become 8), and the size test
// applies to the encoded text. If a buffer cannot be had, the packet stays without a body.
void build_login_packet_LDAP(unsigned char* packet, const char* user, const char* password, unsigned int* bodyLength)
{
    int ul = static_cast<int>(std::strlen(user));
    int pl = static_cast<int>(std::strlen(password));
    char* eu = new (std::nothrow) char[static_cast<std::size_t>(NetSdk::Utils::base64EncodeLen(ul))];
    char* ep = new (std::nothrow) char[static_cast<std::size_t>(NetSdk::Utils::base64EncodeLen(pl))];
    if (eu == nullptr || ep == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "Failed to new buffer, size:%d", ul);
        delete[] eu;
        delete[] ep;
        return;
    }
    NetSdk::Utils::base64Encode(eu, user, ul);
    NetSdk::Utils::base64Encode(ep, password, pl);
    std::string text = std::string(eu) + "&&" + ep;
    delete[] eu;
    delete[] ep;
    if (!bodyFits(text.size())) return;
    std::memcpy(packet + DvrPacket::kHeaderSize, text.data(), text.size());
    setBody(packet, bodyLength, text.size());
}

// The random number follows the credentials as a text line of its own, separated from them by a
// zero byte.
void build_login_packet_cloud(unsigned char* packet, const char* user, const char* password, int random,
                              unsigned int* bodyLength)
{
    char randomText[40];
    int rn = std::snprintf(randomText, sizeof randomText, "Random:%d\r\n\r\n", random);
    std::string text = std::string(user) + "&&" + password;
    // This zero is counted in the body length, which is why the text is built with explicit sizes.
    // For "ab", "cd" and 7 the body has 6 + 1 + 12 = 19 bytes.
    text.push_back('\0');
    text.append(randomText, static_cast<std::size_t>(rn));
    if (!bodyFits(text.size())) return;
    std::memcpy(packet + DvrPacket::kHeaderSize, text.data(), text.size());
    setBody(packet, bodyLength, text.size());
}

// Fills the whole header and lets the login type choose the body. If user or password is null,
// only the header is made and the body length stays 0. The two length arguments reach the plain
// form only; the other forms read their texts up to the zero.
void build_login_packet(unsigned char* packet, const char* user, const char* password, int loginType, void* extra,
                        unsigned int* bodyLength, int random, unsigned char byte29, int byte24, int /*ignored*/,
                        int byte27, int userLength, int passwordLength)
{
    if (packet == nullptr) return;
    // Must come first: the builders write only the bytes they need and count on zeros elsewhere,
    // above all in the short credential fields.
    std::memset(packet, 0, DvrPacket::kHeaderSize);
    if (bodyLength != nullptr) *bodyLength = 0;
    packet[0] = DvrPacket::Cmd::Login;
    packet[1] = (loginType == 1 || loginType == 16 || loginType == 17) ? 0 : 1;
    packet[3] = 0x60;
    packet[24] = static_cast<unsigned char>(byte24);
    packet[25] = 2;
    switch (loginType) {
    case 19: packet[26] = 9; break;
    case 18: packet[26] = 8; break;
    case 11: packet[26] = 6; break;
    case 20: packet[26] = 3; break;
    default: packet[26] = 0; break;
    }
    // The caller's byte27 is used only in the last branch; types 1, 16 and 17 have fixed values,
    // and types 12 to 14 replace it again further down.
    if (loginType == 1) {
        packet[27] = 0;
        packet[28] = 0x3C;
    } else if (loginType == 16 || loginType == 17) {
        packet[27] = 6;
    } else {
        packet[27] = static_cast<unsigned char>(byte27);
    }
    packet[29] = byte29;
    if (user != nullptr && password != nullptr) {
        switch (loginType) {
        case 8: build_login_packet_kzpl(packet, user, password, bodyLength); break;
        case 9:
            // A null `extra` becomes an empty text, since the builder makes a string from it.
            build_login_packet_IntelBox(packet, user, password, static_cast<const char*>(extra ? extra : ""),
                                        bodyLength);
            break;
        case 12:
        case 13:
        case 14:
            // Types 12, 13 and 14 put 3, 4 and 5 into byte 27, replacing what was stored above.
            packet[27] = static_cast<unsigned char>(loginType - 9);
            build_login_packet_LDAP(packet, user, password, bodyLength);
            break;
        case 16: build_login_packet_cloud(packet, user, password, random, bodyLength); break;
        default: build_login_packet_comn(packet, user, password, bodyLength, userLength, passwordLength); break;
        }
    }
    packet[30] = 0xA1;
    packet[31] = 0xAA;
}

// ---------------------------------------------------------------------------
// Credential forms

int DvrEncipherCredential(const char* text, char out[9])
{
    // The result is a zero-terminated text of at most 8 characters taken from the start of the
    // cipher text. A zero byte inside the cipher text ends it early: if the third byte is 0, two
    // characters are kept and 2 is returned. The key is credentialKey, not the bodyKey used for
    // packet bodies.
    std::memset(out, 0, 9);
    unsigned char cipher[64] = {};
    int n = encipher(text, GetDvrLoginSettings().credentialKey, cipher);
    int k = 0;
    while (k < 8 && k < n && cipher[k] != 0) {
        out[k] = static_cast<char>(cipher[k]);
        ++k;
    }
    return k;
}

// Joins two 32-character digests into 64 characters and a zero. The first hashes user, random and
// the digest of user:realm:password; the second hashes user, random and the superenciphered
// password. Null arguments count as empty texts.
void DvrDigestCredential(const char* user, const char* password, const char* realm, const char* random, char out[65])
{
    std::string u = user ? user : "";
    std::string p = password ? password : "";
    std::string r = random ? random : "";
    std::string h1 = md5Upper(u + ":" + (realm ? realm : "") + ":" + p);
    std::string a = md5Upper(u + ":" + r + ":" + h1);
    // Zero-filled because the result is read as a text in the next hash.
    signed char s[9] = {};
    QX_Superencipherment(s, reinterpret_cast<const unsigned char*>(p.c_str()));
    std::string b = md5Upper(u + ":" + r + ":" + reinterpret_cast<const char*>(s));
    std::string all = a + b;
    std::memcpy(out, all.data(), 64);
    out[64] = '\0';
}

// Built like the first half of DvrDigestCredential but with lower-case digests, and a single one,
// hence 32 characters and a zero. Here too both steps must use the same letter case.
void DvrCloudDigestCredential(const char* user, const char* password, const char* realm, const char* random,
                              char out[33])
{
    std::string u = user ? user : "";
    std::string h1 = md5Lower(u + ":" + (realm ? realm : "") + ":" + (password ? password : ""));
    std::string d = md5Lower(u + ":" + (random ? random : "") + ":" + h1);
    std::memcpy(out, d.data(), 32);
    out[32] = '\0';
}

// ---------------------------------------------------------------------------
// Answer

void device_get_login_dev_type(unsigned char* answer, int* type, char* name, int length)
{
    // Byte 12 is tried against the table first and then against the special kinds; whatever
    // matches none of them gets type 25 and an "unknown" text. `name` must have room for 256
    // bytes. If one of the three pointers is null, neither output is written.
    if (answer == nullptr || type == nullptr || name == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return;
    }
    const uint8_t kind = answer[12];
    const uint8_t sub = answer[13];
    // The body, bounded by what the caller holds.
    std::size_t bodyLength = 0;
    // The device announces the body length itself, so the smaller of the announced and the
    // received size counts: with 500 announced and 100 received behind the header, 100 are used.
    // An answer no longer than the header has an empty body.
    if (length > static_cast<int>(DvrPacket::kHeaderSize)) {
        bodyLength = std::min<std::size_t>(DvrPacket::ExtLength(answer),
                                           static_cast<std::size_t>(length) - DvrPacket::kHeaderSize);
    }
    // The copy adds a terminating zero, which the text searches below need and the received bytes
    // need not contain.
    std::string body(reinterpret_cast<const char*>(answer) + DvrPacket::kHeaderSize, bodyLength);
    for (const DevTypeRow& row : kDevTypes) {
        if (row.code == kind) {
            *type = row.type;
            copyName(name, row.name, std::strlen(row.name));
            return;
        }
    }
    if (kind == 63) {
        *type = sub == 1 ? 30 : 29;
        const char* n = sub == 1 ? "QX_SVR_BS" : "QX_SVR_SERIAL";
        copyName(name, n, std::strlen(n));
        return;
    }
    if (kind == 73) {
        static const char* const names[5] = {"QX_IVS_SERIAL", "QX_IVS_B", "QX_IVS_F", "QX_IVS_V", "QX_IVS_PC"};
        static const int types[5] = {37, 38, 39, 40, 45};
        // The five sub-kinds index both tables, so sub-kind 4 gives type 45. A higher one gives
        // type 0 and an empty name instead of reading past the tables.
        if (sub < 5) {
            *type = types[sub];
            copyName(name, names[sub], std::strlen(names[sub]));
        } else {
            *type = 0;
            name[0] = '\0';
        }
        return;
    }
    if (kind == 255) {
        *type = 25;
        // Byte 4 announces the length of the name; it is limited to the body present, and a zero
        // inside ends the name earlier.
        std::size_t n = std::min<std::size_t>(answer[4], body.size());
        copyName(name, body.data(), ::strnlen(body.data(), n));
        return;
    }
    if (kind == 254) {
        const char* text = bodyText(answer, body.c_str(), body.size());
        char cls[64] = {};
        char model[64] = {};
        textValue(text, "DeviceClass:", cls);
        // A model counts only if its first character is in the range 1 to 127, so an empty value
        // or one that starts with a non-ASCII byte is treated as absent.
        bool haveModel = textValue(text, "DeviceType:", model) && static_cast<unsigned char>(model[0]) >= 1 &&
                         static_cast<unsigned char>(model[0]) <= 127;
        // The class serves as the name at first; some of the branches below put the model in its
        // place when there is one.
        copyName(name, cls, std::strlen(cls));
        if (_stricmp(cls, "DSCON") == 0) {
            *type = 47;
        } else if (_stricmp(cls, "EVS") == 0) {
            *type = 48;
        } else if (_stricmp(cls, "EIVS") == 0) {
            *type = 49;
        } else if (_stricmp(cls, "DVR") == 0) {
            *type = haveModel && std::strcmp(model, kDvrModel) == 0 ? 50 : 0;
        } else if (_stricmp(cls, "IVS") == 0) {
            *type = 37;
            if (haveModel) {
                std::size_t n = std::strlen(model);
                std::size_t clsLength = std::strlen(cls);
                if (n > 0) {
                    std::memcpy(name, model, n - 1);
                    if (n - 1 >= clsLength) name[n - 1] = '\0';
                }
            }
        } else if (_stricmp(cls, "A") == 0) {
            *type = 55;
            for (int i = 0; haveModel && i < 3; ++i) {
                // A match on the first, second or third model gives 52, 53 or 54; any other model
                // keeps 55.
                if (std::strcmp(model, kAModels[i]) == 0) *type = 52 + i;
            }
            if (haveModel) copyName(name, model, std::strlen(model));
        } else if (_stricmp(cls, "NVS") == 0 || _stricmp(cls, "VTO") == 0 || _stricmp(cls, "VTNC") == 0) {
            *type = _stricmp(cls, "NVS") == 0 ? 57 : (_stricmp(cls, "VTO") == 0 ? 58 : 59);
            if (haveModel) copyName(name, model, std::strlen(model));
        } else if (_stricmp(cls, "TPC") == 0) {
            *type = 60;
        } else {
            *type = 0;
        }
        return;
    }
    *type = 25;
    copyName(name, "Unknown device type.", 20);
}

// Returns 1 when the answer was read and 0 when not. When `challenge` is given, a refused login
// can also return 1, so the caller must look at *code as well. `thirdPort`, `auth` and `challenge`
// may be null; the other pointers are required.
int parse_login_respond(unsigned char* answer, int length, afk_dvrdevice_info& info, int* code, int* version,
                        int* byte31bit3, int* byte1, int* byte20, int* thirdPort, authorization_info* auth,
                        unsigned char* byte23, device_cloudlog_param* challenge)
{
    // The length test also protects the fixed header offsets read below and the subtraction that
    // bounds the body, which would wrap for a shorter answer.
    if (answer == nullptr || length == 0 || code == nullptr || version == nullptr || byte31bit3 == nullptr ||
        byte23 == nullptr || byte1 == nullptr || byte20 == nullptr || length < static_cast<int>(DvrPacket::kHeaderSize)) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param");
        return 0;
    }
    // Done after the parameter check: a call with invalid parameters leaves info untouched, while
    // later failures return it cleared apart from the few fields set on refusal.
    std::memset(&info, 0, sizeof info);
    if (answer[0] != DvrPacket::Cmd::LoginAnswer) {
        // Only a login answer answers a login, whatever woke the waiter.
        *code = kNotALoginAnswer;
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Not a login answer, command:0x%02x", answer[0]);
        return 0;
    }
    *code = answer[9];
    // Code 11 ends here even when `challenge` was given, so no realm or random value is taken from
    // such an answer.
    if (*code == 11) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Failed to login device , err:%d", *code);
        return 0;
    }
    std::size_t bodyLength = std::min<std::size_t>(DvrPacket::ExtLength(answer),
                                                   static_cast<std::size_t>(length) - DvrPacket::kHeaderSize);
    // Zero-terminated copy of the body; the text is read from it only.
    std::string body(reinterpret_cast<const char*>(answer) + DvrPacket::kHeaderSize, bodyLength);
    const char* text = bodyText(answer, body.c_str(), body.size());
    const bool haveText = *text != '\0';

    // A byte 8 other than 0 marks a login that was not accepted. The remaining lock time becomes
    // -1 if there is text without that line, and stays 0 if there is no text at all.
    if (answer[8] != 0) {
        if (haveText) {
            char v[64] = {};
            info.lockLeftTime = textValue(text, "LockLeftTime:", v) ? std::atoi(v) : -1;
        }
        // Without a challenge structure a refusal ends here. With one, reading goes on, because
        // the same text can carry the Realm and Random values that the digest functions above
        // take.
        if (challenge == nullptr) {
            if (thirdPort != nullptr) *thirdPort = DvrPacket::GetU16(answer + 21);
            if (*code == 0) info.loginAttemptsLeft = answer[29];
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Failed to login device , err:%d", *code);
            return 0;
        }
    }

    int type = 0;
    char name[256] = {};
    // The type comes first because the alarm counts and the abilities further down are derived
    // from it.
    device_get_login_dev_type(answer, &type, name, length);
    info.type = static_cast<uint32_t>(type);
    std::memcpy(info.szDevType, name, std::min<std::size_t>(std::strlen(name), 255));

    // A field whose line is missing keeps what the caller put there, and bAuthorization is set
    // only when the line exists; the structure should therefore be initialised before the call.
    if (auth != nullptr) {
        char v[64] = {};
        if (textValue(text, "Authorization:", v)) {
            auth->bAuthorization = 1;
            std::memcpy(auth->szAuthorization, v, sizeof auth->szAuthorization);
        }
        char mac[64] = {};
        if (textValue(text, "Mac:", mac)) std::memcpy(auth->szMac, mac, sizeof auth->szMac);
    }
    // Realm and Random are copied independently of each other, so one can be new while the other
    // keeps its earlier value.
    if (challenge != nullptr) {
        char v[64] = {};
        if (textValue(text, "Realm:", v)) std::memcpy(challenge->szRealm, v, sizeof v);
        char r[64] = {};
        if (textValue(text, "Random:", r)) std::memcpy(challenge->szRandom, r, sizeof r);
    }
    {
        char keep[64] = {};
        char interval[64] = {};
        char inactive[64] = {};
        bool haveKeep = textValue(text, "KeepAlive:", keep);
        bool haveInterval = textValue(text, "Interval:", interval);
        bool haveInactive = textValue(text, "Inactive:", inactive);
        // The device counts as keeping the connection alive only if KeepAlive says "Device" and
        // both figures are present. The time-out below needs only the two figures: an Interval of
        // 20 and an Inactive of 3 give 60 seconds. Each figure is at most 4294967, so the product
        // fits 64 bits and the bounded result fits int32_t.
        info.deviceKeepsAlive = haveKeep && _stricmp(keep, "Device") == 0 && haveInterval && haveInactive ? 1 : 0;
        // Both figures come from the device: bounded, multiplied in 64 bits.
        info.keepAliveTimeout =
            haveInterval && haveInactive
                ? static_cast<int32_t>(std::min(secondsValue(interval) * secondsValue(inactive), kMaxKeepAliveTimeoutS))
                : 0;
    }

    // Byte 2 holds the high part and byte 10 the low part of the channel count: 1 and 44 give 300.
    info.channelcount = static_cast<uint32_t>(answer[2]) * 256u + answer[10];
    info.alarminputcount = static_cast<uint32_t>(alarminputCount(type, answer));
    info.alarmoutputcount = static_cast<uint32_t>(alarmoutputCount(type, answer));
    info.byte28Zero = answer[28] == 0 ? 1 : 0;
    info.transability = static_cast<uint8_t>(transability(type));
    info.byte11 = answer[11];
    info.talkability = static_cast<uint8_t>(talkability(type));
    info.previewFlag = answer[1] != 0 ? 1 : 0;
    // Reached with a byte 8 other than 0 only when a challenge was asked for; the refusal path
    // above sets the same field for callers without one.
    if (answer[8] != 0 && *code == 0) info.loginAttemptsLeft = answer[29];
    *version = answer[3] >> 4;
    *byte31bit3 = (answer[31] >> 3) & 1;
    *byte1 = answer[1];
    *byte20 = answer[20];
    *byte23 = answer[23];
    if (thirdPort != nullptr) *thirdPort = DvrPacket::GetU16(answer + 21);
    return 1;
}

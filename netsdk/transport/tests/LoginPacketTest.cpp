// Login requests of every form, the credential forms and the parse of the
// login answer.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "netsdk/transport/dvrdevice/DvrDes.h"
#include "netsdk/transport/dvrdevice/DvrLogin.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Holds a built packet together with the body length the builder reported. The tests read the 32
// header bytes by index and take the variable part through body().
struct Built {
    unsigned char packet[kLoginPacketBufferSize];
    unsigned int length;
    // The explicit length keeps zero bytes inside the body, which the cloud form needs. It also
    // means that length plus 32 must stay within the buffer.
    std::string body() const { return std::string(reinterpret_cast<const char*>(packet) + 32, length); }
};

Built build(const char* user, const char* password, int loginType, int byte27 = 0, void* extra = nullptr,
            int random = 0)
{
    Built b{};
    // The fill is neither zero nor text, so a header byte that should be 0 passes only if the
    // builder wrote it. The overlong test also relies on it to see that the last byte stayed
    // untouched.
    std::memset(b.packet, 0xEE, sizeof b.packet);
    // Starting at 99 makes an expected length of 0 proof that the builder stored it.
    b.length = 99;
    build_login_packet(b.packet, user, password, loginType, extra, &b.length, random, 0x29, 4, 0, byte27, -1, -1);
    return b;
}

// Runs a snippet in a separate Python process to get a reference value that does not depend on the
// library's own hashing or encoding. The snippet is wrapped in single quotes, so it must use
// double quotes only. A failed run is recorded as a test failure, but its output is still returned
// to the caller.
std::string python(const std::string& code)
{
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c '" + code + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    std::string s = r.output;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Builds a login answer: a 32-byte header that is zero except for the command byte 0xB0, the given
// bytes and the body length, followed by the body. Tests change further header bytes afterwards.
std::string answer(uint8_t b8, uint8_t b9, uint8_t b12, const std::string& body = {}, uint8_t b13 = 0)
{
    std::string a(32, '\0');
    a[0] = static_cast<char>(0xB0);
    a[8] = static_cast<char>(b8);
    a[9] = static_cast<char>(b9);
    a[12] = static_cast<char>(b12);
    a[13] = static_cast<char>(b13);
    // Bytes 4 to 7 hold the body length, low byte first. It matches the body here; a test that
    // wants a mismatch overwrites it later.
    DvrPacket::SetU32(reinterpret_cast<uint8_t*>(a.data()) + 4, static_cast<uint32_t>(body.size()));
    return a + body;
}

// Collects every output of the parser in one value. parse() zeroes it first, so a field the parser
// leaves alone reads as 0.
struct Parsed {
    int ok;
    afk_dvrdevice_info info;
    int code, version, bit3, byte1, byte20, third;
    unsigned char byte23;
    authorization_info auth;
    device_cloudlog_param challenge;
};

// Takes the answer by value because the parser wants a writable pointer, so the caller's string
// cannot change. The challenge record is passed only on request; otherwise the parser gets null in
// its place.
Parsed parse(std::string a, bool withChallenge = false)
{
    Parsed p{};
    p.ok = parse_login_respond(reinterpret_cast<unsigned char*>(a.data()), static_cast<int>(a.size()), p.info, &p.code,
                               &p.version, &p.bit3, &p.byte1, &p.byte20, &p.third, &p.auth, &p.byte23,
                               withChallenge ? &p.challenge : nullptr);
    return p;
}

}  // namespace

TEST(LoginPacket, ShortPlainFormTravelsInTheHeader)
{
    // Both texts have six characters and so fit the 8-byte fields at offsets 8 and 16. The
    // reported body length is therefore 0.
    Built b = build("admin1", "pass12", 20);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.packet[0], 0xA0);
    EXPECT_EQ(b.packet[1], 1);
    EXPECT_EQ(b.packet[3], 0x60);
    EXPECT_EQ(DvrPacket::ExtLength(b.packet), 0u);
    // Comparing all 8 bytes covers the two padding zeros as well; a field left unpadded would show
    // 0xEE there.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.packet) + 8, 8), std::string("admin1\0\0", 8));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.packet) + 16, 8), std::string("pass12\0\0", 8));
    EXPECT_EQ(b.packet[24], 4);
    EXPECT_EQ(b.packet[25], 2);
    EXPECT_EQ(b.packet[26], 3);
    EXPECT_EQ(b.packet[27], 0);
    EXPECT_EQ(b.packet[29], 0x29);
    EXPECT_EQ(b.packet[30], 0xA1);
    EXPECT_EQ(b.packet[31], 0xAA);
}

TEST(LoginPacket, LoginTypeCodesAndFormBytes)
{
    struct Row {
        int type;
        uint8_t b1, b26, b27, b28;
    } rows[] = {{19, 1, 9, 1, 0}, {18, 1, 8, 1, 0}, {11, 1, 6, 1, 0}, {20, 1, 3, 1, 0}, {0, 1, 0, 1, 0},
                {1, 0, 0, 0, 0x3C}, {17, 0, 0, 6, 0}, {13, 1, 0, 4, 0}};
    for (const Row& r : rows) {
        // Passing 1 for byte27 shows which types let the caller's value through: types 19, 18, 11,
        // 20 and 0 send 1, while types 1, 17 and 13 send 0, 6 and 4 instead.
        Built b = build("u", "p", r.type, 1);
        EXPECT_EQ(b.packet[1], r.b1) << r.type;
        EXPECT_EQ(b.packet[26], r.b26) << r.type;
        EXPECT_EQ(b.packet[27], r.b27) << r.type;
        EXPECT_EQ(b.packet[28], r.b28) << r.type;
    }
}

TEST(LoginPacket, LongTextsMoveIntoTheBody)
{
    // Nine characters are one too many for the 8-byte field. One long text is enough to move both
    // into the body, so the short password goes along, joined by "&&": 9 + 2 + 2 = 13 bytes.
    Built b = build("ninechars", "pw", 0);
    EXPECT_EQ(b.length, 9u + 2 + 2);
    EXPECT_EQ(b.body(), "ninechars&&pw");
    EXPECT_EQ(DvrPacket::ExtLength(b.packet), b.length);
    EXPECT_EQ(b.packet[8], 0) << "no short form beside a body";
}

TEST(LoginPacket, CloudBodyCarriesAZeroAndTheRandom)
{
    Built b = build("user", "pw", 16, 0, nullptr, 12345);
    // The zero is appended as a single character because a literal with a zero inside would be cut
    // there when turned into a string.
    std::string expect = std::string("user&&pw") + '\0' + "Random:12345\r\n\r\n";
    EXPECT_EQ(b.body(), expect);
    EXPECT_EQ(b.packet[1], 0);
    EXPECT_EQ(b.packet[27], 6);
}

TEST(LoginPacket, BoxBodyAndDirectoryBody)
{
    char extra[] = "x";
    Built box = build("u", "p", 9, 0, extra);
    // Type 9 appends the extra text as a third part: 1 + 2 + 1 + 2 + 1 = 7 bytes.
    EXPECT_EQ(box.length, 7u);
    EXPECT_EQ(box.body(), "u&&p&&x");
    EXPECT_EQ(box.packet[28], 1);

    Built ldap = build("admin", "secret!", 12);
    EXPECT_EQ(ldap.packet[27], 3);
    // User and password are encoded separately and joined by a plain "&&". For these texts that
    // gives 8 + 2 + 12 = 22 characters; encoding the joined text as a whole would give a different
    // body.
    std::string expect = python("import base64;print(base64.b64encode(b\"admin\").decode()+\"&&\"+base64.b64encode(b\"secret!\").decode())");
    EXPECT_EQ(ldap.body(), expect);
}

TEST(LoginPacket, Type8BodyIsEncipheredUnderTheBodyKey)
{
    Built b = build("operator", "password1", 8);
    std::string body = b.body();
    // DES works on 8-byte blocks. The 8-character user fills one block exactly and gains no extra
    // one, while the 9-character password is padded to 16. The separator between them stays in
    // clear text.
    ASSERT_EQ(body.size(), 8u + 2 + 16);
    EXPECT_EQ(body.substr(8, 2), "&&");
    const std::string key = GetDvrLoginSettings().bodyKey;
    // The key is checked on its own because the decryption below uses the same setting and would
    // still succeed if the key changed.
    EXPECT_EQ(key, "PaxTirvolMudaKe");
    char out[16] = {};
    CDes des;
    des.Decryption(out, body.data(), 8, key.data(), static_cast<int>(key.size()), nullptr);
    EXPECT_STREQ(std::string(out, 8).c_str(), "operator");
    std::string p = body.substr(10);
    des.Decryption(out, p.data(), 16, key.data(), static_cast<int>(key.size()), nullptr);
    // The padding after the ninth character is zeros, so the length is taken up to the first zero,
    // with 16 as the limit.
    EXPECT_EQ(std::string(out, ::strnlen(out, 16)), "password1");
}

TEST(LoginPacket, OverlongTextsNeverOverrunTheBuffer)
{
    std::string user(600, 'u');
    // The result is a packet with an empty body, not a shortened one. The last buffer byte must
    // still hold the fill value, which shows that nothing was written there.
    Built b = build(user.c_str(), "p", 0);
    EXPECT_EQ(b.length, 0u) << "a body that does not fit is left out";
    EXPECT_EQ(b.packet[kLoginPacketBufferSize - 1], 0xEE);
}

TEST(LoginPacket, EncipheredCredentialStopsAtTheFirstZeroByte)
{
    const std::string key = GetDvrLoginSettings().credentialKey;
    EXPECT_EQ(key, "mbqkzdnvha");
    // Find a text whose cipher text has a zero byte inside its first 8 bytes.
    for (int i = 0; i < 5000; ++i) {
        // Every candidate has at most five characters ("u4999") and so fits one block. About 3 in
        // 100 cipher blocks contain a zero byte, so 5000 tries are ample and the search normally
        // ends early.
        std::string t = "u" + std::to_string(i);
        char in[64] = {};
        std::memcpy(in, t.data(), t.size());
        char cipher[64] = {};
        DesEncrypt(cipher, in, static_cast<int>(t.size()), key.data(), static_cast<int>(key.size()), nullptr);
        // A result of 8 means no zero byte in the block, and the candidate is skipped. Otherwise k
        // is the position of the first zero.
        std::size_t k = ::strnlen(cipher, 8);
        if (k == 8) continue;
        char out[9];
        // The credential is handled as a C string, so it ends at that zero. With the first zero at
        // position 3, the call must return 3 and leave three cipher bytes plus the terminator.
        EXPECT_EQ(DvrEncipherCredential(t.c_str(), out), static_cast<int>(k));
        EXPECT_EQ(std::string(out, k), std::string(cipher, k));
        EXPECT_EQ(out[k], '\0');
        return;
    }
    FAIL() << "no text with a zero cipher byte found";
}

TEST(LoginPacket, DigestCredentialsMatchAnIndependentComputation)
{
    // Room for 64 characters and the terminator. Only the first 32 are compared with Python's
    // digest; the second half is checked by total length alone.
    char upper[65];
    DvrDigestCredential("admin", "pw", "Login to x", "123", upper);
    // The inner digest is hashed as hexadecimal text, so its letter case changes the outer digest.
    // The upper-case and lower-case forms therefore need separate reference runs, as changing the
    // case of one result would not give the other.
    std::string a = python("import hashlib;m=lambda s:hashlib.md5(s.encode()).hexdigest().upper();"
                           "print(m(\"admin:123:\"+m(\"admin:Login to x:pw\")))");
    EXPECT_EQ(std::string(upper, 32), a);
    EXPECT_EQ(std::strlen(upper), 64u);
    char lower[33];
    DvrCloudDigestCredential("admin", "pw", "Login to x", "123", lower);
    std::string c = python("import hashlib;m=lambda s:hashlib.md5(s.encode()).hexdigest();"
                           "print(m(\"admin:123:\"+m(\"admin:Login to x:pw\")))");
    EXPECT_EQ(std::string(lower), c);
}

TEST(LoginPacket, LoginTimeIsTheCurrentTimeInSeconds)
{
    // Reading the clock before and after the call gives bounds that hold even when the second
    // changes in between.
    const auto before = static_cast<uint32_t>(::time(nullptr));
    const uint32_t t = DvrLoginTime();
    const auto after = static_cast<uint32_t>(::time(nullptr));
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST(LoginAnswer, AcceptedAnswerFillsTheRecord)
{
    std::string a = answer(0, 0, 65, "KeepAlive:Device\r\nInterval:10\r\nInactive:3\r\n");
    a[1] = 1;
    a[2] = 1;
    a[10] = 4;
    a[3] = 0x60;
    a[11] = 7;
    a[20] = 1;
    a[23] = 9;
    a[31] = 0x08;
    Parsed p = parse(a);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(p.info.type, 31u);
    EXPECT_STREQ(p.info.szDevType, "QX_NVR_SERIAL");
    // 260 is 256 + 4: the 4 comes from byte 10 and the 256 from a separate high byte, so counts
    // above 255 are possible.
    EXPECT_EQ(p.info.channelcount, 260u);
    EXPECT_EQ(p.info.alarminputcount, 8u);
    EXPECT_EQ(p.info.alarmoutputcount, 3u);
    EXPECT_EQ(p.info.byte11, 7u);
    EXPECT_EQ(p.info.previewFlag, 1);
    EXPECT_EQ(p.info.byte28Zero, 1);
    EXPECT_EQ(p.info.deviceKeepsAlive, 1);
    // The timeout is Interval times Inactive, 10 x 3 = 30.
    EXPECT_EQ(p.info.keepAliveTimeout, 30);
    // The version is the upper half of byte 3: 0x60 gives 6.
    EXPECT_EQ(p.version, 6);
    EXPECT_EQ(p.bit3, 1);
    EXPECT_EQ(p.byte20, 1);
    EXPECT_EQ(p.byte23, 9);

    // Without the "Inactive:" line there is no product to form, so the device is not recorded as
    // keeping the connection alive at all, despite its "KeepAlive:Device" line.
    Parsed noInactive = parse(answer(0, 0, 65, "KeepAlive:Device\r\nInterval:10\r\n"));
    EXPECT_EQ(noInactive.info.deviceKeepsAlive, 0);
    EXPECT_EQ(noInactive.info.keepAliveTimeout, 0);
}

TEST(LoginAnswer, RefusalsAndChallenges)
{
    std::string wrong = answer(1, 0, 65);
    wrong[29] = 3;
    Parsed w = parse(wrong);
    EXPECT_EQ(w.ok, 0);
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(w.info.loginAttemptsLeft, 3u);

    Parsed locked = parse(answer(1, 4, 65, "LockLeftTime:120\r\n"));
    EXPECT_EQ(locked.ok, 0);
    EXPECT_EQ(locked.info.lockLeftTime, 120);
    Parsed noLock = parse(answer(1, 4, 65, "Other:1\r\n"));
    // A missing "LockLeftTime:" line gives -1, which a caller can tell apart from a lock with 0
    // left.
    EXPECT_EQ(noLock.info.lockLeftTime, -1);

    Parsed outright = parse(answer(0, 11, 65));
    EXPECT_EQ(outright.ok, 0) << "code 11 fails even with byte 8 = 0";

    std::string third = answer(1, 10, 65);
    // The value sits in bytes 21 and 22 and lies above 32767, so a signed 16-bit read would return
    // -27759.
    DvrPacket::SetU16(reinterpret_cast<uint8_t*>(third.data()) + 21, 37777);
    EXPECT_EQ(parse(third).third, 37777);

    // Code 14 is the exception among the refusals: byte 8 is 1, yet the parse succeeds, because
    // the answer carries the realm and random text for a further login step.
    Parsed ch = parse(answer(1, 14, 65, "Realm:Login to demo\r\nRandom:4242\r\n"), true);
    EXPECT_EQ(ch.ok, 1);
    EXPECT_STREQ(ch.challenge.szRealm, "Login to demo");
    EXPECT_STREQ(ch.challenge.szRandom, "4242");
}

// Byte 12 selects the type and byte 13 can refine it: 63 with 1 gives 30, 63 with 0 gives 29. For
// 254 the type comes from the "DeviceClass:" and "DeviceType:" lines behind the zero that ends the
// name. An unlisted device type falls back to the class text, as "OTHER" does to "DVR".
TEST(LoginAnswer, DeviceTypeTable)
{
    struct Row {
        uint8_t b12, b13;
        std::string body;
        int type;
        const char* name;
    } rows[] = {
        {0, 0, "", 10, "QXDVR_HB"},
        {63, 1, "", 30, "QX_SVR_BS"},
        {63, 0, "", 29, "QX_SVR_SERIAL"},
        {73, 4, "", 45, "QX_IVS_PC"},
        {73, 5, "", 0, ""},
        {13, 0, "", 25, "Unknown device type."},
        {77, 0, "", 51, "UDS"},
        {254, 0, std::string("name") + '\0' + "DeviceClass:NVS\r\nDeviceType:NVS-9000\r\n", 57, "NVS-9000"},
        {254, 0, std::string("name") + '\0' + "DeviceClass:IVS\r\nDeviceType:AB\r\n", 37, "AVS"},
        {254, 0, std::string("name") + '\0' + "DeviceClass:A\r\n", 55, "A"},
        {254, 0, std::string("name") + '\0' + "DeviceClass:DVR\r\nDeviceType:OTHER\r\n", 0, "DVR"},
        {254, 0, std::string("name") + '\0' + "DeviceClass:whatever\r\n", 0, "whatever"},
    };
    for (const Row& r : rows) {
        std::string a = answer(0, 0, r.b12, r.body, r.b13);
        int type = -1;
        char name[256];
        // The filled buffer and the -1 make sure that the empty name and type 0 expected in some
        // rows were really written.
        std::memset(name, 'z', sizeof name);
        device_get_login_dev_type(reinterpret_cast<unsigned char*>(a.data()), &type, name, static_cast<int>(a.size()));
        EXPECT_EQ(type, r.type) << int(r.b12) << "/" << int(r.b13);
        EXPECT_STREQ(name, r.name) << int(r.b12);
    }
    std::string named = answer(0, 0, 255, "MyBox");
    // The header now claims 3 body bytes although five follow, so the name must stop at "MyB". The
    // header's length counts here, not the size of the received data.
    named[4] = 3;
    int type = 0;
    char name[256];
    device_get_login_dev_type(reinterpret_cast<unsigned char*>(named.data()), &type, name, static_cast<int>(named.size()));
    EXPECT_EQ(type, 25);
    EXPECT_STREQ(name, "MyB");
}

TEST(LoginAnswer, CapabilityHelpers)
{
    EXPECT_EQ(alarminputCount(7, nullptr), 16);
    EXPECT_EQ(alarminputCount(0, nullptr), 8);
    EXPECT_EQ(alarminputCount(14, nullptr), 8);
    EXPECT_EQ(alarminputCount(12, nullptr), 4);
    EXPECT_EQ(alarmoutputCount(12, nullptr), 2);
    EXPECT_EQ(alarmoutputCount(3, nullptr), 3);
    // Both ends of the range 8 to 12 are included; the checks below cover the neighbours 7 and 13.
    for (int t = 8; t <= 12; ++t) EXPECT_EQ(transability(t), 1) << t;
    EXPECT_EQ(transability(13), 0);
    EXPECT_EQ(transability(7), 0);
    EXPECT_EQ(talkability(99), 1);
}

TEST(LoginAnswer, ShortOrNullInputIsRefused)
{
    afk_dvrdevice_info info{};
    int code, version, bit3, b1, b20;
    unsigned char b23;
    unsigned char a[32] = {0xB0};
    EXPECT_EQ(parse_login_respond(a, 0, info, &code, &version, &bit3, &b1, &b20, nullptr, nullptr, &b23, nullptr), 0);
    // 31 bytes is one short of a full header, the largest size that must be refused.
    EXPECT_EQ(parse_login_respond(a, 31, info, &code, &version, &bit3, &b1, &b20, nullptr, nullptr, &b23, nullptr), 0);
    EXPECT_EQ(parse_login_respond(nullptr, 32, info, &code, &version, &bit3, &b1, &b20, nullptr, nullptr, &b23, nullptr),
              0);
    // A body length beyond what was received reads only what is there.
    DvrPacket::SetU32(a + 4, 5000);
    EXPECT_EQ(parse_login_respond(a, 32, info, &code, &version, &bit3, &b1, &b20, nullptr, nullptr, &b23, nullptr), 1);
}

TEST(LoginAnswer, OnlyALoginAnswerIsParsed)
{
    // Other short answers that share the reply slot, all zero after their
    // command byte: none of them is an accepted login.
    for (uint8_t command : {0x00, 0x0B, 0xF1, 0xB4, 0xF6}) {
        SCOPED_TRACE(static_cast<int>(command));
        // With 0xB0 in front these bytes would be an accepted login, so the command byte alone has
        // to cause the refusal.
        std::string a = answer(0, 0, 65);
        a[0] = static_cast<char>(command);
        Parsed p = parse(a, true);
        EXPECT_EQ(p.ok, 0);
        EXPECT_EQ(p.code, kNotALoginAnswer);
    }
}

TEST(LoginAnswer, KeepAliveFiguresAreBounded)
{
    // The device's "Interval:" and "Inactive:" figures, multiplied in 64 bits
    // and held to what the millisecond tick counter can measure (4,294,967 s).
    struct Case {
        const char* interval;
        const char* inactive;
        int32_t timeout;
    } cases[] = {
        {"10", "3", 30},           {" 7", "2", 14},        {"99999999", "99999999", 4294967},
        {"2147483647", "2", 4294967}, {"60", "61", 3660},  {"-5", "3", 0},
        {"x", "3", 0},             {"0", "100", 0},        {"3600", "1", 3600},
        {"1", "3601", 3601},       {"2147", "2000", 4294000}, {"4294968", "1", 4294967},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + " x " + c.inactive);
        Parsed p = parse(answer(0, 0, 65, std::string("KeepAlive:Device\r\nInterval:") + c.interval +
                                              "\r\nInactive:" + c.inactive + "\r\n"));
        ASSERT_EQ(p.ok, 1);
        // The flag is set even where the timeout is 0, so code that uses the timeout must handle 0
        // by itself.
        EXPECT_EQ(p.info.deviceKeepsAlive, 1);
        EXPECT_EQ(p.info.keepAliveTimeout, c.timeout);
    }
}

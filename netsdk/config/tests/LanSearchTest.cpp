// The LAN device search: answers of both forms decoded into results (the
// old binary form with its extension and text, the "QXIP" JSON form), length
// fields that lie, a count-bounded run of damaged datagrams, and a search
// through the exported functions inside two network namespaces the test
// makes itself, answered by the demo device's responder.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "netsdk/config/DevLanSearch.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoLan.h"
#include "tools/testsupport/NetnsPair.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Stores v with its low byte first, whatever the host's byte order: 88 becomes 58 00 00 00. The
// string must already reach at + 4, because nothing here makes it grow.
void put32(std::string& s, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void put16(std::string& s, std::size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}
void putIp(std::string& s, std::size_t at, const char* ip)
{
    in_addr a{};
    ::inet_pton(AF_INET, ip, &a);
    std::memcpy(s.data() + at, &a, 4);
}

// An old-form answer: header, 88-byte block, extension and text.
std::string oldAnswer(const std::string& extension, const std::string& text, uint8_t flag = 2)
{
    // 32 bytes of header and 88 of block. The offsets below count from the start of the datagram,
    // so 56 is byte 24 of the block.
    std::string d(120, '\0');
    d[0] = static_cast<char>(0xB3);
    // The extension's length travels in a single byte, so an extension passed here must stay below
    // 256 bytes; the text's length has 16 bits at offset 20.
    d[2] = static_cast<char>(extension.size());
    put32(d, 4, 88);
    put16(d, 20, static_cast<uint16_t>(text.size()));
    // With the default of 2 the decoder reports the addresses and ports; with 1 it leaves them
    // empty although the bytes are still filled in.
    d[16] = static_cast<char>(flag);
    putIp(d, 56, "192.168.1.108");
    putIp(d, 60, "255.255.255.0");
    putIp(d, 64, "192.168.1.1");
    d[78] = 7;
    put16(d, 94, 8080);
    put16(d, 98, 37777);
    return d + extension + text;
}

// Builds a JSON-form datagram: a 32-byte header followed by the body. The head and bodyLength
// arguments let a test announce lengths that differ from the real ones. UINT32_MAX stands for the
// true body length, so the largest false value a caller can announce is 0xFFFFFFFE. The field at
// offset 16 keeps the true size in either case.
std::string qxip(const std::string& body, uint32_t head = 32, uint32_t bodyLength = UINT32_MAX)
{
    std::string d(32, '\0');
    put32(d, 0, head);
    std::memcpy(d.data() + 4, "QXIP", 4);
    put32(d, 16, static_cast<uint32_t>(body.size()));
    put32(d, 24, bodyLength == UINT32_MAX ? static_cast<uint32_t>(body.size()) : bodyLength);
    return d + body;
}

// Collects the results of one datagram in the order the decoder delivers them. The callback refers
// to a local vector, which works because the decoder calls it before returning. An empty vector
// means the datagram was refused or held no address.
std::vector<DEVICE_NET_INFO_EX> decode(const std::string& d)
{
    std::vector<DEVICE_NET_INFO_EX> out;
    CLanSearch::DecodeDatagram(reinterpret_cast<const unsigned char*>(d.data()), d.size(),
                               [&out](DEVICE_NET_INFO_EX& r) { out.push_back(r); });
    return out;
}

const std::string kMac = "00:11:22:33:44:55";  // 17 characters

}  // namespace

TEST(LanSearchDecode, TheOldFormAndItsLength)
{
    const std::string d = oldAnswer(kMac + "IPC-HDW", "SerialNo:4A01234PAZ\r\nOther:1\r\n");
    auto r = decode(d);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].iIPVersion, 4);
    EXPECT_STREQ(r[0].szIP, "192.168.1.108");
    EXPECT_STREQ(r[0].szSubmask, "255.255.255.0");
    EXPECT_STREQ(r[0].szGateway, "192.168.1.1");
    EXPECT_EQ(r[0].nPort, 37777);
    EXPECT_EQ(r[0].nHttpPort, 8080);
    EXPECT_EQ(r[0].byManuFactory, 7);
    EXPECT_STREQ(r[0].szMac, kMac.c_str());
    EXPECT_STREQ(r[0].szDeviceType, "IPC-HDW");
    EXPECT_STREQ(r[0].szDetailType, "IPC-HDW");
    EXPECT_STREQ(r[0].szSerialNo, "4A01234PAZ");
    // For an old-form answer verifyData begins with the 88-byte block copied unchanged, starting
    // right after the 32-byte header.
    EXPECT_EQ(std::memcmp(r[0].verifyData, d.data() + 32, 88), 0);

    // One byte more or less than header + block + extension + text: nothing.
    EXPECT_TRUE(decode(d + "x").empty());
    EXPECT_TRUE(decode(d.substr(0, d.size() - 1)).empty());
    std::string wrongBlock = d;
    // The datagram still carries 88 block bytes, so announcing 87 makes the sum of the parts one
    // less than the real length.
    put32(wrongBlock, 4, 87);
    EXPECT_TRUE(decode(wrongBlock).empty());
}

// The first 17 characters are the MAC and the rest is the type, accepted up to 31 characters. A
// rest of 32 is dropped entirely, not cut, and an extension shorter than a MAC gives neither text.
// The device is reported in every one of these cases.
TEST(LanSearchDecode, TheExtensionDecidesTheMacAndTypeTexts)
{
    struct Case {
        std::string extension;
        std::string mac;
        std::string type;
    } cases[] = {
        {kMac, kMac, ""},                                      // 17: the MAC only
        {kMac + "T", kMac, "T"},                               // 18
        {kMac + std::string(31, 'D'), kMac, std::string(31, 'D')},  // 48
        {kMac + std::string(32, 'D'), kMac, ""},               // 49: no type
        {"short", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        auto r = decode(oldAnswer(c.extension, ""));
        ASSERT_EQ(r.size(), 1u) << c.extension.size();
        EXPECT_EQ(std::string(r[0].szMac), c.mac) << c.extension.size();
        EXPECT_EQ(std::string(r[0].szDeviceType), c.type) << c.extension.size();
        EXPECT_EQ(std::string(r[0].szDetailType), c.type) << c.extension.size();
    }
}

TEST(LanSearchDecode, AddressesOnlyWithTheirFlagAndIPv6Entries)
{
    auto r = decode(oldAnswer(kMac, "", 1));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].szIP, "");
    EXPECT_STREQ(r[0].szGateway, "");
    EXPECT_EQ(r[0].nPort, 0);

    // Each entry with an address adds an IPv6 result after the IPv4 one. The third entry has an
    // empty address and adds none, hence three results. The added ones repeat the MAC, serial
    // number and port of the first, but their subnet mask is cleared.
    const std::string text = "SerialNo:SN6\r\nIPv6Addr:fe80::1/64;gateway:fe80::fffe\r\n"
                             "IPv6Addr:2001:db8::7/64;gateway:2001:db8::1\r\nIPv6Addr:;gateway:x\r\n";
    r = decode(oldAnswer(kMac, text));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].iIPVersion, 4);
    EXPECT_EQ(r[1].iIPVersion, 6);
    EXPECT_STREQ(r[1].szIP, "fe80::1/64");
    EXPECT_STREQ(r[1].szGateway, "fe80::fffe");
    EXPECT_STREQ(r[1].szSubmask, "");
    EXPECT_STREQ(r[1].szSerialNo, "SN6");
    EXPECT_STREQ(r[1].szMac, kMac.c_str());
    EXPECT_EQ(r[1].nPort, 37777);
    EXPECT_STREQ(r[2].szIP, "2001:db8::7/64");
    EXPECT_STREQ(r[2].szGateway, "2001:db8::1");
}

TEST(LanSearchDecode, TheJsonForm)
{
    const std::string body =
        R"({"mac":"aa:bb:cc:dd:ee:ff","method":"client.notifyDevInfo","params":{"deviceInfo":{)"
        R"("DeviceClass":"Not deal!","DeviceType":"NVR4108","SerialNo":"SN-J","Version":"4.0","MachineName":"gate",)"
        R"("Definition":"HIGH","Port":37777,"HttpPort":80,"VideoInputChannels":8,"AlarmOutputChannels":2,)"
        R"("IPv4Address":{"IPAddress":"10.0.0.5","SubnetMask":"255.0.0.0","DefaultGateway":"10.0.0.1","DhcpEnable":true},)"
        R"("IPv6Address":{"IPAddress":"fd00::5","DefaultGateway":"fd00::1","DhcpEnable":false}}}})";
    // One body with both address objects gives two results, IPv4 first. The device's own details
    // are read once and appear in both.
    auto r = decode(qxip(body));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].iIPVersion, 4);
    EXPECT_STREQ(r[0].szIP, "10.0.0.5");
    EXPECT_STREQ(r[0].szSubmask, "255.0.0.0");
    EXPECT_STREQ(r[0].szGateway, "10.0.0.1");
    EXPECT_EQ(r[0].bDhcpEn, 1);
    EXPECT_STREQ(r[0].szDeviceType, "NVR4108");  // "Not deal!" gives way to the type
    EXPECT_STREQ(r[0].szDetailType, "NVR4108");
    EXPECT_STREQ(r[0].szMac, "aa:bb:cc:dd:ee:ff");
    // JSON results carry this fixed word where old-form results carry the raw block; Found::has
    // tells the two forms apart by it.
    EXPECT_STREQ(r[0].verifyData, "Multicast");
    EXPECT_STREQ(r[0].szSerialNo, "SN-J");
    EXPECT_STREQ(r[0].szDevSoftVersion, "4.0");
    EXPECT_STREQ(r[0].szDevName, "gate");
    EXPECT_EQ(r[0].byDefinition, 2);
    EXPECT_EQ(r[0].nPort, 37777);
    EXPECT_EQ(r[0].nHttpPort, 80);
    EXPECT_EQ(r[0].wVideoInputCh, 8);
    EXPECT_EQ(r[0].wAlarmOutputCh, 2);
    EXPECT_EQ(r[1].iIPVersion, 6);
    EXPECT_STREQ(r[1].szIP, "fd00::5");
    EXPECT_STREQ(r[1].szGateway, "fd00::1");
    EXPECT_STREQ(r[1].szSubmask, "255.0.0.0");  // kept from the IPv4 result
    EXPECT_EQ(r[1].bDhcpEn, 0);

    // Another method: nothing; no method: decoded; no address: nothing.
    EXPECT_TRUE(decode(qxip(R"({"method":"client.other","params":{"deviceInfo":{"IPv4Address":{}}}})")).empty());
    // The presence of the address object is what counts: an empty one still yields a result. The
    // next check shows that the method name is compared without regard to case.
    EXPECT_EQ(decode(qxip(R"({"params":{"deviceInfo":{"IPv4Address":{}}}})")).size(), 1u);
    EXPECT_EQ(decode(qxip(R"({"method":"CLIENT.NOTIFYDEVINFO","params":{"deviceInfo":{"IPv4Address":{}}}})")).size(), 1u);
    EXPECT_TRUE(decode(qxip(R"({"params":{"deviceInfo":{"SerialNo":"x"}}})")).empty());
    EXPECT_TRUE(decode(qxip("{not json")).empty());
    // A text longer than its member is cut and terminated.
    auto longName = decode(qxip(R"({"params":{"deviceInfo":{"MachineName":")" + std::string(100, 'n') +
                                R"(","IPv4Address":{}}}})"));
    ASSERT_EQ(longName.size(), 1u);
    // 100 characters come back as 63, leaving room for the terminator.
    EXPECT_EQ(std::string(longName[0].szDevName), std::string(63, 'n'));
}

// Each false length must be refused without trusting a 32-bit sum. The body has 44 bytes, so the
// honest datagram has 76. In the first case 0xFFFFFFF0 + 92 wraps to exactly 76, so a check of the
// wrapped sum against the real length would pass. The next two wrap to 30 and 0.
TEST(LanSearchDecode, LengthFieldsThatWrapAreRefused)
{
    const std::string body = R"({"params":{"deviceInfo":{"IPv4Address":{}}}})";
    // Header and body lengths whose 32-bit sum wraps to a small number.
    EXPECT_TRUE(decode(qxip(body, 0xFFFFFFF0u, static_cast<uint32_t>(body.size()) + 0x10u + 32u)).empty());
    EXPECT_TRUE(decode(qxip(body, 32, 0xFFFFFFFEu)).empty());
    EXPECT_TRUE(decode(qxip(body, 0x80000000u, 0x80000000u)).empty());
    // No wrap here: the header simply announces 77 bytes where 76 arrived.
    EXPECT_TRUE(decode(qxip(body, 32, static_cast<uint32_t>(body.size()) + 1)).empty());
    // The same body with true lengths is accepted, so the refusals above come from the lengths
    // alone.
    EXPECT_EQ(decode(qxip(body)).size(), 1u);
    // 31 bytes are one short of a header; an empty datagram has no first byte to look at either.
    EXPECT_TRUE(decode(std::string(31, '\xB3')).empty());
    EXPECT_TRUE(decode(std::string()).empty());
}

// Damaged datagrams by count: bytes changed at random, the length fields set
// to values near the ends of their range. Nothing may read past a datagram
// (the sanitizers judge) and every result is terminated.
TEST(LanSearchDecode, DamagedDatagramsByCount)
{
    constexpr int kRuns = 4000;
    const std::vector<std::string> seeds = {
        oldAnswer(kMac + "IPC", "SerialNo:S\r\nIPv6Addr:fe80::1;gateway:fe80::2\r\n"),
        qxip(R"({"method":"client.notifyDevInfo","params":{"deviceInfo":{"Vendor":"Private","IPv4Address":{"IPAddress":"1.2.3.4"},"IPv6Address":{}}}})"),
    };
    // Offsets 2, 4 and 20 hold the old form's extension, block and text lengths; 0 and 24 hold the
    // JSON form's header and body lengths.
    const std::size_t lengthFields[] = {0, 2, 4, 20, 24};
    // The small values sit on and beside the real sizes: 32 for a header, 88 for the block, 120
    // for both. The large ones provoke wrapping: 0xFFFFFFE0 + 32 is 0.
    const uint32_t edges[] = {0, 1, 31, 32, 88, 119, 120, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFE0u, 0xFFFFFFFFu};
    // The fixed seed makes the generator give the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(40);
    int results = 0;
    for (int run = 0; run < kRuns; ++run) {
        // Runs alternate between the two seeds, so both forms get the same number of damaged
        // copies.
        std::string d = seeds[static_cast<std::size_t>(run) % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            switch (random() % 4) {
            case 0: d[random() % d.size()] = static_cast<char>(random()); break;
            case 1: {
                const std::size_t at = lengthFields[random() % std::size(lengthFields)];
                put32(d, at, edges[random() % std::size(edges)]);
                break;
            }
            // The new length lies between 0 and seven bytes more than before, with any growth
            // filled by zeros.
            case 2: d.resize(random() % (d.size() + 8), '\0'); break;
            default: d.push_back(static_cast<char>(random())); break;
            }
            // A cut may leave nothing, and the next change takes a remainder by d.size(), which
            // must not be zero.
            if (d.empty()) d.push_back('\xB3');
        }
        // Exactly as long as the datagram: a copy the sanitizers fence.
        std::vector<unsigned char> bytes(d.begin(), d.end());
        CLanSearch::DecodeDatagram(bytes.data(), bytes.size(), [&results](DEVICE_NET_INFO_EX& r) {
            ++results;
            // strnlen returns the full array size when it finds no terminator, so a smaller value
            // proves there is one. A failed ASSERT leaves only this callback, and the remaining
            // runs go on.
            ASSERT_LT(::strnlen(r.szIP, sizeof r.szIP), sizeof r.szIP);
            ASSERT_LT(::strnlen(r.szSerialNo, sizeof r.szSerialNo), sizeof r.szSerialNo);
            ASSERT_LT(::strnlen(r.szDeviceType, sizeof r.szDeviceType), sizeof r.szDeviceType);
        });
    }
    // Without this the test would also pass if every damaged datagram were refused and no result
    // was ever checked.
    EXPECT_GT(results, 0);
}

namespace {

// Gathers the results of a running search. The mutex is needed because the callback may add a
// result while the test is looking through the list.
struct Found {
    std::mutex mutex;
    std::vector<DEVICE_NET_INFO_EX> results;
    // Static, so that it fits the plain function pointer of the exported call; the user pointer
    // brings the object back. The record is copied, so nothing depends on info after the call.
    static void callback(DEVICE_NET_INFO_EX* info, void* user)
    {
        auto* f = static_cast<Found*>(user);
        std::lock_guard<std::mutex> lock(f->mutex);
        f->results.push_back(*info);
    }
    // True once at least one result of the wanted form has arrived: has(true) looks for the JSON
    // form by its word in verifyData, has(false) for any other.
    bool has(bool multicast)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& r : results)
            if ((std::strcmp(r.verifyData, "Multicast") == 0) == multicast) return true;
        return false;
    }
    // Returns a copy made under the lock, so the caller can loop over it while further results
    // arrive.
    std::vector<DEVICE_NET_INFO_EX> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
};

}  // namespace

TEST(LanSearch, TheExportedSearchFindsTheDeviceBothWays)
{
    talvo::test::NetnsPair ns;
    // Where the namespaces cannot be set up the test is skipped with the reason instead of
    // failing.
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    constexpr const char* kA = "10.201.0.1";
    constexpr const char* kB = "10.201.0.2";
    talvo::demo::LanOptions options;
    options.address = kB;
    talvo::demo::DemoLanResponder device(options);
    bool started = false;
    // A socket belongs to the network namespace it is created in, so the responder has to start
    // inside B and the search inside A. The responder's own success is kept apart in started,
    // since runInB reports separately.
    ASSERT_TRUE(ns.runInB([&] { started = device.start(); }));
    ASSERT_TRUE(started);
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);

    // The search keeps a pointer to this object, so it must outlive every callback.
    Found found;
    LLONG first = 0, second = 0;
    ASSERT_TRUE(ns.runInA([&] { first = CLIENT_StartSearchDevices(Found::callback, &found, const_cast<char*>(kA)); }));
    ASSERT_NE(first, 0) << std::hex << CLIENT_GetLastError();
    // Waits until the device has been found by both forms, since the answers may come in either
    // order.
    EXPECT_TRUE(talvo::test::waitFor([&] { return found.has(false) && found.has(true); }));
    for (const DEVICE_NET_INFO_EX& r : found.all()) {
        EXPECT_EQ(r.iIPVersion, 4);
        EXPECT_STREQ(r.szIP, kB);
        EXPECT_STREQ(r.szSerialNo, options.serial.c_str());
        EXPECT_EQ(r.nPort, options.servicePort);
    }
    // One search sends the multicast request once. This must be checked before the second start,
    // which may send another.
    ASSERT_EQ(device.multicastRequests().size(), 1u);
    EXPECT_EQ(device.multicastRequests()[0], "{\"method\":\"QXDiscover.search\",\"params\":{\"mac\":\"\"}}\n");

    // A second start stops the first; the old handle no longer stops anything.
    ASSERT_TRUE(ns.runInA([&] { second = CLIENT_StartSearchDevices(Found::callback, &found, const_cast<char*>(kA)); }));
    ASSERT_NE(second, 0);
    // The new search may get the same handle value as the old one. If so, this call stops the
    // running search and the stop below returns 0; if the values differ, the old handle is refused
    // and the stop below succeeds.
    EXPECT_EQ(CLIENT_StopSearchDevices(first), first == second ? 1 : 0);
    if (first != second) {
        EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    }
    EXPECT_EQ(CLIENT_StopSearchDevices(second), first == second ? 0 : 1);
    // A search without a callback is refused with a zero handle, so there is nothing to stop
    // afterwards.
    EXPECT_EQ(CLIENT_StartSearchDevices(nullptr, nullptr, const_cast<char*>(kA)), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    CLIENT_Cleanup();
}

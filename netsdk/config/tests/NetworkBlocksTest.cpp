// The basic network block (type 2) between its bytes and the network
// record, and the baud table of the serial lines.
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"

#include <array>
#include <cstring>

namespace {

using Block = std::array<unsigned char, devconfig::kNetworkBlockSize>;

// Stores the low byte first: 4440 is 0x1158, so offset 44 gets 0x58 and offset 45 gets 0x11. The
// array index is not checked, so at + 1 must stay inside the block.
void put16(Block& b, int at, uint16_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put4(Block& b, int at, int a, int c, int d, int e)
{
    b[at] = static_cast<unsigned char>(a);
    b[at + 1] = static_cast<unsigned char>(c);
    b[at + 2] = static_cast<unsigned char>(d);
    b[at + 3] = static_cast<unsigned char>(e);
}

// A golden block: every row's bytes set, the rest 0xA5.
Block golden()
{
    Block b;
    // The non-zero fill makes a stray write visible: a gap byte that is cleared or overwritten no
    // longer compares equal to 0xA5.
    b.fill(0xA5);
    // Twelve letters and three zeros fill the name's bytes 8 to 22.
    std::memcpy(b.data() + 8, "recorder-one\0\0\0", 15);
    // Byte 23 follows the name directly and is neither zero nor the fill, so a name that uses all
    // 15 bytes finds no terminator here.
    b[23] = 0x5A;
    put4(b, 24, 192, 168, 1, 108);
    put4(b, 28, 255, 255, 255, 0);
    put4(b, 32, 192, 168, 1, 1);
    put4(b, 36, 10, 0, 0, 36);
    put4(b, 40, 10, 0, 0, 40);
    put16(b, 44, 4440);
    b[47] = 0xA5;  // bit 0 set: multicast on
    put4(b, 48, 10, 0, 0, 48);
    put16(b, 52, 5252);
    put4(b, 56, 10, 0, 0, 56);
    put16(b, 60, 6060);
    put16(b, 62, 80);
    put16(b, 64, 6464);
    put16(b, 66, 37777);
    put16(b, 68, 10);
    put16(b, 70, 443);
    put16(b, 72, 37778);
    put4(b, 76, 239, 255, 42, 42);
    put16(b, 80, 36666);
    b[84] = 1;
    return b;
}

}  // namespace

TEST(NetworkBlock, GoldenRowsIntoTheRecord)
{
    const Block b = golden();
    QXDEV_NET_CFG cfg{};
    devconfig::NetworkFromBlock(b, cfg);
    EXPECT_STREQ(cfg.szHostName, "recorder-one");
    EXPECT_EQ(cfg.wHttpPort, 80);
    EXPECT_EQ(cfg.wServicePort, 6464);
    EXPECT_EQ(cfg.wTcpPort, 37777);
    EXPECT_EQ(cfg.wMaxConnections, 10);
    EXPECT_EQ(cfg.wSslPort, 443);
    EXPECT_EQ(cfg.wUdpPort, 37778);
    EXPECT_STREQ(cfg.stEthernet[0].szIP, "192.168.1.108");
    EXPECT_STREQ(cfg.stEthernet[0].szSubnetMask, "255.255.255.0");
    EXPECT_STREQ(cfg.stEthernet[0].szGateway, "192.168.1.1");
    EXPECT_EQ(cfg.stEthernet[0].bySpeedDuplex, 5);
    EXPECT_EQ(cfg.stEthernet[0].byFlags, 1);
    EXPECT_EQ(cfg.stEthernet[0].byDefault, 1);
    EXPECT_EQ(cfg.stEthernet[0].byKind, 0);
    EXPECT_STREQ(cfg.stAuxHost.szAddress, "10.0.0.36");
    EXPECT_STREQ(cfg.stRemoteHost[0].szAddress, "10.0.0.40");
    EXPECT_EQ(cfg.stRemoteHost[0].wPort, 4440);
    EXPECT_EQ(cfg.stRemoteHost[0].byEnable, 1);
    EXPECT_STREQ(cfg.stRemoteHost[1].szAddress, "10.0.0.56");
    EXPECT_EQ(cfg.stRemoteHost[1].wPort, 6060);
    // Record order is not block order: host 1 comes from offsets 56 and 60, host 2 from the
    // earlier 48 and 52.
    EXPECT_STREQ(cfg.stRemoteHost[2].szAddress, "10.0.0.48");
    EXPECT_EQ(cfg.stRemoteHost[2].wPort, 5252);
    EXPECT_STREQ(cfg.stRemoteHost[3].szAddress, "239.255.42.42");
    EXPECT_EQ(cfg.stRemoteHost[3].wPort, 36666);
    // Comes from bit 0 of byte 47, which lies far from this host's address at 76.
    EXPECT_EQ(cfg.stRemoteHost[3].byEnable, 1);

    // A zero address reads as "0.0.0.0"; a full 15-byte host name whole.
    Block z = b;
    put4(z, 56, 0, 0, 0, 0);
    std::memcpy(z.data() + 8, "abcdefghijklmno", 15);
    QXDEV_NET_CFG zc{};
    devconfig::NetworkFromBlock(z, zc);
    EXPECT_STREQ(zc.stRemoteHost[1].szAddress, "0.0.0.0");
    EXPECT_STREQ(zc.szHostName, "abcdefghijklmno");
}

TEST(NetworkBlock, WritingBackUnchangedKeepsEveryByteAndChangesOnlyTheRows)
{
    const Block b = golden();
    QXDEV_NET_CFG cfg{};
    devconfig::NetworkFromBlock(b, cfg);
    // The writer updates a block in place, so it starts from the device's bytes and not from an
    // empty block.
    Block out = b;
    devconfig::NetworkIntoBlock(cfg, out);
    EXPECT_EQ(out, b);

    // Changed members change only their bytes.
    std::strcpy(cfg.szHostName, "second");
    cfg.wTcpPort = 0x1234;
    cfg.stRemoteHost[3].byEnable = 0;
    std::strcpy(cfg.stRemoteHost[2].szAddress, "1.2.3.4");
    std::strcpy(cfg.stEthernet[0].szIP, "172.16.0.9");
    out = b;
    devconfig::NetworkIntoBlock(cfg, out);
    Block want = b;
    // The whole name field is cleared before the new text: "second" takes 6 bytes and the other 9
    // must be zero, or the end of "recorder-one" would remain.
    std::memset(want.data() + 8, 0, 15);
    std::memcpy(want.data() + 8, "second", 6);
    put16(want, 66, 0x1234);
    // Only bit 0 goes: 0xA5 becomes 0xA4 and the other seven bits stay.
    want[47] = 0xA4;
    put4(want, 48, 1, 2, 3, 4);
    put4(want, 24, 172, 16, 0, 9);
    EXPECT_EQ(out, want);
}

TEST(NetworkBlock, EmptyAddressesAndCardKindsKeepTheDevicesBytes)
{
    Block a5;
    a5.fill(0xA5);
    QXDEV_NET_CFG cfg{};  // every address empty, every port 0
    cfg.stEthernet[0].byKind = 3;
    std::strcpy(cfg.stEthernet[0].szIP, "1.1.1.1");  // not kind 0: not written
    cfg.stEthernet[1].byKind = 3;
    Block out = a5;
    devconfig::NetworkIntoBlock(cfg, out);
    Block want = a5;
    std::memset(want.data() + 8, 0, 15);  // the host name: empty
    // These six ports are written even when 0. The ports at 44, 52, 60 and 80 belong to hosts with
    // an address, and an empty address leaves both untouched.
    for (int at : {62, 64, 66, 68, 70, 72}) put16(want, at, 0);
    // The enable bit is written although host 3's address is empty.
    want[47] = 0xA4;
    EXPECT_EQ(out, want);

    // Card 1 of kind 0 gives the address when card 0 is of another kind; a
    // long host name is cut to 15 bytes, byte 23 kept.
    std::strcpy(cfg.stEthernet[1].szIP, "10.1.2.3");
    std::strcpy(cfg.stEthernet[1].szSubnetMask, "255.0.0.0");
    std::strcpy(cfg.stEthernet[1].szGateway, "10.0.0.1");
    cfg.stEthernet[1].byKind = 0;
    std::memcpy(cfg.szHostName, "0123456789abcdef", 16);  // unterminated
    out = a5;
    devconfig::NetworkIntoBlock(cfg, out);
    put4(want, 24, 10, 1, 2, 3);
    put4(want, 28, 255, 0, 0, 0);
    put4(want, 32, 10, 0, 0, 1);
    std::memcpy(want.data() + 8, "0123456789abcde", 15);
    EXPECT_EQ(out, want);
    EXPECT_EQ(out[23], 0xA5);

    // A block shorter than 88 bytes is left alone.
    std::array<unsigned char, 40> shortBlock;
    shortBlock.fill(0xA5);
    devconfig::NetworkIntoBlock(cfg, shortBlock);
    for (unsigned char c : shortBlock) EXPECT_EQ(c, 0xA5);
}

TEST(BaudTable, BothWaysAndUnknownValuesRefused)
{
    const int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // The position in the list is the index, and each pair is checked in both directions; 9600
    // stands at index 5.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(devconfig::BaudRateOfIndex(i), rates[i]);
        EXPECT_EQ(devconfig::BaudIndexOfRate(static_cast<uint32_t>(rates[i])), i);
    }
    EXPECT_EQ(devconfig::BaudIndexOfRate(9600), 5);
    EXPECT_EQ(devconfig::BaudIndexOfRate(14400), -1);  // not a rate of the table
    EXPECT_EQ(devconfig::BaudIndexOfRate(5), -1);      // an index is not a rate
    EXPECT_EQ(devconfig::BaudRateOfIndex(12), -1);
    EXPECT_EQ(devconfig::BaudRateOfIndex(-1), -1);
}

/*
 * Checks the helpers around the proxy: the texts for its states, the form and level of its log
 * lines, the byte buffer and the starting values of a debug record. Each test builds its own
 * objects, so the order of the tests does not matter. The print level is the one setting changed
 * outside a test, and that test puts it back. Expected texts are compared letter for letter, so a
 * changed spelling in a table must be changed here too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Infra3/PrintLog.h"
#include "p2p/tou/Proxy/ByteBuffer.h"
#include "p2p/tou/Proxy/DebugPtcp.h"
#include "p2p/tou/Proxy/ProxyLog.h"
#include "p2p/tou/Proxy/ProxyState.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Tou;

TEST(StateNames, NamesOfEveryTable)
{
    EXPECT_EQ(state2String(ChannelStateIceSuccess), "direct channel Ice Sucess");
    EXPECT_EQ(state2String(SessionStateConnSuccess), "Session Conn Sucess");
    EXPECT_EQ(state2String(RelayChannelStateIceWaitConfig), "relay channel IceWaitConfig");
    EXPECT_EQ(state2String(RelayChannelStateDisconnect), "relay channel Disconnect");
    EXPECT_STREQ(CStateHelp::name(ProxyStateOnline), "Proxy Online");
    EXPECT_STREQ(CStateHelp::name(P2PChannelStateNonExist), "p2p channel NonExist");
    EXPECT_STREQ(CStateHelp::name(P2PStateOnline), "p2p client Online");
    // A value outside the table gives a null pointer, so a caller must check before using the
    // result as text.
    EXPECT_EQ(CStateHelp::name(static_cast<ProxyState>(9)), nullptr);
    EXPECT_EQ(CStateHelp::instance(), CStateHelp::instance());
}

TEST(StateNames, StatesWithoutNames)
{
    // The overload with a buffer reports an unnamed state by returning false and keeps the old
    // contents; the one returning a string gives a fixed text instead.
    char out[32] = "untouched";
    EXPECT_FALSE(state2String(static_cast<SessionState>(5), out, sizeof out));
    EXPECT_FALSE(state2String(static_cast<RelayChannelState>(14), out, sizeof out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(state2String(static_cast<SessionState>(5)), "unkown state");
    EXPECT_EQ(state2String(static_cast<ChannelState>(13)), "unkown state");
}

// A name as long as the buffer or longer is cut and still terminated (an
// unterminated one is read past the buffer); a size of 0 writes nothing.
TEST(StateNames, LongNamesAreCutAndTerminated)
{
    char out[8];
    // Filling with 'x' leaves no stray zero that could hide a missing terminator. Eight bytes hold
    // seven characters, so the cut falls after the space.
    std::memset(out, 'x', sizeof out);
    ASSERT_TRUE(state2String(ChannelStateDisconnect, out, sizeof out));
    EXPECT_STREQ(out, "direct ");
    char exact[13];  // "Session Init" has 12 characters
    ASSERT_TRUE(state2String(SessionStateInit, exact, sizeof exact));
    EXPECT_STREQ(exact, "Session Init");
    char one[12];
    ASSERT_TRUE(state2String(SessionStateInit, one, sizeof one));
    EXPECT_STREQ(one, "Session Ini");
    std::memset(one, 'x', sizeof one);
    // True means that the state has a name, not that anything was written.
    EXPECT_TRUE(state2String(SessionStateInit, one, 0));
    EXPECT_EQ(one[0], 'x');
}

// A short name fills the rest of the caller's buffer with zeros.
TEST(StateNames, ShortNameClearsTheRestOfTheBuffer)
{
    char out[32];
    std::memset(out, 'x', sizeof out);
    ASSERT_TRUE(state2String(SessionStateInit, out, sizeof out));
    EXPECT_STREQ(out, "Session Init");
    // Starts at index 12, the terminator itself, and runs to byte 31.
    for (size_t i = std::strlen("Session Init"); i < sizeof out; ++i) EXPECT_EQ(out[i], '\0') << "byte " << i;
}

TEST(ProxyLog, LineCarriesTagFileAndLine)
{
    const int before = Talvo::Infra::getPrintLogLevel();
    // 6 is the highest level the mapping test below expects, so neither line should be filtered
    // out.
    Talvo::Infra::setPrintLogLevel(6);
    const std::string out = talvo::test::captureStdout([] {
        ProxyLogPrintFull("/x/y/PhonyTcp.cpp", 42, "fn", ProxyLogLevelError,
                          "state %d", 3);
        ProxyLogPrintFull("C:\\p\\Ptcp.cpp", 7, "fn", ProxyLogLevelDebug, "dbg");
    });
    Talvo::Infra::setPrintLogLevel(before);
    EXPECT_NE(out.find("[libTouProxy.a] error <PhonyTcp.cpp:42>state 3"), std::string::npos) << out;
    EXPECT_NE(out.find("[libTouProxy.a] debug <Ptcp.cpp:7>dbg"), std::string::npos) << out;
    // The function name is accepted but not printed. The search covers the whole captured output,
    // so no other text in it may contain "fn".
    EXPECT_EQ(out.find("fn"), std::string::npos);
}

TEST(ProxyLog, LevelMapping)
{
    EXPECT_EQ(proxyLevelToLogLevel(0), 2);
    EXPECT_EQ(proxyLevelToLogLevel(1), 3);
    EXPECT_EQ(proxyLevelToLogLevel(2), 5);
    // The mapping does not rise steadily: 2 gives 5 but 3 gives 4. An out-of-range value such as
    // 17 also gives 4.
    EXPECT_EQ(proxyLevelToLogLevel(3), 4);
    EXPECT_EQ(proxyLevelToLogLevel(4), 6);
    EXPECT_EQ(proxyLevelToLogLevel(17), 4);
}

// Capacity 4096, read 4000, write 4096: one more byte moves the 96 unread
// bytes to the front without growing.
TEST(CByteBuffer, ReserveCompactsBeforeGrowing)
{
    CByteBuffer b;
    unsigned char* start = b.reserveWriteBuffer(4096);
    ASSERT_NE(start, nullptr);
    for (unsigned i = 0; i < 4096; ++i) start[i] = static_cast<unsigned char>(i);
    ASSERT_TRUE(b.consume(4000));
    unsigned char* p = b.reserveWriteBuffer(1);
    EXPECT_EQ(b.capacity(), 4096u);
    EXPECT_EQ(b.readPosition(), 0u);
    // Reserving already counts the byte as written: 96 moved bytes plus 1 is 97, and the returned
    // pointer is at offset 96.
    EXPECT_EQ(b.writePosition(), 97u);
    EXPECT_EQ(p, b.readPointer() + 96);
    unsigned char v = 0;
    ASSERT_TRUE(b.readUInt8(&v));
    // 4000 modulo 256 is 160, the first unread byte, which shows that the move kept the contents.
    EXPECT_EQ(v, static_cast<unsigned char>(4000));
    EXPECT_EQ(b.compactions(), 1u);
    // Growth is to max(n, capacity x 3 / 2).
    b.reserveWriteBuffer(5000);
    // 96 bytes are still unread, so 5000 more need 5096; 4096 x 3 / 2 = 6144 covers that.
    EXPECT_EQ(b.capacity(), 6144u);
}

TEST(CByteBuffer, EmptyBufferOfAGivenSize)
{
    // A null source with a size sets the capacity but supplies no data, so reads fail until
    // something is written.
    CByteBuffer b(nullptr, 16);
    unsigned char v = 0;
    EXPECT_FALSE(b.readUInt8(&v));
    EXPECT_FALSE(b.readUInt8(nullptr));
    for (int i = 0; i < 16; ++i) b.writeUInt8(static_cast<unsigned char>(i));
    EXPECT_EQ(b.capacity(), 16u);
    // Asking for more than is unread fails and consumes nothing: the next call can still take 15,
    // leaving the last byte, 15.
    EXPECT_FALSE(b.consume(17));
    EXPECT_TRUE(b.consume(15));
    ASSERT_TRUE(b.readUInt8(&v));
    EXPECT_EQ(v, 15);

    CByteBuffer copy("\x01\x02\x03", 3);
    EXPECT_EQ(copy.unread(), 3u);
    EXPECT_EQ(copy.byteOrder(), CByteBuffer::ByteOrderNetwork);
}

TEST(CDebugPtcp, StartsAtZeroWithItsCreationTime)
{
    CDebugPtcp d;
    EXPECT_GT(d.createTime, 0u);
    EXPECT_EQ(d.bytesQueued, 0u);
    EXPECT_EQ(d.inFlight, 0u);
}

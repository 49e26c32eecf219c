// The demo device's extension points: JSON methods answered from fragments,
// text requests by name, filters before the command table.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/tests/DemoTestSockets.h"

using namespace talvo::demo;
using namespace std::chrono_literals;

using demotest::connectTo;
using demotest::readN;

namespace {

// Needs the whole buffer taken by one send call: a short count fails the check instead of looping.
// ASSERT_EQ returns only from this helper, so the calling test runs on after a failure.
// MSG_NOSIGNAL turns a closed peer into an error return rather than a signal that would end the
// test program.
void sendAll(int fd, const std::string& b) { ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }

// A JSON request fragment as a client sends it.
Packet fragment(uint32_t id, uint8_t index, uint32_t jsonLength, uint32_t binLength, const std::string& piece)
{
    // The two lengths passed in describe the whole message and repeat in each fragment. Only the
    // extension length that make() derives from the piece is about this fragment alone.
    Packet p = Packet::make(0xF6, piece);
    putU32(&p.header[8], id);
    p.header[15] = index;
    putU32(&p.header[16], jsonLength);
    putU32(&p.header[20], binLength);
    return p;
}

}  // namespace

TEST(DemoDeviceExt, JsonMethodGetsTheWholeRequest)
{
    DemoDevice dev;
    std::string seenText;
    JsonRequest seen;
    // The handler fills the captured locals before it returns the text of the answer, so the test
    // looks at them only after it has read that answer in full.
    dev.setJsonMethod("demo.echo", [&](DemoDevice&, DemoDevice::ConnId, const std::string& text, const JsonRequest& r) {
        seenText = text;
        seen = r;
        return DemoDevice::jsonResult(r, "{\"n\":" + std::to_string(r.attachment.size()) + "}");
    });
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    ASSERT_GE(fd, 0);
    const std::string json = "{\"id\":5,\"method\":\"demo.echo\",\"session\":9}";
    // The JSON text is closed by a zero byte that counts as text: 41 characters make a total of
    // 42, and the three attachment bytes follow to give 45. The cut at 10 falls inside the JSON,
    // so the second fragment carries 35 bytes: the rest of the text, the zero byte and the
    // attachment.
    const std::string message = json + std::string(1, '\0') + "BIN";
    const uint32_t total = static_cast<uint32_t>(json.size() + 1);
    sendAll(fd, fragment(0x123414, 0, total, 3, message.substr(0, 10)).bytes());
    sendAll(fd, fragment(0x123414, 1, total, 3, message.substr(10)).bytes());
    std::string head = readN(fd, 32);
    ASSERT_EQ(head.size(), 32u);
    const auto* h = reinterpret_cast<const uint8_t*>(head.data());
    EXPECT_EQ(h[0], 0xF6);
    EXPECT_EQ(getU32(h + 8), 0x123414u);
    std::string body = readN(fd, getU32(h + 4));
    EXPECT_EQ(getU32(h + 16), body.size()) << "text length, no attachment";
    EXPECT_EQ(body, "{\"id\":5,\"result\":true,\"params\":{\"n\":3},\"session\":9}");
    // The handler gets the text without its closing zero byte, although that byte was counted in
    // the length sent.
    EXPECT_EQ(seenText, json);
    EXPECT_EQ(seen.attachment, "BIN");
    EXPECT_EQ(seen.id, 5);
    EXPECT_EQ(seen.session, 9u);
    // Two fragments with the same id count as one request.
    EXPECT_EQ(dev.jsonRequests().size(), 1u);
    // An error answer.
    EXPECT_EQ(DemoDevice::jsonError(seen, 0x11030001, "bad"),
              "{\"id\":5,\"result\":false,\"error\":{\"code\":285409281,\"message\":\"bad\"},\"session\":9}");
    ::close(fd);
}

TEST(DemoDeviceExt, TextRequestsAndFilters)
{
    DemoDevice dev;
    // The name is registered in lower case while the request below spells it with capitals, so
    // this test also holds the lookup to ignoring letter case.
    dev.setTextRequest("talvo.device.demo.thing", [](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                      const Packet&) { return "Got:" + std::to_string(text.size()) + "\r\n\r\n"; });
    int filtered = 0;
    dev.addFilter(0x0B, [&](DemoDevice&, DemoDevice::ConnId, const Packet&) {
        ++filtered;
        return true;  // taken: the built-in 0x0B answer does not go out
    });
    ASSERT_TRUE(dev.start());
    int fd = connectTo(dev.port());
    ASSERT_GE(fd, 0);
    const std::string req = "TransactionID:1\r\nMethod:GetParameterValues\r\nParameterName:Talvo.Device.Demo.Thing\r\n\r\n";
    sendAll(fd, Packet::make(0xF4, req).bytes());
    std::string head = readN(fd, 32);
    ASSERT_EQ(head.size(), 32u);
    EXPECT_EQ(static_cast<uint8_t>(head[0]), 0xF4);
    // The handler answers with the size of the text it was given, which must be the full request
    // including its closing blank line, not just the parameter name.
    EXPECT_EQ(readN(fd, getU32(reinterpret_cast<const uint8_t*>(head.data()) + 4)),
              "Got:" + std::to_string(req.size()) + "\r\n\r\n");
    // Both packets go out before anything is read. If the filter let 0x0B through, its answer
    // would come first and the next header would not start with 0xF4, so no timed wait for silence
    // is needed.
    sendAll(fd, Packet::make(0x0B).bytes());
    // No handler is registered for this name, so the built-in answer is expected: the request's
    // own lines come back, the method gains "Response", and the fault code goes in before the
    // blank line.
    sendAll(fd, Packet::make(0xF4, "TransactionID:2\r\nMethod:GetParameterValues\r\nParameterName:Other\r\nK:v\r\n\r\n").bytes());
    head = readN(fd, 32);
    ASSERT_EQ(head.size(), 32u);
    EXPECT_EQ(static_cast<uint8_t>(head[0]), 0xF4) << "the 0x0B answer was filtered away";
    EXPECT_EQ(readN(fd, getU32(reinterpret_cast<const uint8_t*>(head.data()) + 4)),
              "TransactionID:2\r\nMethod:GetParameterValuesResponse\r\nParameterName:Other\r\nK:v\r\nFaultCode:OK\r\n\r\n");
    EXPECT_EQ(filtered, 1);
    ::close(fd);
}

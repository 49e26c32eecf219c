// Runs the STUN fuzz body over seeded mutations of well-formed messages, so
// the test suite covers what the libFuzzer program exercises.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <vector>

#include "p2p/nattraver/StunPro/StunMsg.h"
#include "p2p/nattraver/fuzz/StunFuzz.h"

using namespace Talvo::NATTraver;

namespace {

// The state must not start at 0, since shifts and XORs of 0 stay 0 for ever.
struct XorShift {
    uint64_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s);
    }
};

std::vector<uint8_t> wellFormed(XorShift& r)
{
    CStunMSG msg;
    msg.createMsg(r.next() % 2 ? StunBindingRequest : StunBindingResponse);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(r.next()));
    a.sin_addr.s_addr = r.next();
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Adds 0 to 5 attributes, repeats allowed. Software lengths run from 0 to 7, so padded and
    // unpadded values both occur.
    for (unsigned i = 0, n = r.next() % 6; i < n; ++i) {
        switch (r.next() % 5) {
            case 0: msg.addSourceAddress(reinterpret_cast<sockaddr*>(&a)); break;
            case 1: msg.createAddress(StunAttrMappedAddress, reinterpret_cast<sockaddr*>(&a)); break;
            case 2: msg.addICEControling(id, 8); break;
            case 3: msg.addSoftware("abcdefg", r.next() % 8); break;
            default: msg.createAddress(StunAttrXorPeerAddress, reinterpret_cast<sockaddr*>(&a)); break;
        }
    }
    return msg.serialize();
}

}  // namespace

TEST(StunFuzzCorpus, ParserSurvivesMutatedMessages)
{
    // The fixed seed makes a failing input come back at the same iteration.
    XorShift r{28};
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> in = wellFormed(r);
        // Bytes are overwritten before the cut below: a cut may leave the vector empty, and the
        // modulo by its size would then divide by zero.
        for (unsigned flips = r.next() % 4; flips > 0; --flips) in[r.next() % in.size()] = static_cast<uint8_t>(r.next());
        if (r.next() % 4 == 0) in.resize(r.next() % (in.size() + 1));
        // Nothing is asserted on the result; the test passes if the parser gets through each input
        // without crashing.
        StunParseFuzzOneInput(in.data(), in.size());
    }
}

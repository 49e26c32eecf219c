// Runs the P2P server protocol's fuzz bodies over seeded mutations of
// well-formed messages and bodies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "p2p/tou/fuzz/P2PFuzz.h"
#include "p2p/tou/tests/PtcpTestUtil.h"

using Talvo::Tou::test::SeededRandom;

namespace {

// The Content-Length of 23 in the first seed is the exact size of its body, so the unmutated
// message parses as complete.
const std::vector<std::string> kMessages = {
    "QXPOST /device/ABC/p2p-channel HTTP/1.1\r\nCSeq: 12\r\nAuthorization: WSSE profile=\"UsernameToken\"\r\n"
    "X-WSSE: UsernameToken Username=\"P2PClient\", PasswordDigest=\"x\", Nonce=\"1\", Created=\"2\"\r\n"
    "Content-Type: \r\nContent-Length: 23\r\n\r\n<body><US>x</US></body>",
    "HTTP/1.1 401 Unauthorized\r\nCSeq: -5\r\nDate: 2015-06-01T04:34:56Z\r\n\r\n",
    "GET /heartbeat/device/ABC HTTP/1.1\r\n\r\n",
};
// The second body holds the rarer forms: empty elements, a space before the closing bracket of an
// end tag, and a nested element with an unknown name.
const std::vector<std::string> kBodies = {
    "<body><Identify>1 2 3 4 5 6 7 8</Identify><LocalAddr>10.0.0.1,10.0.0.2:5</LocalAddr><PubAddr>1.2.3.4:5"
    "</PubAddr></body>",
    "<body><US/><DS>:8800</DS><Agent>1.2.3.4:9</Agent ><Token>ab</Token><x><y/></x></body>",
};

}  // namespace

TEST(P2PFuzzCorpus, MessageParserSurvivesMutations)
{
    // The constant seed repeats the same draws on each run, so a failing input can be reproduced.
    SeededRandom r(29);
    for (int i = 0; i < 3000; ++i) {
        std::string in = kMessages[r.below(static_cast<uint32_t>(kMessages.size()))];
        Talvo::Tou::test::mutateText(in, r);
        // Nothing is asserted about the result: the test fails only when the call crashes or a
        // sanitizer stops it.
        PHttpParseFuzzOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
}

TEST(P2PFuzzCorpus, BodyReaderSurvivesMutations)
{
    SeededRandom r(30);
    for (int i = 0; i < 1500; ++i) {
        std::string in = kBodies[r.below(static_cast<uint32_t>(kBodies.size()))];
        Talvo::Tou::test::mutateText(in, r);
        KvmFuzzOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
}

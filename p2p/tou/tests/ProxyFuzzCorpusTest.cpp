// Runs the proxy client's fuzz bodies over seeded mutations of well-formed
// packet runs and candidate answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "p2p/tou/Proxy/ProxyChannel.h"
#include "p2p/tou/fuzz/ProxyFuzz.h"
#include "p2p/tou/tests/PtcpTestUtil.h"

using Talvo::Tou::test::SeededRandom;
using namespace Talvo::Tou;

namespace {

// Prefixes a packet with its size as two bytes, high byte first, so packets can be laid end to end
// in one fuzz input: 1292 bytes gives 05 0C. Two bytes hold sizes up to 65535.
std::string framed(const Talvo::Memory::CPacket& p)
{
    std::string out;
    out += static_cast<char>(p.size() >> 8);
    out += static_cast<char>(p.size() & 0xFF);
    // The explicit size keeps zero bytes inside the packet.
    out.append(reinterpret_cast<const char*>(p.getBuffer()), p.size());
    return out;
}

// A run of packets for session 0x0A0B0C0D: data of several sizes, answers
// and an open packet.
std::string packetRun(SeededRandom& r)
{
    std::string run;
    // The count is drawn once, from 1 to 12, so a run is never empty.
    for (uint32_t n = 1 + r.below(12); n > 0; --n) {
        switch (r.below(4)) {
            case 0: run += framed(makeTouAnswer(0x0A0B0C0D, static_cast<TouState>(r.below(3)))); break;
            case 1: run += framed(makeTouSyn(0x0A0B0C0D, "127.0.0.1", static_cast<uint16_t>(r.next()))); break;
            // Cases 2 and 3 both land here, so about half the packets carry data; the payload may
            // be empty.
            default: {
                std::string payload(r.below(4000), static_cast<char>(r.next()));
                run += framed(makeTouPacket(TouData, 0x0A0B0C0D, payload.data(), static_cast<unsigned>(payload.size())));
            }
        }
    }
    return run;
}

// The second sample has no host before its port and puts Identify last.
const std::vector<std::string> kAnswers = {
    "<body><Identify>1 2 3 4 5 6 7 8</Identify><LocalAddr>10.0.0.1,10.0.0.2:5</LocalAddr><PortMapAddr>5.6.7.8:9"
    "</PortMapAddr><PubAddr>1.2.3.4:65530</PubAddr></body>",
    "<body><LocalAddr>:4000</LocalAddr><PubAddr>198.18.20.1:4000</PubAddr><Identify>254 0</Identify></body>",
};

}  // namespace

TEST(ProxyFuzzCorpus, SessionPacketsSurviveMutations)
{
    SeededRandom r(2901);
    for (int i = 0; i < 400; ++i) {
        std::string in = packetRun(r);
        // Even rounds stay well-formed, so the unmutated path is exercised too.
        if (i % 2 == 1) Talvo::Tou::test::mutateText(in, r);
        TouFuzzOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
}

TEST(ProxyFuzzCorpus, CandidateAnswersSurviveMutations)
{
    SeededRandom r(2902);
    for (int i = 0; i < 2000; ++i) {
        // Works on a copy, so mutations don't build up in the samples across rounds.
        std::string in = kAnswers[r.below(static_cast<uint32_t>(kAnswers.size()))];
        Talvo::Tou::test::mutateText(in, r);
        CandidatesFuzzOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
}

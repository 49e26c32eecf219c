// The device-side fuzz bodies in the dev build (AddressSanitizer and
// UndefinedBehaviorSanitizer): every seed the demo device gives and a fixed
// set of mutations of each (bit flips, cuts, repeated and changed header
// fields) run clean. The libFuzzer programs explore further (scripts/fuzz).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "netsdk/fuzz/NetsdkFuzz.h"
#include "tools/netsdk-fuzz-seeds/NetsdkFuzzSeeds.h"

namespace {

using Body = std::function<int(const uint8_t*, std::size_t)>;

void run(const Body& body, const std::string& input)
{
    body(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// Mutations of one seed, the same on every run.
std::vector<std::string> mutations(const std::string& seed, std::mt19937& rng, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count && !seed.empty(); ++i) {
        std::string m = seed;
        const std::size_t at = rng() % m.size();
        switch (i % 6) {
        case 0: m[at] = static_cast<char>(m[at] ^ (1 << (rng() % 8))); break;
        case 1: m.resize(at); break;
        case 2: m[at] = static_cast<char>(0xFF); break;
        case 3:
            // A header's 32-bit length or total set to something large.
            for (int k = 0; k < 4 && at + static_cast<std::size_t>(k) < m.size(); ++k) {
                m[at + static_cast<std::size_t>(k)] = static_cast<char>(rng());
            }
            break;
        case 4: m.insert(at, m.substr(at, std::min<std::size_t>(64, m.size() - at))); break;
        default: m.erase(at, std::min<std::size_t>(1 + rng() % 8, m.size() - at)); break;
        }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

TEST(NetsdkFuzzCorpus, DemoDeviceSeedsAndMutationsRunClean)
{
    const netsdkfuzz::Seeds seeds = netsdkfuzz::MakeDeviceSeeds();
    ASSERT_GE(seeds.receive.size(), 10u) << "the demo device answered too little";
    ASSERT_GE(seeds.login.size(), 5u);
    ASSERT_GE(seeds.json.size(), 5u);
    ASSERT_GE(seeds.text.size(), 5u);
    const std::pair<const std::vector<std::string>*, Body> targets[] = {
        {&seeds.receive, netsdkfuzz::Receive},
        {&seeds.login, netsdkfuzz::LoginAnswer},
        {&seeds.json, netsdkfuzz::JsonAssembly},
        {&seeds.text, netsdkfuzz::TextAnswers},
    };
    std::mt19937 rng(16);
    for (const auto& [list, body] : targets) {
        for (const std::string& seed : *list) {
            run(body, seed);
            for (const std::string& m : mutations(seed, rng, 24)) run(body, m);
        }
    }
}

TEST(NetsdkFuzzCorpus, TinyInputs)
{
    for (std::size_t n = 0; n < 40; ++n) {
        const std::string zeros(n, '\0');
        const std::string ones(n, '\xFF');
        for (const std::string* s : {&zeros, &ones}) {
            run(netsdkfuzz::Receive, *s);
            run(netsdkfuzz::LoginAnswer, *s);
            run(netsdkfuzz::JsonAssembly, *s);
            run(netsdkfuzz::TextAnswers, *s);
        }
    }
}

// JSON exchanges from many threads against a device whose answers race the
// callers' time-outs: two logged-in sessions (two main connections, served
// by the engine's two poll threads), each with several callers that open a
// channel, wait a few milliseconds, close it and leave, their slots going
// with their stack frame. The device answers each request at about the
// moment the wait ends, in pieces, as a failure, with a foreign id or with
// an announcement that never completes. Run under AddressSanitizer (dev)
// and ThreadSanitizer (tsan preset): no delivery may touch a caller's frame
// after its close, and no failure may come out as a success.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;
using talvo::demo::JsonRequest;

namespace {

constexpr int kSessions = 2;
constexpr int kCallersPerSession = 3;
constexpr int kExchangesPerCaller = 150;
constexpr int kWaitMs = 6;
// One whole answer in ten is sent at once and waited for long: those show
// that answers do get through, however loaded the machine.
constexpr int kPromptEvery = 10;
constexpr int kPromptWaitMs = 5000;

// How the device answers one request, chosen from its id.
enum class Answer { Whole, Pieces, Failure, ForeignId, Unfinished, Count };

Answer answerFor(uint32_t requestId) { return static_cast<Answer>(requestId % static_cast<uint32_t>(Answer::Count)); }

// Only whole answers are prompt: the others never complete or fail at once.
bool promptFor(uint32_t requestId)
{
    return answerFor(requestId) == Answer::Whole &&
           (requestId / static_cast<uint32_t>(Answer::Count)) % kPromptEvery == 0;
}

std::string answerText(const JsonRequest& r, Answer a)
{
    const std::string id = std::to_string(a == Answer::ForeignId ? r.id + 256 : r.id);
    if (a == Answer::Failure) {
        return "{\"id\":" + id + ",\"result\":false,\"error\":{\"code\":285409281},\"session\":" +
               std::to_string(r.session) + "}";
    }
    return "{\"id\":" + id + ",\"result\":true,\"params\":\"" + std::string(a == Answer::Pieces ? 3000 : 40, 'a') +
           "\",\"session\":" + std::to_string(r.session) + "}";
}

// One exchange as a blocking caller makes it; its slots live in this frame.
// Returns whether the caller saw a success.
bool exchange(afk_device_s* device, ChannelKind type, uint32_t requestId, uint32_t session)
{
    JsonCaller caller(8192);
    const std::string text = "{\"id\":" + std::to_string((requestId << 8) | static_cast<uint32_t>(type)) +
                             ",\"session\":" + std::to_string(session) + ",\"method\":\"stress.call\"}";
    auto record = caller.record(requestId, text, type == ChannelKind::JsonCall);
    int error = 0;
    afk_channel_s* c = device->open_channel(device, type, &record, &error);
    if (c == nullptr) return false;
    const bool answered = caller.wait(promptFor(requestId) ? kPromptWaitMs : kWaitMs);
    c->close(c);
    return answered && caller.result == 0 && !caller.delivered().empty();
}

}  // namespace

TEST(JsonStress, AnswersRacingTimeOutsNeverReachAClosedCaller)
{
    // The device's handler uses these on the device's thread: they outlive it.
    std::mt19937 rng(1234);
    std::mutex rngLock;
    tptest::Engine engine{2};
    DemoDevice dev(account(6));
    dev.setJsonMethod("stress.call", [&](DemoDevice& d, DemoDevice::ConnId c, const std::string&,
                                         const JsonRequest& r) {
        const Answer a = answerFor(r.packetId >> 8);
        int delayUs = 0;
        if (!promptFor(r.packetId >> 8)) {
            std::lock_guard<std::mutex> lock(rngLock);
            // Around the end of the caller's wait, give or take 1.5 ms.
            delayUs = kWaitMs * 1000 - 1500 + static_cast<int>(rng() % 3000);
        }
        std::string bytes;
        if (a == Answer::Unfinished) {
            bytes = DemoDevice::jsonAnswerBytes(r.command, r.packetId, answerText(r, Answer::Whole), {}, 0, 16, {0, 1});
        } else {
            bytes = DemoDevice::jsonAnswerBytes(r.command, r.packetId, answerText(r, a), {},
                                                a == Answer::Failure ? 1 : 0, a == Answer::Pieces ? 500 : 32736);
        }
        d.sendLater(c, bytes, std::chrono::microseconds(delayUs));
        return std::string();
    });
    ASSERT_TRUE(dev.start());
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(std::make_unique<Session>(dev, engine.handle));
        ASSERT_NE(sessions.back()->d, nullptr);
    }
    std::atomic<int> falseSuccesses{0};
    std::atomic<int> successes{0};
    std::atomic<uint32_t> nextId{1};
    std::vector<std::thread> callers;
    for (int s = 0; s < kSessions; ++s) {
        for (int k = 0; k < kCallersPerSession; ++k) {
            callers.emplace_back([&, s, k] {
                afk_device_s* d = sessions[static_cast<std::size_t>(s)]->d;
                const uint32_t session = sessions[static_cast<std::size_t>(s)]->dvr()->SessionId();
                for (int i = 0; i < kExchangesPerCaller; ++i) {
                    const uint32_t id = nextId++ & 0xFFFFFF;
                    const ChannelKind type = (i + k) % 2 == 0 ? ChannelKind::JsonCall : ChannelKind::JsonCallEx;
                    const bool ok = exchange(d, type, id, session);
                    const Answer a = answerFor(id);
                    if (ok) ++successes;
                    if (ok && a != Answer::Whole && a != Answer::Pieces) ++falseSuccesses;
                }
            });
        }
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(falseSuccesses.load(), 0) << "a failure, a foreign answer or an unfinished one came out as a success";
    EXPECT_GT(successes.load(), 0) << "some answers came within the wait";
    // Late answers for closed channels keep arriving: the sessions end while
    // they do.
    sessions.clear();
}

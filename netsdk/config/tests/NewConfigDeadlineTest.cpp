// A request that needs a remote object waits at most the caller's time in
// all: the object's creation and the request share one deadline, so a
// device that answers neither keeps the caller about that long, not twice.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netsdk/config/tests/NewConfigTestUtil.h"
#include "tools/testsupport/RunQueueDelay.h"

namespace deadlinetest {

using namespace newconfigtest;

constexpr int kCallerWaitMs = 1000;

struct DeadlineCase {
    const char* name;
    std::vector<std::string> silenced;  // methods the device leaves unanswered
    int deviceType;
    std::function<int(CDevNewConfig&, afk_device_s*)> call;
};


TEST_F(NewConfigTest, ObjectAndRequestShareTheCallersWait)
{
    m_host.bridgeResult = -1;  // no way around a silent device
    // A method the configuration manager does not serve: silent on the device.
    m_dev->setJsonMethod("devVideoInput.getCaps",
                         [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId, const std::string&,
                            const talvo::demo::JsonRequest&) { return std::string(); });
    char out[4096];
    const std::vector<DeadlineCase> cases = {
        {"read by name",
         {"ptz.factory.instance", "configManager.getConfig"},
         0,
         [&](CDevNewConfig& c, afk_device_s* d) {
             return c.GetDevConfig(d, "PtzPreset", 0, out, sizeof out, nullptr, kCallerWaitMs);
         }},
        {"write by name",
         {"ptz.factory.instance", "configManager.setConfig"},
         0,
         [&](CDevNewConfig& c, afk_device_s* d) {
             char table[] = R"({"Name":"a"})";
             return c.SetDevConfig(d, "PtzPreset", 0, table, sizeof table, nullptr, nullptr, kCallerWaitMs);
         }},
        {"fast write of type 41",
         {"ptz.factory.instance", "configManager.setConfig"},
         41,
         [&](CDevNewConfig& c, afk_device_s* d) {
             char table[] = R"({"Name":"a"})";
             return c.SetDevConfig(d, "PtzPreset", 0, table, sizeof table, nullptr, nullptr, kCallerWaitMs);
         }},
        {"system information",
         {"devVideoInput.factory.instance", "devVideoInput.getCaps"},
         0,
         [&](CDevNewConfig& c, afk_device_s* d) {
             return c.GetDevFunctionInfo(d, "devVideoInput.getCaps", 0, out, sizeof out, nullptr, kCallerWaitMs);
         }},
    };
    for (const DeadlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& m : c.silenced) m_manager.silence(m);
        m_host.deviceType = c.deviceType;
        const std::size_t before = m_dev->jsonRequests().size();
        // The call works on the calling thread and otherwise waits for
        // answers that do not come.
        const talvo::test::RunQueueDelay ready;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_LT(c.call(*m_config, dev()), 0);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const double readyMs = ready.ms();
        // The object's creation went out (the request after it may go out
        // with no time left to wait for).
        EXPECT_TRUE(talvo::test::waitFor([&] {
            const auto all = m_dev->jsonRequests();
            return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(),
                               [&](const talvo::demo::JsonRequest& r) { return r.method == c.silenced[0]; });
        }));
        EXPECT_GE(took, kCallerWaitMs - 50);
        // Each wait alone is the whole time: two in a row take at least twice
        // it. The bound is half a wait above one, and the time the calling
        // thread stood ready without a core on a loaded machine.
        EXPECT_LT(double(took), kCallerWaitMs * 3 / 2 + readyMs)
            << "milliseconds for one call, " << readyMs << " ms of it ready without a core";
        for (const std::string& m : c.silenced) m_manager.silence(m, false);
    }
}

// A pass-through whose transports all go unanswered keeps the caller about
// its wait: every older transport is still asked, each within what is left.
TEST_F(NewConfigTest, APassThroughAndItsFallbacksShareTheCallersWait)
{
    m_host.bridgeResult = -1;
    m_host.channels = 24;  // the older text protocol serves these names
    m_manager.silence("configManager.getConfig");
    m_manager.silence("configManager.setConfig");
    m_manager.silenceText(true);
    struct Case {
        const char* name;
        int protocol;
        const char* request;
    } cases[] = {
        {"read over JSON-RPC", 2, R"({"method":"configManager.getConfig","params":{"name":"Encode","channel":0}})"},
        {"write over JSON-RPC", 2,
         R"({"method":"configManager.setConfig","params":{"name":"Encode","channel":0,"table":{"A":1}}})"},
        {"read over the text protocol", 1,
         R"({"method":"configManager.getConfig","params":{"name":"Encode","channel":0}})"},
    };
    char out[4096];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.protocol = c.protocol;
        const std::size_t texts = m_manager.textRequests().size();
        const std::size_t bridged = m_host.bridgeCalls().size();
        // Every transport is asked and waited for on the calling thread (the
        // older one, the host's, answers at once).
        const talvo::test::RunQueueDelay ready;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_LT(m_config->TransmitInfoForWeb(dev(), c.request, 0, out, sizeof out, kCallerWaitMs, nullptr, nullptr,
                                               nullptr),
                  0);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        const double readyMs = ready.ms();
        // Each older transport was asked in turn, with what the ones before
        // it left: at least half the wait for the text protocol, a quarter
        // for the last one.
        EXPECT_TRUE(talvo::test::waitFor([&] { return m_manager.textRequests().size() > texts; }))
            << readyMs << " ms ready without a core";
        EXPECT_EQ(m_host.bridgeCalls().size(), bridged + 1) << readyMs << " ms ready without a core";
        // Each unanswered transport alone waited the whole time before: two
        // in a row took at least twice it. The time the calling thread
        // stood ready without a core is added to the bound.
        EXPECT_LT(double(took), kCallerWaitMs * 3 / 2 + readyMs)
            << "milliseconds for one call, " << readyMs << " ms of it ready without a core";
    }
}

// A configuration by name takes the JSON-RPC answer whenever it comes
// within the caller's wait, though an older transport was asked in the
// meantime (here one that fails at once); an answer that comes after the
// wait is not taken, however late its waiter woke, and a device that never
// answers gives the time-out code; neither keeps the caller much past its
// wait.
TEST_F(NewConfigTest, AJsonAnswerWithinTheWaitIsTakenWhateverTheFallbackDid)
{
    constexpr int kWaitMs = 2000;
    m_host.bridgeResult = newconfigtest::code(NET_RETURN_DATA_ERROR);  // the older way fails at once
    m_manager.setTable("Encode", R"([{"Compression":"H.265"},{}])");
    enum class Answer { AfterTheFallback, AfterTheWait, Never };
    // The request held until the older way is asked, then answered.
    std::mutex mutex;
    std::optional<std::pair<talvo::demo::DemoDevice::ConnId, talvo::demo::JsonRequest>> held;
    const talvo::demo::DemoDevice::JsonMethodHandler hold = [&](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId conn, const std::string&,
                          const talvo::demo::JsonRequest& request) {
        std::lock_guard<std::mutex> lock(mutex);
        held.emplace(conn, request);
        return std::string();
    };
    const auto answerHeld = [&] {
        // Taken out under the lock, answered outside it: the device's own
        // lock is held while the request is held.
        std::optional<std::pair<talvo::demo::DemoDevice::ConnId, talvo::demo::JsonRequest>> request;
        {
            std::lock_guard<std::mutex> lock(mutex);
            request = held;
        }
        ASSERT_TRUE(request) << "the older way was asked before the JSON-RPC request reached the device";
        m_manager.answerJson(*m_dev, request->first, request->second);
    };
    const talvo::demo::DemoDevice::JsonMethodHandler answer = [&](talvo::demo::DemoDevice& d, talvo::demo::DemoDevice::ConnId conn, const std::string&,
                            const talvo::demo::JsonRequest& request) { return m_manager.answerJson(d, conn, request); };
    char out[4096];
    for (const bool write : {false, true}) {
        const char* method = write ? "configManager.setConfig" : "configManager.getConfig";
        for (const Answer a : {Answer::AfterTheFallback, Answer::AfterTheWait, Answer::Never}) {
            SCOPED_TRACE(std::string(method) + (a == Answer::AfterTheFallback ? " answered after the fallback"
                                                : a == Answer::AfterTheWait   ? " answered after the wait"
                                                                              : " never answered"));
            held.reset();
            m_dev->setJsonMethod(method, a == Answer::AfterTheFallback ? hold : answer);
            m_host.onBridge = a == Answer::AfterTheFallback ? std::function<void()>(answerHeld) : nullptr;
            // A tenth of the wait late: the device sends it after the wait
            // had ended, however its waiter is scheduled.
            m_manager.delay(method, std::chrono::milliseconds(a == Answer::AfterTheWait ? kWaitMs * 11 / 10 : 0));
            m_manager.silence(method, a == Answer::Never);
            const std::size_t bridged = m_host.bridgeCalls().size();
            // The caller waits on its own thread; the answer that comes after
            // the wait is not on its way out.
            const talvo::test::RunQueueDelay ready;
            const auto start = std::chrono::steady_clock::now();
            int r = 0;
            if (write) {
                char table[] = R"({"Compression":"H.264"})";
                int error = -1, restart = -1;
                r = m_config->SetDevConfig(dev(), "Encode", 0, table, sizeof table, &error, &restart, kWaitMs);
            } else {
                int error = -1;
                std::memset(out, 'm', sizeof out);
                r = m_config->GetDevConfig(dev(), "Encode", 0, out, sizeof out, &error, kWaitMs);
            }
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            const double readyMs = ready.ms();
            if (a == Answer::AfterTheFallback) {
                EXPECT_GE(r, 0) << std::hex << r;
                if (!write) {
                    EXPECT_EQ(parseJson(out)["params"]["table"]["Compression"].asString(), "H.265");
                }
            } else {
                EXPECT_EQ(r, newconfigtest::code(NET_NETWORK_ERROR)) << std::hex << r;
                if (!write) {
                    // Neither the late answer nor anything else: the buffer as it was.
                    EXPECT_EQ(std::string(out, 4), "mmmm") << "the late answer was left in the caller's buffer";
                }
                // The time the calling thread stood ready without a core is
                // added to the bound.
                EXPECT_LE(double(took), kWaitMs * 5 / 4 + readyMs)
                    << "milliseconds for a call that waits " << kWaitMs << ", " << readyMs
                    << " ms of it ready without a core";
            }
            // The older way was asked once while the answer was awaited.
            EXPECT_EQ(m_host.bridgeCalls().size(), bridged + 1);
        }
        m_dev->setJsonMethod(method, answer);
        m_host.onBridge = nullptr;
        m_manager.delay(method, std::chrono::milliseconds(0));
        m_manager.silence(method, false);
    }
    EXPECT_EQ(parseJson(m_manager.table("Encode"))[0]["Compression"].asString(), "H.264") << m_manager.table("Encode");
}

// An older transport that serves the call while the JSON-RPC answer is
// still awaited ends the wait with its answer.
TEST_F(NewConfigTest, AnOlderTransportThatServesMeanwhileEndsTheWait)
{
    constexpr int kWaitMs = 4000;
    m_manager.setTable("Encode", R"([{"Compression":"H.265"},{}])");
    m_manager.silence("configManager.getConfig");
    char out[4096];
    int error = -1;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_config->GetDevConfig(dev(), "Encode", 0, out, sizeof out, &error, kWaitMs), 1);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(parseJson(out)["params"]["table"]["From"].asString(), "B2");
    EXPECT_EQ(m_host.bridgeCalls().size(), 1u);
    EXPECT_LT(took, kWaitMs) << "the served call did not wait out the JSON-RPC answer";
}

// A device that answers nothing at all: the configuration by name of the
// client functions ends with the time-out code, whether the question of its
// protocol took the whole wait or left some of it to the transport it
// chose, and the caller's buffer keeps what it held.
TEST_F(NewConfigTest, ASilentDeviceGivesTheTimeOutAndLeavesTheBuffer)
{
    m_dev->setSilent(true);
    const struct {
        int waitMs;  // the question of the protocol waits 2 s for a device that does not answer
        bool write;
    } cases[] = {{1000, false}, {1000, true}, {2600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.write ? "write" : "read") + " waiting " + std::to_string(c.waitMs));
        char name[] = "Encode";
        std::vector<char> buffer(4096, 'x');
        buffer.back() = '\0';
        if (c.write) std::snprintf(buffer.data(), buffer.size(), "%s", R"({"Compression":"H.264"})");
        const std::vector<char> before = buffer;
        int error = -1, restart = -1;
        int ok = 0;
        if (c.write) {
            ok = CLIENT_SetNewDevConfig(m_login, name, 0, buffer.data(), static_cast<int>(buffer.size()), &error,
                                        &restart, c.waitMs);
        } else {
            ok = CLIENT_GetNewDevConfig(m_login, name, 0, buffer.data(), static_cast<int>(buffer.size()), &error,
                                        c.waitMs);
        }
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(CLIENT_GetLastError(), NET_NETWORK_ERROR) << std::hex << CLIENT_GetLastError();
        EXPECT_TRUE(buffer == before) << std::string(buffer.data(), 80);
    }
}

}  // namespace deadlinetest

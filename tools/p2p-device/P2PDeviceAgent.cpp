/*
 * Takes a channel request through two stages, each with its own list. onRequest, called by the
 * device library, answers, starts the path check and leaves a Check in m_checks; the loop thread
 * turns a successful check into a proxy channel in m_live and drives it until it is dropped.
 * m_mutex guards both lists and the counters, and the loop makes its slow library calls on entries
 * copied or moved out of the lists. stop() has to end the request source, then the thread, and
 * then what the lists still hold.
 */
#include "tools/p2p-device/P2PDeviceAgent.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "base/Infra3/Time.h"
#include "p2p/tou/P2PSDK/PHttp.h"
#include "p2p/tou/Proxy/P2PChannel.h"

namespace talvo::p2pdevice {

using namespace Talvo;
using NATTraver::CandidateInfo;
using NATTraver::Socket;

namespace {

uint64_t nowMs() { return Infra::CTime::getCurrentMilliSecond(); }

// A check that has not reported after this long is given up.
constexpr uint64_t kCheckGiveUpMs = DeviceAgent::kCheckTimeoutMs + 5000;

}  // namespace

// One channel request: its socket and the check running on it.
struct DeviceAgent::Check {
    Memory::TSharedPtr<Socket> socket;
    Component::TComPtr<NATTraver::IICEAgent> agent;
    uint64_t createdMs = 0;
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    NATTraver::ConnectionInfo info{};

    // Runs on the check's thread. The three results are written under one lock, so a reader that
    // sees done also sees the matching ok and info.
    void onIce(bool success, const NATTraver::ConnectionInfo& result, void*)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ok = success;
        info = result;
    }
};

DeviceAgent::DeviceAgent(const Options& options) : m_options(options) {}

// stop() may already have run: a second call finds no device, no joinable thread and empty lists,
// and does nothing.
DeviceAgent::~DeviceAgent() { stop(); }

bool DeviceAgent::start()
{
    NATTraver::initICEAgentComponentLibrary();
    m_device = static_cast<Tou::CP2PDeviceImpl*>(Tou::IP2PDevice::create(m_options.deviceId.c_str(), this));
    if (m_device == nullptr) return false;
    // Set before the thread exists, because run() tests it first and would return at once. The
    // device starts last, when m_device, which onRequest uses, and the thread that picks up checks
    // are in place. If that start fails, the thread keeps looping until stop().
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return m_device->start(
        Tou::ServerInfo(m_options.serverHost, m_options.serverPort, m_options.deviceId, m_options.password));
}

void DeviceAgent::stop()
{
    // A graceful stop tells each phone at once (the close packet, after which
    // a channel sends nothing), before the registration ends.
    std::vector<Live> open;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        open = m_live;
    }
    for (Live& channel : open) channel.proxy->sendClose();
    open.clear();
    if (m_device != nullptr) {
        m_device->destroy();  // no request arrives after this
        m_device = nullptr;
    }
    m_running = false;
    // The join comes before the swap: startChannels holds finished checks outside both lists and
    // may still add a channel to m_live, which would otherwise miss its close below.
    if (m_thread.joinable()) m_thread.join();
    std::vector<std::shared_ptr<Check>> checks;
    std::vector<Live> live;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        checks.swap(m_checks);
        live.swap(m_live);
    }
    // Then it waits, briefly, until the phones acknowledged the close, so
    // that a lost datagram is resent before the streams go. A close that
    // found the stream's buffer full is offered again as the phone's
    // acknowledgements free room (the sessions no longer fill it), and a
    // channel that came up meanwhile gets its close here.
    const auto closed = [](Live& channel) {
        return channel.proxy->getState() != Tou::ProxyChannelStateConnected ||
               (channel.proxy->sendClose() && channel.proxy->sendQueueEmpty());
    };
    // One deadline covers all channels, so three that never acknowledge take about 1000 ms
    // together, not 3000. The loop calls closed() before it looks at the clock, so a channel
    // reached after the deadline still gets one attempt.
    const uint64_t deadline = nowMs() + kCloseWaitMs;
    for (Live& channel : live) {
        while (!closed(channel) && nowMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLoopMs));
        }
    }
}

bool DeviceAgent::registered() { return m_device != nullptr && m_device->isWoring(); }

Counters DeviceAgent::counters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counters;
}

int DeviceAgent::channels()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_live.size());
}

// Only the latest event is kept; one that is overwritten between two calls of lastEvent() goes
// unseen.
void DeviceAgent::onEvent(Tou::P2PSDKEventType event) { m_lastEvent = event; }

void DeviceAgent::onRequest(const Tou::Request& request)
{
    if (request.operation != Tou::kChannelOperation) return;
    auto check = std::make_shared<Check>();
    check->createdMs = nowMs();
    check->socket.reset(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
    // Port 0 lets the system choose a free port. The socket is bound before the answer is built
    // because the answer has to name that port.
    NATTraver::Address any("0.0.0.0", 0);
    if (check->socket->bind(any) != 0) return;

    CandidateInfo local{};
    local.addrs[0].port = any.getPort();
    local.count = 1;
    NATTraver::IICEAgent::generateID(local.ownId, NATTraver::kIceIdSize);
    std::set<std::string> addresses;
    NATTraver::Address::getLocalIP(addresses);
    Tou::CP2PMessageParser parser;
    Tou::HttpRespPars pars;
    pars.cseq = request.cseq;
    pars.status = Tou::P2PStatusOk;
    pars.reason = "OK";
    if (m_options.publicAddress.empty()) {
        parser.addr2Msg(local, addresses, pars.body, Tou::CP2PMessageParser::kMaxLocalAddresses);
    } else {
        parser.addr2Msg(local, {}, pars.body, 0);
        pars.body["PubAddr"] = m_options.publicAddress;
    }
    Tou::HTTP_REC rec;
    std::string body;
    Tou::GenerateResponse(pars, rec, body);
    char buffer[Tou::kP2PMessageSize];
    const int n = Tou::phttp_generate(&rec, buffer, sizeof buffer);
    if (n <= 0) return;
    // From the channel socket, so that the server adds that socket's public
    // address; a repeat of the request is answered the same way.
    const std::string text(buffer, static_cast<size_t>(n));
    check->socket->sendTo(text.data(), static_cast<unsigned>(text.size()), m_device->deviceServer());
    m_device->cacheResponse(request.cseq, text, check->socket);

    CandidateInfo peer;
    parser.msg2Addr(request.body, peer);
    // The phone's candidates from the request body become the agent's configuration, after this
    // call was given the channel socket, the time limit and the same id that was generated for the
    // answer.
    Tou::prepareCheck(peer, check->socket->getHandle(), kCheckTimeoutMs, local.ownId, m_options.guessPorts);
    check->agent = Component::createComponentObject<NATTraver::IICEAgent>();
    if (!check->agent) return;
    check->agent->setConfig(peer);
    check->agent->setConnInfoHandler(NATTraver::ConnInfoHandler(&Check::onIce, check.get()), nullptr);
    if (check->agent->startConnectCheck() != 1) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Requests that returned early above are not counted. The check may report before it is in the
    // list; its result waits in the Check until startChannels looks.
    ++m_counters.requests;
    m_checks.push_back(check);
}

void DeviceAgent::startChannels()
{
    const uint64_t now = nowMs();
    std::vector<std::shared_ptr<Check>> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_checks.begin(); it != m_checks.end();) {
            bool done;
            {
                std::lock_guard<std::mutex> checkLock((*it)->mutex);
                done = (*it)->done;
            }
            if (done || now - (*it)->createdMs > kCheckGiveUpMs) {
                finished.push_back(*it);
                it = m_checks.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Done without m_mutex, since resetting an agent can block while onRequest and counters() need
    // that lock. Once the agent is gone no report can come, so check->info is read below without
    // the check's mutex.
    for (auto& check : finished) {
        check->agent.reset();  // waits for the check's thread
        bool ok;
        {
            std::lock_guard<std::mutex> checkLock(check->mutex);
            // Read again after the wait: a check that was given up but reported in the meantime
            // still counts with its result.
            ok = check->done && check->ok;
        }
        Memory::TSharedPtr<Tou::CProxyChannel> proxy;
        if (ok) {
            proxy.reset(new Tou::CProxyChannel(Tou::ProxyChannelModeServer, "", 0, 0,
                                               static_cast<int>(Tou::PTCP_THREAD_DEFAULT_NUM)));
            if (!proxy->startConnect(check->info, check->socket)) proxy.reset();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // A channel that refused to start lands here too, so checksOk means that a path was found
        // and the channel on it started.
        if (!proxy) {
            ++m_counters.checksFailed;
            continue;
        }
        ++m_counters.checksOk;
        m_live.push_back(Live{check->socket, proxy, now});
    }
}

// Works in two passes: the first calls the channels without m_mutex and notes what happened, the
// second applies the notes to m_live under it. The noted raw pointers stay valid in between
// because m_live still holds the proxies, and while the thread runs only this function erases from
// it.
void DeviceAgent::driveChannels(uint64_t now)
{
    std::vector<Live> live;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        live = m_live;
    }
    const bool longTask = now - m_lastLongTask >= kLongTaskMs;
    if (longTask) m_lastLongTask = now;
    std::vector<Tou::CProxyChannel*> dropped;
    std::vector<Tou::CProxyChannel*> up;
    for (Live& channel : live) {
        const int state = channel.proxy->getState();
        channel.proxy->heartbeat();
        if (state >= Tou::ProxyChannelStateConnected) {
            if (!channel.up) up.push_back(channel.proxy.get());
            // In a connected state a channel is dropped only when longTimeTaskDeal returns false.
            // That is asked about once in 1000 ms, so a loss can go unnoticed for that long.
            if (longTask && !channel.proxy->longTimeTaskDeal(now)) dropped.push_back(channel.proxy.get());
        } else if (state == Tou::ProxyChannelStateFailed || now - channel.startMs > kConnectLimitMs) {
            // With startMs 5000, a channel that is still connecting is kept at 35000 and dropped
            // from 35001 on.
            dropped.push_back(channel.proxy.get());
        }
    }
    live.clear();
    // Outlives the lock below, so that a channel whose last reference is in here is destroyed
    // without m_mutex held.
    std::vector<Live> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_live.begin(); it != m_live.end();) {
            // A channel can be noted as up and as dropped in the same round; it then adds one to
            // connected and one to lost.
            if (std::find(up.begin(), up.end(), it->proxy.get()) != up.end()) {
                it->up = true;
                ++m_counters.connected;
            }
            if (std::find(dropped.begin(), dropped.end(), it->proxy.get()) != dropped.end()) {
                ++m_counters.lost;
                gone.push_back(*it);
                it = m_live.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void DeviceAgent::run()
{
    // The flag is tested once per round, so the join in stop() can last as long as the round under
    // way, including its waits for check threads. New channels are started first and so get their
    // first heartbeat in the same round.
    while (m_running) {
        startChannels();
        driveChannels(nowMs());
        std::this_thread::sleep_for(std::chrono::milliseconds(kLoopMs));
    }
}

}  // namespace talvo::p2pdevice

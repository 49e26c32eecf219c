/*
 * Asks the name-solution web service for devices and reads the port out of its answers. Each
 * CEasyQuery lookup builds a session for one request and passes it to CEasyQueryImpl, which
 * resolves the host through a shared cache, connects and returns the reply text. A failed resolve
 * or connect gives an empty string. The response readers walk the SOAP reply down to its return
 * element and cut the port out of that text. CAysncProxy runs a serial-number lookup and its
 * reader on a thread of its own and publishes the port before it clears its querying flag.
 */
#include "p2p/namesolution/EasyQuery.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/Infra3/Time.h"
#include "p2p/namesolution/NameLog.h"
#include "p2p/namesolution/QuerySession.h"

namespace Talvo::Mobile::Query {

namespace {

constexpr int kMaxPort = 65535;
constexpr const char* kPortKey = "port";

struct ResponseLog {
    const char* parseError;   // null: no line
    const char* envelope;     // with %s (the answer) where given
    const char* body;
    const char* response;
    const char* value;
    bool answerInLevels;      // the level lines carry the answer
};

// Reads the port out of soap:Envelope/soap:Body/<response>/return.
int readPort(const std::string& answer, const char* response, const ResponseLog& log, int& port)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(answer.c_str(), answer.size()) != tinyxml2::XML_SUCCESS) {
        if (log.parseError != nullptr) NS_LOG("%s", log.parseError);
        return -1;
    }
    const char* levelLines[] = {log.envelope, log.body, log.response};
    const char* names[] = {"soap:Envelope", "soap:Body", response};
    const tinyxml2::XMLNode* node = &doc;
    for (int i = 0; i < 3; ++i) {
        node = node->FirstChildElement(names[i]);
        if (node == nullptr) {
            // The level texts hold a %s only when answerInLevels is set, so only then do they
            // serve as the format; the flag and the texts must change together.
            if (log.answerInLevels) {
                NS_LOG(levelLines[i], answer.c_str());
            } else {
                NS_LOG("%s", levelLines[i]);
            }
            return -1;
        }
    }
    const tinyxml2::XMLElement* ret = node->FirstChildElement("return");
    const char* text = ret != nullptr ? ret->GetText() : nullptr;
    if (text == nullptr) {
        NS_LOG(log.value, answer.c_str());
        return -1;
    }
    const std::string value = text;
    // In "sn:A1,port:8000,x:1" the key is found at 6, the colon at 10 and the comma at 15, so
    // digits is "8000". The first "port" in the text counts, and without a comma the number runs
    // to the end.
    const std::size_t key = value.find(kPortKey);
    if (key == std::string::npos) return -1;
    const std::size_t colon = value.find(':', key);
    if (colon == std::string::npos) return -1;
    const std::size_t start = colon + 1;
    std::size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    // Read as a decimal number (white space and a sign before it allowed);
    // without one the port keeps its value.
    const std::string digits = value.substr(start, end - start);
    const char* first = digits.c_str();
    char* stop = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would turn a good port
    // away.
    errno = 0;
    const long found = std::strtol(first, &stop, 10);
    // Nothing numeric after the colon still returns 0, so a caller sees its own starting value;
    // threadProc starts from 0, which means none.
    if (stop == first) return 0;
    // A number outside 1..65535 is no port: cut to the 16 bits of a login's
    // port it would log in on another service's port.
    if (errno == ERANGE || found < 1 || found > kMaxPort) return -1;
    port = static_cast<int>(found);
    return 0;
}

}  // namespace

CEasyQueryImpl::CEasyQueryImpl() : m_hosts(kHostCacheLifetimeMs) {}

// The port comes from the host's suffix. A session belongs to one call, so threads sharing this
// object share only m_hosts, which locks its own map.
std::string CEasyQueryImpl::query(IQuerySession& session, const std::string& host, const ResolveBudget& budget)
{
    std::string ip;
    int port = 0;
    if (!m_hosts.query(host, ip, port, true)) return std::string();
    if (!session.connect(ip, port, budget)) return std::string();
    return session.query(budget);
}

}  // namespace Talvo::Mobile::Query

using namespace Talvo::Mobile;
using namespace Talvo::Mobile::Query;

CEasyQuery::CEasyQuery() : m_impl(std::make_unique<CEasyQueryImpl>()) {}

CEasyQuery* CEasyQuery::instance()
{
    static std::mutex s_mutex;
    static CEasyQuery* s_instance = nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    // Never destroyed: lookups on other threads may outlive static destruction.
    if (s_instance == nullptr) s_instance = new CEasyQuery();
    return s_instance;
}

std::string CEasyQuery::getDeviceByDomainName(const std::string& name, const ResolveBudget& budget)
{
    QUERY_LOG("getDeviceByDomainName[%s]\n\n", name.c_str());
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        QUERY_LOG("[%s] find no fail\n\n", name.c_str());
        return std::string();
    }
    const NameSolutionSettings settings = nameSolutionSettings();
    const std::string label = name.substr(0, dot);
    const std::string host = settings.webServiceHostPrefix + name.substr(dot);
    CDDNSQuerySession session(host, label, settings.webServiceNamespace);
    return m_impl->query(session, host, budget);
}

std::string CEasyQuery::getDeviceByDevSequence(const std::string& serial, const std::string& host,
                                               const ResolveBudget& budget)
{
    QUERY_LOG("getDeviceByDevSequence[%s:%s]\n\n", serial.c_str(), host.c_str());
    CP2PQuerySession session(host, serial, nameSolutionSettings().webServiceNamespace);
    return m_impl->query(session, host, budget);
}

std::string CEasyQuery::getDeviceList(const std::string& email, const std::string& password, const std::string& host,
                                      const ResolveBudget& budget)
{
    // The account's password is never logged.
    QUERY_LOG("getDeviceList[%s:%s]\n\n", email.c_str(), host.c_str());
    CMailQuerySession session(email, password, host, nameSolutionSettings().webServiceNamespace);
    return m_impl->query(session, host, budget);
}

int GetDomainResponse(const std::string& answer, const std::string&, int& port)
{
    static const ResponseLog log{"GetDomainResponse xml invalid\n\n",
                                 "GetDomainResponse XML soap:Envelope invalid\n\n",
                                 "GetDomainResponse XML soap:Body invalid\n\n",
                                 "GetDomainResponse XML ns2:getDeviceByDomainNameResponse invalid\n\n",
                                 "GetDomainResponse XML invalid %s\n\n",
                                 false};
    return readPort(answer, "ns2:getDeviceByDomainNameResponse", log, port);
}

int GetDevSequenceResponse(const std::string& answer, const std::string&, int& port)
{
    static const ResponseLog log{nullptr,
                                 "GetDevSequenceResponse XML soap:Envelope invalid %s\n\n",
                                 "GetDevSequenceResponse XML getDeviceByDevSequenceResponse invalid %s\n\n",
                                 "GetDevSequenceResponse XML getDeviceByDevSequenceResponse invalid %s\n\n",
                                 "GetDevSequenceResponse XML invalid %s\n\n",
                                 true};
    return readPort(answer, "ns2:getDeviceByDevSequenceResponse", log, port);
}

std::string GetDeviceList(const std::string& email, const std::string& password, const std::string& host)
{
    // A budget of 0 sets no deadline and no cancel function, so the call blocks until the request
    // ends by itself or name solution is shut down.
    const std::string answer = CEasyQuery::instance()->getDeviceList(email, password, host, ResolveBudget::fromNow(0));
    NS_LOG("getDeviceList:%s\n\n", answer.c_str());
    return answer;
}

namespace Talvo::Mobile {

namespace {
constexpr int kProxyPriority = 64;
constexpr int kIdleStepMs = 20;
}  // namespace

CAysncProxy::CAysncProxy(const std::string& server, const std::string& host, const std::string& serial,
                         ResolveBudget budget)
    : Infra::CThread("Aysnc Proxy", kProxyPriority, 0, 0),
      m_server(server),
      m_host(host),
      m_serial(serial),
      m_budget(std::move(budget))
{
    // Comes last, after the members have their values, because the new thread may read them at
    // once.
    createThread();
}

// The thread is ended here and not left to the base class, since threadProc reads members that are
// gone once this destructor ends.
CAysncProxy::~CAysncProxy() { destroyThread(); }

// Success and failure both reach the store to m_querying; after a failed request or an unreadable
// answer m_devicePort keeps its 0.
void CAysncProxy::threadProc()
{
    const uint64_t start = Infra::CTime::getCurrentMilliSecond();
    const std::string answer = CEasyQuery::instance()->getDeviceByDevSequence(m_serial, m_host, m_budget);
    const long long cost = static_cast<long long>(Infra::CTime::getCurrentMilliSecond() - start);
    if (answer.empty()) {
        NS_LOG("[WARN] get webservice [%s@%s]fail\n\n", m_serial.c_str(), m_host.c_str());
    } else {
        NS_LOG("get webservice [%s@%s] sucess, cost[%lld]\n\n", m_serial.c_str(), m_host.c_str(), cost);
        int port = 0;
        if (GetDevSequenceResponse(answer, std::string(), port) != 0) {
            NS_LOG("[Error] parse webservice fail[%s]\n\n", answer.c_str());
        } else {
            NS_LOG("get webservices port sucess [%s@%s:%d]\n\n", m_serial.c_str(), m_host.c_str(), port);
            m_devicePort.store(port, std::memory_order_relaxed);
        }
    }
    // Release pairs with the acquire in isQuerying(), so a reader that sees 0 also sees the port,
    // although that was stored relaxed. The thread then idles in steps of 20 ms until it is told
    // to stop.
    m_querying.store(0, std::memory_order_release);
    while (looping()) Infra::CThread::sleep(kIdleStepMs);
}

}  // namespace Talvo::Mobile

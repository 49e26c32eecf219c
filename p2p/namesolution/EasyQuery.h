// The client of the name-solution web service: the process-wide CEasyQuery,
// the readers of its answers and CAysncProxy, one background serial-number
// lookup.
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include <atomic>
#include <memory>
#include <string>

#include "base/Infra3/Thread.h"
#include "p2p/namesolution/HostQuery.h"
#include "p2p/namesolution/NameSettings.h"

namespace Talvo::Mobile::Query {

class IQuerySession;

class CEasyQueryImpl {
public:
    CEasyQueryImpl();
    // One request to host: resolve (cached), connect, send, read; the reply
    // body or empty. Bounded by the query budget of the settings and by
    // budget.
    std::string query(IQuerySession& session, const std::string& host, const ResolveBudget& budget);

private:
    CHostQuery m_hosts;
};

}  // namespace Talvo::Mobile::Query

class CEasyQuery {
public:
    static CEasyQuery* instance();

    // "label.rest" is asked as label of the host <prefix>.rest (":port"
    // suffix kept); a name without "." asks nothing.
    std::string getDeviceByDomainName(const std::string& name, const Talvo::Mobile::ResolveBudget& budget);
    std::string getDeviceByDevSequence(const std::string& serial, const std::string& host,
                                       const Talvo::Mobile::ResolveBudget& budget);
    std::string getDeviceList(const std::string& email, const std::string& password, const std::string& host,
                              const Talvo::Mobile::ResolveBudget& budget);

private:
    CEasyQuery();
    std::unique_ptr<Talvo::Mobile::Query::CEasyQueryImpl> m_impl;
};

// Readers of the port in a getDeviceByDomainName / getDeviceByDevSequence
// answer ("...port:<n>,..." in soap:Envelope/soap:Body/ns2:<method>Response/
// return). 0 with port set when the text has a port of 1..65535, else -1 and
// port unchanged. The second argument is not read.
int GetDomainResponse(const std::string& answer, const std::string& unused, int& port);
int GetDevSequenceResponse(const std::string& answer, const std::string& unused, int& port);

// The account's device list as the web service answers it (empty on failure).
std::string GetDeviceList(const std::string& email, const std::string& password, const std::string& host);

namespace Talvo::Mobile {

// One serial-number lookup on its own "Aysnc Proxy" thread, started at once.
class CAysncProxy : public Infra::CThread {
public:
    CAysncProxy(const std::string& server, const std::string& host, const std::string& serial,
                ResolveBudget budget);
    // Stops the thread and waits for it (and so for its request).
    ~CAysncProxy() override;

    void threadProc() override;
    // 1 until the lookup has ended.
    int isQuerying() const { return m_querying.load(std::memory_order_acquire); }
    // The device port found (0 none); read once isQuerying() is 0.
    int devicePort() const { return m_devicePort.load(std::memory_order_relaxed); }
    const std::string& server() const { return m_server; }

private:
    std::string m_server;
    std::string m_host;
    std::string m_serial;
    ResolveBudget m_budget;
    std::atomic<int> m_devicePort{0};
    std::atomic<int> m_querying{1};
};

}  // namespace Talvo::Mobile

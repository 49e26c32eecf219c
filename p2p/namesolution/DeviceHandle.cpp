/*
 * Turns a stored device into a reference on a shared login and takes that reference back.
 * GetDeviceHandle records the device, reuses a live login if there is one, and otherwise resolves
 * by login type: a host lookup for addresses and dynamic DNS, or a port mapped through a P2P
 * server for serial numbers. Both routes end in TryLogin. Two process-wide tables, each with its
 * own mutex, hold the state: the ids resolved here, and the pre-login list with the device records
 * and the references it keeps. Resolving runs with neither mutex held, and this code never holds
 * both at once.
 */
#include "p2p/namesolution/DeviceHandle.h"

#include <list>
#include <memory>
#include <set>

#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "p2p/namesolution/EasyQuery.h"
#include "p2p/namesolution/DeviceLogins.h"
#include "p2p/namesolution/NameLog.h"
#include "p2p/namesolution/NameSolutionState.h"
#include "p2p/namesolution/P2PSolution.h"

using namespace Talvo;
using namespace Talvo::Mobile;
using Talvo::Mobile::NameSolution::LoginDeviceInfoEx;
using Talvo::Mobile::NameSolution::preLoginList;

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Pause between two looks at the running server lookups when none has finished.
constexpr int kQueryPollMs = 20;

// Devices that name solution resolved and passed to the login component.
struct HandleTable {
    Infra::CMutex mutex;
    // Only ids are kept. The login itself is asked for anew each time, so an id may outlast its
    // login until CheckLoginInfo notices.
    std::set<std::string> devices;
};
HandleTable& handleTable()
{
    // Never destroyed: a player's task thread may still finish a login while
    // the program exits.
    static HandleTable* t = new HandleTable;
    return *t;
}

uint64_t nowMs() { return Infra::CTime::getCurrentMilliSecond(); }

}  // namespace

namespace Talvo::Mobile::NameSolution {

PreLoginList& preLoginList()
{
    // Never destroyed: a player's task thread may still release its device
    // handle while the program exits.
    static PreLoginList* list = new PreLoginList;
    return *list;
}

// Gives back the list's own reference, if the entry has one. Clearing the flag makes a second call
// harmless; the entry belongs to the list, so hold the list's mutex.
void releaseHeld(LoginDeviceInfoEx& entry)
{
    if (!entry.held) return;
    Talvo::Mobile::deviceLogins().release(entry.info.strDeviceID.c_str());
    entry.held = false;
}

}  // namespace Talvo::Mobile::NameSolution

// True means out carries a new reference that the caller must give back with ReleaseDeviceHandle.
// On false, out is left untouched.
bool CheckLoginInfo(const std::string& deviceId, LoginHandle& out)
{
    HandleTable& table = handleTable();
    Infra::CGuard guard(table.mutex);
    if (table.devices.count(deviceId) == 0) return false;
    LoginHandle h = Talvo::Mobile::deviceLogins().getLoginHandle(deviceId.c_str());
    if (h.handle != 0) {
        out = h;
        return true;
    }
    // The login has ended since it was listed, so the id goes and the caller resolves the device
    // again.
    table.devices.erase(deviceId);
    return false;
}

// The result is 0 even when the login fails; the failure shows only in out. Callers therefore read
// -1 as "not resolved" and anything else as "login attempted".
int TryLogin(const std::string& deviceId, const std::string& ip, int port, const std::string& user,
             const std::string& password, LoginHandle& out, bool useThread)
{
    NS_LOG("useThread %s\n\n", useThread ? "true" : "false");
    LoginInfo info{deviceId.c_str(), ip.c_str(), port, user.c_str(), password.c_str(),
                   useThread ? LOGIN_TYPE_ASYNC : LOGIN_TYPE_BLOCK};
    out = Talvo::Mobile::deviceLogins().getLoginHandle(&info);
    return 0;
}

// With askPort the service's answer replaces the port argument, which is why the dynamic DNS route
// passes 0. Without it the stored port is used as given. The domain is then looked up for the IP
// in either case.
int GetDeviceHandleByDomain(const std::string& domain, const std::string& deviceId, bool askPort,
                            const std::string& user, const std::string& password, int port, LoginHandle& out,
                            bool useThread, const ResolveBudget& budget)
{
    if (askPort) {
        const std::string answer = CEasyQuery::instance()->getDeviceByDomainName(domain, budget);
        int found = 0;
        if (answer.empty() || GetDomainResponse(answer, std::string(), found) != 0) {
            NS_LOG("[Error] GetDeviceHandleByDomain fail %s\n\n", answer.c_str());
            return -1;
        }
        port = found;
    }
    // The host lookup below takes no budget, so a spent one has to stop the work here.
    if (budget.over()) return -1;
    Query::CHostQuery hosts(Query::kHostCacheLifetimeMs);
    std::string ip;
    // The port from the host lookup is ignored; the one to use is already settled above.
    int unusedPort = 0;
    if (!hosts.query(domain, ip, unusedPort, true)) {
        NS_LOG("[Error] GetDeviceHandleByDomain hostQuery fail\n\n");
        return -1;
    }
    return TryLogin(deviceId, ip, port, user, password, out, useThread);
}

// Returns -1 only when no server yields a mapped port. Once a port is mapped the result is 0, and
// a failed login is reported through out.
int GetDeviceHandleBySequence(const std::string& serial, const std::string& deviceId,
                              const std::vector<std::string>& servers, std::string&, const std::string& user,
                              const std::string& password, LoginHandle& out, bool useThread,
                              const ResolveBudget& budget)
{
    CP2PSolution* solution = CP2PSolution::GetInstance();
    // Every server's web service is asked at once.
    std::list<std::unique_ptr<CAysncProxy>> queries;
    for (const std::string& server : servers)
        queries.push_back(std::make_unique<CAysncProxy>(server, solution->getP2PDomian(server), serial, budget));

    int localPort = -1;
    std::string mappedServer;
    // Takes finished lookups one at a time until a mapping succeeds. With two servers, if the
    // second finishes first with port 0, it is dropped and the first is still awaited; if that one
    // then reports 8000 and acquirePort returns 40001, the loop ends with 40001. An empty server
    // list skips the loop and fails below.
    while (!queries.empty() && !budget.over()) {
        auto done = queries.begin();
        while (done != queries.end() && (*done)->isQuerying() != 0) ++done;
        if (done != queries.end()) {
            const int devicePort = (*done)->devicePort();
            if (devicePort >= 1) {
                // Copied because the lookup is erased below, while settlePort still needs the
                // server's name after the loop.
                const std::string server = (*done)->server();
                const uint64_t start = nowMs();
                localPort = solution->acquirePort(devicePort, serial, server, budget);
                if (localPort > 0) mappedServer = server;
                if (localPort <= 0) {
                    NS_LOG("[Error] mapPort[%d,%s,%s] P2P fail\n\n", devicePort, serial.c_str(), server.c_str());
                } else {
                    NS_LOG("P2P map port sucess [%s@%d,%s] cost[%lld]\n\n", serial.c_str(), devicePort,
                           server.c_str(), static_cast<long long>(nowMs() - start));
                }
            }
            queries.erase(done);
            if (localPort > 0) break;
            // Looks again at once, so several finished lookups are handled without a pause between
            // them.
            continue;
        }
        Infra::CThread::sleep(kQueryPollMs);
    }
    // The lookups left over end with their requests (bounded by the budget).
    queries.clear();
    if (localPort <= 0) return -1;
    const uint64_t start = nowMs();
    // The mapped port is on this machine, so the login goes to loopback. The return value carries
    // nothing here; out.handle tells settlePort how the login ended.
    TryLogin(deviceId, kLoopback, localPort, user, password, out, useThread);
    NS_LOG("sdk login cost[%lld]\n\n", static_cast<long long>(nowMs() - start));
    // The login now keeps the mapping (a failed one lets it go).
    solution->settlePort(serial, mappedServer, out.handle);
    return 0;
}

LoginHandle GetDeviceHandle(TagLoginDeviceInfo& info, std::string& p2pServer, const ResolveBudget& budget)
{
    {
        // Recorded before resolving, whatever the outcome, because ReleaseDeviceHandle later needs
        // the login type and data. A newer record replaces the older one for the same id. The
        // inner block frees the mutex before any network work.
        NameSolution::PreLoginList& list = preLoginList();
        Infra::CGuard guard(list.mutex);
        list.allLoginInfo[info.strDeviceID] = info;
    }
    LoginHandle result{};
    if (CheckLoginInfo(info.strDeviceID, result)) {
        NS_LOG("GetDeviceHandleBySequence already login\n\n");
        return result;
    }
    // An unknown login type keeps this value and ends as not resolved.
    int r = -1;
    switch (info.nLoginType) {
    case DEVICE_LOGIN_BY_ADDRESS:
        r = GetDeviceHandleByDomain(info.strDomain, info.strDeviceID, false, info.strUser, info.strPassword, info.nPort,
                                    result, info.useThread, budget);
        break;
    case DEVICE_LOGIN_BY_DDNS:
        r = GetDeviceHandleByDomain(info.strDomain, info.strDeviceID, true, info.strUser, info.strPassword, 0, result,
                                    info.useThread, budget);
        break;
    case DEVICE_LOGIN_BY_SERIAL:
        r = GetDeviceHandleBySequence(info.strDeviceSeq, info.strDeviceID, info.vecP2PServers, p2pServer, info.strUser,
                                      info.strPassword, result, info.useThread, budget);
        break;
    default:
        break;
    }
    HandleTable& table = handleTable();
    Infra::CGuard guard(table.mutex);
    // Only an unresolved device is given the error code here. A failed login keeps its own code
    // and the id is still listed; the next CheckLoginInfo removes it when it finds no live login.
    if (r == -1) {
        table.devices.erase(info.strDeviceID);
        result = LoginHandle{};
        result.errorCode = LOGIN_ERROR_NOT_RESOLVED;
    } else {
        table.devices.insert(info.strDeviceID);
    }
    return result;
}

LoginHandle GetDeviceHandle(TagLoginDeviceInfo& info, std::string& p2pServer)
{
    return GetDeviceHandle(info, p2pServer, ResolveBudget::fromNow(nameSolutionSettings().handleBudgetMs));
}

int ReleaseDeviceHandle(LoginHandle& handle)
{
    if (handle.deviceId == nullptr) return 0;
    const std::string deviceId = handle.deviceId;
    IDeviceLogins* logins = &Talvo::Mobile::deviceLogins();
    NameSolution::PreLoginList& list = preLoginList();
    Infra::CGuard guard(list.mutex);
    auto known = list.allLoginInfo.find(deviceId);
    // A count of 1 means a single reference is left on the device's login. The list takes its own
    // before the caller's is released at the end, so the count goes 1, 2, 1 and never touches 0,
    // where the login could go idle.
    if (known != list.allLoginInfo.end() && known->second.nLoginType == DEVICE_LOGIN_BY_SERIAL &&
        logins->getRefCount(deviceId.c_str()) == 1) {
        // The last user leaves: the list keeps the login alive.
        const TagLoginDeviceInfo copy = known->second;
        // Called only after the trimming below, since the entry removed there may be this very
        // device; it is then added again at the back.
        auto listed = [&] {
            for (LoginDeviceInfoEx& e : list.entries)
                if (e.info.strDeviceID == deviceId) return &e;
            return static_cast<LoginDeviceInfoEx*>(nullptr);
        };
        // The list owns a reference only for an entry flagged as holding one
        // (here or by a pre-login attempt that succeeded). Giving one back
        // for any dropped entry whose device still counts references took
        // away another user's, whose login then went idle and was logged out
        // under it; and a reference taken for an entry left unflagged was
        // never given back.
        if (!list.entries.empty() && static_cast<int>(list.entries.size()) >= list.maxCount) {
            NameSolution::releaseHeld(list.entries.front());
            list.entries.erase(list.entries.begin());
        }
        // This call takes the reference meant for the list. Handle 0 means the login is already
        // gone and there is nothing to keep.
        if (logins->getLoginHandle(deviceId.c_str()).handle != 0) {
            LoginDeviceInfoEx* entry = listed();
            if (entry == nullptr) {
                list.entries.push_back(LoginDeviceInfoEx{copy, true});
            } else if (!entry->held) {
                entry->held = true;
            } else {
                // The entry owns its reference already.
                logins->release(deviceId.c_str());
            }
        }
    }
    // Naming the handle ties the release to the caller's own login, not to whichever login the
    // device has now.
    logins->release(deviceId.c_str(), handle.handle);
    return 0;
}

bool DropDeviceHandle(LoginHandle& handle)
{
    const bool dropped = handle.deviceId != nullptr && handle.handle != 0 &&
                         Talvo::Mobile::deviceLogins().drop(handle.deviceId, handle.handle);
    if (dropped) NS_LOG("dropped the dead login of device[%s]\n\n", handle.deviceId);
    // Reset even when nothing was dropped, so the caller can't give the same reference back again.
    // It comes after the log line, which still reads deviceId. The id stays in the handle table
    // until the next CheckLoginInfo finds no login for it.
    handle = LoginHandle{};
    return dropped;
}

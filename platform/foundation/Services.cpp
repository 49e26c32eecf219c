// Reachability, permissions and the analytics recorder: small services with
// driver-set state.
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/PlatformInternal.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <cstdio>

namespace talvo::platform::foundation {

namespace {

constexpr char kInternetHost[] = "";

// One mutex guards all the members. It is not recursive, so it must be let go before calling
// record, posting a notification or running a callback.
struct ServiceState {
    std::mutex m;
    // reachability
    NetworkStatus status = NetworkStatus::Unknown;
    // These pointers own nothing; a monitor's destructor takes out its own entry, so none is left
    // behind for a destroyed monitor.
    std::set<Reachability*> started;
    // permissions
    std::map<Permission, AuthorizationStatus> permissions;
    std::map<Permission, bool> answers;
    std::map<Permission, int> requests;
    // analytics
    bool analyticsStarted = false;
    std::vector<Analytics::Record> records;
    std::string jsonLinesFile;
};

// Made on first use and never deleted, so a monitor destroyed during process exit can still lock
// the mutex.
ServiceState& state()
{
    static ServiceState* s = new ServiceState;
    return *s;
}

// Keeps the call in memory and, when a file is set, appends it there as one JSON line. The file is
// written after the lock is released, so slow disk work does not hold up the other services. If
// the file cannot be opened, the record in memory remains.
void record(const std::string& call, Value args)
{
    Analytics::Record r{call, args.isNil() ? Value::dictionary() : std::move(args), now()};
    std::string file;
    {
        std::lock_guard lk(state().m);
        state().records.push_back(r);
        file = state().jsonLinesFile;
    }
    if (file.empty()) return;
    Value line = Value::dictionary({{"call", r.call}, {"time", r.time.since1970}});
    // Arguments that JSON cannot hold go in as their description text, so the line can still be
    // written.
    line.set("args", isValidJsonObject(r.args) ? r.args : Value(r.args.describe()));
    auto text = jsonText(line, JsonStyle::Compact);
    if (!text) return;
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fprintf(f, "%s\n", text->c_str());
        std::fclose(f);
    }
}

}  // namespace

namespace detail {

// Clears everything in one locked step. Monitors that still exist count as stopped and need
// startNotifier again before they post.
void resetServices()
{
    std::lock_guard lk(state().m);
    state().status = NetworkStatus::Unknown;
    state().started.clear();
    state().permissions.clear();
    state().answers.clear();
    state().requests.clear();
    state().analyticsStarted = false;
    state().records.clear();
    state().jsonLinesFile.clear();
}

}  // namespace detail

// --- reachability ----------------------------------------------------------

Reachability::Reachability(std::string host) : m_host(std::move(host)) {}

Reachability::~Reachability()
{
    std::lock_guard lk(state().m);
    state().started.erase(this);
}

// Shared ownership matters: setNetworkStatus reaches monitors through weak_from_this, which is
// empty for an object without a shared owner.
std::shared_ptr<Reachability> Reachability::withHostName(std::string host)
{
    return std::shared_ptr<Reachability>(new Reachability(std::move(host)));
}

std::shared_ptr<Reachability> Reachability::forInternetConnection() { return withHostName(kInternetHost); }

bool Reachability::startNotifier()
{
    std::lock_guard lk(state().m);
    state().started.insert(this);
    return true;
}

void Reachability::stopNotifier()
{
    std::lock_guard lk(state().m);
    state().started.erase(this);
}

NetworkStatus Reachability::currentReachabilityStatus() const { return networkStatus(); }

bool Reachability::isReachable() const
{
    NetworkStatus s = networkStatus();
    return s == NetworkStatus::ReachableViaWiFi || s == NetworkStatus::ReachableViaWWAN;
}

// Queues one post for each started monitor, and none when the status is unchanged. The post
// carries the monitor, not the status, so after two quick changes both posts lead observers to the
// latest status.
void Reachability::setNetworkStatus(NetworkStatus status)
{
    std::vector<std::weak_ptr<Reachability>> monitors;
    {
        std::lock_guard lk(state().m);
        if (state().status == status) return;
        state().status = status;
        for (Reachability* r : state().started) monitors.push_back(r->weak_from_this());
    }
    for (auto& weak : monitors) {
        dispatchAsyncMain([weak] {
            auto monitor = weak.lock();
            if (!monitor) return;
            {
                // The monitor may have been stopped since the change, so it is looked up again.
                // The lock ends before the post, because an observer asking for the status would
                // otherwise deadlock.
                std::lock_guard lk(state().m);
                if (!state().started.count(monitor.get())) return;
            }
            NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, Value::object(monitor));
        });
    }
}

NetworkStatus Reachability::networkStatus()
{
    std::lock_guard lk(state().m);
    return state().status;
}

// --- permissions -----------------------------------------------------------

AuthorizationStatus Permissions::status(Permission permission)
{
    std::lock_guard lk(state().m);
    auto it = state().permissions.find(permission);
    return it == state().permissions.end() ? AuthorizationStatus::NotDetermined : it->second;
}

// Settles an undetermined permission from the preset answer, or grants it when there is none.
// After setAnswer(p, false) the first request gives Denied; a later setAnswer(p, true) changes
// nothing until setStatus makes the permission NotDetermined again.
void Permissions::request(Permission permission, std::function<void(bool granted)> completion)
{
    bool granted;
    {
        std::lock_guard lk(state().m);
        ++state().requests[permission];
        // Inserts a zero status for a permission not seen before, so NotDetermined has to be the
        // enumerator with value zero.
        auto& s = state().permissions[permission];
        if (s == AuthorizationStatus::NotDetermined) {
            auto answer = state().answers.find(permission);
            bool grant = answer == state().answers.end() || answer->second;
            s = grant ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
        }
        granted = s == AuthorizationStatus::Authorized;
    }
    // The result is fixed now but delivered through the main queue, even when the status was
    // already settled, so completion does not run inside request.
    if (completion) dispatchAsyncMain([completion = std::move(completion), granted] { completion(granted); });
}

void Permissions::setStatus(Permission permission, AuthorizationStatus status)
{
    std::lock_guard lk(state().m);
    state().permissions[permission] = status;
}

void Permissions::setAnswer(Permission permission, bool grant)
{
    std::lock_guard lk(state().m);
    state().answers[permission] = grant;
}

int Permissions::requestCount(Permission permission)
{
    std::lock_guard lk(state().m);
    auto it = state().requests.find(permission);
    return it == state().requests.end() ? 0 : it->second;
}

// --- analytics -------------------------------------------------------------

void Analytics::setLogLevel(int level) { record("setLogLevel", Value::dictionary({{"level", level}})); }

void Analytics::setCrashReportEnabled(bool enabled)
{
    record("setCrashReportEnabled", Value::dictionary({{"enabled", enabled}}));
}

// The flag gets its own short lock, released before record takes the same mutex.
void Analytics::start(const std::string& appKey)
{
    {
        std::lock_guard lk(state().m);
        state().analyticsStarted = true;
    }
    record("start", Value::dictionary({{"appKey", appKey}}));
}

bool Analytics::isStarted()
{
    std::lock_guard lk(state().m);
    return state().analyticsStarted;
}

void Analytics::event(const std::string& name, const Value& attributes)
{
    Value args = Value::dictionary({{"name", name}});
    args.set("attributes", attributes);
    record("event", std::move(args));
}

void Analytics::beginEvent(const std::string& name) { record("beginEvent", Value::dictionary({{"name", name}})); }

void Analytics::endEvent(const std::string& name, const Value& parameters)
{
    Value args = Value::dictionary({{"name", name}});
    args.set("parameters", parameters);
    record("endEvent", std::move(args));
}

std::vector<Analytics::Record> Analytics::records()
{
    std::lock_guard lk(state().m);
    return state().records;
}

void Analytics::setJsonLinesFile(const std::string& path)
{
    std::lock_guard lk(state().m);
    state().jsonLinesFile = path;
}

// Empties only the list in memory; the started flag, the file path and lines already written stay.
void Analytics::clear()
{
    std::lock_guard lk(state().m);
    state().records.clear();
}

}  // namespace talvo::platform::foundation

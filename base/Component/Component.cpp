/*
 * Keeps the process-wide registry of component factories and the list of shared server clients,
 * and hands both out by reference count. A lookup for a server first finds or creates a client and
 * logs it in, then searches the registry and makes that client the thread's current user. A client
 * made for such a lookup carries an extra reference for the list, which goes at its first
 * successful use or when the idle check collects it. Its last release takes it off the list under
 * the list's lock and runs its destroy code after unlocking. The registry, thread slot and wrapper
 * table are never destroyed, so exit handlers can still reach them.
 */
#include "base/Component/Component.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "base/Infra3/Error.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Signal.h"
#include "base/Infra3/ThreadSpecific.h"
#include "base/Infra3/Time.h"
#include "base/Infra3/Timer.h"

namespace Talvo {
namespace Component {

// Constant-initialised where the compiler can evaluate the string constructor
// at compile time; clang 14 (the fuzzing builds) cannot with libstdc++ 12 and
// initialises them dynamically instead.
#if defined(__clang__) && __clang_major__ < 15
#define TALVO_COMPONENT_CONSTINIT
#else
// With constinit the build fails if an initialiser would need code at run time, so the two
// constants are ready before any dynamic initialiser in another source uses them.
#define TALVO_COMPONENT_CONSTINIT constinit
#endif
TALVO_COMPONENT_CONSTINIT const ClassID ClassID::local("Local");
// Recognised by its address and not by its contents: getComponentFactory takes a copy of it, or
// another ServerInfo with empty fields, for a real server and tries to log in.
TALVO_COMPONENT_CONSTINIT const ServerInfo ServerInfo::none{};

// ---------------------------------------------------------------------------
// Error texts

void initComponent() {
    // A static local runs its initialiser once, even with several threads, so registerFactory can
    // call this for every factory at no further cost.
    static const bool done = [] {
        static const struct {
            int code;
            const char* text;
        } texts[] = {
            {errorInterfaceNotFound, "Component error: interface not found!"},
            {errorClassNotFound, "Component error: class not found!"},
            {errorClientNotFound, "Component error: client not found!"},
            {errorClientNotExist, "Component error: client not exist!"},
            {errorNotLogin, "Component error: not login yet!"},
            {errorTryingLogin, "Component error: tring login!"},
            {errorUserNameInvalid, "Component error: user's name not valid!"},
            {errorPasswordInvalid, "Component error: password not valid!"},
            {errorPeerBlocked, "Component error: peer has been blocked!"},
            {errorPeerInBlacklist, "Component error: peer in blacklist!"},
            {errorUserNameUsed, "Component error: user's name has been used!"},
            {errorTooManyConnections, "Component error: too many connections!"},
            {errorNoAuthority, "Component error: no authority!"},
            {errorCreateObjectFailed, "Component error: creating object failed!"},
            {errorGetInstanceFailed, "Component error: getting instance failed!"},
            {errorLoginChallenge, "Component error: login challenge!"},
        };
        for (const auto& t : texts) {
            Infra::setErrMsg(t.code, t.text);
        }
        return true;
    }();
    (void)done;
}

// ---------------------------------------------------------------------------
// Private access to the records of IUnknown and IClient.

struct Detail_UnknownAccess {
    // Hands out the counters themselves, so that the functions below can change a count without
    // the destroy() that IUnknown::release() would trigger.
    static std::atomic<int64_t>& count(IUnknown* o) { return o->m_refCount; }
    static std::atomic<int64_t>& made(IUnknown* o) { return o->m_made; }
};

namespace {

// The texts of ServerInfo in field order, and which fields identify a server.
constexpr const char* ServerInfo::*kTextFields[] = {
    &ServerInfo::address,    &ServerInfo::userName,     &ServerInfo::password,      &ServerInfo::serverName,
    &ServerInfo::proxyAddress, &ServerInfo::proxyUser,  &ServerInfo::proxyPassword, &ServerInfo::sessionTag,
    &ServerInfo::deviceId,   &ServerInfo::clientType,   &ServerInfo::extra,         &ServerInfo::comment,
};
// Taken from the table, so a text field added there is copied by ServerCopy without further
// change. sameServer names its fields one by one and has to be extended by hand.
constexpr size_t kTextCount = sizeof kTextFields / sizeof kTextFields[0];

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

// Null and empty texts count as equal, which matters because ServerCopy has turned the stored
// nulls into empty texts.
bool sameText(const char* a, const char* b) { return std::strcmp(orEmpty(a), orEmpty(b)) == 0; }

// Equal in every field except sessionTag, connectTimeout and comment.
bool sameServer(const ServerInfo& a, const ServerInfo& b) {
    // A different password or login mode therefore means a different client. A request that
    // differs just in connectTimeout shares the existing client, which keeps the timeout it was
    // created with.
    return sameText(a.address, b.address) && a.port == b.port && sameText(a.userName, b.userName) &&
           sameText(a.password, b.password) && sameText(a.serverName, b.serverName) &&
           a.encrypted == b.encrypted && a.useProxy == b.useProxy && sameText(a.proxyAddress, b.proxyAddress) &&
           sameText(a.proxyUser, b.proxyUser) && sameText(a.proxyPassword, b.proxyPassword) &&
           a.proxyPort == b.proxyPort && sameText(a.deviceId, b.deviceId) && a.loginMode == b.loginMode &&
           a.protocolVersion == b.protocolVersion && sameText(a.clientType, b.clientType) &&
           sameText(a.extra, b.extra);
}

// A ServerInfo that owns its texts (null texts become empty ones).
class ServerCopy {
public:
    // The member copy brings over the numbers together with the caller's text pointers; the loop
    // then points each text at this object's own string, so the caller's buffers may go away
    // afterwards.
    explicit ServerCopy(const ServerInfo& source) : m_info(source) {
        for (size_t i = 0; i < kTextCount; ++i) {
            m_texts[i] = orEmpty(source.*kTextFields[i]);
            m_info.*kTextFields[i] = m_texts[i].c_str();
        }
    }
    // The pointers in m_info lead into this object's m_texts, so a member-wise copy would point
    // into the strings of its source.
    ServerCopy(const ServerCopy&) = delete;
    ServerCopy& operator=(const ServerCopy&) = delete;

    const ServerInfo& info() const { return m_info; }

private:
    std::string m_texts[kTextCount];
    ServerInfo m_info;
};

// The class name up to its first '.'.
std::string baseClassName(const char* name) {
    // "Camera.Main" gives "Camera", and a name without a dot is kept whole. The name must not be
    // null.
    const char* dot = std::strchr(name, '.');
    return dot != nullptr ? std::string(name, static_cast<size_t>(dot - name)) : std::string(name);
}

// Process-wide registry: interface name -> class name -> factory.
struct Registry {
    Infra::CRecursiveMutex mutex;
    // The factories are not owned here. A null factory marks a class that was registered and has
    // since unregistered.
    std::map<std::string, std::map<std::string, IFactoryUnknown*>> interfaces;
};

// Never destroyed: factories unregister from exit handlers.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// The slot stores the user id itself in the space of a pointer, so there is nothing to free when a
// thread ends.
Infra::CThreadSpecific& currentUserSlot() {
    static Infra::CThreadSpecific* s_tssCurrentUserID = new Infra::CThreadSpecific;
    return *s_tssCurrentUserID;
}

// Idle-check clock and threshold.
std::atomic<uint64_t (*)()> s_idleClock{nullptr};
// In milliseconds, which makes the default five minutes.
std::atomic<uint64_t> s_idleTime{300000};

uint64_t idleNow() {
    uint64_t (*clock)() = s_idleClock.load();
    return clock != nullptr ? clock() : Infra::CTime::getCurrentMilliSecond();
}

}  // namespace

// ---------------------------------------------------------------------------
// Client record

using StatusSignal = Infra::TSignal5<void*, const ClassID&, IClient*, int, int>;

struct IClient::ClientInternal {
    ClientInternal(const char* cls, const ServerInfo& serverInfo, bool byCreate)
        : className(orEmpty(cls)), server(serverInfo), madeByCreate(byCreate), status(8) {}

    // The name the factory reports through clsid(), which lookups compare with the requested name
    // cut at its first dot.
    std::string className;
    ServerCopy server;
    std::atomic<int> state{0};  // 0 new, 1 logged in, 2 login needed again
    // Guards loginTime, which unlike the fields around it is not atomic.
    Infra::CMutex loginTimeMutex;
    Infra::CTime loginTime;
    // On the clock of idleNow(), so it can be compared with other readings of that clock only.
    std::atomic<uint64_t> lastUse{0};
    const bool madeByCreate;
    // 0 while the list still holds its own reference to the client; 1 once that has been given up,
    // or from the start for a client from create(), which never had one.
    std::atomic<int> usingMark{0};
    StatusSignal status;
};

struct Detail_ClientAccess {
    static IClient::ClientInternal*& internal(IClient* c) { return c->m_internal; }
};

namespace {

// Fatal assertion with the expression text written as the invariant reads.
#define COMPONENT_ASSERT(cond, text) \
    ((cond) ? static_cast<void>(0)   \
            : ::Talvo::Infra::Detail::assertionFailed(text, __PRETTY_FUNCTION__, __FILE__, __LINE__))

// A client gets its record in IClientFactoryWrap::make(), so calling this for one that did not
// come through there ends in the assertion.
IClient::ClientInternal* internalOf(IClient* client) {
    COMPONENT_ASSERT(client != nullptr && Detail_ClientAccess::internal(client) != nullptr,
                     "client != NULL && client->m_internal != NULL");
    return Detail_ClientAccess::internal(client);
}

// The process-wide list of live clients with its idle check.
class CClientInstanceList {
public:
    // The list, made on first use; null once the exit handler destroyed it.
    static CClientInstanceList* instance();

    // Guards the list and also the moment a count reaches zero: a lookup under this lock either
    // adds its reference in time or no longer finds the client.
    Infra::CRecursiveMutex mutex;
    // Being listed is not the same as being referenced: after its first use a client stays here
    // without a reference of the list, until its last holder releases it.
    std::list<IClient*> clients;

    void runCheck();

private:
    CClientInstanceList() = default;
    // Waits for a check that is still running, since that check uses the members about to be
    // destroyed.
    ~CClientInstanceList() { m_timer.stopAndWait(); }
    void onTimer(unsigned long) { runCheck(); }
    static void destroyAtExit();

    Infra::CTimer m_timer{"ClientCheck"};
    Infra::CMutex m_checkMutex;  // one idle check at a time
};

std::atomic<CClientInstanceList*> s_clientList{nullptr};
// Tells "not made yet" from "already destroyed", both of which leave s_clientList null; without it
// a late call during exit would build a new list.
std::atomic<bool> s_clientListGone{false};

Infra::CMutex& clientListInstanceMutex() {
    static Infra::CMutex* m = new Infra::CMutex;
    return *m;
}

CClientInstanceList* CClientInstanceList::instance() {
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // a fully built list and can skip the mutex.
    CClientInstanceList* list = s_clientList.load(std::memory_order_acquire);
    if (list != nullptr || s_clientListGone.load()) {
        return list;
    }
    Infra::CGuard guard(clientListInstanceMutex());
    // Looked at again under the mutex, because another thread may have made the list since the
    // first look.
    list = s_clientList.load();
    if (list == nullptr && !s_clientListGone.load()) {
        list = new CClientInstanceList;
        s_clientList.store(list, std::memory_order_release);
        // Started before the exit handler is registered, so the handler runs
        // before the timer manager's own one.
        list->m_timer.start(Infra::TFunction1<void, unsigned long>(&CClientInstanceList::onTimer, list), 0, 60, 0,
                            60000);
        if (std::atexit(&CClientInstanceList::destroyAtExit) != 0) {
            Infra::logInfo("%s:%s atexit failed, line : %d\n", __FILE__, "instance", 395);
        }
    }
    return list;
}

void CClientInstanceList::destroyAtExit() {
    CClientInstanceList* list;
    {
        // Both values change under the mutex, so a thread about to create the list either finishes
        // first or sees that it is gone. The delete comes after unlocking because the destructor
        // waits for the timer.
        Infra::CGuard guard(clientListInstanceMutex());
        s_clientListGone.store(true);
        list = s_clientList.exchange(nullptr);
    }
    // Frees the list nodes only; clients still listed belong to their holders.
    delete list;
}

// Collects clients that were made for a lookup, never logged in successfully, and are held by
// nothing but the list. Clients from create() are left alone however old they are.
void CClientInstanceList::runCheck() {
    Infra::CGuard checkGuard(m_checkMutex);
    std::vector<IClient*> idle;
    {
        Infra::CRecursiveGuard guard(mutex);
        const uint64_t now = idleNow();
        const uint64_t limit = s_idleTime.load();
        for (auto it = clients.begin(); it != clients.end();) {
            IClient* client = *it;
            IClient::ClientInternal* in = internalOf(client);
            const uint64_t lastUse = in->lastUse.load();
            // The test now > lastUse comes before the subtraction because the values are unsigned:
            // a clock reading behind lastUse would wrap to a huge idle time. With the default
            // limit and lastUse 1000, a client stays at 301000 and goes at 301001.
            if (in->state.load() == 0 && !in->madeByCreate && now > lastUse && now - lastUse > limit &&
                getRefCount(client) <= 1) {
                // Taken off the list while the lock is held, so no lookup can hand the client out
                // between this decision and its destruction.
                idle.push_back(client);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (IClient* client : idle) {
        // Drops the list's reference. This runs after unlocking, because beforeDestroy() and
        // destroy() are the client's own code and could take a while or call back into the list.
        if (decreaseRefCount(client) == 0) {
            client->beforeDestroy();
            client->destroy();
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// IUnknown, IFactoryUnknown, IClient

IUnknown::~IUnknown() = default;

long IUnknown::addRef() {
    // Marks the object as handed out, so that a later makeComponentInstance adds a reference of
    // its own and does not take over the first one.
    m_made.store(1);
    return static_cast<long>(++m_refCount);
}

long IUnknown::release() {
    // Kept in a local because the object may no longer exist once destroy() has run. Clients are
    // released through CComponentHelper::release instead, which also takes them off the list.
    const long count = static_cast<long>(--m_refCount);
    if (count == 0) {
        destroy();
    }
    return count;
}

long getRefCount(IUnknown* object) {
    INFRA_ASSERT(object);
    return static_cast<long>(Detail_UnknownAccess::count(object).load());
}

long decreaseRefCount(IUnknown* object) {
    INFRA_ASSERT(object);
    // Does not destroy at zero; that is left to the caller, which may have to give up a lock
    // first.
    return static_cast<long>(--Detail_UnknownAccess::count(object));
}

IFactoryUnknown::~IFactoryUnknown() = default;

bool IFactoryUnknown::registerFactory(const char* interfaceName) {
    initComponent();
    Registry& r = registry();
    Infra::CRecursiveGuard guard(r.mutex);
    // A second registration under the same interface and class replaces the first. The factory
    // must stay alive until it unregisters, as just its pointer is kept.
    r.interfaces[orEmpty(interfaceName)][orEmpty(clsid())] = this;
    return true;
}

bool IFactoryUnknown::unregisterFactory(const char* interfaceName) {
    Registry& r = registry();
    Infra::CRecursiveGuard guard(r.mutex);
    // The entry stays with a null factory, so a later lookup still finds the class and returns
    // null for it.
    r.interfaces[orEmpty(interfaceName)][orEmpty(clsid())] = nullptr;
    return true;
}

IClient::~IClient() { delete m_internal; }

int IClient::attachStatus(const StatusProc& proc) {
    // There is no record until make() has attached one, so a client cannot be subscribed to from
    // inside its factory's create().
    if (m_internal == nullptr) {
        return -1;
    }
    return m_internal->status.attach(proc);
}

int IClient::detachStatus(const StatusProc& proc, bool wait) {
    if (m_internal == nullptr) {
        return -1;
    }
    return m_internal->status.detach(proc, wait);
}

void IClient::notifyStatus(void* user, int status, int value) {
    // For the same reason a status raised while the client is still being created is dropped.
    if (m_internal == nullptr) {
        return;
    }
    const ClassID cls(m_internal->className);
    m_internal->status(user, cls, this, status, value);
}

bool clientIsSameAs(IClient* client, const ClassID& cls, const ServerInfo& server) {
    IClient::ClientInternal* in = internalOf(client);
    // The requested class is cut at its first dot, so "Camera.Main" and "Camera.Sub" for one
    // server share the client of class "Camera".
    return in->className == baseClassName(cls.name()) && sameServer(in->server.info(), server);
}

namespace Detail {

// ---------------------------------------------------------------------------
// CComponentHelper

namespace {

// Finds or makes a logged-in client of (cls, server); null on failure (the
// reason is in the last error or was logged).
IClient* clientForServer(const ClassID& cls, const ServerInfo& server) {
    // A client found here already carries a reference for this call, and a created one brings its
    // own, so each path below either returns that reference or releases it.
    IClient* client = ClientFactory::getAndMakeClientInstance(cls, server);
    if (client != nullptr) {
        IClient::ClientInternal* in = internalOf(client);
        const int state = in->state.load();
        if (state == 1) {
            in->lastUse.store(idleNow());
            // The usual quick path: still logged in, so the client is returned without another
            // login.
            if (!client->needLogin()) {
                return client;
            }
            // The session has lapsed; state 2 leads on to the login below and remains if that
            // fails, so the next request tries again.
            in->state.store(2);
        } else if (state != 0 && state != 2) {
            Infra::logLibName(6, "libInfra", "Infra.getComponentFactory(): client state is unknown!\n");
            ClientFactory::releaseClientObject(client);
            return nullptr;
        }
    } else {
        client = ClientFactory::createAndMakeClientObject(cls, server);
        if (client == nullptr) {
            return nullptr;
        }
    }

    IClient::ClientInternal* in = internalOf(client);
    // Renewed before the login, so that after a failure the idle time counts from this attempt.
    in->lastUse.store(idleNow());
    // Runs without the list lock, so a slow login does not hold up lookups of other clients. On
    // failure just this call's reference goes back; a new client stays listed in state 0, to be
    // retried by a later request or collected by the idle check.
    if (!client->login()) {
        ClientFactory::releaseClientObject(client);
        return nullptr;
    }
    {
        Infra::CGuard guard(in->loginTimeMutex);
        in->loginTime = Infra::CTime::getCurrentTime();
    }
    // Set last, after the login time is stored, so a client in state 1 has a valid loginTime.
    in->state.store(1);
    return client;
}

}  // namespace

IFactoryUnknown* CComponentHelper::getComponentFactory(const char* interfaceName, const ClassID& cls,
                                                       const ServerInfo& server, IClient*& client) {
    client = nullptr;
    const char* name = orEmpty(interfaceName);
    // Client factories are looked up through this same function while a client is being created,
    // so they must not ask for a client themselves.
    const bool isClientInterface = std::strcmp(name, "Client") == 0;

    IClient* serverClient = nullptr;
    if (!isClientInterface && &server != &ServerInfo::none) {
        // The login comes before the registry is searched, so an unknown interface or class is
        // reported only once the server has accepted the login.
        serverClient = clientForServer(cls, server);
        if (serverClient == nullptr) {
            return nullptr;
        }
    }

    IFactoryUnknown* factory = nullptr;
    int error = 0;
    {
        Registry& r = registry();
        Infra::CRecursiveGuard guard(r.mutex);
        auto itf = r.interfaces.find(name);
        if (itf == r.interfaces.end()) {
            error = errorInterfaceNotFound;
        } else {
            // Searched with the full class name, dots included, whereas the client above was
            // chosen by the part before the first dot.
            auto cl = itf->second.find(cls.name());
            if (cl == itf->second.end()) {
                error = errorClassNotFound;
            } else {
                factory = cl->second;
            }
        }
    }
    if (error != 0) {
        // Released outside the registry lock: the last reference destroys it.
        if (serverClient != nullptr) {
            ClientFactory::releaseClientObject(serverClient);
        }
        Infra::setLastError(error);
        return nullptr;
    }

    if (serverClient != nullptr) {
        // Done before returning, so that the factory's create(), called next by
        // createComponentObject, already runs as this client's user.
        setAsCurrentUser(serverClient);
        // The reference taken in clientForServer passes to the caller, which has to release it
        // even if the factory turns out to be of the wrong kind.
        client = serverClient;
    }
    if (isClientInterface) {
        return ClientFactory::wrapClientFactory(factory);
    }
    if (serverClient != nullptr) {
        // The caller now keeps the client alive, so the list's reference can go. For a new client
        // whose factory handed over one reference, the count falls from 2 to 1.
        ClientFactory::markClientUsing(serverClient);
    }
    return factory;
}

IUnknown* CComponentHelper::makeComponentObject(IUnknown* object) {
    if (object == nullptr) {
        Infra::setLastError(errorCreateObjectFailed);
        return nullptr;
    }
    // The count is left as it is: the caller takes over the reference the object was created with.
    Detail_UnknownAccess::made(object).store(1);
    return object;
}

IUnknown* CComponentHelper::makeComponentInstance(IUnknown* object) {
    if (object == nullptr) {
        Infra::setLastError(errorGetInstanceFailed);
        return nullptr;
    }
    // The first caller takes over the reference the object was created with, and later ones add
    // their own. A singleton starting at 1 thus stays at 1 after the first call and reaches 2
    // after the second.
    if (Detail_UnknownAccess::made(object).exchange(1) != 0) {
        ++Detail_UnknownAccess::count(object);
    }
    return object;
}

long CComponentHelper::addRef(IUnknown* object) {
    if (object == nullptr) {
        return 0;
    }
    return object->addRef();
}

long CComponentHelper::release(IUnknown* object) {
    if (object == nullptr) {
        return 0;
    }
    // Clients need the other route because they must leave the list, under its lock, before they
    // are destroyed.
    if (auto* client = dynamic_cast<IClient*>(object)) {
        return ClientFactory::releaseClientObject(client);
    }
    return object->release();
}

bool CComponentHelper::setAsCurrentUser(IClient* client) {
    if (client == nullptr) {
        return false;
    }
    // Stays -1 if the client does not fill in an id. The cast through intptr_t keeps the sign, so
    // getCurrentUserID() gets the same number back. A null client leaves the thread's current user
    // unchanged.
    int id = -1;
    client->getUserID(id);
    currentUserSlot().setValue(reinterpret_cast<const void*>(static_cast<intptr_t>(id)));
    return true;
}

int getCurrentUserID() { return static_cast<int>(reinterpret_cast<intptr_t>(currentUserSlot().getValue())); }

// ---------------------------------------------------------------------------
// Client list

IClient* ClientFactory::getAndMakeClientInstance(const ClassID& cls, const ServerInfo& server) {
    CClientInstanceList* list = CClientInstanceList::instance();
    // The list is gone during process exit; the caller then goes on as if no client matched.
    if (list == nullptr) {
        return nullptr;
    }
    Infra::CRecursiveGuard guard(list->mutex);
    for (IClient* client : list->clients) {
        if (clientIsSameAs(client, cls, server)) {
            // The reference is added while the lock is still held; otherwise the client's last
            // holder could destroy it before the caller gets it. make() has already marked the
            // client, so this really raises the count.
            CComponentHelper::makeComponentInstance(client);
            return client;
        }
    }
    return nullptr;
}

IClient* ClientFactory::createAndMakeClientObject(const ClassID& cls, const ServerInfo& server) {
    // Client factories are registered under the part before the first dot, so "Camera.Main" asks
    // for the client class "Camera".
    const std::string name = baseClassName(cls.name());
    IClient* unused = nullptr;
    IFactoryUnknown* factory =
        CComponentHelper::getComponentFactory("Client", ClassID(name), ServerInfo::none, unused);
    auto* wrap = dynamic_cast<IClientFactoryWrap*>(factory);
    if (wrap == nullptr) {
        // Replaces the interface or class error left by the lookup, so that callers see a missing
        // client class as such.
        Infra::setLastError(errorClientNotFound);
        return nullptr;
    }
    return wrap->createAndMake(server);
}

long ClientFactory::releaseClientObject(IClient* client) {
    INFRA_ASSERT(client != NULL);
    if (CClientInstanceList* list = CClientInstanceList::instance()) {
        Infra::CRecursiveGuard guard(list->mutex);
        // Counting down and leaving the list happen under one lock, so a lookup cannot pick up a
        // client whose count has just reached 0.
        const long count = decreaseRefCount(client);
        if (count != 0) {
            return count;
        }
        // Does nothing if the client is not listed, for instance when it was made after the list
        // was destroyed.
        list->clients.remove(client);
    } else if (const long count = decreaseRefCount(client); count != 0) {
        return count;
    }
    // The last reference: destroyed outside the list lock.
    client->beforeDestroy();
    // Nothing may touch the client after this, which is why 0 is returned as a constant.
    client->destroy();
    return 0;
}

void ClientFactory::markClientUsing(IClient* client) {
    IClient::ClientInternal* in = internalOf(client);
    // The exchange lets a single caller through, even when several threads use the client for the
    // first time together, so the list's reference is dropped once.
    if (in->usingMark.exchange(1) == 0) {
        releaseClientObject(client);
    }
}

namespace {

struct WrapperTable {
    Infra::CMutex mutex;
    // One wrapper per factory, keyed by the factory's address, so repeated lookups return the same
    // wrapper.
    std::map<IFactoryUnknown*, IClientFactoryWrap*> wrappers;
};

// Never destroyed: wrappers live as long as the process.
WrapperTable& wrapperTable() {
    static WrapperTable* t = new WrapperTable;
    return *t;
}

}  // namespace

IClientFactoryWrap* ClientFactory::wrapClientFactory(IFactoryUnknown* factory) {
    if (factory == nullptr) {
        return nullptr;
    }
    WrapperTable& table = wrapperTable();
    Infra::CGuard guard(table.mutex);
    // A reference to the map's slot, which a new key creates as null, so the assignment below
    // stores the wrapper in the table directly.
    IClientFactoryWrap*& wrap = table.wrappers[factory];
    if (wrap == nullptr) {
        // A factory registered under "Client" has to be an IClient::IFactory; the cast gives null
        // for another kind, and the constructor asserts on that.
        wrap = new IClientFactoryWrap(dynamic_cast<IClient::IFactory*>(factory));
    }
    return wrap;
}

IClientFactoryWrap::IClientFactoryWrap(IClient::IFactory* original) : m_original(original) {
    INFRA_ASSERT(m_original != NULL);
}

const char* IClientFactoryWrap::clsid() { return m_original->clsid(); }

// The caller holds the one reference and the idle check never collects the client, in contrast to
// createAndMake(), where the list holds a second one.
IClient* IClientFactoryWrap::create(const ServerInfo& server) { return make(server, true); }

IClient* IClientFactoryWrap::createAndMake(const ServerInfo& server) { return make(server, false); }

IClient* IClientFactoryWrap::make(const ServerInfo& server, bool byCreate) {
    IClient* client = m_original->create(server);
    if (client == nullptr) {
        Infra::setLastError(errorClientNotExist);
        return nullptr;
    }
    // The factory must return a new client each time; one that already has a record would have it
    // overwritten, along with its state and subscribers.
    COMPONENT_ASSERT(Detail_ClientAccess::internal(client) == nullptr, "client != NULL && client->m_internal == NULL");
    auto* in = new IClient::ClientInternal(m_original->clsid(), server, byCreate);
    in->lastUse.store(idleNow());
    if (byCreate) {
        // No reference is taken for the list in this case, so the mark is set at once;
        // markClientUsing() would otherwise release the caller's own reference.
        in->usingMark.store(1);
    }
    // Attached before the client is listed, because lookups and the idle check read the record of
    // every listed client and assert that it exists.
    Detail_ClientAccess::internal(client) = in;
    CComponentHelper::makeComponentObject(client);
    if (!byCreate) {
        ++Detail_UnknownAccess::count(client);  // held by the list
    }
    if (CClientInstanceList* list = CClientInstanceList::instance()) {
        Infra::CRecursiveGuard guard(list->mutex);
        list->clients.push_back(client);
    }
    // A client that has not logged in yet is made current as well; getComponentFactory() sets the
    // user again after the login.
    CComponentHelper::setAsCurrentUser(client);
    return client;
}

// ---------------------------------------------------------------------------
// Test hooks

void setClientIdleClock(uint64_t (*clock)()) { s_idleClock.store(clock); }

// Applies from the next check on, to clients already listed too.
void setClientIdleTime(uint64_t idleMs) { s_idleTime.store(idleMs); }

void runClientIdleCheck() {
    if (CClientInstanceList* list = CClientInstanceList::instance()) {
        // Runs in the calling thread; if the timer is in the middle of a check, this waits for it
        // to end first.
        list->runCheck();
    }
}

int getClientCount() {
    CClientInstanceList* list = CClientInstanceList::instance();
    if (list == nullptr) {
        return 0;
    }
    Infra::CRecursiveGuard guard(list->mutex);
    // Counts listed clients whether or not anyone uses them, so one whose login failed is included
    // until the idle check removes it.
    return static_cast<int>(list->clients.size());
}

}  // namespace Detail
}  // namespace Component
}  // namespace Talvo

// A small in-process component model.
//
// Reference-counted objects derive from IUnknown. Each implementation has a
// factory (an IFactoryUnknown subclass) registered under an interface name and
// answering with its class name. Users ask CComponentHelper::getComponentFactory
// for the factory of an interface and class, call the factory's create operation
// and hand the new object to makeComponentObject (ComPtr.h wraps all of this in
// createComponentObject and TComPtr).
//
// Components that live on a server are reached through IClient objects, one per
// server and class, kept in a process-wide list with an idle check. That road is
// only taken when a caller passes a ServerInfo other than ServerInfo::none (the
// very object, not a copy of it), and it needs a client factory registered under
// the interface name "Client".
#pragma once

#include <atomic>
#include <cstdint>

#include "base/Infra3/Function.h"
#include "base/Infra3/Version.h"
#include "base/Infra3/flex_string.h"

namespace Talvo {
namespace Component {

// Error codes left in the calling thread's last error (Talvo::Infra::getLastError).
enum ComponentError : int {
    errorInterfaceNotFound = 0x10030000,
    errorClassNotFound = 0x10030001,
    errorClientNotFound = 0x10030002,
    errorClientNotExist = 0x10030003,
    errorNotLogin = 0x10030004,
    errorTryingLogin = 0x10030005,
    errorUserNameInvalid = 0x10030006,
    errorPasswordInvalid = 0x10030007,
    errorPeerBlocked = 0x10030008,
    errorPeerInBlacklist = 0x10030009,
    errorUserNameUsed = 0x1003000A,
    errorTooManyConnections = 0x1003000B,
    errorNoAuthority = 0x1003000C,
    errorCreateObjectFailed = 0x1003000D,
    errorGetInstanceFailed = 0x1003000E,
    errorLoginChallenge = 0x1003000F,
};

// Registers the message texts of the codes above (first call only).
void initComponent();

// The class name of a component implementation.
class ClassID {
public:
    constexpr explicit ClassID(const char* name) : m_name(name != nullptr ? name : "") {}
    explicit ClassID(const Infra::flex_string& name) : m_name(name) {}

    const char* name() const { return m_name.c_str(); }
    bool operator==(const ClassID& other) const { return m_name == other.m_name; }

    // The class of every implementation living in this process: "Local".
    static const ClassID local;

private:
    Infra::flex_string m_name;
};

// Connection parameters of a component server. Texts are borrowed pointers and
// may be null (null counts as the empty text when compared); the client that
// is made for a server keeps its own copy of the texts.
struct ServerInfo {
    const char* address = nullptr;        // server host name or address
    int port = 0;                         // server port
    const char* userName = nullptr;       // login user
    const char* password = nullptr;       // login password
    const char* serverName = nullptr;     // name of the server instance
    bool encrypted = false;               // encrypted connection
    bool useProxy = false;                // connect through the proxy below
    const char* proxyAddress = nullptr;   // proxy host
    const char* proxyUser = nullptr;      // proxy user
    const char* proxyPassword = nullptr;  // proxy password
    const char* sessionTag = nullptr;     // per-request tag (not part of the server's identity)
    int proxyPort = 0;                    // proxy port
    const char* deviceId = nullptr;       // target device behind the server
    int loginMode = 0;                    // login kind
    int protocolVersion = 0;              // protocol revision
    int connectTimeout = 0;               // connect time-out in ms (not part of the server's identity)
    const char* clientType = nullptr;     // client kind announced at login
    const char* extra = nullptr;          // extra login parameters
    const char* comment = nullptr;        // free text (not part of the server's identity)

    // The process-wide "no server" value. It is recognised by identity: a copy
    // of it is an ordinary server description.
    static const ServerInfo none;
};

// Base of every component interface. The count starts at 1 (the creator's
// reference); release() calls destroy() when the count reaches 0.
class IUnknown {
public:
    IUnknown() = default;
    virtual ~IUnknown();
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;

    // Deletes the object; called with the last reference.
    virtual void destroy() = 0;
    virtual Infra::CVersion getVersion() = 0;
    // Sets the made mark, count + 1; returns the new count.
    virtual long addRef();
    // Count - 1; destroy() at 0; returns the new count.
    virtual long release();

private:
    friend struct Detail_UnknownAccess;
    std::atomic<int64_t> m_refCount{1};
    std::atomic<int64_t> m_made{0};
};

// Base of every component factory. Each interface declares its own factory
// interface (conventionally the nested I::IFactory) with a create operation.
class IFactoryUnknown {
public:
    virtual ~IFactoryUnknown();
    // The class name this factory makes.
    virtual const char* clsid() = 0;

    // Enters this factory under interfaceName (replacing an earlier factory of
    // the same class). Returns true.
    bool registerFactory(const char* interfaceName);
    // Clears this factory's entry under interfaceName; the entry stays, so a
    // later lookup returns null without an error code. Returns true.
    bool unregisterFactory(const char* interfaceName);
};

// The client of one component server and class.
class IClient : public IUnknown {
public:
    IClient() = default;
    ~IClient() override;

    // True when the client must log in (again) before it is used.
    virtual bool needLogin() { return false; }
    // Logs in to the server; true on success.
    virtual bool login() = 0;
    // Called once just before the client is destroyed.
    virtual void beforeDestroy() {}
    // Writes the client's user id into id (leaves it alone when there is none).
    virtual void getUserID(int& id) { (void)id; }

    // Status reports: (user pointer, class, client, status, value). Up to 8
    // procedures; attach returns the number of procedures (negative on error,
    // -1 while the client has not been made by its factory wrapper yet).
    using StatusProc = Infra::TFunction5<void, void*, const ClassID&, IClient*, int, int>;
    int attachStatus(const StatusProc& proc);
    int detachStatus(const StatusProc& proc, bool wait = true);

    // Factory of a client kind, registered under the interface name "Client"
    // with the class name the server classes start with.
    class IFactory : public IFactoryUnknown {
    public:
        virtual IClient* create(const ServerInfo& server) = 0;
    };

    struct ClientInternal;

protected:
    // Raises the status signal to every attached procedure.
    void notifyStatus(void* user, int status, int value);

private:
    friend struct Detail_ClientAccess;
    ClientInternal* m_internal = nullptr;
};

// The current reference count of object.
long getRefCount(IUnknown* object);
// Count - 1 without destroying; returns the new count. Null is fatal ("object").
long decreaseRefCount(IUnknown* object);
// True when client serves cls (its name up to the first '.') on server; the
// fields sessionTag, connectTimeout and comment are not compared.
bool clientIsSameAs(IClient* client, const ClassID& cls, const ServerInfo& server);

namespace Detail {

class CComponentHelper {
public:
    // The factory registered for interfaceName and cls. With a server other
    // than ServerInfo::none a logged-in client is found or made first and
    // handed out through client (the caller owns that reference). Null with
    // the last error 0x10030000 (no interface) or 0x10030001 (no class), or
    // when the client road failed; null without error after unregisterFactory.
    static IFactoryUnknown* getComponentFactory(const char* interfaceName, const ClassID& cls,
                                                const ServerInfo& server, IClient*& client);
    // Accepts a newly created object: sets its made mark. Null gives the last
    // error 0x1003000D and null.
    static IUnknown* makeComponentObject(IUnknown* object);
    // Like makeComponentObject, but an object that was already made gets one
    // more reference (an existing instance handed out again). Null gives the
    // last error 0x1003000E and null.
    static IUnknown* makeComponentInstance(IUnknown* object);
    // Null-tolerant reference counting; clients are released through the
    // client list.
    static long addRef(IUnknown* object);
    static long release(IUnknown* object);
    // Makes client's user id (-1 when it has none) the calling thread's
    // current user. False for null.
    static bool setAsCurrentUser(IClient* client);
};

// The calling thread's current user id as stored by setAsCurrentUser (0 when
// never set).
int getCurrentUserID();

// Client list operations.
class IClientFactoryWrap;
class ClientFactory {
public:
    // The first listed client that is the same as (cls, server), with one more
    // reference for the caller; null when none.
    static IClient* getAndMakeClientInstance(const ClassID& cls, const ServerInfo& server);
    // Makes a new client through the factory registered under "Client" for
    // cls's name up to the first '.'. Null with 0x10030002 (no such factory)
    // or 0x10030003 (the factory made nothing).
    static IClient* createAndMakeClientObject(const ClassID& cls, const ServerInfo& server);
    // Drops one reference; the last one removes the client from the list,
    // calls beforeDestroy() and destroys it. Returns the new count.
    static long releaseClientObject(IClient* client);
    // Sets the using mark; the first time it drops one reference.
    static void markClientUsing(IClient* client);
    // The one wrapper of a client factory (null for null).
    static IClientFactoryWrap* wrapClientFactory(IFactoryUnknown* factory);
};

// Wrapper that ties a client factory to the client list.
class IClientFactoryWrap : public IClient::IFactory {
public:
    explicit IClientFactoryWrap(IClient::IFactory* original);
    const char* clsid() override;
    // A client made for direct use: listed, made, using mark set, not subject
    // to the idle check.
    IClient* create(const ServerInfo& server) override;
    // A client made for the registry: listed with one extra reference held by
    // the list.
    IClient* createAndMake(const ServerInfo& server);

private:
    IClient* make(const ServerInfo& server, bool byCreate);
    IClient::IFactory* m_original;
};

// Test hooks of the client idle check. The clock gives milliseconds (null
// restores the system's millisecond clock); clients idle for more than
// idleMs are dropped (300,000 by default).
void setClientIdleClock(uint64_t (*clock)());
void setClientIdleTime(uint64_t idleMs);
// Runs one idle check on the calling thread (serialised with the timer's).
void runClientIdleCheck();
// Number of clients in the list.
int getClientCount();

}  // namespace Detail

using Detail::CComponentHelper;

}  // namespace Component
}  // namespace Talvo

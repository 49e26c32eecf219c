// The P2P server protocol above the message format: records, the request
// and response builders, XML bodies of flat key/value elements, queries over
// UDP and the repeat cache of the device role.
//
// Body: "<body>" then "<key>value</key>" per pair in byte order of the keys,
// then "</body>"; a map holding the empty key is that key's value alone. The
// reader takes exactly the keys of kBodyKeys from the children of a root
// named "body".
//
// A query's answer is taken only from the host and port asked and only when
// it carries the request's CSeq; anything else is skipped while the wait goes
// on. Device ids travel in request paths and must match [A-Za-z0-9_-]{1,63}.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Memory/SharedPtr.h"
#include "p2p/nattraver/Net/Socket.h"
#include "p2p/tou/P2PSDK/PHttp.h"

namespace Talvo {
namespace Tou {

using KeyValueMap = std::map<std::string, std::string>;

// Status codes the library acts on.
enum P2PStatus {
    P2PStatusTrying = 100,
    P2PStatusOk = 200,
    P2PStatusUnauthorized = 401,
    P2PStatusForbidden = 403,
};

// Messages are built and read in buffers of this size.
constexpr int kP2PMessageSize = 8192;
// Longest text read from one body element.
constexpr size_t kBodyValueMax = 1023;
// The keys read from received bodies, in this order.
extern const char* const kBodyKeys[10];

struct ServerInfo {
    ServerInfo() : host("0.0.0.0") {}
    ServerInfo(const std::string& h, int p, const std::string& user, const std::string& pass)
        : host(h), port(p), password(pass), userName(user)
    {
    }
    std::string host;  // dotted IPv4
    int port = 0;      // used as 16 bits
    std::string password;
    std::string userName;
};

struct Request {
    int cseq = 0;  // 0: the sender chooses
    std::string operation;
    std::string deviceId;  // empty for a server request
    KeyValueMap body;
};

struct Response {
    int cseq = 0;
    int status = 0;
    std::string reason;
    KeyValueMap body;
};

struct HttpReqPars {
    int cseq = 0;
    int type = HttpKindGet;  // HttpKindGet or HttpKindPost
    std::string path;
    bool auth = false;
    std::string userName;
    std::string password;
    KeyValueMap body;
};

struct HttpRespPars {
    int cseq = 0;
    int status = 0;
    std::string reason;
    KeyValueMap body;
};

// An authenticated GET of path with these credentials.
HttpReqPars authenticatedGet(const std::string& path, const std::string& userName, const std::string& password);

// True for ids of 1 to 63 characters from [A-Za-z0-9_-].
bool isValidDeviceId(const std::string& id);

// The body text of a key/value map (see above).
std::string GenerateContent(const KeyValueMap& map);
// Fills rec for a request; body receives the body text that rec points at.
void GenerateRequest(HttpReqPars& pars, HTTP_REC& rec, std::string& body, int timeOffset);
void GenerateResponse(HttpRespPars& pars, HTTP_REC& rec, std::string& body);
// Decodes a received body into map (nothing for null or empty text).
void ParseKVM(const char* body, KeyValueMap& map);
// Number of separators; appends the piece after each separator.
int StrSplit(const std::string& text, const std::string& separator, std::vector<std::string>& out);

// A random 32-bit value from the kernel's source (never 0, so that it can
// serve as a CSeq or a nonce).
int GetRandomInt();
// Process-wide counter, 1 on the first call.
int GetStaticCount();

// Sends request to host:port and waits for the answer, resending with waits
// of 200, 300, 400 ... ms until budgetMs is spent. The reply length (reply
// NUL-terminated) or -1. An empty socket makes a socket for this query.
int UdpQuery(Memory::TSharedPtr<NATTraver::Socket> socket, const char* request, int length, const char* host,
             int port, char* reply, int replySize, int budgetMs);
// One send and one wait of waitMs.
int UdpQueryNoRt(Memory::TSharedPtr<NATTraver::Socket> socket, const char* request, int length, const char* host,
                 int port, char* reply, int replySize, int waitMs);
// An authenticated-or-not request with a fresh CSeq, answered 401 retried
// with the server's Date as Created. True when a response was parsed.
bool HttpQuery(Memory::TSharedPtr<NATTraver::Socket> socket, HttpReqPars& pars, const char* host, int port,
               HttpRespPars& resp, int budgetMs);

// The clock of the P2P endpoints' timers and caches: the base library's
// monotonic milliseconds (seconds are its thousandths). Tests move it forward
// instead of waiting, and may freeze it so that only their moves count.
uint64_t p2pNowMs();
long p2pNowSeconds();
void p2pAdvanceClock(int64_t ms);
void p2pFreezeClock(bool frozen);

}  // namespace Tou
}  // namespace Talvo

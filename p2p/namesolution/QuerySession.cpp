/*
 * Sends one SOAP request over a plain TCP socket and hands back the body of the HTTP reply. A
 * caller first runs connect, then query. The latter has the subclass fill m_request through
 * buildRequest and setRequest, sends it, reads the reply and closes the socket, so each further
 * query needs a new connect. Both hold m_mutex for their whole run because they share m_socket and
 * m_request. Waits are cut into short slices so that the caller's budget is checked between them.
 */
#include "p2p/namesolution/QuerySession.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "p2p/namesolution/NameLog.h"

namespace Talvo::Mobile::Query {

namespace {

constexpr const char* kRequestLine = "POST /webservice/GetDeviceInterface?wsdl HTTP/1.1";
// Declares the prefixes i, d, c and v that the later pieces of the body use; renaming one here
// means renaming it in stringValue, kNullUserName and setRequest too.
constexpr const char* kEnvelopeOpen =
    "<v:Envelope xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:d=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:c=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:v=\"http://schemas.xmlsoap.org/soap/envelope/\">";
constexpr const char* kNullUserName = "<userName i:null=\"true\" />";
constexpr const char* kReturnOpen = "<return>";
constexpr const char* kReturnClose = "</return>";
constexpr const char* kBlankLine = "\r\n\r\n";
constexpr const char* kContentLength = "Content-Length:";
// Carries no prefix, so it matches the closing tag whatever prefix the server chose for its
// envelope.
constexpr const char* kEnvelopeClose = "Envelope>";
// Longest single wait, so that a cancel is seen soon.
constexpr int kPollSliceMs = 100;

// Values are escaped: inserted as they are, a serial number, e-mail address
// or password holding "<" or "&" would change the request's XML (or break
// it); the service reads the same text back.
std::string stringValue(const char* element, const std::string& value)
{
    return std::string("<") + element + " i:type=\"d:string\">" + xmlEscape(value) + "</" + element + ">";
}

// True once the reply holds its answer element whole: the body announced by
// Content-Length has arrived, or (without one) the envelope is closed after
// "</return>". Stopping right at "</return>" would leave the document
// unclosed when the reply comes in pieces.
bool replyComplete(std::string_view text)
{
    // Without a return element this stays false, and the read then ends by the peer closing, a
    // full buffer or the budget.
    const std::size_t open = text.find(kReturnOpen);
    if (open == std::string_view::npos) return false;
    const std::size_t close = text.find(kReturnClose, open);
    if (close == std::string_view::npos) return false;
    const std::size_t blank = text.find(kBlankLine);
    const std::string_view head = text.substr(0, blank);
    const std::size_t length = head.find(kContentLength);
    if (blank != std::string_view::npos && length != std::string_view::npos) {
        // With the blank line at offset 120 and a Content-Length of 300, the body starts at 124
        // and the reply is complete from 424 bytes on.
        const std::size_t bodyStart = blank + std::strlen(kBlankLine);
        const std::size_t expected = std::strtoul(std::string(head.substr(length + std::strlen(kContentLength))).c_str(),
                                                  nullptr, 10);
        return text.size() - bodyStart >= expected;
    }
    // The search starts at the closed return element, so the opening envelope tag further up
    // cannot match.
    return text.find(kEnvelopeClose, close) != std::string_view::npos;
}

int waitSlice(const ResolveBudget& budget)
{
    // With 250 ms left this gives 100, with 40 ms left it gives 40, so a poll does not run past
    // the deadline.
    return static_cast<int>(std::min<int64_t>(budget.remainingMs(), kPollSliceMs));
}

// The wait for the reply: the settings' reply wait (8,000 ms) from now,
// within the caller's budget.
ResolveBudget replyBudget(const ResolveBudget& outer)
{
    ResolveBudget b = ResolveBudget::fromNow(nameSolutionSettings().queryBudgetMs, outer.cancelled);
    // A deadline of 0 counts as none. If the settings give a deadline of 8,000 and the caller's is
    // 5,000, 5,000 wins; a caller without one leaves 8,000 in place.
    if (outer.deadlineMs != 0 && (b.deadlineMs == 0 || outer.deadlineMs < b.deadlineMs)) b.deadlineMs = outer.deadlineMs;
    return b;
}

}  // namespace

std::string xmlEscape(const std::string& text)
{
    // Each input character is looked at once, so the ampersand of an inserted entity is not
    // escaped again: R&D becomes R&amp;D, 7 characters from 3. Quotes are covered as well because
    // setRequest puts the namespace inside an attribute.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

IQuerySession::IQuerySession(std::string userAgent, std::string host, std::string namespaceUri)
    : m_userAgent(std::move(userAgent)), m_host(std::move(host)), m_namespace(std::move(namespaceUri))
{
}

// Covers a session that was connected but never queried.
IQuerySession::~IQuerySession() { closeSocket(); }

void IQuerySession::closeSocket()
{
    // Descriptor 0 is valid, so -1 marks the closed state; resetting to it makes a repeated call
    // harmless.
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

// Takes values as finished XML and inserts it unchanged, so callers must have escaped the text in
// it, as stringValue does.
void IQuerySession::setRequest(const std::string& method, const std::string& values)
{
    std::string body = kEnvelopeOpen;
    body += "<v:Header />";
    body += "<v:Body><n0:" + method + " id=\"o0\" c:root=\"1\" xmlns:n0=\"" + xmlEscape(m_namespace) + "\">";
    body += values;
    body += "</n0:" + method + "></v:Body></v:Envelope>\r\n";
    m_request = std::string(kRequestLine) + "\r\n";
    m_request += "User-Agent: " + m_userAgent + "\r\n";
    m_request += "SOAPAction: \"\"\r\n";
    m_request += "Content-Type: text/xml;charset=utf-8\r\n";
    m_request += "Connection: close\r\n";
    // The body is built before the headers because its size in bytes, the final line break
    // included, is announced here.
    m_request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    m_request += "Host: " + m_host + "\r\n";
    m_request += "\r\n";
    m_request += body;
}

// Expects a numeric IPv4 address, since inet_pton resolves no host names. On failure the socket is
// closed again, so a following query returns an empty string.
bool IQuerySession::connect(const std::string& ip, int port, const ResolveBudget& budget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closeSocket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) == 1;
    if (ok) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Non-blocking mode lets connect, send and recv return at once, which leaves all waiting
        // to the sliced polls.
        ok = m_socket >= 0 && fcntl(m_socket, F_SETFL, fcntl(m_socket, F_GETFL) | O_NONBLOCK) == 0;
    }
    if (ok && ::connect(m_socket, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // EINPROGRESS means the connection is still being set up; any other error is final.
        ok = errno == EINPROGRESS;
        // Waits for the connection in slices until the budget ends.
        while (ok) {
            if (budget.over()) {
                ok = false;
                break;
            }
            pollfd p{m_socket, POLLOUT, 0};
            int n = ::poll(&p, 1, waitSlice(budget));
            if (n < 0 && errno != EINTR) ok = false;
            // A timed-out or interrupted poll goes round again to check the budget; after a real
            // poll error ok is false and the loop ends.
            if (n <= 0) continue;
            int err = 0;
            socklen_t len = sizeof err;
            // The socket also turns writable when the connection attempt failed, so only SO_ERROR
            // tells success from refusal.
            ok = getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            break;
        }
    }
    if (!ok) {
        closeSocket();
        QUERY_LOG("connect addr:[%s:%d] fail\n\n", ip.c_str(), port);
        return false;
    }
    QUERY_LOG("connect addr:[%s:%d] sucess\n\n", ip.c_str(), port);
    return true;
}

// Gives an empty string when not connected, when the request could not be sent whole, or when the
// reply has no blank line. A reply cut short by the budget or the buffer size is still parsed, so
// the result can be a partial body.
std::string IQuerySession::query(const ResolveBudget& budget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_socket < 0) return std::string();
    buildRequest();
    // The whole request goes out within the budget (the socket is
    // non-blocking; a full send buffer is waited for in slices).
    std::size_t sent = 0;
    while (sent < m_request.size() && !budget.over()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise
        // SIGPIPE could end the process.
        ssize_t n = ::send(m_socket, m_request.data() + sent, m_request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        pollfd p{m_socket, POLLOUT, 0};
        ::poll(&p, 1, waitSlice(budget));
    }
    if (sent < m_request.size()) {
        QUERY_LOG("fd[%d] send request fail, sendLen[%d] msgLen[%d]\n\n", m_socket, static_cast<int>(sent),
                  static_cast<int>(m_request.size()));
        closeSocket();
        return std::string();
    }
    std::string reply(kReplyCapacity, '\0');
    // The reply wait starts only here, so time spent sending does not shorten the settings' share,
    // though it does use up the caller's.
    const int got = recv(reply.data(), static_cast<int>(reply.size()), replyBudget(budget));
    closeSocket();
    return parse(reply.data(), got);
}

// Returns the number of bytes read, which may be an incomplete reply. Capacity must be at least 1:
// the last byte is kept for the terminator, so 1,024 allows 1,023 bytes of text.
int IQuerySession::recv(char* buffer, int capacity, const ResolveBudget& budget)
{
    int total = 0;
    while (total < capacity - 1) {
        if (budget.over()) {
            QUERY_LOG("recvMessage timeout, total recv[%d]\n\n", total);
            break;
        }
        pollfd p{m_socket, POLLIN, 0};
        const int n = ::poll(&p, 1, waitSlice(budget));
        if (n == 0) continue;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        const ssize_t got = ::recv(m_socket, buffer + total, static_cast<std::size_t>(capacity - 1 - total), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // Zero means the peer closed the connection, the normal end for a reply that replyComplete
        // did not recognise.
        if (got < 1) break;
        total += static_cast<int>(got);
        if (replyComplete(std::string_view(buffer, static_cast<std::size_t>(total)))) break;
    }
    buffer[total] = '\0';
    return total;
}

std::string IQuerySession::parse(const char* text, int length)
{
    // A length of zero or below becomes an empty view, which then fails the blank line test.
    const std::string_view all(text, static_cast<std::size_t>(length > 0 ? length : 0));
    const std::size_t blank = all.find(kBlankLine);
    if (blank == std::string_view::npos) {
        QUERY_LOG("parse fail recv [%.*s] no <return>\n\n", static_cast<int>(all.size()), all.data());
        return std::string();
    }
    // Skips the four bytes of the blank line. The HTTP status is not examined, so an error page's
    // body is returned like any other.
    return std::string(all.substr(blank + std::strlen(kBlankLine)));
}

// The host is the web service being asked and goes into the Host header; the domain is the value
// asked about.
CDDNSQuerySession::CDDNSQuerySession(const std::string& host, const std::string& domain,
                                     const std::string& namespaceUri)
    : IQuerySession("mobile-ddns-query", host, namespaceUri), m_domain(domain)
{
}

void CDDNSQuerySession::buildRequest()
{
    setRequest("getDeviceByDomainName", stringValue("domainName", m_domain) + kNullUserName);
}

CP2PQuerySession::CP2PQuerySession(const std::string& host, const std::string& serial,
                                   const std::string& namespaceUri)
    : IQuerySession("mobile-p2p-query", host, namespaceUri), m_serial(serial)
{
}

void CP2PQuerySession::buildRequest()
{
    // The null userName element follows the serial number, as in the domain query; the mail query
    // sends a password instead.
    setRequest("getDeviceByDevSequence", stringValue("devSequence", m_serial) + kNullUserName);
}

CMailQuerySession::CMailQuerySession(const std::string& email, const std::string& password, const std::string& host,
                                     const std::string& namespaceUri)
    : IQuerySession("mobile-device-list-query", host, namespaceUri), m_email(email), m_password(password)
{
}

void CMailQuerySession::buildRequest()
{
    setRequest("getDeviceList", stringValue("email", m_email) + stringValue("password", m_password));
}

}  // namespace Talvo::Mobile::Query

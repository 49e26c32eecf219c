/*
 * Answers SOAP requests over plain sockets with texts looked up in tables that the setters fill.
 * start() binds the socket and runs an accept thread, which gives each connection a thread of its
 * own; that thread reads one request, records it, copies the current settings and then answers,
 * waits or closes. One mutex guards the tables, settings, recorded requests and thread list, so
 * the setters may be called while the service runs. stop() clears the running flag, wakes the
 * waiting threads and joins the accept thread before the connection threads, so that no thread is
 * added behind its back.
 */
#include "tools/name-service/NameService.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace talvo::names {

namespace {

// Reading ends once 1048576 bytes have been gathered; a request still incomplete then is dropped
// and its connection closed without an answer.
constexpr std::size_t kMaxRequest = 1u << 20;
constexpr const char* kContentLength = "Content-Length:";
constexpr const char* kBlankLine = "\r\n\r\n";
// Longest single wait of the service's threads, so that a stop is seen soon.
constexpr int kPollSliceMs = 100;

// Works in one pass over the input, so the ampersands it writes are not escaped again: a<b becomes
// a&lt;b.
std::string xmlEscape(const std::string& text)
{
    std::string out;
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

// Each replaced entity is stepped over and not looked at again, so &amp;lt; becomes &lt; and not a
// bare less-than sign. An unknown entity or a lone ampersand is copied as it is.
std::string xmlUnescape(const std::string& text)
{
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto& [name, c] : entities) {
            const std::size_t n = std::strlen(name);
            if (text.compare(i, n, name) == 0) {
                out += c;
                i += n;
                done = true;
                break;
            }
        }
        if (!done) out += text[i++];
    }
    return out;
}

// The text of <name ...>text</name> in body, entities undone.
bool elementText(const std::string& body, const std::string& name, std::string& text)
{
    // The space or bracket after the name keeps a longer element name from matching, such as
    // emailList for email.
    const std::size_t open = body.find("<" + name + " ");
    const std::size_t open2 = body.find("<" + name + ">");
    // npos is the largest size_t, so the minimum picks the form that was found, or the earlier one
    // of the two.
    const std::size_t at = std::min(open, open2);
    if (at == std::string::npos) return false;
    const std::size_t start = body.find('>', at);
    // A self-closed element such as <email /> has no text and counts as absent.
    if (start == std::string::npos || body[start - 1] == '/') return false;
    const std::size_t end = body.find("</" + name + ">", start);
    if (end == std::string::npos) return false;
    text = xmlUnescape(body.substr(start + 1, end - start - 1));
    return true;
}

// A single send may take only part of the data, so this loops until all of it is handed over.
// MSG_NOSIGNAL turns a closed peer into a false result; without it SIGPIPE could end the process.
bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

struct NameService::Impl {
    NameServiceOptions options;
    int listenFd = -1;
    uint16_t port = 0;
    std::thread acceptThread;
    // Atomic because the reading and accepting loops test it without holding the mutex.
    std::atomic<bool> running{false};

    mutable std::mutex mutex;
    std::condition_variable stopped;
    std::map<std::string, std::string> domains, serials, accounts;
    Behaviour behaviour = Behaviour::Answer;
    std::chrono::milliseconds delay{0};
    int pieces = 1;
    std::chrono::milliseconds pause{0};
    std::vector<ReceivedRequest> received;
    // Finished threads stay in this list too, until stop() joins them.
    std::vector<std::thread> connections;

    // Waits up to d unless the service stops; false when it stopped.
    bool sleepFor(std::chrono::milliseconds d)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait gives the value of its condition, so the result is inverted: true after the
        // full time, false as soon as the service stops. The mutex is released while waiting, so
        // callers must not hold it already.
        return !stopped.wait_for(lock, d, [this] { return !running.load(); });
    }

    // Reads one request: headers, then Content-Length bytes of body.
    bool readRequest(int fd, ReceivedRequest& r)
    {
        std::string data;
        char buf[4096];
        // Stays npos until the blank line has been seen, then holds the full size of the request
        // in bytes.
        std::size_t need = std::string::npos;
        while (running && data.size() < kMaxRequest) {
            if (need != std::string::npos && data.size() >= need) break;
            pollfd p{fd, POLLIN, 0};
            // A time-out only leads back to the test of the running flag, so a quiet peer is
            // waited for until it closes or the service stops.
            if (::poll(&p, 1, kPollSliceMs) <= 0) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
            // Searches everything gathered so far, since the blank line may be split between two
            // reads.
            const std::size_t blank = data.find(kBlankLine);
            if (need == std::string::npos && blank != std::string::npos) {
                std::size_t length = 0;
                const std::size_t at = data.find(kContentLength);
                // Only a header before the blank line counts, not the same words in the body.
                // Without one the length stays 0 and the request ends at the blank line.
                if (at != std::string::npos && at < blank)
                    length = std::strtoul(data.c_str() + at + std::strlen(kContentLength), nullptr, 10);
                // With the blank line at offset 100 and a length of 50, the request is complete at
                // 100 + 4 + 50 = 154 bytes.
                need = blank + std::strlen(kBlankLine) + length;
            }
        }
        // The loop also ends on a stop or at the size limit, so completeness is tested again here.
        if (need == std::string::npos || data.size() < need) return false;
        r.raw = data;
        r.body = data.substr(data.find(kBlankLine) + std::strlen(kBlankLine));
        const std::string methodOpen = "<n0:";
        const std::size_t m = r.body.find(methodOpen);
        if (m != std::string::npos) {
            const std::size_t start = m + methodOpen.size();
            // The name runs to the next space or closing bracket; if neither follows, the rest of
            // the body is taken.
            r.method = r.body.substr(start, r.body.find_first_of(" >", start) - start);
        }
        for (const char* name : {"domainName", "devSequence", "email", "password"}) {
            std::string text;
            // An absent element gets no entry, while an empty one gets an entry with empty text.
            // returnTextFor therefore asks count() before it calls at().
            if (elementText(r.body, name, text)) r.values[name] = text;
        }
        return true;
    }

    // Locks the mutex itself, so serve calls it only after leaving its own locked block. An
    // unknown method gives an empty text, just like an unknown key.
    std::string returnTextFor(const ReceivedRequest& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto pick = [](const std::map<std::string, std::string>& table, const std::string& key) {
            auto it = table.find(key);
            return it != table.end() ? it->second : std::string();
        };
        if (r.method == "getDeviceByDomainName") return pick(domains, r.values.count("domainName") ? r.values.at("domainName") : "");
        if (r.method == "getDeviceByDevSequence") return pick(serials, r.values.count("devSequence") ? r.values.at("devSequence") : "");
        if (r.method == "getDeviceList") {
            // The newline keeps pairs apart that would otherwise run together, such as "ab" with
            // "c" and "a" with "bc". setAccount must build its key in the same way.
            const std::string key = (r.values.count("email") ? r.values.at("email") : "") + "\n" +
                                    (r.values.count("password") ? r.values.at("password") : "");
            return pick(accounts, key);
        }
        return std::string();
    }

    void serve(int fd)
    {
        ReceivedRequest r;
        const bool ok = readRequest(fd, r);
        Behaviour b;
        std::chrono::milliseconds wait, gap;
        int parts;
        {
            // The settings are copied under one lock, so a request keeps a consistent set even if
            // a setter runs during its delay. It is recorded before the delay, and so is visible
            // in requests() before its answer goes out.
            std::lock_guard<std::mutex> lock(mutex);
            if (ok) received.push_back(r);
            b = behaviour;
            wait = delay;
            gap = pause;
            parts = pieces;
        }
        if (ok && b == Behaviour::Silent) {
            // Holds the connection open without a word until the service stops.
            while (sleepFor(std::chrono::milliseconds(kPollSliceMs))) {
            }
        } else if (ok && b == Behaviour::Answer && sleepFor(wait)) {
            const std::string bytes = answerBytes(r.method, returnTextFor(r), options.namespaceUri,
                                                  options.envelopePrefix);
            int one = 1;
            // Sends each piece at once; otherwise the system may hold small pieces back and merge
            // them, which would undo the split.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (parts < 1) parts = 1;
            // Rounds up, so nothing is left over: 10 bytes in 4 pieces go out as 3, 3, 3 and 1.
            // The step is at least 1, and there may be fewer pieces than asked: 10 bytes in 6 give
            // five of 2.
            const std::size_t step = (bytes.size() + static_cast<std::size_t>(parts) - 1) / static_cast<std::size_t>(parts);
            for (std::size_t at = 0; at < bytes.size(); at += step) {
                // There is no pause before the first piece, and a stop cuts the answer off between
                // pieces.
                if (at != 0 && !sleepFor(gap)) break;
                if (!sendAll(fd, bytes.data() + at, std::min(step, bytes.size() - at))) break;
            }
        }
        ::close(fd);
    }

    void acceptLoop()
    {
        while (running) {
            pollfd p{listenFd, POLLIN, 0};
            // The short time-out lets the loop notice a stop even when no client connects.
            if (::poll(&p, 1, kPollSliceMs) <= 0) continue;
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
};

NameService::NameService(NameServiceOptions options) : m(std::make_unique<Impl>())
{
    m->options = std::move(options);
}

// The threads use Impl, so they must have ended before it is destroyed.
NameService::~NameService() { stop(); }

bool NameService::start()
{
    if (m->running) return true;
    m->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m->listenFd < 0) return false;
    int one = 1;
    setsockopt(m->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m->options.port);
    if (inet_pton(AF_INET, m->options.bindAddress.c_str(), &addr.sin_addr) != 1 ||
        ::bind(m->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m->listenFd, 64) != 0) {
        // Saved because close may overwrite the errno that the caller is promised.
        const int error = errno;  // the program names the reason
        ::close(m->listenFd);
        m->listenFd = -1;
        errno = error;
        return false;
    }
    socklen_t len = sizeof addr;
    // Reads the address back, since with port 0 the system has only now picked the real port.
    getsockname(m->listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m->port = ntohs(addr.sin_port);
    // Must be set before the thread starts, or acceptLoop could find it false and end at once.
    m->running = true;
    m->acceptThread = std::thread([this] { m->acceptLoop(); });
    return true;
}

void NameService::stop()
{
    if (!m->running) return;
    {
        // The flag changes under the mutex so that sleepFor cannot test it, miss the notification
        // and then wait out its full time.
        std::lock_guard<std::mutex> lock(m->mutex);
        m->running = false;
        m->stopped.notify_all();
    }
    m->acceptThread.join();
    std::vector<std::thread> connections;
    {
        // The list is moved out under the lock but joined without it, because connection threads
        // need the mutex to finish.
        std::lock_guard<std::mutex> lock(m->mutex);
        connections.swap(m->connections);
    }
    for (std::thread& t : connections) t.join();
    ::close(m->listenFd);
    m->listenFd = -1;
}

// Gives 0 before the first successful start and keeps the last port after a stop.
uint16_t NameService::port() const { return m->port; }

std::string NameService::hostText() const { return m->options.bindAddress + ":" + std::to_string(m->port); }

void NameService::setDomain(const std::string& label, const std::string& returnText)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    // Replaces an earlier text for the same label. The tables are read after the delay, so a
    // request still waiting gets the new text.
    m->domains[label] = returnText;
}

void NameService::setSerial(const std::string& serial, const std::string& returnText)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->serials[serial] = returnText;
}

void NameService::setAccount(const std::string& email, const std::string& password, const std::string& returnText)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->accounts[email + "\n" + password] = returnText;
}

void NameService::setBehaviour(Behaviour behaviour)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    // Applies to requests that finish arriving from now on; one already being handled keeps the
    // behaviour it copied.
    m->behaviour = behaviour;
}

void NameService::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->delay = delay;
}

void NameService::setSplit(int pieces, std::chrono::milliseconds pause)
{
    std::lock_guard<std::mutex> lock(m->mutex);
    m->pieces = pieces;
    m->pause = pause;
}

std::vector<ReceivedRequest> NameService::requests() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    // Returns a copy, so the caller can look through it while connection threads add more.
    return m->received;
}

std::size_t NameService::requestCount() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->received.size();
}

// The namespace and the return text are escaped here, while the method and the prefix must already
// be valid XML names.
std::string NameService::answerBytes(const std::string& method, const std::string& returnText,
                                     const std::string& namespaceUri, const std::string& prefix)
{
    const std::string response = "ns2:" + method + "Response";
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    body += "<" + prefix + ":Envelope xmlns:" + prefix + "=\"http://schemas.xmlsoap.org/soap/envelope/\">";
    body += "<" + prefix + ":Body>";
    body += "<" + response + " xmlns:ns2=\"" + xmlEscape(namespaceUri) + "\">";
    body += "<return>" + xmlEscape(returnText) + "</return>";
    body += "</" + response + ">";
    body += "</" + prefix + ":Body></" + prefix + ":Envelope>";
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=utf-8\r\n";
    // The head is written after the body because Content-Length needs the body's final size in
    // bytes.
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return head + body;
}

}  // namespace talvo::names

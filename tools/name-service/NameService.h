// The project's name-solution web service: a SOAP responder on a TCP port
// answering getDeviceByDomainName, getDeviceByDevSequence and getDeviceList
// as the real service does, for tests, benchmarks and trying the client by
// hand. It can also answer late, not at all, without a port, in pieces, or
// with another envelope prefix.
//
//     talvo::names::NameService service;
//     service.setSerial("SN1", "ip:0.0.0.0,port:37777,");
//     ASSERT_TRUE(service.start());   // 127.0.0.1, ephemeral port
//
// Every connection is served on its own thread: headers up to the blank
// line, a body of Content-Length bytes, one answer, close.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace talvo::names {

enum class Behaviour {
    Answer,      // answer at once
    Silent,      // read the request, never answer (until stopped)
    CloseAtOnce, // close as soon as the request has arrived
};

struct NameServiceOptions {
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port
    std::string namespaceUri = "http://webservice.namesolution.talvo.invalid/";
    // The prefix of the answer's envelope (the client takes only "soap").
    std::string envelopePrefix = "soap";
};

// One request as the service received it.
struct ReceivedRequest {
    std::string raw;     // every byte, headers and body
    std::string body;
    std::string method;  // the element after "n0:"
    std::map<std::string, std::string> values;  // element name -> text (entities undone)
};

class NameService {
public:
    explicit NameService(NameServiceOptions options = {});
    ~NameService();
    NameService(const NameService&) = delete;
    NameService& operator=(const NameService&) = delete;

    // Binds and starts serving; false when the address cannot be bound
    // (errno then says why).
    bool start();
    void stop();
    uint16_t port() const;
    // "<address>:<port>", the host text a client is given.
    std::string hostText() const;

    // The "return" text answered for a domain label, a serial number or an
    // account (e-mail and password). An unknown key is answered with an
    // empty return element.
    void setDomain(const std::string& label, const std::string& returnText);
    void setSerial(const std::string& serial, const std::string& returnText);
    void setAccount(const std::string& email, const std::string& password, const std::string& returnText);

    void setBehaviour(Behaviour behaviour);
    // Waits this long before answering.
    void setDelay(std::chrono::milliseconds delay);
    // Sends the answer in this many pieces, pause apart (1: whole).
    void setSplit(int pieces, std::chrono::milliseconds pause);

    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;

    // The answer bytes for a method and its return text (HTTP head and SOAP body).
    static std::string answerBytes(const std::string& method, const std::string& returnText,
                                   const std::string& namespaceUri, const std::string& prefix = "soap");

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace talvo::names

// One request to the name-solution web service: a SOAP 1.1 envelope posted
// over HTTP/1.1 on its own TCP connection, read back until the answer's
// "return" element has arrived.
//
// Request (header lines end in CR LF; no white space between elements; the
// values are XML-escaped; the body ends in CR LF and Content-Length counts
// every byte of it):
//   POST /webservice/GetDeviceInterface?wsdl HTTP/1.1
//   User-Agent: <agent>
//   SOAPAction: ""
//   Content-Type: text/xml;charset=utf-8
//   Connection: close
//   Content-Length: <body bytes>
//   Host: <host as given, ":port" included>
//
//   <v:Envelope xmlns:i=.. xmlns:d=.. xmlns:c=.. xmlns:v=..><v:Header />
//   <v:Body><n0:<method> id="o0" c:root="1" xmlns:n0="<namespace>">..values..
//   </n0:<method>></v:Body></v:Envelope>
#pragma once
#ifndef TALVO_INSIDE_p2p_namesolution
#error "p2p_namesolution keeps this header to itself: include a door of p2p/namesolution"
#endif

#include <cstdint>
#include <mutex>
#include <string>

#include "p2p/namesolution/NameSettings.h"

namespace Talvo::Mobile::Query {

// The reply is read into at most this many bytes.
constexpr std::size_t kReplyCapacity = 1u << 20;

// Escapes the five XML special characters.
std::string xmlEscape(const std::string& text);

class IQuerySession {
public:
    IQuerySession(std::string userAgent, std::string host, std::string namespaceUri);
    virtual ~IQuerySession();
    IQuerySession(const IQuerySession&) = delete;
    IQuerySession& operator=(const IQuerySession&) = delete;

    // Fills the request (headers and body).
    virtual void buildRequest() = 0;

    // Connects within the budget (non-blocking connect, polled so that a
    // cancel ends it). False on failure.
    bool connect(const std::string& ip, int port, const ResolveBudget& budget);
    // Sends the request and reads the reply; returns its body, empty on any
    // failure.
    std::string query(const ResolveBudget& budget);
    // Reads into buffer until the answer element has arrived whole (the body
    // of Content-Length bytes, or the envelope closed after "</return>"), the
    // peer closes, or the budget ends. At most capacity - 1 bytes.
    int recv(char* buffer, int capacity, const ResolveBudget& budget);
    // The body: everything after the first blank line; empty without one.
    static std::string parse(const char* text, int length);

    const std::string& request() const { return m_request; }

protected:
    // The whole request around a body made of the method element.
    void setRequest(const std::string& method, const std::string& values);

private:
    void closeSocket();

    std::mutex m_mutex;
    int m_socket = -1;
    std::string m_userAgent;
    std::string m_host;
    std::string m_namespace;
    std::string m_request;
};

class CDDNSQuerySession : public IQuerySession {
public:
    CDDNSQuerySession(const std::string& host, const std::string& domain, const std::string& namespaceUri);
    void buildRequest() override;

private:
    std::string m_domain;
};

class CP2PQuerySession : public IQuerySession {
public:
    CP2PQuerySession(const std::string& host, const std::string& serial, const std::string& namespaceUri);
    void buildRequest() override;

private:
    std::string m_serial;
};

class CMailQuerySession : public IQuerySession {
public:
    CMailQuerySession(const std::string& email, const std::string& password, const std::string& host,
                      const std::string& namespaceUri);
    void buildRequest() override;

private:
    std::string m_email;
    std::string m_password;
};

}  // namespace Talvo::Mobile::Query

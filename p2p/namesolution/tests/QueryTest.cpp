// The web-service client: request bytes judged by python's xml.etree, the
// answer readers, the host cache, and requests to the project's name
// service answering late, in pieces, without a port or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/Log/MobileLog.h"
#include "p2p/namesolution/EasyQuery.h"
#include "p2p/namesolution/QuerySession.h"
#include "tools/name-service/NameService.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Mobile;
using namespace Talvo::Mobile::Query;
using talvo::names::Behaviour;
using talvo::names::NameService;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNamespace = "http://webservice.namesolution.talvo.invalid/";

// Saves the session's request to a file in a temporary directory and has the Python checker
// compare it with the values in args. The tests compare the whole output with "OK\n", so whatever
// else the checker prints shows up in the failure message. args goes into a shell command as it
// stands, so a caller must quote values holding characters such as < or &.
std::string judge(const IQuerySession& session, const std::string& args)
{
    talvo::test::TempDir dir("soap");
    const std::string file = dir.file("request.bin");
    talvo::test::writeFile(file, session.request());
    auto r = talvo::test::runCommand(talvo::test::python3() + " " + talvo::test::sourceDir() +
                                         "/p2p/namesolution/tests/check_soap_request.py " + file + " " + args,
                                     true);
    return r.output;
}

TEST(SoapRequest, RequestsMatchTheWireFormatByteForByte)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    CDDNSQuerySession ddns("www.ddns.test:8080", "cam1", kNamespace);
    ddns.buildRequest();
    EXPECT_EQ(judge(ddns, "getDeviceByDomainName mobile-ddns-query www.ddns.test:8080 " + std::string(kNamespace) +
                              " domainName=cam1"),
              "OK\n");
    CP2PQuerySession p2p("10.1.2.3", "SN<1>&'\"", kNamespace);
    p2p.buildRequest();
    // The shell sees three joined parts: 'devSequence=SN<1>&', then \' and then '"'. Together they
    // hand the checker the serial SN<1>&'" exactly as the session got it, with both kinds of quote
    // in it.
    EXPECT_EQ(judge(p2p, std::string("getDeviceByDevSequence mobile-p2p-query 10.1.2.3 ") + kNamespace +
                             " 'devSequence=SN<1>&'\\''\"'"),
              "OK\n");
    // A password with markup stays a value (escaped), it cannot add elements.
    CMailQuerySession mail("user@example.test", "pa</password><x>&ss", "www.accounts.test", kNamespace);
    mail.buildRequest();
    EXPECT_EQ(judge(mail, std::string("getDeviceList mobile-device-list-query www.accounts.test ") + kNamespace +
                              " email=user@example.test 'password=pa</password><x>&ss'"),
              "OK\n");
}

TEST(SoapRequest, LongValuesKeepContentLengthExact)
{
    // A serial of 3000 characters makes a body far longer than the other requests here, so a
    // length that is fixed, or counted before the value goes in, would not match.
    const std::string serial(3000, 'S');
    CP2PQuerySession session("host", serial, kNamespace);
    session.buildRequest();
    const std::string& r = session.request();
    const std::size_t blank = r.find("\r\n\r\n");
    // This must be fatal: with npos, blank + 4 would wrap round to 3 and the body would be cut
    // from the middle of the headers.
    ASSERT_NE(blank, std::string::npos);
    const std::string body = r.substr(blank + 4);
    EXPECT_NE(r.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_NE(body.find(serial), std::string::npos);
}

// Gives only the XML body of a service answer, because the readers under test take text without
// the HTTP header. The prefix is that of the SOAP envelope, changed by the test that wants an
// answer the readers don't recognise.
std::string answer(const std::string& method, const std::string& text, const std::string& prefix = "soap")
{
    std::string bytes = NameService::answerBytes(method, text, kNamespace, prefix);
    return bytes.substr(bytes.find("\r\n\r\n") + 4);
}

TEST(AnswerReaders, PortIsReadFromTheReturnText)
{
    struct Case {
        std::string text;
        int result;
        int port;
    } cases[] = {
        {"ip:203.0.113.5,port:37777,user:x", 0, 37777},
        {"ip:203.0.113.5,port:37777", 0, 37777},
        {"port: 8000,", 0, 8000},
        {"ip:203.0.113.5,", -1, 11},
        {"port:,", 0, 11},           // no number: the port keeps its value
        {"port:+37777x,", 0, 37777},  // read as a decimal number
        // Outside 1..65535 the number is no port (cut to 16 bits it would
        // name another service's port).
        {"port:0,", -1, 11},
        {"port:-5,", -1, 11},
        {"port:65536,", -1, 11},
        {"port:99999999999,", -1, 11},
        {"port:65535,", 0, 65535},
        {"portal:x,port:1,", 0, 11},  // the first "port" and the first ":" after it
        {"", -1, 11},
    };
    // Both readers must treat each text alike. The port starts at 11, a value no text contains, so
    // 11 afterwards shows that the reader left it alone. Result and port are separate matters:
    // "port:," returns 0 yet keeps 11, while "port:65536," returns -1 and keeps 11. In
    // "portal:x,port:1," the search stops at "portal", finds x after the colon and so never
    // reaches the 1.
    for (const Case& c : cases) {
        for (bool domain : {true, false}) {
            int port = 11;
            const std::string method = domain ? "getDeviceByDomainName" : "getDeviceByDevSequence";
            const int r = domain ? GetDomainResponse(answer(method, c.text), "", port)
                                 : GetDevSequenceResponse(answer(method, c.text), "", port);
            EXPECT_EQ(r, c.result) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(AnswerReaders, MalformedAnswersYieldNoPort)
{
    const std::string cases[] = {
        answer("getDeviceByDomainName", "port:37777,", "env"),  // another prefix
        answer("getDeviceByDevSequence", "port:37777,"),        // another method's answer
        "<soap:Envelope><soap:Body></soap:Body></soap:Envelope>",
        "<soap:Envelope><soap:Body><ns2:getDeviceByDomainNameResponse/></soap:Body></soap:Envelope>",
        "<soap:Envelope><soap:Body><ns2:getDeviceByDomainNameResponse><return/>"
        "</ns2:getDeviceByDomainNameResponse></soap:Body></soap:Envelope>",
        "<soap:Envelope><soap:Body>",
        "not xml at all",
        "",
    };
    // All of these go through the domain reader, which is why a well-formed answer to the serial
    // method counts as malformed here. The port must still be 5 afterwards, so a caller's earlier
    // value survives a bad answer.
    for (const std::string& text : cases) {
        int port = 5;
        EXPECT_EQ(GetDomainResponse(text, "", port), -1) << text;
        EXPECT_EQ(port, 5);
    }
}

// A missing, empty, non-numeric or out-of-range suffix falls back to port 80, but the suffix is
// cut off the name in each case: "h:65536" becomes "h" with 80, while "h:65535" keeps its number.
TEST(HostQuery, PortSuffix)
{
    struct Case {
        const char* host;
        const char* name;
        int port;
    } cases[] = {{"www.ddns.test", "www.ddns.test", 80},   {"www.ddns.test:8080", "www.ddns.test", 8080},
                 {"h:0", "h", 80},                         {"h:65536", "h", 80},
                 {"h:65535", "h", 65535},                  {"h:", "h", 80},
                 {"h:abc", "h", 80},                       {"10.0.0.1:37777", "10.0.0.1", 37777}};
    // getDomainPort shortens the string it is given, so each case works on a copy and both the
    // returned port and the remaining name are checked.
    for (const Case& c : cases) {
        std::string host = c.host;
        EXPECT_EQ(CHostQuery::getDomainPort(host), c.port) << c.host;
        EXPECT_EQ(host, c.name);
    }
}

TEST(HostQuery, ASecondLookupWithinTheLifetimeComesFromTheCache)
{
    CHostQuery hosts(kHostCacheLifetimeMs);
    std::string ip;
    int port = 0;
    // The two paths give the same address and port, so the logged line is what tells a real lookup
    // from a cached one; the odd spelling "sucess" is part of the text searched for. An ASSERT
    // inside the lambda ends only the lambda, and the test goes on to the checks below.
    std::string out = talvo::test::captureStdout([&] { ASSERT_TRUE(hosts.query("localhost:8081", ip, port, true)); });
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(port, 8081);
    EXPECT_NE(out.find("query sucess host[localhost:8081]"), std::string::npos) << out;
    out = talvo::test::captureStdout([&] { ASSERT_TRUE(hosts.query("localhost:8081", ip, port, true)); });
    EXPECT_NE(out.find("query in cache host[localhost:8081]"), std::string::npos) << out;
    // Without the cache it asks again; a zero lifetime never answers from it.
    CHostQuery fresh(0);
    ASSERT_TRUE(fresh.query("localhost", ip, port, true));
    out = talvo::test::captureStdout([&] { ASSERT_TRUE(fresh.query("localhost", ip, port, true)); });
    EXPECT_NE(out.find("query sucess"), std::string::npos) << out;
    // Names under .invalid are reserved never to resolve, so this lookup fails whatever network
    // the test runs on.
    EXPECT_FALSE(hosts.query("no-such-host.invalid", ip, port, true));
}

class WebQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so they are saved before the change and
        // put back in TearDown; otherwise the short wait would leak into later tests.
        m_saved = nameSolutionSettings();
        NameSolutionSettings s = m_saved;
        s.queryBudgetMs = 1500;
        setNameSolutionSettings(s);
        // If the service can't start, this fatal failure skips the test body, but TearDown still
        // runs and restores the settings.
        ASSERT_TRUE(m_service.start());
    }
    void TearDown() override
    {
        m_service.stop();
        setNameSolutionSettings(m_saved);
    }
    // The default budget of 60 s is far longer than the 1500 ms set in SetUp, so in these tests it
    // is the settings' wait that runs out first unless a test passes its own budget.
    std::string ask(const std::string& serial, const ResolveBudget& budget = ResolveBudget::fromNow(60000))
    {
        return CEasyQuery::instance()->getDeviceByDevSequence(serial, m_service.hostText(), budget);
    }

    NameSolutionSettings m_saved;
    NameService m_service;
};

TEST_F(WebQueryTest, SerialLookupReadsThePort)
{
    m_service.setSerial("SN-1", "ip:0.0.0.0,port:37777,");
    int port = 0;
    ASSERT_EQ(GetDevSequenceResponse(ask("SN-1"), "", port), 0);
    EXPECT_EQ(port, 37777);
    // Fatal, because the next lines read requests()[0], which doesn't exist if nothing arrived.
    ASSERT_EQ(m_service.requestCount(), 1u);
    EXPECT_EQ(m_service.requests()[0].values.at("devSequence"), "SN-1");
    EXPECT_NE(m_service.requests()[0].raw.find("Host: " + m_service.hostText() + "\r\n"), std::string::npos);
}

TEST_F(WebQueryTest, AReplyInPiecesIsPutTogether)
{
    m_service.setSerial("SN-1", "port:37777,");
    // The pauses between pieces mean that a client taking its first read for the whole reply would
    // pass cut-off XML to the reader, which then finds no port.
    m_service.setSplit(6, 60ms);
    int port = 0;
    ASSERT_EQ(GetDevSequenceResponse(ask("SN-1"), "", port), 0);
    EXPECT_EQ(port, 37777);
}

TEST_F(WebQueryTest, SilentOrClosingServiceGivesAnEmptyAnswerWithinTheBudget)
{
    for (Behaviour b : {Behaviour::Silent, Behaviour::CloseAtOnce}) {
        m_service.setBehaviour(b);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ask("SN-1"), "");
        // The limit is twice the 1500 ms wait, which leaves room for a slow machine yet stays far
        // below the caller's 60 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    }
}

TEST_F(WebQueryTest, ALateAnswerWithinTheBudgetIsTaken)
{
    m_service.setSerial("SN-1", "port:1,");
    // 400 ms is well inside the 1500 ms wait, so the client has to keep waiting instead of giving
    // up on a quiet connection.
    m_service.setDelay(400ms);
    int port = 0;
    EXPECT_EQ(GetDevSequenceResponse(ask("SN-1"), "", port), 0);
    EXPECT_EQ(port, 1);
}

TEST_F(WebQueryTest, ACancelEndsTheRequestAtOnce)
{
    m_service.setBehaviour(Behaviour::Silent);
    auto start = std::chrono::steady_clock::now();
    // The second argument is the cancel check, which starts to answer true 200 ms after the start.
    // The limit of 700 ms below lies under the 1500 ms wait, so running out of time can't pass for
    // a cancel.
    ResolveBudget budget = ResolveBudget::fromNow(60000, [start] {
        return std::chrono::steady_clock::now() - start > 200ms;
    });
    EXPECT_EQ(ask("SN-1", budget), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 700ms);
}

TEST_F(WebQueryTest, NothingListeningFailsAtOnce)
{
    // With no listener on the port, the connection is refused. The 1 s limit is shorter than the
    // 1500 ms wait, so passing shows that the refusal itself ended the request.
    const uint16_t port = talvo::test::freePort();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CEasyQuery::instance()->getDeviceByDevSequence("SN", "127.0.0.1:" + std::to_string(port),
                                                             ResolveBudget::fromNow(60000)),
              "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(WebQueryTest, DomainWithoutADotAsksNothing)
{
    EXPECT_EQ(CEasyQuery::instance()->getDeviceByDomainName("nodot", ResolveBudget::fromNow(1000)), "");
    EXPECT_EQ(m_service.requestCount(), 0u);
}

TEST_F(WebQueryTest, DeviceListIsPassedOnAndThePasswordNeverLogged)
{
    talvo::test::TempDir dir("name-log");
    const std::string path = dir.file("mobile");
    setMobileLogFile(path.c_str(), 0, Talvo::Mobile::LOG_FILE_ROLL);
    // The markup characters give the password two forms, the plain one and the one escaped for
    // XML, and the log must contain neither.
    const std::string password = "Acc<&>Secret-41";
    m_service.setAccount("owner@example.test", password, "dev1;dev2");
    // The list's own wait is the settings' (this suite's is short); what is
    // judged here is the answer and the log, so the usual wait is given
    // back: a loaded machine may take longer than the short one.
    NameSolutionSettings s = nameSolutionSettings();
    s.queryBudgetMs = m_saved.queryBudgetMs;
    setNameSolutionSettings(s);
    const std::string body = GetDeviceList("owner@example.test", password, m_service.hostText());
    // Logging to the file ends before the file is read back below.
    setMobileLogFile(nullptr, 0, -1);
    EXPECT_NE(body.find("<return>dev1;dev2</return>"), std::string::npos) << body;
    ASSERT_EQ(m_service.requestCount(), 1u);
    EXPECT_EQ(m_service.requests()[0].values.at("password"), password);
    const std::string logged = talvo::test::readFile(path + "_0.log");
    // This line must be present first: in an empty log, the absence of the password would prove
    // nothing.
    EXPECT_NE(logged.find("getDeviceList[owner@example.test:"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(password), std::string::npos);
    // "Acc&lt;" is how the password begins once escaped, so this catches a log line that holds the
    // request body, which the search for the plain password would miss.
    EXPECT_EQ(logged.find("Acc&lt;"), std::string::npos);
}

}  // namespace

/*
 * Checks the P2P client's text protocol from single records up to whole queries. Messages and
 * bodies are generated and parsed against exact texts, and the WSSE digest is compared with one
 * that python computes from the same fields. The query tests talk to a local UDP responder, whose
 * own thread answers through a function supplied by each test, so whatever that function captures
 * is shared between two threads. The safe mode and the time zone are settings outside the tests,
 * changed through scoped objects so that later tests find them as they were.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "p2p/tou/P2PSDK/MsgFilter.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/P2PSDK/PHttp.h"
#include "p2p/tou/P2PSDK/Wsse.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Tou;

namespace {

// A negative result becomes a marker text, so a failed generation shows up in the string
// comparison instead of as an unrelated buffer. The returned length, not a terminator, bounds the
// copy.
std::string generate(const HTTP_REC& rec)
{
    char buffer[kP2PMessageSize];
    const int n = phttp_generate(&rec, buffer, sizeof buffer);
    return n < 0 ? std::string("<fail>") : std::string(buffer, static_cast<size_t>(n));
}

int parse(const std::string& text, HTTP_REC& rec) { return phttp_parse(&rec, text.data(), static_cast<int>(text.size())); }

using talvo::test::python3;

// Sets the safe mode for one scope. The member initialiser reads the old value before the
// constructor body sets the new one, and the destructor puts it back even when an ASSERT leaves
// the test early.
struct SafeMode {
    int old = phttp_safemode();
    explicit SafeMode(int on) { phttp_safemode(on); }
    ~SafeMode() { phttp_safemode(old); }
};

}  // namespace

TEST(PHttp, RequestWithAuthenticationAndBodyHasItsExactText)
{
    // With safe mode on, the method name gets the prefix QX, so a POST goes out as QXPOST.
    SafeMode mode(1);
    HTTP_REC rec{};
    rec.type = HttpKindPost;
    std::snprintf(rec.path, sizeof rec.path, "/device/ABC/p2p-channel");
    rec.cseq = -12345;
    rec.auth = 1;
    std::snprintf(rec.wsse.username, sizeof rec.wsse.username, "P2PClient");
    std::snprintf(rec.wsse.digest, sizeof rec.wsse.digest, "DIGEST");
    std::snprintf(rec.wsse.nonce, sizeof rec.wsse.nonce, "-77");
    std::snprintf(rec.wsse.created, sizeof rec.wsse.created, "2015-06-01T04:34:56Z");
    const std::string body = "<body><Type>video</Type></body>";
    // The record only gets a pointer, so the string has to stay alive and unchanged until the
    // message is generated.
    rec.body = body.c_str();
    rec.contentLength = static_cast<int>(body.size());
    // The order of the header lines is part of the check, and so is the Content-Type line, which
    // is written with an empty value. The body's 31 characters give the Content-Length.
    EXPECT_EQ(generate(rec),
              "QXPOST /device/ABC/p2p-channel HTTP/1.1\r\n"
              "CSeq: -12345\r\n"
              "Authorization: WSSE profile=\"UsernameToken\"\r\n"
              "X-WSSE: UsernameToken Username=\"P2PClient\", PasswordDigest=\"DIGEST\", Nonce=\"-77\", "
              "Created=\"2015-06-01T04:34:56Z\"\r\n"
              "Content-Type: \r\n"
              "Content-Length: 31\r\n"
              "\r\n" +
                  body);
}

TEST(PHttp, MethodNamesPostWithoutBodyAndResponses)
{
    // One record serves all three request checks. A POST without a body still names Content-Length
    // 0, while a GET has no such line.
    HTTP_REC rec{};
    rec.type = HttpKindPost;
    std::snprintf(rec.path, sizeof rec.path, "/x");
    rec.cseq = 5;
    {
        SafeMode plain(0);
        EXPECT_EQ(generate(rec), "POST /x HTTP/1.1\r\nCSeq: 5\r\nContent-Length: 0\r\n\r\n");
        rec.type = HttpKindGet;
        EXPECT_EQ(generate(rec), "GET /x HTTP/1.1\r\nCSeq: 5\r\n\r\n");
    }
    {
        SafeMode qx(1);
        // The record is still the GET from the block above; only the mode differs.
        EXPECT_EQ(generate(rec), "QXGET /x HTTP/1.1\r\nCSeq: 5\r\n\r\n");
    }
    HTTP_REC resp{};
    resp.type = HttpKindResponse;
    resp.status = 401;
    std::snprintf(resp.reason, sizeof resp.reason, "Unauthorized");
    std::snprintf(resp.date, sizeof resp.date, "2015-06-01T04:34:56Z");
    resp.cseq = 9;
    EXPECT_EQ(generate(resp), "HTTP/1.1 401 Unauthorized\r\nCSeq: 9\r\nDate: 2015-06-01T04:34:56Z\r\n\r\n");
    // Ten bytes cannot hold the response. The generator reports -1 rather than returning a
    // truncated message, as it does for a null record or a buffer of size zero.
    char small[10];
    EXPECT_EQ(phttp_generate(&resp, small, sizeof small), -1);
    EXPECT_EQ(phttp_generate(nullptr, small, sizeof small), -1);
    EXPECT_EQ(phttp_generate(&resp, small, 0), -1);
}

TEST(PHttp, ParseTable)
{
    struct Case {
        const char* name;
        std::string text;
        // -1 stands for a malformed message and -2 for a body that is still incomplete: a
        // Content-Length of 10 with only "abcd" present gives -2. The three fields after it matter
        // only when the parse succeeds.
        int result;  // -3: the text's length
        int type;
        int status;
        int cseq;
    };
    // A start line needs two separators, so "HTTP/1.1 200" is refused although its code is
    // readable. Header names match in either case, and a message without CSeq reports 0.
    const std::vector<Case> cases = {
        {"response", "HTTP/1.1 200 OK\r\nCSeq: 7\r\n\r\n", -3, HttpKindResponse, 200, 7},
        {"reason with spaces", "HTTP/1.1 404 Not Found\r\ncseq: -3\r\n\r\n", -3, HttpKindResponse, 404, -3},
        {"code without reason", "HTTP/1.1 200\r\nCSeq: 7\r\n\r\n", -1, 0, 0, 0},
        {"QXGET is GET", "QXGET /probe/p2psrv HTTP/1.1\r\nCSeq: 1\r\n\r\n", -3, HttpKindGet, 0, 1},
        {"GET", "GET /a HTTP/1.1\r\n\r\n", -3, HttpKindGet, 0, 0},
        {"other methods are POST", "FETCH /a HTTP/1.1\r\n\r\n", -3, HttpKindPost, 0, 0},
        {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", -2, 0, 0, 0},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", -1, 0, 0, 0},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", -1, 0, 0, 0},
        {"no empty line", "HTTP/1.1 200 OK\r\nCSeq: 1\r\n", -1, 0, 0, 0},
        {"line without CR LF", "HTTP/1.1 200 OK", -1, 0, 0, 0},
        {"one space", "HTTP/1.1\r\n\r\n", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HTTP_REC rec;
        const int r = parse(c.text, rec);
        EXPECT_EQ(r, c.result == -3 ? static_cast<int>(c.text.size()) : c.result) << c.name;
        // After a failed parse the record's fields carry no promise, so they are not compared.
        if (r < 0) continue;
        EXPECT_EQ(rec.type, c.type) << c.name;
        EXPECT_EQ(rec.status, c.status) << c.name;
        EXPECT_EQ(rec.cseq, c.cseq) << c.name;
    }
    HTTP_REC rec;
    const std::string withBody = "HTTP/1.1 200 OK\r\nContent-length: 4\r\nDate: 2015-06-01T04:34:56Z\r\n\r\nabcdEXTRA";
    // The result counts the bytes consumed, not the bytes given: the five characters of EXTRA lie
    // beyond the Content-Length of 4 and are left over.
    ASSERT_EQ(parse(withBody, rec), static_cast<int>(withBody.size()) - 5);
    EXPECT_EQ(std::string(rec.body, 4), "abcd");
    EXPECT_STREQ(rec.date, "2015-06-01T04:34:56Z");
    EXPECT_STREQ(rec.reason, "OK");
    // An overlong path does not fail the parse. The 2001 characters here are cut to 255.
    const std::string longPath = "QXGET /" + std::string(2000, 'p') + " HTTP/1.1\r\n\r\n";
    ASSERT_GT(parse(longPath, rec), 0);
    EXPECT_EQ(std::strlen(rec.path), 255u);
}

// The digest against python's hashlib and base64, with and without the realm.
TEST(Wsse, DigestMatchesAnIndependentComputation)
{
    struct Case {
        const char* user;
        const char* password;
        const char* nonce;
        const char* created;
        bool realm;
    };
    for (const Case& c : {Case{"P2PClient", "p", "n", "c", true},
                          Case{"P2PClient", "Kp7vTn2w-Qd-Lm8_", "-1939303021", "2015-06-01T12:34:56+08:00", true},
                          Case{"dom\\user", "secret", "42", "2015-06-01T04:34:56Z", false}}) {
        // The zeroed record leaves the realm empty for the last case, and an empty realm makes the
        // digest use the bare password.
        HTTP_WSSE w{};
        std::snprintf(w.username, sizeof w.username, "%s", c.user);
        std::snprintf(w.nonce, sizeof w.nonce, "%s", c.nonce);
        std::snprintf(w.created, sizeof w.created, "%s", c.created);
        if (c.realm) std::snprintf(w.realm, sizeof w.realm, "%s", kDefaultWsseRealm);
        ASSERT_EQ(wsse_make_digest(&w, c.password), 0);
        // SHA-1 gives 20 bytes, and base64 turns them into 7 groups of 4 characters, padding
        // included.
        EXPECT_EQ(std::strlen(w.digest), 28u);
        const std::string real = c.realm ? std::string(kDefaultWsseRealm) + ":" + c.user + ":" + c.password
                                         : std::string(c.password);
        // The hash covers nonce, created and secret in this order with no separators. With a realm
        // the secret is realm, user and password joined by colons.
        const std::string all = std::string(c.nonce) + c.created + real;
        std::string hexText;
        for (unsigned char ch : all) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", ch);
            hexText += h;
        }
        const auto out = talvo::test::runCommand(
            python3() + " -c 'import hashlib,base64,sys; print(base64.b64encode(hashlib.sha1(bytes.fromhex(sys.argv[1]))"
                       ".digest()).decode())' " +
            hexText);
        ASSERT_EQ(out.status, 0);
        // The added line end matches the one python's print writes.
        EXPECT_EQ(std::string(w.digest) + "\n", out.output) << c.user;
    }
}

TEST(Wsse, RequestsCarryTheRealmUnlessTheUserHasABackslash)
{
    HttpReqPars pars;
    pars.path = "/probe/p2psrv";
    pars.auth = true;
    pars.userName = "P2PClient";
    pars.password = "p";
    HTTP_REC rec;
    std::string body;
    GenerateRequest(pars, rec, body, 0);
    EXPECT_STREQ(rec.wsse.realm, kDefaultWsseRealm);
    // Text that is not a number would also read as 0, so this checks both the nonce's form and its
    // value.
    EXPECT_NE(std::atoll(rec.wsse.nonce), 0);
    // The digest is recomputed on a copy, which leaves the original for comparison. A nonce, time
    // or realm changed after signing would make the two differ.
    HTTP_WSSE check = rec.wsse;
    wsse_make_digest(&check, "p");
    EXPECT_STREQ(check.digest, rec.wsse.digest);
    // The same record is reused, so the realm left by the first request has to be emptied as well,
    // not merely left unset.
    pars.userName = "a\\b";
    GenerateRequest(pars, rec, body, 0);
    EXPECT_STREQ(rec.wsse.realm, "");
    // Created follows the server's clock through the offset.
    GenerateRequest(pars, rec, body, -120);
    const long created = wsse_get_time(rec.wsse.created);
    // The offset is subtracted from the local time, so -120 puts Created two minutes ahead. The
    // tolerance of 2 covers a second passing between the two clock readings.
    EXPECT_NEAR(created, static_cast<long>(std::time(nullptr)) + 120, 2);
}

TEST(Wsse, TimeTextsInTwoZones)
{
    const long instant = 1433133296;  // 2015-06-01 04:34:56 UTC
    char text[32];
    {
        talvo::test::ScopedTimeZone zone("Asia/Shanghai");
        ASSERT_GT(wsse_make_time(text, sizeof text, instant), 0);
        EXPECT_STREQ(text, "2015-06-01T12:34:56+08:00");
        EXPECT_EQ(wsse_get_time(text), instant);
        EXPECT_EQ(wsse_get_time("2015-06-01T04:34:56Z"), instant);
        // Adding the five hours crosses midnight: 23:34:56 on 31 May becomes 04:34:56 on 1 June.
        EXPECT_EQ(wsse_get_time("2015-05-31T23:34:56-05:00"), instant);
    }
    {
        // At an offset of zero the text ends in Z instead of +00:00.
        talvo::test::ScopedTimeZone zone("UTC");
        ASSERT_GT(wsse_make_time(text, sizeof text, instant), 0);
        EXPECT_STREQ(text, "2015-06-01T04:34:56Z");
        EXPECT_EQ(wsse_get_time(text), instant);
        EXPECT_EQ(wsse_get_time("2015-06-01T12:34:56+08:00"), instant);
    }
    // 0 is the failure value, given here for a text without seconds and below for a null pointer.
    EXPECT_EQ(wsse_get_time("2015-06-01T04:34"), 0);
    EXPECT_EQ(wsse_get_time(nullptr), 0);
}

TEST(Body, GeneratedInKeyOrderOrRaw)
{
    EXPECT_EQ(GenerateContent({{"Type", "video"}, {"Identify", "1 2"}}),
              "<body><Identify>1 2</Identify><Type>video</Type></body>");
    // An entry with an empty key supplies the whole body as it stands; the other entries are left
    // out.
    EXPECT_EQ(GenerateContent({{"", "v"}, {"Type", "x"}}), "v");
    // Keys sort by character code, so the capital B (66) comes before the small a (97).
    EXPECT_EQ(GenerateContent({{"a", "1"}, {"B", "2"}}), "<body><B>2</B><a>1</a></body>");
}

TEST(Body, ParseKVMReadsTheKnownKeysOfABodyRoot)
{
    struct Case {
        const char* name;
        std::string text;
        KeyValueMap expected;
    };
    // An element with an unknown name is skipped without spoiling its neighbours, and an empty
    // element still yields its key with an empty value. Text that is not well-formed gives no
    // entries at all.
    const std::vector<Case> cases = {
        {"known keys", "<body><US>:8800</US><Identify>1 2 3</Identify><Other>x</Other></body>",
         {{"US", ":8800"}, {"Identify", "1 2 3"}}},
        {"another root", "<reply><US>:8800</US></reply>", {}},
        {"empty element", "<body><US/><DS></DS></body>", {{"US", ""}, {"DS", ""}}},
        {"spaces before end tags", "<body><Agent>1.2.3.4:5</Agent ><Token>ab</Token\n></body >",
         {{"Agent", "1.2.3.4:5"}, {"Token", "ab"}}},
        {"white space collapsed", "<body><Identify>\n 1   2 </Identify></body>", {{"Identify", "1 2"}}},
        {"entities", "<body><Type>a&amp;b</Type></body>", {{"Type", "a&b"}}},
        {"not XML", "<body><US>", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        // A new map for each case keeps entries of one case out of the next comparison.
        KeyValueMap map;
        ParseKVM(c.text.c_str(), map);
        EXPECT_EQ(map, c.expected) << c.name;
    }
    KeyValueMap map;
    // A value beyond the limit is cut to kBodyValueMax, not dropped.
    ParseKVM(("<body><Token>" + std::string(3000, 't') + "</Token></body>").c_str(), map);
    EXPECT_EQ(map["Token"].size(), kBodyValueMax);
    ParseKVM(nullptr, map);
}

TEST(Protocol, StrSplitAndDeviceIds)
{
    // Only what follows the first separator is returned: "a//b" gives an empty piece and "b" but
    // no "a", and a text without a separator gives nothing.
    std::vector<std::string> pieces;
    EXPECT_EQ(StrSplit("/device/ID/op", "/", pieces), 3);
    EXPECT_EQ(pieces, (std::vector<std::string>{"device", "ID", "op"}));
    pieces.clear();
    EXPECT_EQ(StrSplit("noslash", "/", pieces), 0);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(StrSplit("a//b", "/", pieces), 2);
    EXPECT_EQ(pieces, (std::vector<std::string>{"", "b"}));

    for (const char* ok : {"ABC", "a-b_9", "Z"}) EXPECT_TRUE(isValidDeviceId(ok)) << ok;
    // The id becomes part of a request path, where a slash would add a path segment and CR LF
    // would start a header line of its own.
    for (const char* bad : {"", "a b", "x\r\nCSeq: 1", "a/b", "é", "a.b"}) EXPECT_FALSE(isValidDeviceId(bad)) << bad;
    // 63 characters is the longest id accepted.
    EXPECT_TRUE(isValidDeviceId(std::string(63, 'a')));
    EXPECT_FALSE(isValidDeviceId(std::string(64, 'a')));
}

TEST(Protocol, RandomValuesAreNeverZeroAndCounterCounts)
{
    // The counter's start is not assumed, since earlier calls in the same process may have moved
    // it; only the step of one is checked.
    const int first = GetStaticCount();
    EXPECT_EQ(GetStaticCount(), first + 1);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        const int v = GetRandomInt();
        EXPECT_NE(v, 0);
        seen.insert(v);
    }
    // Random values may repeat, so up to nine repeats among the thousand draws are tolerated.
    EXPECT_GT(seen.size(), 990u);
}

TEST(CMsgFilter, EntriesLiveTwentySeconds)
{
    CMsgFilter filter;
    // The request and the answer are stored separately under the same number, and both have to
    // expire.
    filter.CacheReqMsg(7);
    filter.CacheRspMsg(7, "answer");
    EXPECT_TRUE(filter.GetReqMsg(7));
    EXPECT_FALSE(filter.GetReqMsg(8));
    ASSERT_TRUE(filter.GetRspMsg(7).has_value());
    EXPECT_EQ(filter.GetRspMsg(7)->text, "answer");
    // Moving the clock avoids a real wait. At 19 s the entry is still found, and that lookup does
    // not extend its life: at exactly 20 s it is gone.
    p2pAdvanceClock(19000);
    EXPECT_TRUE(filter.GetReqMsg(7));
    p2pAdvanceClock(1000);
    EXPECT_FALSE(filter.GetReqMsg(7));
    EXPECT_FALSE(filter.GetRspMsg(7).has_value());
    filter.Check(5);  // logged, nothing else
}

// ---- queries over UDP ----

namespace {

// A UDP responder on 127.0.0.1: each request gets the datagrams `reply`
// returns, from the main socket or (when the text starts with '!') from a
// second socket. `reply` is given before the responder's thread starts,
// which alone calls it.
struct Responder {
    using Reply = std::function<std::vector<std::string>(const HTTP_REC&)>;
    int fd = -1;
    // Bound to a different port, so its datagrams come from an address the client did not ask.
    int other = -1;
    uint16_t port = 0;
    // Counted on the responder's thread and read by the test, hence atomic.
    std::atomic<int> requests{0};
    std::atomic<bool> stop{false};
    const Reply reply;
    std::thread thread;

    // Binds to port 0, which lets the system choose a free port, and reads the chosen port back
    // through getsockname. Tests running side by side therefore do not compete for a fixed number.
    static int bound(uint16_t& port)
    {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        return s;
    }
    explicit Responder(Reply answer) : reply(std::move(answer))
    {
        // Both sockets exist before the thread starts, because its loop uses them at once. A
        // request that arrives before the first poll waits in the socket's buffer.
        fd = bound(port);
        uint16_t unused = 0;
        other = bound(unused);
        thread = std::thread([this] {
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                // The short time-out bounds how long the destructor waits: the loop looks at stop
                // again after at most about 10 ms without traffic.
                if (::poll(&p, 1, 10) != 1) continue;
                char buffer[8192];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n <= 0) continue;
                // Counted before any answer is sent, so a client that has its answer also finds
                // its request in the count.
                ++requests;
                HTTP_REC rec;
                phttp_parse(&rec, buffer, static_cast<int>(n));
                for (const std::string& d : reply(rec)) {
                    const bool wrong = !d.empty() && d[0] == '!';
                    const std::string text = wrong ? d.substr(1) : d;
                    ::sendto(wrong ? other : fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                }
            }
        });
    }
    ~Responder()
    {
        // The thread has to end before the sockets close; otherwise the loop could poll a closed
        // descriptor, or one already reused.
        stop = true;
        thread.join();
        ::close(fd);
        ::close(other);
    }
};

// The extra text consists of whole header lines with their CR LF. A caller that adds a body puts
// the empty line and the body in it too; the final CR LF then falls after the Content-Length and
// is not part of the body.
std::string response(int cseq, int status, const char* extra = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " R\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "\r\n";
}

}  // namespace

// The answer is the first datagram from the server asked with the request's
// CSeq; others are skipped while the wait goes on.
TEST(UdpQuery, TakesOnlyTheMatchingAnswer)
{
    Responder server([](const HTTP_REC& rec) {
        // Each decoy fails in one way: the right CSeq from the wrong port, CSeq 4243 from the
        // right port, and text that is no message. The distinct status codes show which datagram
        // was taken.
        return std::vector<std::string>{"!" + response(rec.cseq, 500), response(rec.cseq + 1, 501),
                                        "garbage", response(rec.cseq, 200)};
    });
    const std::string request = "QXGET /probe/p2psrv HTTP/1.1\r\nCSeq: 4242\r\n\r\n";
    char reply[8192];
    const int n = UdpQuery(Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>(), request.data(),
                           static_cast<int>(request.size()), "127.0.0.1", server.port, reply, sizeof reply, 3000);
    ASSERT_GT(n, 0);
    HTTP_REC rec;
    ASSERT_GT(phttp_parse(&rec, reply, n), 0);
    EXPECT_EQ(rec.status, 200);
    EXPECT_EQ(rec.cseq, 4242);
    // The skipped datagrams do not trigger a resend.
    EXPECT_EQ(server.requests.load(), 1);
}

TEST(UdpQuery, ResendsWithGrowingWaitsWithinTheBudget)
{
    Responder server([](const HTTP_REC&) { return std::vector<std::string>{}; });
    const std::string request = "QXGET /probe/p2psrv HTTP/1.1\r\nCSeq: 1\r\n\r\n";
    char reply[64];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UdpQuery(Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>(), request.data(),
                       static_cast<int>(request.size()), "127.0.0.1", server.port, reply, sizeof reply, 3000),
              -1);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Six waits add up to 2700 ms; a seventh of 800 ms would pass the budget of 3000 ms.
    EXPECT_EQ(server.requests.load(), 6);
    EXPECT_GE(ms, 2650);  // waits of 200 + 300 + ... + 700 ms; later on a loaded machine
    EXPECT_LT(ms, 4500);
    EXPECT_EQ(UdpQuery(Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>(), request.data(),
                       static_cast<int>(request.size()), "127.0.0.1", server.port, reply, sizeof reply, 0),
              -1);
}

TEST(HttpQuery, Retries401WithTheServersDateAndStopsOnSmallBudgets)
{
    // The counters are declared before the responder, so its destructor has joined the thread
    // before they go away.
    std::atomic<int> asked{0};
    std::atomic<int> authorised{0};
    Responder server([&](const HTTP_REC& rec) {
        // The first attempt is refused with the server's date; the retry is
        // taken.
        if (++asked == 1) {
            return std::vector<std::string>{response(rec.cseq, 401, "Date: 2030-01-01T00:00:00Z\r\n")};
        }
        ++authorised;
        const std::string body = "<body><US>:9000</US></body>";
        // The headers end inside the extra text, and the length is taken from the body itself, 27
        // bytes here.
        return std::vector<std::string>{response(
            rec.cseq, 200, ("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body).c_str())};
    });
    HttpReqPars pars;
    pars.path = "/online/p2psrv/ABC";
    pars.auth = true;
    pars.userName = "P2PClient";
    pars.password = "p";
    HttpRespPars resp;
    ASSERT_TRUE(HttpQuery(Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>(), pars, "127.0.0.1", server.port,
                          resp, 3000));
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body["US"], ":9000");
    EXPECT_EQ(server.requests.load(), 2);

    Responder refusing([](const HTTP_REC& rec) {
        return std::vector<std::string>{response(rec.cseq, 401, "Date: 2030-01-01T00:00:00Z\r\n")};
    });
    HttpRespPars refused;
    // True means that an answer came, not that the server agreed: the status is still 401. With a
    // budget of only 200 ms the refusal is handed back without a second request.
    ASSERT_TRUE(HttpQuery(Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>(), pars, "127.0.0.1", refusing.port,
                          refused, 200));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refusing.requests.load(), 1);
}

// Every program under tools/ and the console driver, started from its build
// path: --help names each option, values an option cannot use are refused
// with the option, the value and the reason, and a program that cannot start
// says why.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestSupport.h"

using talvo::test::CommandResult;
using talvo::test::runCommand;
using talvo::test::programPath;

namespace {

// Makes one shell word: inside single quotes the shell expands nothing, and an embedded quote
// closes the string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a program with its words; standard error folded into the output.
CommandResult run(const std::string& program, const std::vector<std::string>& args, const std::string& prefix = "")
{
    // The prefix stays unquoted so that the shell can still read it as syntax, for example a
    // variable assignment before the command. The program and its arguments are quoted one by one,
    // so "no spaces" arrives as a single argument.
    std::string command = prefix + quoted(program);
    for (const std::string& a : args) command += " " + quoted(a);
    // With /dev/null as its input, a program that reads standard input meets the end at once
    // instead of waiting on the test's own input.
    return runCommand(command + " </dev/null", true);
}

// The path is a borrowed pointer and must stay valid as long as the static list below.
struct Program {
    const char* path;
    std::vector<const char*> options;
};

// Built on the first call and kept for the rest of the process. The help test looks only for the
// names listed here, so a new option is covered once it is added to its program's row. SCRIPT is a
// positional argument and is looked up in the same way.
const std::vector<Program>& programs()
{
    static const std::vector<Program> all = {
        {programPath("demo-device"),
         {"--bind", "--port", "--user", "--password", "--channels", "--kind", "--protocol", "--clips", "--recordings",
          "--pace"}},
        {programPath("name-service"),
         {"--bind", "--port", "--domain", "--serial", "--account", "--delay", "--silent", "--close", "--split",
          "--prefix"}},
        {programPath("p2p-device"), {"--id", "--server", "--port", "--password-file", "--realm", "--guess-ports"}},
        {programPath("p2p-server"),
         {"--bind", "--port", "--relay-port", "--advertise", "--password-file", "--realm", "--skew", "--provisional",
          "--drop", "--drop-path", "--duplicate", "--wrong-source"}},
        {programPath("udp-shim"),
         {"--bind", "--port-a", "--port-b", "--peer-a", "--peer-b", "--seed", "--loss", "--dup", "--reorder", "--delay",
          "--jitter"}},
        {programPath("talvo-ui-console"), {"SCRIPT"}},
    };
    return all;
}

TEST(ProgramArguments, HelpNamesEveryOptionWithDefaultsAndAnExample)
{
    for (const Program& p : programs()) {
        const CommandResult r = run(p.path, {"--help"});
        EXPECT_EQ(r.status, 0) << p.path << "\n" << r.output;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        // Standard error is folded in, so a warning printed ahead of the usage line would fail it
        // too.
        EXPECT_EQ(r.output.rfind("usage: ", 0), 0u) << p.path << "\n" << r.output;
        // The blanks around the name make it match whole: "--drop" is not satisfied by the line of
        // "--drop-path", nor "--port" by "--port-a". The two leading blanks also tie the match to
        // the indented option list.
        for (const char* option : p.options)
            EXPECT_NE(r.output.find(std::string("  ") + option + " "), std::string::npos)
                << p.path << " does not list " << option << "\n"
                << r.output;
        // The heading must begin a line and be followed by an indented line, so an example has to
        // be there as well.
        EXPECT_NE(r.output.find("\nExample:\n  "), std::string::npos) << p.path << "\n" << r.output;
    }
    // Defaults a person needs to know.
    EXPECT_NE(run(programPath("demo-device"), {"--help"}).output.find("(default 127.0.0.1)"), std::string::npos);
    EXPECT_NE(run(programPath("p2p-server"), {"--help"}).output.find("(default 127.0.0.1)"), std::string::npos);
    EXPECT_NE(run(programPath("p2p-server"), {"--help"}).output.find("(default 8800)"), std::string::npos);
}

// Starts the real program once per row, so the checks are tested as each program wires them to its
// options, including the custom ones such as LABEL=TEXT or IP:PORT.
TEST(ProgramArguments, ValuesAnOptionCannotUseAreRefusedWithTheReason)
{
    // The expected text is searched for as a substring, so a row may stop early: "--port -1: out
    // of range" leaves the bounds open. The p2p-device rows about other options pass a valid --id,
    // so that the complaint about a missing id cannot take the place of the reason under test.
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* says;  // the option, the value and the reason
    } cases[] = {
        {programPath("demo-device"), {"--port", "99999"}, "--port 99999: out of range (0 to 65535)"},
        {programPath("demo-device"), {"--port", "abc"}, "--port abc: not a whole number"},
        {programPath("demo-device"), {"--port", "-1"}, "--port -1: out of range"},
        {programPath("demo-device"), {"--channels", "0"}, "--channels 0: out of range (1 to 65535)"},
        {programPath("demo-device"), {"--protocol", "16"}, "--protocol 16: out of range (0 to 15)"},
        {programPath("demo-device"), {"--pace", "-1"}, "--pace -1: out of range"},
        {programPath("demo-device"), {"--pace", "x"}, "--pace x: not a number"},
        {programPath("demo-device"), {"--bind", "300.1.1.1"}, "--bind 300.1.1.1: not an IPv4 address"},
        {programPath("demo-device"), {"--port"}, "--port: needs a value (PORT)"},
        {programPath("demo-device"), {"--colour", "red"}, "unknown option --colour (see --help)"},
        {programPath("demo-device"), {"--clips", "/nonexistent/clips"}, "--clips /nonexistent/clips: folder missing"},
        {programPath("demo-device"),
         {"--recordings", "/nonexistent/rec"},
         "--recordings /nonexistent/rec: folder missing"},
        {programPath("name-service"), {"--port", "70000"}, "--port 70000: out of range (0 to 65535)"},
        {programPath("name-service"), {"--delay", "x"}, "--delay x: not a whole number"},
        {programPath("name-service"), {"--delay", "-5"}, "--delay -5: out of range"},
        {programPath("name-service"), {"--split", "0:10"}, "--split 0:10: PIECES out of range"},
        {programPath("name-service"), {"--domain", "cam"}, "--domain cam: not of the form LABEL=TEXT"},
        {programPath("name-service"), {"--account", "a=b"}, "--account a=b: not of the form EMAIL:PASSWORD=TEXT"},
        {programPath("p2p-server"), {"--port", "abc"}, "--port abc: not a whole number"},
        {programPath("p2p-server"), {"--relay-port", "65536"}, "--relay-port 65536: out of range"},
        {programPath("p2p-server"), {"--drop", "some"}, "--drop some: not a whole number and not \"all\""},
        {programPath("p2p-server"), {"--skew", "1h"}, "--skew 1h: not a whole number"},
        {programPath("p2p-server"),
         {"--password-file", "/nonexistent/pw"},
         "--password-file /nonexistent/pw: cannot read the file: No such file or directory"},
        {programPath("p2p-device"), {"--id", "CAM7", "--port", "0"}, "--port 0: out of range (1 to 65535)"},
        {programPath("p2p-device"), {"--id", "no spaces"}, "--id no spaces: not a device id"},
        {programPath("p2p-device"),
         {"--id", "CAM7", "--server", "server.example"},
         "--server server.example: not an IPv4"},
        {programPath("p2p-device"), {"--server", "127.0.0.1"}, "--id is required"},
        {programPath("udp-shim"), {"--loss", "5"}, "--loss 5: out of range (0 to 1)"},
        {programPath("udp-shim"), {"--dup", "-0.1"}, "--dup -0.1: out of range (0 to 1)"},
        {programPath("udp-shim"), {"--reorder", "half"}, "--reorder half: not a number"},
        {programPath("udp-shim"), {"--delay", "-1"}, "--delay -1: out of range"},
        {programPath("udp-shim"), {"--peer-a", "127.0.0.1"}, "--peer-a 127.0.0.1: not of the form IP:PORT"},
        {programPath("udp-shim"), {"--peer-b", "127.0.0.1:0"}, "--peer-b 127.0.0.1:0: port out of range"},
        {programPath("udp-shim"), {"--seed", "abc"}, "--seed abc: not a whole number"},
        {programPath("talvo-ui-console"),
         {"/nonexistent/script"},
         "cannot read /nonexistent/script: No such file or directory"},
        {programPath("talvo-ui-console"), {"--fast"}, "unknown option --fast"},
    };
    for (const auto& c : cases) {
        const CommandResult r = run(c.program, c.args);
        // Any positive status passes here, while the test for a taken port demands exactly 1.
        EXPECT_GT(r.status, 0) << c.program << " " << c.args[0] << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.program << " " << c.args[0] << "\n" << r.output;
    }
}

// A bound socket on 127.0.0.1 with a port the system chose.
int boundSocket(int type, uint16_t& port)
{
    // Close-on-exec keeps the descriptor out of the programs started later, so the port is held by
    // the test process alone.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    // The port field stays 0 from the zero initialisation, which makes bind pick a free port;
    // getsockname then reports which one it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The conditions run left to right and stop at the first failure, so each call can rely on the
    // one before it. listen is asked for stream sockets only, because datagram sockets do not
    // support it.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 1) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // A socket that was opened but could not be set up is closed before returning -1, and the
        // port is left as the caller had it.
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // The address holds the port in network byte order; without the conversion 8800 (0x2260) would
    // read as 24610 (0x6022) on a little-endian machine.
    port = ntohs(a.sin_port);
    return fd;
}

// Both sockets stay open until the last program has run, so each bind meets a port that is really
// in use. TCP and UDP ports are separate spaces, which is why each program is given the port of
// the kind it opens.
TEST(ProgramArguments, ATakenPortIsNamedWithTheReason)
{
    uint16_t tcp = 0, udp = 0;
    const int tcpFd = boundSocket(SOCK_STREAM, tcp);
    const int udpFd = boundSocket(SOCK_DGRAM, udp);
    ASSERT_GE(tcpFd, 0);
    ASSERT_GE(udpFd, 0);
    const std::string tcpPort = std::to_string(tcp), udpPort = std::to_string(udp);
    // The expected text is a std::string here, since it contains a port known only at run time.
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {programPath("demo-device"),
         {"--port", tcpPort},
         "cannot listen on 127.0.0.1:" + tcpPort + ": Address already in use"},
        {programPath("name-service"),
         {"--port", tcpPort},
         "cannot listen on 127.0.0.1:" + tcpPort + ": Address already in use"},
        {programPath("p2p-server"), {"--port", udpPort}, "127.0.0.1:" + udpPort + ": Address already in use"},
        {programPath("udp-shim"), {"--port-b", udpPort}, "127.0.0.1:" + udpPort + ": Address already in use"},
    };
    for (const auto& c : cases) {
        const CommandResult r = run(c.program, c.args);
        // 1 is the status of a program that could not start; 2 would mean the command line itself
        // was refused.
        EXPECT_EQ(r.status, 1) << c.program << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.program << "\n" << r.output;
    }
    ::close(tcpFd);
    ::close(udpFd);
}

// p2p-device as CAM7 of the server at 127.0.0.1:port, run until it has
// said `text` (it says each reason once) or for 20 s (a loaded machine may
// take seconds to start it), then stopped with SIGINT; what it printed.
CommandResult runAgentUntil(const std::string& port, const std::string& text, const std::string& environment = "")
{
    // The directory object must live until the command has finished, because the agent writes its
    // output there and the final cat reads it back.
    talvo::test::TempDir dir("agent-says");
    const std::string said = quoted(dir.file("output"));
    // The agent runs in the background while the loop searches its output for the fixed string, up
    // to 200 times with 0.1 s between, which gives the 20 s. wait comes before cat so that the
    // last lines are written. A non-interactive shell starts background commands with SIGINT
    // ignored, so the agent has to install its own handler or wait would not return. The status is
    // that of cat, so callers judge the output only.
    return runCommand(environment + quoted(programPath("p2p-device")) + " --id CAM7 --server 127.0.0.1 --port " + port +
                          " </dev/null >" + said + " 2>&1 & agent=$!; for i in $(seq 200); do grep -qF " +
                          quoted(text) + " " + said + " && break; sleep 0.1; done; kill -INT $agent; wait $agent; cat " +
                          said,
                      true);
}

// p2p-device keeps trying, and says why it is not registered: the server
// refused its password, or nothing answers at the server's address.
TEST(ProgramArguments, TheDeviceAgentSaysTheServerRefusedItsPassword)
{
    talvo::p2pserver::Options o;
    // Port 0 lets the system choose, so the real port can be asked for only after start has
    // succeeded.
    o.port = 0;
    talvo::p2pserver::P2PServer server(o);
    ASSERT_TRUE(server.start()) << server.error();
    const std::string port = std::to_string(server.port());
    // The blank after the assignment is needed: it separates the variable from the quoted program
    // path that follows. The assignment applies to the agent alone, not to the rest of the shell
    // line.
    const CommandResult r = runAgentUntil(port, "refused the password", "TALVO_P2P_PASSWORD=wrong ");
    EXPECT_NE(r.output.find("p2p-device: the P2P server at 127.0.0.1:" + port + " refused the password"),
              std::string::npos)
        << r.output;
    // The newline ties the match to the end of a line, so the word inside a longer sentence does
    // not count as a registration.
    EXPECT_EQ(r.output.find("registered\n"), std::string::npos) << r.output;
}

TEST(ProgramArguments, TheDeviceAgentSaysNothingAnswersAtTheServerAddress)
{
    // After one query's budget (3 s) without an answer it says so.
    const std::string port = std::to_string(talvo::test::freePort(true));
    // The 3 s budget fits well inside the 20 s of polling, which leaves room for a slow start.
    // Only the short phrase is waited for; the check below then requires the full address and
    // port.
    const CommandResult r = runAgentUntil(port, "no answer from");
    EXPECT_NE(r.output.find("p2p-device: no answer from the P2P server at 127.0.0.1:" + port), std::string::npos)
        << r.output;
}

}  // namespace

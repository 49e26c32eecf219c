/*
 * Builds a private network out of Linux namespaces by composing shell commands for ip, iptables
 * and nft, and runs code or programs inside it. The TestNetwork constructor checks its needs,
 * names the namespaces and hands over to build, which runs one script for links, addresses, routes
 * and NAT and then sets the loss. Everything afterwards finds a namespace by those stored names:
 * runIn moves a thread into it, while exec and NamespaceProcess go through "ip netns exec".
 * Destroying the network deletes the namespaces and their hosts folders.
 */
#include "tools/testsupport/TestNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace talvo::test {

namespace {

// Together with the process id this keeps names distinct, both between test programs running at
// once and between networks of one program.
std::atomic<int> g_networks{0};

constexpr const char* kLossTable = "talvo_loss";
// Loss is drawn per packet in hundredths of a percent.
constexpr int kLossScale = 10000;

// The old table is deleted first, so setting a loss twice replaces the rule instead of adding a
// second one that would drop packets on top. That delete may fail, as there is no table the first
// time, so its result is ignored.
std::string lossRules(const std::string& ns, double percent)
{
    std::ostringstream s;
    s << "ip netns exec " << ns << " nft delete table inet " << kLossTable << " 2>/dev/null; ";
    if (percent > 0) {
        // Adding 0.5 rounds to the nearest step: 1.5 percent gives 150, and a packet is dropped
        // when its random number from 0 to 9999 is below 150. Anything under 0.005 percent rounds
        // to 0 and drops nothing.
        const int threshold = static_cast<int>(percent * kLossScale / 100.0 + 0.5);
        s << "ip netns exec " << ns << " nft add table inet " << kLossTable << " && ip netns exec " << ns
          << " nft add chain inet " << kLossTable << " forward_loss '{ type filter hook forward priority 0; }' && "
          << "ip netns exec " << ns << " nft add rule inet " << kLossTable << " forward_loss numgen random mod "
          << kLossScale << " '<' " << threshold << " drop";
    } else {
        // Ends the command with status 0, so that removing a loss that was never set still counts
        // as success.
        s << "true";
    }
    return s.str();
}

}  // namespace

TestNetwork::TestNetwork(const TestNetworkOptions& options)
{
    if (::geteuid() != 0) {
        m_error = "the test network needs root (network namespaces and NAT)";
        return;
    }
    for (const char* tool : {"ip", "iptables", "nft"}) {
        if (!haveProgram(tool)) {
            m_error = std::string("the test network needs the ") + tool + " tool (run scripts/setup)";
            return;
        }
    }
    // The first network of process 1234 gets names such as tn1234_0ph and tn1234_0ra.
    const std::string tag = "tn" + std::to_string(::getpid()) + "_" + std::to_string(g_networks++);
    static const char* const roles[NodeCount] = {"ph", "ra", "net", "rb", "dev"};
    for (int i = 0; i < NodeCount; ++i) m_names[i] = tag + roles[i];
    m_ok = build(options);
}

bool TestNetwork::build(const TestNetworkOptions& options)
{
    const std::string& ph = m_names[Phone];
    const std::string& ra = m_names[RouterA];
    const std::string& net = m_names[Net];
    const std::string& rb = m_names[RouterB];
    const std::string& dev = m_names[Device];
    auto nat = [](NatMode m) { return m == NatMode::RandomFully ? std::string(" --random-fully") : std::string(); };
    std::ostringstream s;
    s << "set -e\n";
    for (const std::string& n : m_names) s << "ip netns add " << n << "\n";
    // Set before the script runs: if it stops halfway, the destructor still removes the namespaces
    // it had made.
    m_made = true;
    // Links are made directly inside the namespaces, so their names only
    // need to be unique there.
    s << "ip link add lan netns " << ph << " type veth peer name lan netns " << ra << "\n"
      << "ip link add wan netns " << ra << " type veth peer name wana netns " << net << "\n"
      << "ip link add wan netns " << rb << " type veth peer name wanb netns " << net << "\n"
      << "ip link add lan netns " << dev << " type veth peer name lan netns " << rb << "\n";
    auto addr = [&s](const std::string& ns, const char* dev, const char* ip) {
        s << "ip -n " << ns << " addr add " << ip << "/24 dev " << dev << "\nip -n " << ns << " link set " << dev
          << " up\n";
    };
    addr(ph, "lan", kPhoneIp);
    addr(ra, "lan", kRouterALanIp);
    addr(ra, "wan", kRouterAWanIp);
    addr(net, "wana", kNetIpA);
    addr(net, "wanb", kNetIpB);
    addr(rb, "wan", kRouterBWanIp);
    addr(rb, "lan", kRouterBLanIp);
    addr(dev, "lan", kDeviceIp);
    for (const std::string& n : m_names) s << "ip -n " << n << " link set lo up\n";
    // Default routes come after the addresses are set and the links are up, since the kernel
    // refuses a gateway it cannot yet reach.
    s << "ip -n " << ph << " route add default via " << kRouterALanIp << "\n"
      << "ip -n " << ra << " route add default via " << kNetIpA << "\n"
      << "ip -n " << rb << " route add default via " << kNetIpB << "\n"
      << "ip -n " << dev << " route add default via " << kRouterBLanIp << "\n";
    for (const std::string& n : {ra, net, rb}) s << "ip netns exec " << n << " sysctl -qw net.ipv4.ip_forward=1\n";
    s << "ip netns exec " << ra << " iptables -t nat -A POSTROUTING -o wan -j MASQUERADE" << nat(options.natA)
      << "\n"
      << "ip netns exec " << rb << " iptables -t nat -A POSTROUTING -o wan -j MASQUERADE" << nat(options.natB)
      << "\n";
    // INPUT sees only packets meant for the router itself. Replies to a masqueraded flow are
    // translated back to the LAN address before routing and are forwarded, so this rule does not
    // touch them.
    if (options.routerFirewall) {
        for (const std::string& n : {ra, rb}) {
            s << "ip netns exec " << n << " iptables -A INPUT -i wan -m conntrack --ctstate NEW -j DROP\n";
        }
    }
    const CommandResult r = runCommand(s.str(), true);
    if (r.status != 0) {
        m_error = "cannot make the test network: " + r.output;
        return false;
    }
    if (!setLoss(RouterA, options.lossPercentA) || !setLoss(RouterB, options.lossPercentB)) {
        m_error = "cannot set random loss with nft";
        return false;
    }
    return true;
}

TestNetwork::~TestNetwork()
{
    // Without this check a constructor that gave up early would leave the names empty, and the
    // command below would remove all of /etc/netns.
    if (!m_made) return;
    std::string cmd;
    for (const std::string& n : m_names) cmd += "ip netns del " + n + " 2>/dev/null; rm -rf /etc/netns/" + n + "; ";
    runCommand(cmd, true);
}

// setns changes the network namespace of the calling thread alone, so a short-lived thread enters
// it and the caller stays where it was. The join makes the call synchronous, which also keeps the
// captured references valid.
bool runInNamespace(const std::string& name, const std::function<void()>& fn)
{
    bool entered = false;
    std::thread t([&] {
        const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered) fn();
    });
    t.join();
    return entered;
}

bool TestNetwork::runIn(Node node, const std::function<void()>& fn) const
{
    // Names are empty when the constructor returned before choosing them.
    if (node < 0 || node >= NodeCount || m_names[node].empty()) return false;
    return runInNamespace(m_names[node], fn);
}

// The command is wrapped in single quotes so that the outer shell passes it on unchanged to the
// inner sh. A quote within it closes the string, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
CommandResult TestNetwork::exec(Node node, const std::string& command) const
{
    std::string quoted = "'";
    for (char c : command) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return runCommand("ip netns exec " + m_names[node] + " sh -c " + quoted, true);
}

bool TestNetwork::setLoss(Node router, double percent)
{
    if (router != RouterA && router != RouterB) return false;
    return runCommand(lossRules(m_names[router], percent), true).status == 0;
}

bool TestNetwork::addHost(const std::string& hostName, const std::string& ip)
{
    // The list keeps earlier hosts, because each call rewrites every hosts file from the start.
    m_hosts.push_back(ip + " " + hostName);
    for (const std::string& n : m_names) {
        const std::filesystem::path dir = "/etc/netns/" + n;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return false;
        std::ofstream out(dir / "hosts", std::ios::trunc);
        out << "127.0.0.1 localhost\n";
        for (const std::string& h : m_hosts) out << h << "\n";
        if (!out) return false;
    }
    return true;
}

NamespaceProcess::~NamespaceProcess() { stop(); }

// True means only that the fork succeeded. If ip cannot be executed, the child exits with 127,
// which stop() then returns. An object that already holds a process refuses a second start until
// stop() has been called.
bool NamespaceProcess::start(const std::string& ns, const std::vector<std::string>& argv, const std::string& logPath)
{
    if (m_pid > 0 || argv.empty()) return false;
    std::vector<std::string> full = {"ip", "netns", "exec", ns};
    full.insert(full.end(), argv.begin(), argv.end());
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int out = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        std::vector<char*> args;
        for (std::string& a : full) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    m_pid = pid;
    return true;
}

int NamespaceProcess::stop()
{
    if (m_pid <= 0) return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    pid_t r = 0;
    // Polls up to 200 times, 10 ms apart, so a program that ends promptly on SIGTERM is reaped
    // without waiting the full 2 seconds.
    for (int i = 0; i < 200 && (r = ::waitpid(m_pid, &status, WNOHANG)) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    // Forgetting the reaped process lets start() be used again and keeps a later stop() from
    // signalling an id the system may have reused.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace talvo::test

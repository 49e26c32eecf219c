// The login feature: the device's account checked for every login form, the
// refusals with their result codes (wrong password with the attempts left,
// unknown user, locked, challenges), keep-alive, logout and the system
// information a client asks for after logging in.
#include <cstring>
#include <tuple>

#include "tools/demo-device/DemoCrypto.h"
#include "tools/demo-device/DemoFeatures.h"

namespace talvo::demo::detail {

LoginFeature::LoginFeature(Core& core) : Feature(core)
{
    DemoDevice& d = core.device;
    d.setHandler(0xA0, [this](DemoDevice& dev, ConnId c, const Packet& p) { dev.sendPacket(c, check(c, p)); });
    d.setHandler(0xA1, [](DemoDevice& dev, ConnId c, const Packet&) { dev.sendPacket(c, Packet::make(0xB1)); });
    d.setHandler(0x0B, [](DemoDevice& dev, ConnId c, const Packet&) { dev.sendPacket(c, Packet::make(0x0B)); });
    // Logout (0x0A with the session): acknowledged with 0x0B.
    d.setHandler(0x0A, [](DemoDevice& dev, ConnId c, const Packet&) { dev.sendPacket(c, Packet::make(0x0B)); });
    // System information: 1 alarm counts, 7 the serial text, 2 the disks.
    d.setHandler(0xA4, [](DemoDevice& dev, ConnId c, const Packet& p) {
        std::string ext;
        if (p.header[8] == 1) {
            ext.assign(32, '\0');
            ext[4] = 4;  // alarm inputs
            ext[5] = 2;  // alarm outputs
        } else if (p.header[8] == 7) {
            ext = "DEMO0000SN0001";
        } else if (p.header[8] == 2) {
            ext.assign(144 + 48, '\0');
            putU32(reinterpret_cast<uint8_t*>(ext.data()), 1);
        }
        dev.sendPacket(c, answers::b4(p.header[8], ext));
    });
}

Packet LoginFeature::loginAnswer(uint8_t refusedFlag, uint8_t code, const std::string& body) const
{
    const DeviceOptions& o = core.options;
    Packet p = Packet::make(0xB0, body);
    p.header[1] = o.previewAbility ? 1 : 0;
    p.header[2] = static_cast<uint8_t>(o.channelCount >> 8);
    p.header[3] = static_cast<uint8_t>(o.protocolVersion << 4);
    p.header[8] = refusedFlag;
    p.header[9] = code;
    p.header[10] = static_cast<uint8_t>(o.channelCount & 0xFF);
    p.header[12] = o.deviceKind;
    p.header[13] = o.deviceSubKind;
    return p;
}

Packet LoginFeature::accept()
{
    const DeviceOptions& o = core.options;
    ++m_accepted;
    m_wrongPasswords = 0;
    std::string body;
    if (o.keepAliveByDevice) {
        body = "KeepAlive:Device\r\nInterval:" + std::to_string(o.keepAliveInterval) +
               "\r\nInactive:" + std::to_string(o.keepAliveInactive) + "\r\n";
    }
    Packet p = loginAnswer(0, o.resultCodeOnAccept, body);
    uint32_t session = static_cast<uint32_t>(std::stoull(randomToken()) & 0x7FFFFFFF) | 1u;
    putU32(&p.header[16], session);
    p.header[20] = o.subConnectionMode;
    return p;
}

Packet LoginFeature::refuse(uint8_t code, const std::string& body)
{
    const DeviceOptions& o = core.options;
    ++m_refused;
    Packet p = loginAnswer(1, code, body);
    if (code == 0) {
        ++m_wrongPasswords;
        p.header[29] = static_cast<uint8_t>(o.maxAttempts > m_wrongPasswords ? o.maxAttempts - m_wrongPasswords : 0);
        if (m_wrongPasswords >= o.maxAttempts) {
            if (m_lockedUntil == Clock::time_point{} || Clock::now() >= m_lockedUntil) ++m_locks;
            m_lockedUntil = Clock::now() + std::chrono::seconds(o.lockSeconds);
        }
    }
    return p;
}

Packet LoginFeature::challenge(ConnId conn, uint8_t code)
{
    ++m_refused;
    Challenge& c = m_challenges[conn];
    c.realm = "Login to demo-" + randomToken();
    c.random = randomToken();
    return loginAnswer(1, code, "Realm:" + c.realm + "\r\nRandom:" + c.random + "\r\n");
}

namespace {

// The user and password of a plain body or short form.
std::pair<std::string, std::string> plainCredentials(const Packet& p)
{
    if (p.ext.empty()) return {headerText(p, 8), headerText(p, 16)};
    std::string body(p.ext.data(), ::strnlen(p.ext.data(), p.ext.size()));
    std::size_t at = body.find("&&");
    if (at == std::string::npos) return {body, {}};
    return {body.substr(0, at), body.substr(at + 2)};
}

}  // namespace

// Checks a login as a device does. Returns the answer to send.
Packet LoginFeature::check(ConnId conn, const Packet& p)
{
    const DeviceOptions& o = core.options;
    if (!o.authenticate) return accept();
    if (o.forcedRefusal >= 0) {
        Packet r = refuse(static_cast<uint8_t>(o.forcedRefusal));
        if (o.forcedRefusal == 11) r.header[8] = 0;
        if (o.forcedRefusal == 10) putU16(&r.header[21], o.thirdProtocolPort);
        return r;
    }
    if (m_lockedUntil != Clock::time_point{} && Clock::now() < m_lockedUntil) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(m_lockedUntil - Clock::now()).count();
        ++m_refused;
        return loginAnswer(1, 4, "LockLeftTime:" + std::to_string(left) + "\r\n");
    }
    const std::string& user = o.user;
    const std::string& pass = o.password;
    const uint8_t form = p.header[27];
    auto verdict = [&](bool userOk, bool passOk) {
        if (!userOk) return refuse(1);
        if (!passOk) return refuse(0);
        return accept();
    };
    const Challenge given = m_challenges.count(conn) != 0 ? m_challenges[conn] : Challenge{};
    if (form == 6) {  // cloud: challenge first, then the lower-case digest
        auto [u, pw] = plainCredentials(p);
        if (pw.empty()) return challenge(conn, 13);
        if (given.random.empty()) return refuse(1);
        std::string h1 = democrypto::Md5Hex(user + ":" + given.realm + ":" + pass, false);
        return verdict(u == user, pw == democrypto::Md5Hex(user + ":" + given.random + ":" + h1, false));
    }
    if (form == 8) {  // upper-case digest answering our challenge
        auto [u, pw] = plainCredentials(p);
        if (given.random.empty()) return refuse(1);
        std::string h1 = democrypto::Md5Hex(user + ":" + given.realm + ":" + pass, true);
        std::string expect = democrypto::Md5Hex(user + ":" + given.random + ":" + h1, true) +
                             democrypto::Md5Hex(user + ":" + given.random + ":" + democrypto::PasswordDigest8(pass), true);
        return verdict(u == user, pw == expect);
    }
    if (form == 1 && o.offerDigest) return challenge(conn, 14);
    // The texts by layout: box body (user&&password&&extra), directory
    // body (Base64 texts), or the plain body / short header form.
    std::string u;
    std::string pw;
    if (p.header[28] == 1) {
        auto [first, rest] = plainCredentials(p);
        u = first;
        pw = rest.substr(0, rest.find("&&"));
    } else if (form >= 3 && form <= 5) {
        auto [first, second] = plainCredentials(p);
        u = democrypto::FromBase64(first);
        pw = democrypto::FromBase64(second);
    } else {
        std::tie(u, pw) = plainCredentials(p);
    }
    // Enciphered texts (form 1, and the box and directory bodies that
    // carry them) compare with the device's own cipher of its account.
    const std::string eu = democrypto::EncipheredCredential(user, o.credentialKey);
    const std::string ep = democrypto::EncipheredCredential(pass, o.credentialKey);
    if (form != 0 && u == eu) return verdict(true, pw == ep);
    if (form == 1) return verdict(u == eu, pw == ep);
    if (u == user) return verdict(true, pw == pass);
    // Login type 8 sends its texts enciphered under the body key.
    for (std::size_t at = p.ext.find("&&"); at != std::string::npos; at = p.ext.find("&&", at + 1)) {
        std::string du = democrypto::DecipheredCredential(p.ext.substr(0, at), o.bodyKey);
        std::string dp = democrypto::DecipheredCredential(p.ext.substr(at + 2), o.bodyKey);
        if (!du.empty() && du == user) return verdict(true, dp == pass);
    }
    return verdict(false, false);
}

}  // namespace talvo::demo::detail

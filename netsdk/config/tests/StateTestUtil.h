// The device-state tests' fixture: a logged-in SDK against the demo device
// with its state services, CLIENT_QueryDevState as one call, and the text
// answers of the device's text protocol.
#pragma once

#include "netsdk/config/tests/ConfigTestUtil.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_state.h"
#include "tools/demo-device/DemoStateServices.h"

namespace configtest {

// Little-endian words as bytes.
inline std::string u32s(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
    return s;
}

inline uint32_t wordAt(const std::vector<char>& b, std::size_t at)
{
    uint32_t w = 0;
    std::memcpy(&w, b.data() + at, 4);
    return w;
}

// The disk image of system information 2: a head of `head` bytes with the
// count, then one 48-byte record per disk.
struct Disk {
    uint32_t state, volume, free, faulty, numbering;
};
inline std::string diskImage(const std::vector<Disk>& disks, std::size_t head = 144, uint32_t count = 0)
{
    std::string s(head, '\0');
    const std::string n = u32s({count != 0 ? count : static_cast<uint32_t>(disks.size())});
    s.replace(0, 4, n);
    for (const Disk& d : disks) {
        std::string r(48, '\0');
        r[4] = static_cast<char>(d.state);
        r.replace(32, 16, u32s({d.volume, d.free, d.faulty, d.numbering}));
        s += r;
    }
    return s;
}

// System information 1: the build date at bytes 12-15.
inline std::string buildDate(int year, int month, int day)
{
    std::string v(32, '\0');
    v[12] = static_cast<char>(year & 0xFF);
    v[13] = static_cast<char>(year >> 8);
    v[14] = static_cast<char>(month);
    v[15] = static_cast<char>(day);
    return v;
}

class StateTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installStateServices(*m_dev, &m_states);
    }
    // The call's result: 0, or the thread's last error.
    int query(int type, std::vector<char>& buffer, int* returned, int waitMs = 1000)
    {
        const BOOL ok = CLIENT_QueryDevState(m_login, type, buffer.empty() ? nullptr : buffer.data(),
                                             static_cast<int32_t>(buffer.size()), returned, waitMs);
        return ok ? 0 : static_cast<int>(CLIENT_GetLastError());
    }
    // Answers the text requests of one parameter name with `body` of the
    // request text (key-value lines; "" sends no answer).
    void answerText(const std::string& key, std::function<std::string(const std::string&)> body)
    {
        m_dev->setTextRequest(key, [body, key](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                               const std::string& request, const talvo::demo::Packet&) {
            auto value = [&](const std::string& k) {
                const std::size_t at = request.find(k);
                if (at == std::string::npos) return std::string();
                const std::size_t end = request.find("\r\n", at);
                return request.substr(at + k.size(), end - at - k.size());
            };
            const std::string text = body(request);
            if (text.empty()) return std::string();
            return "TransactionID:" + value("TransactionID:") + "\r\nMethod:" + value("Method:") +
                   "Response\r\nParameterName:" + key + "\r\n" + text + "FaultCode:OK\r\n\r\n";
        });
    }
    talvo::demo::StateServices m_states;
};

}  // namespace configtest

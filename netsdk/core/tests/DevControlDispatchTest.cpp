// Device control's dispatcher against the demo device: the control types and
// the control packets the device sees, the reply statuses, silence, the
// commands sent without a wait, invalid types, the types never served here
// and the types whose members come later.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/include/qxnetsdk_storage.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoControl.h"

using namespace coretest;
using talvo::demo::DemoControl;
using talvo::demo::DemoDevice;
using talvo::demo::Packet;

namespace {

constexpr int kWait = 1000;

// The caller's alarm-control structure of types 100 to 103 and 200.
struct AlarmCtrl {
    uint32_t dwSize;
    int32_t second;
    int32_t third;
};

class DevControlDispatchTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) {
            m_control.install(d);
            for (const char* name : {"Talvo.Device.OnVehicle.Wifi.Config", "Talvo.Device.OnVehicle.Wifi.Action",
                                     "Talvo.Device.Record.Backup.Control.Stop", "Talvo.Device.Record.Backup.FormatDevice"}) {
                d.setTextRequest(name, [this, name](DemoDevice&, DemoDevice::ConnId, const std::string& text,
                                                    const Packet&) {
                    {
                        std::lock_guard<std::mutex> lock(m_textMutex);
                        m_texts.push_back(text);
                    }
                    // The answer names the request's method and, for an action, its detail.
                    auto value = [&text](const std::string& key) {
                        const std::size_t at = text.find(key);
                        if (at == std::string::npos) return std::string();
                        return text.substr(at + key.size(), text.find("\r\n", at) - at - key.size());
                    };
                    std::string answer = "TransactionID:" + value("TransactionID:") + "\r\nMethod:" + value("Method:") +
                                         "Response\r\nParameterName:" + name + "\r\n";
                    if (!value("Detail:").empty()) answer += "Detail:" + value("Detail:") + "\r\n";
                    return answer + "FaultCode:OK\r\n\r\n";
                });
            }
        });
    }
    // The control's result as the caller sees it: 0, or the last error.
    uint32_t control(int type, void* param, int wait = kWait)
    {
        if (CLIENT_ControlDevice(m_login, type, param, wait)) return 0;
        return CLIENT_GetLastError();
    }

    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(m_textMutex);
        return m_texts;
    }

    DemoControl m_control;
    std::mutex m_textMutex;
    std::vector<std::string> m_texts;
};

struct Case {
    int type;
    AlarmCtrl param;
    bool withParam;
    uint8_t command;
    uint8_t b8;
    uint8_t b12;
    uint8_t b16;
    std::string ext;
};

TEST_F(DevControlDispatchTest, WaitedCommandsReachTheDeviceWithTheirValues)
{
    const Case cases[] = {
        {0, {}, false, 0x60, 1, 0, 0, ""},
        {1, {}, false, 0x60, 2, 0, 0, ""},
        // 102: command 3 puts the second value at byte 16 and the third at 12.
        {102, {12, 5, 6}, true, 0x60, 6, 6, 5, ""},
        {103, {12, 5, 6}, true, 0x60, 7, 5, 6, ""},
        // 100 and 101: output 3 (the second value) set to the third value.
        {100, {12, 3, 1}, true, 0x1A, 0, 2, 2, ""},
        {101, {12, 3, 1}, true, 0x1B, 0, 2, 2, ""},
        // 101 with an output beyond the packet's twenty: the "second:third" text.
        {101, {12, 25, 1}, true, 0x1B, 0, 0, 0, "25:1"},
        {112, {7, 0, 0}, true, 0x60, 9, 0, 7, ""},
        {112, {}, false, 0x60, 9, 0, 0, ""},
        {213, {}, false, 0x60, 12, 0, 0, ""},
        {216, {}, false, 0x60, 15, 0, 0, ""},
        {218, {}, false, 0x60, 17, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_control.clear();
        AlarmCtrl param = c.param;
        EXPECT_EQ(control(c.type, c.withParam ? &param : nullptr), 0u);
        const auto seen = m_control.seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].command, c.command);
        EXPECT_EQ(seen[0].b8, c.b8);
        if (c.command == 0x60) {
            EXPECT_EQ(seen[0].b12, c.b12);
            EXPECT_EQ(seen[0].b16, c.b16);
        }
        EXPECT_EQ(seen[0].ext, c.ext);
        if (c.command != 0x60 && c.ext.empty()) {
            // 0x1A/0x1B: bytes 12 to 31 are 2 but the output's, which holds the value.
            EXPECT_EQ(seen[0].b12, 2);
        }
    }
}

TEST_F(DevControlDispatchTest, TextAndBlockPayloads)
{
    // 222: the split mode.
    int32_t split[2] = {4, 1};
    EXPECT_EQ(control(222, split), 0u);
    // 228: mode 5 has no word; 1 is "ON".
    uint8_t mode5[4] = {5, 0, 0, 0};
    uint8_t mode1[4] = {1, 0, 0, 0};
    EXPECT_EQ(control(228, mode5), 0u);
    EXPECT_EQ(control(228, mode1), 0u);
    // 223: the caller's text, its length as the first value.
    char text[32] = "hello device";
    EXPECT_EQ(control(223, text), 0u);
    const auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].b8, 20);
    EXPECT_EQ(seen[0].ext, "SliptMode:4\r\nSubMode:1\r\n");
    EXPECT_EQ(seen[1].b8, 24);
    EXPECT_EQ(seen[1].ext, "Action:\r\n\r\n");
    EXPECT_EQ(seen[2].ext, "Action:ON\r\n\r\n");
    EXPECT_EQ(seen[3].b8, 21);
    EXPECT_EQ(seen[3].ext, "hello device");
}

TEST_F(DevControlDispatchTest, CallerTextIsCutInTheCallersStructure)
{
    // 111 sets the byte after the caller's 16th to zero in the caller's own
    // structure and sends the text up to it; nothing else changes.
    char param[64];
    std::memset(param, 'x', sizeof param);
    param[sizeof param - 1] = '\0';
    char expected[64];
    std::memcpy(expected, param, sizeof param);
    expected[16] = '\0';
    EXPECT_EQ(control(111, param), 0u);
    EXPECT_EQ(std::memcmp(param, expected, sizeof param), 0);
    const auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].b8, 8);
    EXPECT_EQ(seen[0].ext, std::string(16, 'x'));
}

TEST_F(DevControlDispatchTest, TimeSpanRecordPacksItsTimes)
{
    struct Entry {
        int32_t channel;
        int32_t a;
        NET_TIME start;
        NET_TIME end;
        int32_t b;
        int32_t c;
        uint8_t kind;
        uint8_t d;
        uint8_t e;
        uint8_t flag;
    } entry{};
    entry.channel = 3;
    entry.start = {2016, 3, 4, 5, 6, 7};
    entry.end = {2016, 3, 4, 6, 0, 0};
    entry.a = 0x11223344;
    entry.c = 0x55;
    entry.b = 0x66;
    entry.kind = 4;
    entry.d = 0x77;
    entry.e = 0x88;
    EXPECT_EQ(control(201, &entry), 0u);
    ASSERT_TRUE(m_control.waitSeen(1, 2000));
    const auto seen = m_control.seen();
    ASSERT_EQ(seen[0].command, 0xC5);
    const std::string& r = seen[0].ext;
    ASSERT_EQ(r.size(), 24u);
    auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(r[at + static_cast<std::size_t>(i)]);
        return v;
    };
    EXPECT_EQ(static_cast<uint8_t>(r[0]), 3);
    EXPECT_EQ(u32(4), 0x40C85187u);
    EXPECT_EQ(u32(12), 0x11223344u);
    EXPECT_EQ(u32(16), 0x55u);
    EXPECT_EQ(static_cast<uint8_t>(r[20]), 0x66);
    EXPECT_EQ(static_cast<uint8_t>(r[21]), 0x88);
    EXPECT_EQ(static_cast<uint8_t>(r[22]), 0x77);

    // A channel the record cannot hold is refused before anything goes.
    m_control.clear();
    entry.channel = 17;
    EXPECT_EQ(control(201, &entry), NET_ILLEGAL_PARAM);
    EXPECT_FALSE(m_control.waitSeen(1, 200));
}

TEST_F(DevControlDispatchTest, ReplyStatusesMapToCodes)
{
    const std::pair<int, uint32_t> cases[] = {
        {0, 0u},           {1, 0x80000019u}, {2, 0x8000001Au}, {3, NET_RETURN_DATA_ERROR},
        {5, 0x80000185u},  {9, NET_RETURN_DATA_ERROR},
    };
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        m_control.setStatus(status);
        EXPECT_EQ(control(0, nullptr), expected);
    }
}

TEST_F(DevControlDispatchTest, SilenceIsATimeOutAndFireAndForgetIgnoresTheAnswer)
{
    m_control.setStatus(-1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(control(0, nullptr, 300), NET_NETWORK_ERROR);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // A late status for the closed channel is ignored; the next command works.
    m_control.setStatus(0);
    EXPECT_EQ(control(1, nullptr), 0u);

    // Sent without a wait: 0 whatever the device says.
    m_control.setStatus(1);
    uint8_t ptz[4] = {1, 2, 3, 4};
    uint8_t one[8] = {};
    for (int type : {3, 20, 47}) EXPECT_EQ(control(type, ptz), 0u) << type;
    EXPECT_EQ(control(3, nullptr), 0u);
    EXPECT_EQ(control(212, nullptr), 0u);
    EXPECT_EQ(control(207, one), 0u);
}

TEST_F(DevControlDispatchTest, InvalidAndUnservedTypes)
{
    for (int type : {-1, 48, 99, 113, 150, 199, 266, 300, 400, 414, 415, 433, 100000}) {
        EXPECT_EQ(control(type, nullptr), NET_ILLEGAL_PARAM) << type;
    }
    for (int type : {260, 264, 416, 420, 421}) {
        EXPECT_EQ(control(type, nullptr), NET_NOT_SUPPORTED) << type;
    }
    // Rows that need a parameter refuse a null one before any traffic.
    for (int type : {100, 101, 102, 103, 104, 105, 110, 111, 200, 201, 217, 220, 222, 223, 228}) {
        EXPECT_EQ(control(type, nullptr), NET_ILLEGAL_PARAM) << type;
    }
    // The WPS connection, the wall screens, the home peripherals and the
    // alarm-host, speak and restore controls refuse a missing record before
    // any traffic.
    for (int type : {230, 237, 249, 250, 252, 253, 401, 406, 407, 410, 424, 431}) {
        EXPECT_EQ(control(type, nullptr), NET_ILLEGAL_PARAM) << type;
    }
    EXPECT_FALSE(m_control.waitSeen(1, 200));
}

TEST_F(DevControlDispatchTest, AddressChangeTextFromAVersionedCopy)
{
    __QXCTRL_IPMODIFY_PARAM ip{};
    ip.dwSize = sizeof ip;
    std::snprintf(ip.szIP, sizeof ip.szIP, "10.0.0.7");
    std::snprintf(ip.szSubMask, sizeof ip.szSubMask, "255.255.255.0");
    std::snprintf(ip.szGateWay, sizeof ip.szGateWay, "10.0.0.1");
    std::snprintf(ip.szMac, sizeof ip.szMac, "00:11:22:33:44:55");
    // A device type filling its whole field, without a terminator.
    std::memset(ip.szDeviceType, 'T', sizeof ip.szDeviceType);
    EXPECT_EQ(control(229, &ip), 0u);
    // An older caller's record stops before the gateway.
    __QXCTRL_IPMODIFY_PARAM old = ip;
    old.dwSize = 100;
    EXPECT_EQ(control(229, &old), 0u);
    old.dwSize = 0;
    EXPECT_EQ(control(229, &old), NET_ILLEGAL_PARAM);
    const auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].b8, 25);
    EXPECT_EQ(seen[0].ext, "IP:10.0.0.7\r\nSubMask:255.255.255.0\r\nGateWay:10.0.0.1\r\nMAC:00:11:22:33:44:55\r\n"
                           "DeviceType:" + std::string(32, 'T') + "\r\n\r\n");
    EXPECT_EQ(seen[1].ext, "IP:10.0.0.7\r\nSubMask:255.255.255.0\r\nGateWay:\r\nMAC:\r\nDeviceType:\r\n\r\n");
}

TEST_F(DevControlDispatchTest, VehicleWifiTextsAreCutInTheCallersRecord)
{
    tagQX_CTRL_VEHICLE_WIFI wifi{};
    // An SSID filling its whole field: 127 characters are sent.
    std::memset(wifi.szSSID, 's', sizeof wifi.szSSID);
    wifi.nPriority = 2;
    wifi.nSafeType = 6;
    wifi.nEncryption = 3;
    std::snprintf(wifi.szKey, sizeof wifi.szKey, "k3y");
    std::snprintf(wifi.szHostIP, sizeof wifi.szHostIP, "192.168.1.2");
    std::snprintf(wifi.szHostNetmask, sizeof wifi.szHostNetmask, "255.255.255.0");
    std::snprintf(wifi.szHostGateway, sizeof wifi.szHostGateway, "192.168.1.1");
    wifi.bDhcp = 1;
    wifi.byWepIndex = 4;
    // Every type cuts the SSID in the caller's record (a zero at 127); the
    // addition also the key and the three addresses; nothing else changes.
    std::memset(wifi.szHostGateway, 'g', sizeof wifi.szHostGateway);
    for (int type : {211, 226, 227, 210}) {
        tagQX_CTRL_VEHICLE_WIFI expected = wifi;
        expected.szSSID[127] = '\0';
        if (type == 210) {
            expected.szKey[127] = expected.szHostIP[127] = expected.szHostNetmask[127] = '\0';
            expected.szHostGateway[127] = '\0';
        }
        EXPECT_EQ(control(type, &wifi), 0u) << type;
        EXPECT_EQ(std::memcmp(&wifi, &expected, sizeof wifi), 0) << type;
        if (type == 211) EXPECT_EQ(wifi.szHostGateway[127], 'g') << "only the SSID for a deletion";
    }
    EXPECT_EQ(wifi.szHostGateway[127], '\0');
    const std::string gateway(127, 'g');
    const std::string ssid(127, 's');
    const auto t = texts();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_NE(t[3].find("Method:AddObject\r\nParameterName:Talvo.Device.OnVehicle.Wifi.Config\r\nSSID:" + ssid +
                        "\r\nPriority:2\r\nPriLevel:2\r\nDhcp:1\r\nSafeType:WPA2-PSK\r\nEncryprion:AES\r\nKey:k3y\r\n"
                        "HostIP:192.168.1.2\r\nHostNetmask:255.255.255.0\r\nHostGateway:" + gateway +
                        "\r\nWepIndex:4\r\n\r\n"),
              std::string::npos)
        << t[3];
    EXPECT_NE(t[0].find("Method:DeleteObject\r\nParameterName:Talvo.Device.OnVehicle.Wifi.Config\r\nSSID:" + ssid +
                        "\r\nPriority:2\r\nPriLevel:2\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(t[1].find("SSID:" + ssid + "\r\nDetail:Connect\r\n"), std::string::npos);
    EXPECT_NE(t[2].find("SSID:" + ssid + "\r\nDetail:Disconnect\r\n"), std::string::npos);

    // A security index outside the table, or a text with a line break:
    // refused, nothing sent.
    wifi.nSafeType = 7;
    EXPECT_EQ(control(210, &wifi), NET_ILLEGAL_PARAM);
    wifi.nSafeType = 0;
    std::snprintf(wifi.szKey, sizeof wifi.szKey, "a\r\nMethod:x");
    EXPECT_EQ(control(210, &wifi), NET_ILLEGAL_PARAM);
    EXPECT_EQ(texts().size(), 4u);
}

TEST_F(DevControlDispatchTest, AddressListsAndSpareDiskTexts)
{
    struct Entry {
        char ip[16];
        char group[32];
        char user[96];
        int32_t forbidden;
    };
    struct List214 {
        int32_t count;
        char entries[2][144];
    } list{};
    list.count = 2;
    std::snprintf(list.entries[0], 16, "10.0.0.1");
    std::snprintf(list.entries[0] + 16, 32, "ops");
    std::snprintf(list.entries[0] + 48, 96, "ann");
    std::memset(list.entries[1], 'x', 144);  // texts without terminators: each is cut at its field
    EXPECT_EQ(control(214, &list), 0u);
    struct List215 {
        int32_t count;
        Entry entries[1];
    } timed{};
    static_assert(sizeof(Entry) == 148);
    timed.count = 1;
    std::snprintf(timed.entries[0].ip, 16, "10.0.0.2");
    timed.entries[0].forbidden = 30;
    EXPECT_EQ(control(215, &timed), 0u);
    // A line break in a text would open a line of its own: refused.
    std::snprintf(timed.entries[0].user, 96, "a\r\nIP:1.2.3.4");
    EXPECT_EQ(control(215, &timed), NET_ILLEGAL_PARAM);

    // A device without the hot-spare method takes the spare disks as text.
    static _CTRL_SPARE_DISK_INFO_A orders{};
    orders.nSparediskNum = 1;
    std::snprintf(orders.stuSpareDiskInfo[0].szAction, 16, "Enable");
    std::snprintf(orders.stuSpareDiskInfo[0].szScope, 16, "Global");
    std::snprintf(orders.stuSpareDiskInfo[0].szName, 16, "sdb");
    orders.stuSpareDiskInfo[0].nSequence = 4;
    EXPECT_EQ(control(225, &orders), 0u);

    const auto seen = m_control.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].b8, 13);
    EXPECT_EQ(seen[0].ext, "<Envelope>\r\nIP:10.0.0.1\r\nGroupName:ops\r\nUserName:ann\r\n\r\n</Envelope>"
                           "<Envelope>\r\nIP:" + std::string(16, 'x') + "\r\nGroupName:" + std::string(32, 'x') +
                               "\r\nUserName:" + std::string(96, 'x') + "\r\n\r\n</Envelope>\r\n");
    EXPECT_EQ(seen[1].b8, 14);
    EXPECT_EQ(seen[1].ext,
              "<Envelope>\r\nIP:10.0.0.2\r\nGroupName:\r\nUserName:\r\nForbidden_Time:30\r\n\r\n</Envelope>\r\n");
    EXPECT_EQ(seen[2].b8, 23);
    EXPECT_EQ(seen[2].ext, "Action:Enable\r\nScope:Global\r\nName:sdb\r\nSequence:4\r\n");
}

TEST_F(DevControlDispatchTest, BackupSetupsTakeTheDeviceName)
{
    char name[32] = "usb0";
    EXPECT_EQ(control(209, name), 0u);
    EXPECT_EQ(control(221, name), 0u);
    char empty[4] = {};
    EXPECT_EQ(control(209, empty), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(221, nullptr), NET_ILLEGAL_PARAM);
    const auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].find("Record.Backup.Control.Stop\r\nDeviceName:usb0\r\n"), std::string::npos) << t[0];
    EXPECT_NE(t[1].find("Record.Backup.FormatDevice\r\nName:usb0\r\n"), std::string::npos) << t[1];
}

class DiskIndexTest : public DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) { talvo::demo::installConfigServices(d, &m_config); });
    }
    // A disk reply: `first` as its first value, a head of `head` bytes and
    // one entry per index (index at byte 44).
    static std::string disks(uint32_t first, std::size_t head, const std::vector<uint32_t>& indexes)
    {
        std::string body(head + 48 * indexes.size(), '\0');
        auto put = [&body](std::size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) body[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        };
        put(0, first);
        for (std::size_t i = 0; i < indexes.size(); ++i) put(head + 48 * i + 44, indexes[i]);
        return body;
    }
    talvo::demo::ConfigServices m_config;
};

TEST_F(DiskIndexTest, DiskIndexFromEitherLayout)
{
    struct Case {
        const char* what;
        std::string reply;
        int disk;
        int expected;
    };
    const Case cases[] = {
        {"current layout", disks(259, 144, {7, 9}), 1, 9},
        {"current layout, disk 3 of 2", disks(259, 144, {7, 9}), 3, -1},
        {"negative disk", disks(259, 144, {7, 9}), -1, -1},
        {"older layout", disks(2, 288, {5, 6}), 0, 5},
        {"older layout with a wrong count", disks(3, 288, {5, 6}), 0, -1},
        {"too short for either", disks(2, 100, {5}), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_config.setSystemInfo(2, c.reply);
        EXPECT_EQ(GetManager().DevControl().QueryDiskIndex(dev(), c.disk), c.expected);
    }
}

}  // namespace

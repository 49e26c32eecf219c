// Wireless and mobile links against the demo device: the joined network and
// its keys, the networks seen, the mobile link's text in both forms, the
// copy between the mobile record's layouts, refusals, and the client
// functions.
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {

class WirelessBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installWirelessImages(m_services);
    }
};

// Builds the text a write should produce from the record. The head goes in front and pppLine
// between szIdentify and szPhyCardNo; both are empty for a device with one link. Fields the device
// reports about itself, such as iSimStat or szGateWay, are not written. An empty line ends the
// text.
std::string written(const QXDEV_CDMAGPRS_CFG& c, const std::string& head, const std::string& pppLine)
{
    std::string t = head + "iEnable:" + std::to_string(c.iEnable) + "\r\niNetType:" + std::to_string(c.iNetType) +
                    "\r\nszAPN:" + c.szAPN + "\r\nszDialNum:" + c.szDialNum + "\r\nszUserName:" + c.szUserName +
                    "\r\nszPWD:" + c.szPWD + "\r\niKeepLive:" + std::to_string(c.iKeepLive) + "\r\nActivate:" +
                    (c.byActivate == 1 ? "True" : "False") + "\r\nszIdentify:" + c.szIdentify + "\r\n" + pppLine +
                    "szPhyCardNo:" + c.szPhyCardNo + "\r\nszPinNO:" + std::string(c.szPinNO, strnlen(c.szPinNO, 16)) +
                    "\r\n";
    // Every section is written, switched off or not, since the reader finds day and section by
    // counting lines.
    for (const auto& day : c.stTimeSection)
        for (const auto& s : day) {
            char line[64];
            // With every value at three digits the line has 41 characters, so 64 bytes hold it.
            std::snprintf(line, sizeof line, "TimeSection:%d %d:%d:%d-%d:%d:%d\r\n", s.byEnable, s.byBeginHour,
                          s.byBeginMin, s.byBeginSec, s.byEndHour, s.byEndMin, s.byEndSec);
            t += line;
        }
    return t + "\r\n";
}

}  // namespace

TEST_F(WirelessBlocksTest, JoinedNetworkAndItsKeys)
{
    QXDEV_WLAN_INFO w{};
    ASSERT_EQ(m_config->GetDevConfig_WLANCfg(dev(), w, 1000), 0);
    EXPECT_EQ(w.dwValue0, 0x01020304u);
    EXPECT_STREQ(w.szSSID, "demo-wlan");
    // This value is the key format. With 1 the key area is a list split at "&&", and keys the
    // device did not send come back empty.
    EXPECT_EQ(w.nValues[1], 1);
    EXPECT_STREQ(w.szKeys[0], "k1");
    EXPECT_STREQ(w.szKeys[1], "k2");
    EXPECT_STREQ(w.szKeys[3], "");
    EXPECT_EQ(w.byValue2, 0x66);
    ASSERT_EQ(m_config->SetDevConfig_WLANCfg(dev(), &w, 1000), 0);
    // An unchanged record must give back the exact bytes, including the values whose meaning the
    // SDK does not interpret.
    EXPECT_EQ(m_services.block(131, 0), talvo::demo::demoWlanBlock());

    // Key format 5: the key area whole, both ways.
    std::string whole = talvo::demo::demoWlanBlock();
    // Byte 44 of the block holds the key format, and the key area is the 128 bytes from 56 on. The
    // pattern has no "&&", so nothing in it looks like a list.
    whole[44] = 5;
    for (int i = 0; i < 128; ++i) whole[56 + static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
    m_services.setBlock(131, 0, whole);
    ASSERT_EQ(m_config->GetDevConfig_WLANCfg(dev(), w, 1000), 0);
    // Reads on from the first key through the whole key array, because format 5 treats it as one
    // block.
    EXPECT_EQ(std::string(w.szKeys[0], 128), whole.substr(56, 128));
    ASSERT_EQ(m_config->SetDevConfig_WLANCfg(dev(), &w, 1000), 0);
    EXPECT_EQ(m_services.block(131, 0), whole);

    // Refused before anything is sent: four full keys (they would overrun
    // the key area), a key holding the separator, a 36-byte name.
    const std::size_t writes = m_services.writes();
    QXDEV_WLAN_INFO b{};
    b.nValues[1] = 1;
    // Four keys of 31 characters and three separators of two need 4 * 31 + 3 * 2 = 130 bytes, two
    // more than the area's 128.
    for (auto& k : b.szKeys) std::memset(k, 'k', 31);
    EXPECT_EQ(m_config->SetDevConfig_WLANCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM));
    b = {};
    // Read back, this key would become two, and any key after it would move up one place.
    std::strcpy(b.szKeys[2], "a&&b");
    EXPECT_EQ(m_config->SetDevConfig_WLANCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM));
    b = {};
    std::memset(b.szSSID, 's', 36);
    EXPECT_EQ(m_config->SetDevConfig_WLANCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.writes(), writes);

    // A block of 199 bytes is too short to hold the record and must not be half read.
    m_services.setBlock(131, 0, std::string(199, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_WLANCfg(dev(), w, 1000), code(NET_RETURN_DATA_ERROR));
    m_services.setSystemInfo(18, std::string(4, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_WLANCfg(dev(), w, 1000), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_config->SetDevConfig_WLANCfg(dev(), &w, 1000), code(NET_UNSUPPORTED));
}

TEST_F(WirelessBlocksTest, NetworksSeenAndTheOneToUse)
{
    QXDEV_WLAN_DEVICE_LIST l{};
    ASSERT_EQ(m_config->GetDevConfig_WLANDevCfg(dev(), &l, 1000), 0);
    ASSERT_EQ(l.byDeviceNum, 3);
    EXPECT_STREQ(l.stDevices[2].szSSID, "net-three");
    EXPECT_EQ(l.stDevices[2].dwValue1, 9u);
    EXPECT_EQ(l.stDevices[2].dwValue2, 0x77u);
    const struct {
        std::size_t bytes;
        int result;
        // A network takes 44 bytes. 440 is ten records and 1408 is 32, cut to the ten the list can
        // hold. 45 is no whole number of records and an empty block has none, so both are errors.
        int count;
    } rows[] = {{440, 0, 10}, {1408, 0, 10}, {45, code(NET_RETURN_DATA_ERROR), 0}, {0, code(NET_RETURN_DATA_ERROR), 0}};
    for (const auto& r : rows) {
        m_services.setBlock(135, 0, std::string(r.bytes, 'n'));
        QXDEV_WLAN_DEVICE_LIST x{};
        EXPECT_EQ(m_config->GetDevConfig_WLANDevCfg(dev(), &x, 1000), r.result) << r.bytes;
        // After a failure the count must stay 0, so that a caller who loops over it reads no
        // entries.
        EXPECT_EQ(x.byDeviceNum, r.count) << r.bytes;
    }
    // Writing one network through the command: one 44-byte record.
    QXDEV_WLAN_DEVICE one = l.stDevices[1];
    // Command 22 is uneven: it reads a whole list but writes a single network, so the size to pass
    // is that of one record.
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 22, 0, &one, sizeof one, 1000), 1) << std::hex << CLIENT_GetLastError();
    // The record came from index 1, which is bytes 44 to 87 of the demo block.
    EXPECT_EQ(m_services.block(135, 0), talvo::demo::demoNetworksBlock().substr(44, 44));
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 22, 0, &one, sizeof one - 1, 1000), 0);
    std::memset(one.szSSID, 's', 36);
    EXPECT_EQ(m_config->SetDevConfig_WLANDevCfg(dev(), &one, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(WirelessBlocksTest, MobileLinkBothForms)
{
    QXDEV_CDMAGPRS_CFG c{};
    // The third argument is the link number. Link 0 is the only one for a device without the
    // multi-link ability.
    ASSERT_EQ(m_config->GetDevConfig_GPRSCDMACfg(dev(), &c, 0, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.iEnable, 1);
    EXPECT_EQ(c.iSimStat, 2);
    EXPECT_EQ(c.TypeMask, 7);
    EXPECT_EQ(c.iNetType, 3);
    EXPECT_STREQ(c.szAPN, "internet.example");
    EXPECT_STREQ(c.szDialNum, "*99#");
    EXPECT_STREQ(c.szPWD, "mobile-pw");
    EXPECT_EQ(c.iAccessStat, 1);
    EXPECT_STREQ(c.szGateWay, "10.64.0.1");
    EXPECT_EQ(c.iKeepLive, 30);
    EXPECT_EQ(c.stTimeSection[0][0].byEnable, 1);
    EXPECT_EQ(c.stTimeSection[0][0].byEndHour, 23);
    // The seventh line is day 1, section 0.
    const QX_3G_TIMESECT& s = c.stTimeSection[1][0];
    // Section lines carry no day number. They fill six sections a day in order, so the seventh
    // line has index 6: day 6 / 6 = 1, section 6 % 6 = 0.
    EXPECT_EQ(s.byEnable, 1);
    EXPECT_EQ(s.byBeginHour, 8);
    EXPECT_EQ(s.byEndHour, 12);
    EXPECT_EQ(s.byEndMin, 30);
    EXPECT_EQ(c.byActivate, 1);
    EXPECT_STREQ(c.szIdentify, "nvr-7");
    EXPECT_STREQ(c.szPhyCardNo, "8986001");
    EXPECT_EQ(c.szPinCount, 3);
    EXPECT_STREQ(c.szPinNO, "1234");
    ASSERT_EQ(m_config->SetDevConfig_GPRSCDMACfg(dev(), &c, 0, 1000), 0);
    // The single-link form has neither an index line nor a PPP line, so both extra parts are
    // empty.
    EXPECT_EQ(m_services.block(131, 1), written(c, "", ""));

    // Several links: reading a link names it, writing names it in a line.
    m_services.setSystemInfo(26, "NWDevType:1:NWDEV_3G,NWDEV_3G_Multi");
    // A read puts the link number in the upper 16 bits of the block's second number, so link 1 is
    // 1 << 16. The last value is 127 zeros and a 5, which would read as 5 if it were accepted.
    m_services.setBlock(131, 1 << 16,
                        "iEnable:0\r\nszAPN:second\r\niPPPEnable:1\r\niPPPState:4\r\niModuleState:" +
                            std::string(127, '0') + "5\r\n");
    ASSERT_EQ(m_config->GetDevConfig_GPRSCDMACfg(dev(), &c, 1, 1000), 0);
    EXPECT_EQ(c.iEnable, 0);
    EXPECT_STREQ(c.szAPN, "second");
    EXPECT_EQ(c.iPPPEnable, 1);
    EXPECT_EQ(c.iPPPState, 4);
    EXPECT_EQ(c.iModuleState, 0) << "a value of 128 characters is not taken";
    c.iPPPEnable = 1;
    ASSERT_EQ(m_config->SetDevConfig_GPRSCDMACfg(dev(), &c, 1, 1000), 0);
    // The write goes to second number 1 whatever the link, so the iEthIndex line is what tells the
    // device which link is meant.
    EXPECT_EQ(m_services.block(131, 1), written(c, "iEthIndex:1\r\n", "iPPPEnable:1\r\n"));

    // Texts that break the form; refusals; a device without the ability.
    m_services.setBlock(131, 1 << 16, "szAPN:x\r\n");
    // The texts accepted above start with an iEnable line. This one has none and is refused, even
    // though its szAPN line is well formed.
    EXPECT_EQ(m_config->GetDevConfig_GPRSCDMACfg(dev(), &c, 1, 1000), code(NET_RETURN_DATA_ERROR));
    // A section line without values fails the whole read; skipping it would shift each later
    // section by one place.
    m_services.setBlock(131, 1 << 16, "iEnable:1\r\nTimeSection:\r\n");
    EXPECT_EQ(m_config->GetDevConfig_GPRSCDMACfg(dev(), &c, 1, 1000), code(NET_RETURN_DATA_ERROR));
    const std::size_t writes = m_services.writes();
    QXDEV_CDMAGPRS_CFG b = c;
    // Sent as it is, the line break would end the password and add a second iEnable line that
    // switches the link off.
    std::strcpy(b.szPWD, "pw\r\niEnable:0");
    EXPECT_EQ(m_config->SetDevConfig_GPRSCDMACfg(dev(), &b, 1, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.writes(), writes);
    m_services.setSystemInfo(26, "DHCP:1:RequestIP");
    EXPECT_EQ(m_config->GetDevConfig_GPRSCDMACfg(dev(), &c, 0, 1000), code(NET_UNSUPPORTED));
}

TEST_F(WirelessBlocksTest, MobileRecordsOfBothLayoutsThroughTheClientFunctions)
{
    // The earlier layout: 1092 bytes, no PIN number.
    std::vector<unsigned char> earlier(QXDEV_CDMAGPRS_CFG_EARLIER_SIZE + 8, 0xEE);
    // The declared size is 0 here, so the buffer length passed to the call decides the layout, and
    // the call fills the size in.
    std::memset(earlier.data(), 0, 4);
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 36, 0, earlier.data(), QXDEV_CDMAGPRS_CFG_EARLIER_SIZE, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, QXDEV_CDMAGPRS_CFG_EARLIER_SIZE);
    uint32_t size = 0;
    std::memcpy(&size, earlier.data(), 4);
    EXPECT_EQ(size, QXDEV_CDMAGPRS_CFG_EARLIER_SIZE);
    // offsetof on the current type also works for the earlier one, because the two layouts share
    // their fields up to the PIN number.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(earlier.data()) + offsetof(QXDEV_CDMAGPRS_CFG, szAPN)),
              "internet.example");
    for (std::size_t i = QXDEV_CDMAGPRS_CFG_EARLIER_SIZE; i < earlier.size(); ++i)
        EXPECT_EQ(earlier[i], 0xEE) << "written past the caller's record at " << i;
    // A declared size larger than the buffer writes nothing past the buffer.
    std::fill(earlier.begin(), earlier.end(), 0xEE);
    // The record claims the current, larger size while the call passes the earlier length. The
    // call must succeed and stay within the length passed.
    const uint32_t claimed = sizeof(QXDEV_CDMAGPRS_CFG);
    std::memcpy(earlier.data(), &claimed, 4);
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 36, 0, earlier.data(), QXDEV_CDMAGPRS_CFG_EARLIER_SIZE, &returned, 1000), 1);
    for (std::size_t i = QXDEV_CDMAGPRS_CFG_EARLIER_SIZE; i < earlier.size(); ++i) EXPECT_EQ(earlier[i], 0xEE) << i;
    // Writing from the earlier layout sends an empty PIN line.
    std::memcpy(earlier.data(), &QXDEV_CDMAGPRS_CFG_EARLIER_SIZE, 4);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 36, 0, earlier.data(), QXDEV_CDMAGPRS_CFG_EARLIER_SIZE, 1000), 1);
    // The line ends on both sides are part of the search, so a PIN with any characters in it would
    // not match.
    EXPECT_NE(m_services.block(131, 1).find("\r\nszPinNO:\r\n"), std::string::npos);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 36, 0, earlier.data(), QXDEV_CDMAGPRS_CFG_EARLIER_SIZE - 1, &returned, 1000), 0);

    // The current layout, and the wireless network through its command.
    QXDEV_CDMAGPRS_CFG c{};
    // The write above replaced the block with a text that has an empty PIN, so the demo text is
    // put back before the PIN is read.
    m_services.setBlock(131, 1, talvo::demo::kDemoMobileText);
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 36, 0, &c, sizeof c, &returned, 1000), 1);
    EXPECT_EQ(returned, sizeof c);
    EXPECT_STREQ(c.szPinNO, "1234");
    QXDEV_WLAN_INFO w{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 21, 0, &w, sizeof w, &returned, 1000), 1);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 21, 0, &w, sizeof w, 1000), 1);
    // The wireless network shares block 131 with the mobile link and differs in the second number,
    // so the mobile writes above must have left it alone.
    EXPECT_EQ(m_services.block(131, 0), talvo::demo::demoWlanBlock());
    QXDEV_WLAN_DEVICE_LIST l{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 22, 0, &l, sizeof l, &returned, 1000), 1);
    EXPECT_EQ(l.byDeviceNum, 3);
}

TEST(MobileRecord, CopyBetweenLayouts)
{
    QXDEV_CDMAGPRS_CFG from{};
    from.dwSize = sizeof from;
    from.iEnable = 1;
    // The copy must end the text itself: 127 characters arrive and the last byte is kept for the
    // zero.
    std::memset(from.szAPN, 'a', sizeof from.szAPN);  // unterminated
    std::strcpy(from.szPinNO, "9876");
    from.byReserved1[2] = 7;
    QXDEV_CDMAGPRS_CFG to{};
    // The target declares the earlier layout although the object has room for the current one.
    // That makes it possible to see below that the PIN field was left untouched.
    to.dwSize = QXDEV_CDMAGPRS_CFG_EARLIER_SIZE;
    devconfig::InterfaceParamConvert(&from, &to);
    EXPECT_EQ(to.dwSize, QXDEV_CDMAGPRS_CFG_EARLIER_SIZE);
    EXPECT_EQ(to.iEnable, 1);
    EXPECT_EQ(std::strlen(to.szAPN), 127u);
    EXPECT_EQ(to.byReserved1[2], 7);
    EXPECT_STREQ(to.szPinNO, "");
    QXDEV_CDMAGPRS_CFG back{};
    back.dwSize = sizeof back;
    // The PIN 9876 is still in the source's memory, but its declared size now ends before that
    // field, so it must not be copied.
    from.dwSize = QXDEV_CDMAGPRS_CFG_EARLIER_SIZE;
    devconfig::InterfaceParamConvert(&from, &back);
    EXPECT_STREQ(back.szPinNO, "");
    // A source without a size copies nothing: iEnable is 1 in the source and stays 0 in the
    // target. The target is cleared first, since the copy before this one had set it.
    from.dwSize = 0;
    back = {};
    back.dwSize = sizeof back;
    devconfig::InterfaceParamConvert(&from, &back);
    EXPECT_EQ(back.iEnable, 0);
}

// The records the numbered commands fill and the configuration converter
// reads are one declaration: both public headers go into one file, and what
// the dispatcher reads from the demo device converts to the values the
// device holds.
#include "netsdk/include/qxnetsdk_config_ex.h"
#include "netsdk/include/qxnetsdk_config_fix.h"

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/requests/ReqConfigProtocolFix.h"
#include "netsdk/transport/platform/JsonValue.h"

#include <memory>
#include <string>

using namespace configtest;

namespace {

constexpr int kWait = 1000;


// The converter's table of one name over a record.
NetSDK::Json::Value pack(const char* name, const void* record, int length)
{
    PROTOCOL_FIX_INFO info{};
    info.nMode = QX_FIX_MODE_BINARY;
    info.pszName = name;
    info.pInBuffer = const_cast<void*>(record);
    info.nInBufferLen = length;
    CReqConfigProtocolFix fix;
    fix.SetRequestInfo(info);
    int size = 0;
    const char* text = fix.Serialize(size);
    NetSDK::Json::Value reply;
    NetSDK::Json::Reader reader;
    EXPECT_TRUE(reader.parse(std::string(text, static_cast<std::size_t>(size)), reply, false));
    return reply["params"]["table"];
}

class SharedRecordsTest : public ConfigTest {
protected:
    void read(uint32_t command, void* out, uint32_t size)
    {
        uint32_t returned = 0;
        ASSERT_TRUE(CLIENT_GetDevConfig(m_login, command, 0, out, size, &returned, kWait))
            << std::hex << CLIENT_GetLastError();
        ASSERT_EQ(returned, size);
    }
};

// Each storage alarm of the device reaches the converter under its own name.
TEST_F(SharedRecordsTest, StorageAlarmsConvertUnderTheirOwnNames)
{
    struct Case {
        int type;       // the device record
        int length;
        bool enabled;
        int lowerLimit;  // -1: the name has none
        const char* name;
    };
    const Case cases[] = {
        {256, 252, false, -1, "StorageNotExist"},
        {258, 256, true, 15, "StorageLowSpace"},
        {257, 252, true, -1, "StorageFailure"},
    };
    for (const Case& c : cases) {
        std::string record(static_cast<std::size_t>(c.length), '\0');
        record[0] = c.enabled ? 1 : 0;
        if (c.lowerLimit >= 0) record[4] = static_cast<char>(c.lowerLimit);
        m_services.setBlock(c.type, 0, record);
    }
    m_services.setBlock(263, 0, std::string(256, '\0'));
    auto cfg = std::make_unique<QX_DISK_ALARM_CFG_EX>();
    read(62, cfg.get(), sizeof *cfg);
    for (const Case& c : cases) {
        const NetSDK::Json::Value table = pack(c.name, cfg.get(), sizeof *cfg);
        EXPECT_EQ(table["Enable"].asBool(), c.enabled) << c.name;
        if (c.lowerLimit >= 0) {
            EXPECT_EQ(table["LowerLimit"].asInt(), c.lowerLimit) << c.name;
        }
    }
}

// The FTP settings the dispatcher reads are the storage server the converter shows.
TEST_F(SharedRecordsTest, FtpSettingsConvertAsTheStorageServer)
{
    std::string block(14916, '\0');
    put32(block, 0, 1);
    put32(block, 4, 0x0302010A);  // 10.1.2.3
    block[8] = 21;
    block[10] = QX_NAS_SMB;
    block.replace(12, 7, "uploads");
    block.replace(252, 8, "operator");
    put32(block, 384, 30);
    m_services.setBlock(57, 0, block);
    auto cfg = std::make_unique<QXDEV_FTP_PROTO_CFG_EX>();
    read(80, cfg.get(), sizeof *cfg);
    // One element per server.
    const NetSDK::Json::Value table = pack("NAS", cfg.get(), sizeof *cfg)[0];
    EXPECT_TRUE(table["Enable"].asBool());
    EXPECT_EQ(table["Address"].asString(), "10.1.2.3");
    EXPECT_EQ(table["Port"].asInt(), 21);
    EXPECT_EQ(table["Directory"].asString(), "uploads");
    EXPECT_EQ(table["UserName"].asString(), "operator");
    EXPECT_EQ(table["Protocol"].asString(), "SMB");
    EXPECT_EQ(pack("RemoteStorageLimit", cfg.get(), sizeof *cfg)[0]["Interval"].asInt(), 30);
}

}  // namespace

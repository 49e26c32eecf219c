// The device states' own entry points, called directly rather than through
// QueryDevState: their argument checks, and the event-data reply reader.
#include "netsdk/config/tests/StateTestUtil.h"

#include <cstddef>
#include <map>
#include <vector>

#include "netsdk/include/qxnetsdk_state.h"

namespace configtest {
namespace {

// A host that counts the services and web texts it was asked for.
class CountingHost : public TestHost {
public:
    // Counts the request and refuses it. An empty count proves that a check stopped the call
    // earlier, while NET_UNSUPPORTED as a result shows that the call got as far as the service.
    int QueryStateService(afk_device_s*, StateService what, void*, int, int*, int, int) override
    {
        ++services[what];
        return static_cast<int>(NET_UNSUPPORTED);
    }
    // Counts the text and returns the chosen code without touching the reply buffer.
    int TransmitJson(afk_device_s*, const char*, int, char*, int, int) override
    {
        ++texts;
        return transmitResult;
    }
    std::map<StateService, int> services;
    int texts = 0;
    int transmitResult = static_cast<int>(NET_NETWORK_ERROR);
};

class StateEntryTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: dev() has to exist before the host and the module are tied
        // to it.
        ConfigTest::SetUp();
        m_counting.device = dev();
        m_module = std::make_unique<CDevConfig>(&m_counting);
    }
    void TearDown() override
    {
        // The module goes before the base fixture takes down the device it works on.
        m_module.reset();
        ConfigTest::TearDown();
    }
    // Declared before the module, so the host outlives the module that keeps a pointer to it.
    CountingHost m_counting;
    std::unique_ptr<CDevConfig> m_module;
};

TEST_F(StateEntryTest, EventDataChecksItsTypeAndLengthBeforeAsking)
{
    // Size, index and state. The state of -4 is a mark that shows whether a failed call wrote to
    // the record.
    tagNET_TRAFFIC_WORK_STATE s{sizeof s, 2, -4};
    auto* b = reinterpret_cast<char*>(&s);
    EXPECT_EQ(m_module->GetEventData(dev(), 58, b, sizeof s, 100), code(NET_ILLEGAL_PARAM));
    // The record has 12 bytes, so 11 is one too few.
    EXPECT_EQ(m_module->GetEventData(dev(), 59, b, 11, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->GetEventData(nullptr, 59, b, sizeof s, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->GetEventData(dev(), 59, nullptr, sizeof s, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_counting.texts, 0);
    // A failed exchange is the transport's failure code, the record untouched.
    EXPECT_EQ(m_module->GetEventData(dev(), 59, b, sizeof s, 100), code(NET_NOT_SUPPORTED));
    EXPECT_EQ(m_counting.texts, 1);
    EXPECT_EQ(s.nState, -4);
    // Whatever the transport's code.
    m_counting.transmitResult = static_cast<int>(NET_UNSUPPORTED);
    EXPECT_EQ(m_module->GetEventData(dev(), 59, b, sizeof s, 100), code(NET_NOT_SUPPORTED));
}

TEST_F(StateEntryTest, EventDataReplyReader)
{
    // The state is the value expected afterwards; -1 is what the record held before, so it means
    // untouched.
    struct Case {
        const char* reply;
        int type;
        bool taken;
        int32_t state;
    };
    // A data object with a missing or non-numeric State is still taken and gives 0. A false
    // result, null or absent data, broken JSON or another type is refused and leaves the record
    // alone.
    const Case cases[] = {
        {R"({"result":true,"params":{"data":{"State":7}}})", 59, true, 7},
        {R"({"result":true,"params":{"data":{"State":"7"}}})", 59, true, 0},  // not a number
        {R"({"result":true,"params":{"data":{}}})", 59, true, 0},
        {R"({"result":true,"params":{"data":{"State":7}}})", 58, false, -1},
        {R"({"result":false,"params":{"data":{"State":7}}})", 59, false, -1},
        {R"({"result":true,"params":{"data":null}})", 59, false, -1},
        {R"({"result":true})", 59, false, -1},
        {"{", 59, false, -1},
    };
    for (const Case& c : cases) {
        tagNET_TRAFFIC_WORK_STATE s{sizeof s, 0, -1};
        EXPECT_EQ(CDevConfig::ParseEventData(c.type, reinterpret_cast<char*>(&s), sizeof s, c.reply), c.taken)
            << c.reply;
        EXPECT_EQ(s.nState, c.state) << c.reply;
        EXPECT_EQ(s.nIndex, 0) << c.reply;
    }
    // The reply is good here, so the refusal comes from the null record alone.
    EXPECT_FALSE(CDevConfig::ParseEventData(59, nullptr, 12, R"({"result":true,"params":{"data":{"State":7}}})"));
}

TEST_F(StateEntryTest, ScadaQueriesCheckHandleRecordAndArrayFirst)
{
    // An address that is not a device of the SDK. It must be answered as an invalid handle, just
    // like null, and not be used as a device.
    afk_device_s* stranger = reinterpret_cast<afk_device_s*>(&m_counting);
    tagNET_SCADA_POINT_LIST_INFO points{};
    points.dwSize = sizeof points;
    points.stuIn.dwSize = sizeof points.stuIn;
    points.stuOut.dwSize = sizeof points.stuOut;
    auto* p = reinterpret_cast<char*>(&points);
    EXPECT_EQ(m_module->GetSCADADevPointList(stranger, p, 100), code(NET_INVALID_HANDLE));
    EXPECT_EQ(m_module->GetSCADADevPointList(nullptr, p, 100), code(NET_INVALID_HANDLE));
    EXPECT_EQ(m_module->GetSCADADevPointList(dev(), nullptr, 100), code(NET_ILLEGAL_PARAM));
    // The outer size is still right; a nested record without its size is enough for a refusal.
    points.stuOut.dwSize = 0;
    EXPECT_EQ(m_module->GetSCADADevPointList(dev(), p, 100), code(NET_ERROR_INVALID_DWSIZE));

    tagNET_SCADA_INFO info{};
    info.dwSize = sizeof info;
    // The size of stuIn stays zero on purpose, and the capability record below has no sizes at
    // all.
    info.stuOut.dwSize = sizeof info.stuOut;
    EXPECT_EQ(m_module->GetSCADADevInfo(dev(), reinterpret_cast<char*>(&info), 100), code(NET_ERROR_INVALID_DWSIZE));
    tagNET_SCADA_CAPS caps{};
    EXPECT_EQ(m_module->GetSCADADevCaps(dev(), reinterpret_cast<char*>(&caps), 100), code(NET_ERROR_INVALID_DWSIZE));

    auto byId = std::make_unique<tagNET_SCADA_INFO_BY_ID>();
    byId->dwSize = sizeof *byId;
    // The record claims room for two entries while its remaining members are zero.
    byId->nMaxCount = 2;
    EXPECT_EQ(m_module->GetSCADADevInfoByID(dev(), reinterpret_cast<char*>(byId.get()), 100), code(NET_ILLEGAL_PARAM));
    tagNET_SCADA_DEVICE_INFO devices[1] = {};
    // The reverse case: an array is given but its capacity is 0. Raising nMaxCount to 1 below is
    // all it takes to reach the service.
    tagNET_SCADA_DEVICE_LIST list{sizeof list, {0}, {0}, devices};
    EXPECT_EQ(m_module->GetSCADADeviceList(dev(), reinterpret_cast<char*>(&list), 100), code(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(m_counting.services.empty());
    // A well-formed record reaches the device's SCADA service.
    list.nMaxCount = 1;
    EXPECT_EQ(m_module->GetSCADADeviceList(dev(), reinterpret_cast<char*>(&list), 100), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_counting.services[StateService::ScadaDevices], 1);
}

TEST_F(StateEntryTest, RecordChecksOfTheOtherEntryPoints)
{
    // Eight zero bytes pass as a record whose declared size is 0.
    uint32_t zero[2] = {};
    auto* z = reinterpret_cast<char*>(zero);
    int returned = 0;
    EXPECT_EQ(m_module->GetMultiPlaybackSplitCap(dev(), z, &returned, 100), code(NET_INSUFFICIENT_BUFFER));
    // The null device gives the same code as the line before, so the record's size decides first.
    EXPECT_EQ(m_module->GetMultiPlaybackSplitCap(nullptr, z, &returned, 100), code(NET_INSUFFICIENT_BUFFER));
    EXPECT_EQ(m_module->ClusterGetState(dev(), z, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->ClusterGetState(dev(), nullptr, 100), code(NET_ILLEGAL_PARAM));
    // A declared size of 3 is smaller than the size member itself.
    zero[0] = 3;
    EXPECT_EQ(m_module->GetAllPos(dev(), z, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->GetAllPos(dev(), nullptr, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->GetDevConfig_3GStatInfo(dev(), nullptr, &returned, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->QueryDevState_NetInterface(dev(), nullptr, &returned, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_module->QueryNetUserState(nullptr, z, 100), code(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(m_counting.services.empty());
    // The cluster state goes to the device's cluster service once its record is whole.
    tagNET_CLUSTER_STATE_INFO cluster{sizeof cluster, {9}};
    EXPECT_EQ(m_module->ClusterGetState(dev(), reinterpret_cast<char*>(&cluster), 100), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_counting.services[StateService::ClusterState], 1);
    EXPECT_EQ(cluster.nState, 9);
}

}  // namespace
}  // namespace configtest

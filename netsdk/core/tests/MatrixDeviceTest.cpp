// Matrix devices against the demo device: CLIENT_MatrixGetCameras with its
// edge cases (capacity, wide elements, cut texts, nulls, missing remote
// devices, empty lists), the composite channels and their cache, the product
// definition of ordinary and decoder devices, the monitor wall's screen
// information, the face board's power supplies, split tours on composite
// screens, power sequencers, projectors, switch schemes, the channel-count
// states and the tour registries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/ReqMatrix.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoMatrix.h"
#include "tools/demo-device/DemoSplit.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DemoDomain;
using talvo::demo::DemoMatrix;

namespace {

// Checks the SDK's matrix functions, directly through CMatrixFunMdl and through the public CLIENT_
// calls, against a demo device that answers JSON requests. The fixture installs a DemoDomain and a
// DemoSplit on the device; a test gives DemoMatrix the data to serve, makes a call, and compares
// both the caller's structures and the requests the device logged. Marker values placed in the
// output beforehand show what a call left alone. Counts of live objects on the device show that
// objects made for a call were destroyed again. Module functions return their error as an int,
// which mxCode makes comparable with the unsigned NET_ codes.
int mxCode(uint32_t c) { return static_cast<int>(c); }
constexpr int kMxWait = 1000;

// Caller-side cameras: `count` elements of `stride` bytes, each with its
// dwSize and its remote device's, and room for `inputs` video inputs each.
class CameraArray {
public:
    // At least one input per camera is allocated even when inputs is 0, so the vector is never
    // empty for a positive count, but the cameras then get a null pointer. The stride must be at
    // least the size of the camera record, because whole members are written at every stride.
    CameraArray(int count, uint32_t stride, int inputs)
        : m_bytes(static_cast<std::size_t>(count) * stride, 0), m_stride(stride),
          m_inputs(static_cast<std::size_t>(count) * std::max(inputs, 1))
    {
        for (int i = 0; i < count; ++i) {
            tagQX_MATRIX_CAMERA_INFO& c = at(i);
            // The width the caller announces, not the size of the record: this is what tells the
            // SDK where the next element begins.
            c.dwSize = stride;
            c.stuRemoteDevice.dwSize = sizeof c.stuRemoteDevice;
            c.stuRemoteDevice.nMaxVideoInputCount = inputs;
            // Camera i owns the inputs from i * inputs on: with three inputs each, camera 2 has
            // numbers 6 to 8. The vector is not resized later, so the pointers hold as long as
            // this object does; a copy of the object would still point into the original's inputs.
            c.stuRemoteDevice.pstuVideoInputs = inputs > 0 ? &m_inputs[static_cast<std::size_t>(i * inputs)] : nullptr;
        }
        for (tagQX_VIDEO_INPUTS& in : m_inputs) in.dwSize = sizeof in;
    }
    // Steps by the caller's stride and not by the type's size, so it finds element i where the SDK
    // must have put it.
    tagQX_MATRIX_CAMERA_INFO& at(int i)
    {
        return *reinterpret_cast<tagQX_MATRIX_CAMERA_INFO*>(m_bytes.data() + static_cast<std::size_t>(i) * m_stride);
    }
    // The last argument has to be the inputs count given to the constructor, because the array
    // does not keep it; another number picks another camera's input.
    tagQX_VIDEO_INPUTS& input(int camera, int k, int inputs) { return m_inputs[static_cast<std::size_t>(camera * inputs + k)]; }
    // The max given here is what the SDK is told, so it must not exceed the count the array was
    // built with. The returned count starts at -7, which no success can leave behind, so a failed
    // call can be seen not to have written it.
    tagQX_OUT_MATRIX_GET_CAMERAS out(int max)
    {
        tagQX_OUT_MATRIX_GET_CAMERAS o{};
        o.dwSize = sizeof o;
        o.pstuCameras = reinterpret_cast<tagQX_MATRIX_CAMERA_INFO*>(m_bytes.data());
        o.nMaxCameraCount = max;
        o.nRetCameraCount = -7;
        return o;
    }

private:
    // Whole cameras of the caller's width (aligned for the records).
    std::vector<unsigned char> m_bytes;
    // The distance in bytes between two cameras, equal to the dwSize of each.
    uint32_t m_stride;
    std::vector<tagQX_VIDEO_INPUTS> m_inputs;
};

// Starts a device with the matrix and split services for each test. The members below are the
// device's side of the conversation: what it serves and what it has logged.
class MatrixDeviceTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function; the macro makes this
        // one stop too, so no device is started on a failed base.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        start(account());
    }
    void start(const talvo::demo::DeviceOptions& options)
    {
        // Both services are installed on the device from the callback that startDevice is given.
        // They refer to members of the fixture, which hold the data and the logs the tests look
        // at.
        startDevice(options, [this](DemoDevice& d) {
            m_domain.install(d);
            talvo::demo::installSplit(d, &m_split);
        });
    }
    CMatrixFunMdl& matrix() { return GetManager().MatrixFunMdl(); }
    // Folds the BOOL result and the last error into one number, 0 for success, so that a test can
    // compare a single value. The last error is read straight after the failure, before another
    // call can replace it.
    int getCameras(tagQX_OUT_MATRIX_GET_CAMERAS& out, int waitMs = kMxWait)
    {
        tagQX_IN_MATRIX_GET_CAMERAS in{sizeof in};
        if (CLIENT_MatrixGetCameras(m_login, &in, &out, waitMs)) return 0;
        return static_cast<int>(CLIENT_GetLastError());
    }
    // Tells how often the device was asked for a method, which is how the tests see that a value
    // was kept or that a method was not tried.
    int count(const std::string& method) const
    {
        const std::vector<std::string> m = m_domain.methods();
        return static_cast<int>(std::count(m.begin(), m.end(), method));
    }
    // Composite channels are numbered on from the 16 output channels, across the walls in order.
    // "off" is disabled and takes no numbers, while "south" has no Enable member and still counts.
    // The result is n-1 = 16, n-2 = 17, s-1 = 18, s-2 = 19 and s-3 = 20, the numbers the tests
    // below rely on.
    void walls()
    {
        m_matrix.setDefinition(R"({"VideoOutputChannels":16})");
        m_config.setTable("MonitorWall", R"([
            {"Name":"north","Enable":true,"Blocks":[{"CompositeID":"n-1"},{"CompositeID":"n-2"}]},
            {"Name":"off","Enable":false,"Blocks":[{"CompositeID":"x-1"}]},
            {"Name":"south","Blocks":[{"CompositeID":"s-1"},{"CompositeID":"s-2"},{"CompositeID":"s-3"}]}])");
    }

    // The order of these members matters: m_matrix is built from m_domain and the address of
    // m_config, and members are constructed in the order they are declared.
    DemoDomain m_domain{DemoMatrix::objects()};
    talvo::demo::ConfigManager m_config;
    DemoMatrix m_matrix{m_domain, &m_config};
    talvo::demo::DemoSplit m_split;
};

}  // namespace

TEST_F(MatrixDeviceTest, TenCamerasIntoFourSlots)
{
    // Ten cameras with eight inputs each, against room for four cameras with three inputs each:
    // both limits are exceeded at once.
    m_matrix.setCameras(DemoMatrix::cameraFixture(10, 8));
    CameraArray cameras(4, sizeof(tagQX_MATRIX_CAMERA_INFO), 3);
    tagQX_OUT_MATRIX_GET_CAMERAS out = cameras.out(4);
    ASSERT_EQ(getCameras(out), 0);
    // The count tells how many cameras the device has, not how many were written. A caller can see
    // from 10 against its own 4 that the array was too small.
    EXPECT_EQ(out.nRetCameraCount, 10);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const tagQX_MATRIX_CAMERA_INFO& c = cameras.at(i);
        EXPECT_EQ(std::string(c.szName), "cam" + std::to_string(i));
        EXPECT_EQ(c.nChannel, i);
        EXPECT_EQ(c.nUniqueChannel, 100 + i);
        EXPECT_EQ(c.emStreamType, QX_CAMERA_STREAM_EXTRA1);
        EXPECT_EQ(c.emChannelType, QX_CAMERA_CHANNEL_REMOTE);
        ASSERT_TRUE(c.bRemoteDevice);
        EXPECT_EQ(c.stuRemoteDevice.nRetVideoInputCount, 3) << "capped by the caller's capacity";
        EXPECT_EQ(c.stuRemoteDevice.emProtocolType, 2);
        EXPECT_EQ(c.stuRemoteDevice.nDefinition, 1);
        EXPECT_EQ(std::string(c.stuRemoteDevice.szPassword), "pw" + std::to_string(i));
        // Index 2 is the last of the three inputs a camera has room for, and the text carries the
        // camera's number, so an input written into a neighbour's block would be noticed.
        EXPECT_EQ(std::string(cameras.input(i, 2, 3).szControlID),
                  "ctl" + std::to_string(i) + ".2");
    }
    // Without an input array the count is 0 and nothing is written.
    CameraArray bare(2, sizeof(tagQX_MATRIX_CAMERA_INFO), 0);
    tagQX_OUT_MATRIX_GET_CAMERAS none = bare.out(2);
    ASSERT_EQ(getCameras(none), 0);
    EXPECT_EQ(bare.at(1).stuRemoteDevice.nRetVideoInputCount, 0);
    EXPECT_TRUE(bare.at(1).bRemoteDevice);
}

TEST_F(MatrixDeviceTest, WideElementsLandAtTheirOwnStride)
{
    m_matrix.setCameras(DemoMatrix::cameraFixture(3, 1));
    // Each element is 64 bytes wider than the record the SDK knows. Stepping by the record's size
    // would put the second camera 64 bytes too early and the third 128.
    constexpr uint32_t kWide = sizeof(tagQX_MATRIX_CAMERA_INFO) + 64;
    CameraArray cameras(3, kWide, 1);
    tagQX_OUT_MATRIX_GET_CAMERAS out = cameras.out(3);
    ASSERT_EQ(getCameras(out), 0);
    EXPECT_EQ(out.nRetCameraCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(cameras.at(i).szName), "cam" + std::to_string(i));
        EXPECT_EQ(cameras.at(i).dwSize, kWide) << "the caller's size stays";
    }
}

// A caller's width of 1 to 3 bytes: only the elements whose size word lies
// inside the array (count times the first element's width) are looked at;
// the size words of the others would be read past it.
TEST_F(MatrixDeviceTest, NarrowElementsAreReadOnlyWithinTheArray)
{
    m_matrix.setCameras(DemoMatrix::cameraFixture(6, 6));
    // Exactly six bytes are allocated, so any access past them leaves the allocation. With width
    // 1, element i starts at byte i and its size word ends at i + 4: elements 0, 1 and 2 fit,
    // ending at 4, 5 and 6, while element 3 would need byte 7.
    std::unique_ptr<unsigned char[]> narrow(new unsigned char[6]());
    narrow[0] = 1;
    tagQX_OUT_MATRIX_GET_CAMERAS out{};
    out.dwSize = sizeof out;
    out.pstuCameras = reinterpret_cast<tagQX_MATRIX_CAMERA_INFO*>(narrow.get());
    out.nMaxCameraCount = 6;
    ASSERT_EQ(getCameras(out), 0);
    // The count still reports all the cameras of the device, even though a width of one byte
    // leaves no room for a single field.
    EXPECT_EQ(out.nRetCameraCount, 6);
    EXPECT_EQ(narrow[0], 1);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(narrow[i], 0) << i;

    // The video inputs of one camera: the same rule at their own width.
    std::unique_ptr<unsigned char[]> inputs(new unsigned char[6]());
    // Three inputs of width 2 make six bytes. The size words of the first two end at bytes 4 and
    // 6, that of the third would end at 8 and is not read. The returned count is 3 all the same.
    inputs[0] = 2;
    // Built without inputs of its own, so that the pointer and the capacity can be set by hand to
    // the narrow buffer.
    CameraArray cameras(1, sizeof(tagQX_MATRIX_CAMERA_INFO), 0);
    cameras.at(0).stuRemoteDevice.pstuVideoInputs = reinterpret_cast<tagQX_VIDEO_INPUTS*>(inputs.get());
    cameras.at(0).stuRemoteDevice.nMaxVideoInputCount = 3;
    out = cameras.out(1);
    ASSERT_EQ(getCameras(out), 0);
    EXPECT_EQ(cameras.at(0).stuRemoteDevice.nRetVideoInputCount, 3);
    EXPECT_EQ(inputs[0], 2);
}

TEST_F(MatrixDeviceTest, TextsNullsTypesAndMissingRemoteDevices)
{
    // Nulls stand before, between and after the two cameras, so an element number taken from the
    // list's own index would show up as a gap or as a wrong count.
    m_matrix.setCameras(R"([null,
        {"Name":"a","Type":"remote","VideoStream":"extra1",
         "DeviceInfo":{"Address":"12345678901234567890","UserName":"someone-long","VideoInputs":[]}},
        null,
        {"Name":"b","Type":"Local","VideoStream":"Main"},
        null])");
    CameraArray cameras(3, sizeof(tagQX_MATRIX_CAMERA_INFO), 2);
    // The third element is a marker: the list has only two cameras.
    std::strcpy(cameras.at(2).szName, "untouched");
    // These markers sit in the element that the second camera goes into. That camera has no
    // DeviceInfo, so its name is written but the remote device must keep both.
    cameras.at(1).stuRemoteDevice.nPort = 4242;
    std::strcpy(cameras.at(1).stuRemoteDevice.szAddress, "keep-me");
    tagQX_OUT_MATRIX_GET_CAMERAS out = cameras.out(3);
    ASSERT_EQ(getCameras(out), 0);
    EXPECT_EQ(out.nRetCameraCount, 2) << "nulls leave no gaps";
    const tagQX_MATRIX_CAMERA_INFO& a = cameras.at(0);
    EXPECT_STREQ(a.szName, "a");
    EXPECT_EQ(a.emChannelType, 0) << "remote in lower case";
    EXPECT_EQ(a.emStreamType, 2) << "extra1 in lower case";
    // The 20 characters sent are cut to 15, and the user name below to 7; in both cases the text
    // in the caller's field is still terminated.
    EXPECT_STREQ(a.stuRemoteDevice.szAddress, "123456789012345");
    EXPECT_STREQ(a.stuRemoteDevice.szUserName, "someone");
    const tagQX_MATRIX_CAMERA_INFO& b = cameras.at(1);
    EXPECT_STREQ(b.szName, "b");
    EXPECT_EQ(b.emChannelType, QX_CAMERA_CHANNEL_LOCAL);
    EXPECT_FALSE(b.bRemoteDevice);
    EXPECT_EQ(b.stuRemoteDevice.nPort, 4242) << "no DeviceInfo: the caller's remote device is untouched";
    EXPECT_STREQ(b.stuRemoteDevice.szAddress, "keep-me");
    EXPECT_STREQ(cameras.at(2).szName, "untouched");

    m_matrix.setCameras("[]");
    // The array is used again without clearing it. With an empty list the call succeeds with count
    // 0, and the camera from the previous call is still there.
    tagQX_OUT_MATRIX_GET_CAMERAS empty = cameras.out(3);
    ASSERT_EQ(getCameras(empty), 0);
    EXPECT_EQ(empty.nRetCameraCount, 0);
    EXPECT_STREQ(cameras.at(0).szName, "a") << "an empty list touches no element";
}

TEST_F(MatrixDeviceTest, CameraCallsThatCannotRun)
{
    // Zeroed on purpose: a dwSize of 0 has to be refused in the same way as a missing output.
    tagQX_OUT_MATRIX_GET_CAMERAS out{};
    tagQX_IN_MATRIX_GET_CAMERAS in{sizeof in};
    EXPECT_FALSE(CLIENT_MatrixGetCameras(m_login, &in, nullptr, kMxWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_FALSE(CLIENT_MatrixGetCameras(m_login, &in, &out, kMxWait)) << "dwSize 0";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // Both refusals came from the client alone, since the device has not been asked for anything,
    // not even its methods.
    EXPECT_TRUE(m_domain.methods().empty());
    // From here on the device answers the camera query with an error of its own; the SDK must
    // translate the number into one of its codes instead of handing it on.
    m_domain.script("LogicDeviceManager.getCameraAll", {DemoDomain::Script::Error, "null", 0x11030001});
    CameraArray cameras(1, sizeof(tagQX_MATRIX_CAMERA_INFO), 0);
    out = cameras.out(1);
    EXPECT_EQ(static_cast<uint32_t>(getCameras(out)), NET_ILLEGAL_PARAM) << "the device's mapped error";
    EXPECT_EQ(out.nRetCameraCount, -7) << "a failure leaves the caller's output";
    // The device now lists no methods, yet the calls below report the missing device and not a
    // missing method.
    m_domain.setMethods({});
    EXPECT_EQ(matrix().MatrixGetCameraAll(nullptr, nullptr, &out, kMxWait), mxCode(NET_INVALID_HANDLE));
    std::vector<QXCameraInfo> list;
    EXPECT_EQ(matrix().LogicDeviceGetCameraAll(nullptr, list, kMxWait), mxCode(NET_INVALID_HANDLE));
}

TEST_F(MatrixDeviceTest, CompositeChannelsFollowTheOutputsAndAreKept)
{
    walls();
    std::list<QXComposite> composites;
    ASSERT_EQ(matrix().GetCompositeChannels(dev(), composites, kMxWait), 0);
    std::vector<std::pair<std::string, int>> got;
    for (const QXComposite& c : composites) got.emplace_back(c.strCompositeID, c.nChannel);
    // The order is part of what is checked, as the channel numbers are given out in it.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"n-1", 16}, {"n-2", 17}, {"s-1", 18}, {"s-2", 19},
                                                             {"s-3", 20}}));
    EXPECT_EQ(composites.front().strMonitorWallName, "north");
    EXPECT_EQ(count("magicBox.getProductDefinition"), 1);
    ASSERT_EQ(matrix().GetCompositeChannels(dev(), composites, kMxWait), 0);
    // The second call asks for the walls' composites again but takes the number of outputs from
    // the first answer. Asking for it each time would make this 2.
    EXPECT_EQ(count("magicBox.getProductDefinition"), 1) << "the output count is kept";
    std::string id;
    EXPECT_TRUE(matrix().IsCompositeChannel(dev(), 19, &id));
    EXPECT_EQ(id, "s-2");
    // Channel 15 is the last ordinary output, just below the first composite channel 16. The id
    // argument may be null when only the answer matters.
    EXPECT_FALSE(matrix().IsCompositeChannel(dev(), 15, nullptr));

    // Two and a quarter elements of the caller's width hold two.
    constexpr uint32_t kWidth = sizeof(tagQX_COMPOSITE_CHANNEL);
    // The buffer ends a quarter of the way into a third element, so the SDK must round the number
    // of elements down. The width is read from the first element's size word alone; the other
    // elements are left at 0 here.
    std::vector<unsigned char> buffer(kWidth * 9 / 4, 0);
    const uint32_t first = kWidth;
    std::memcpy(buffer.data(), &first, 4);
    int returned = -1;
    ASSERT_EQ(matrix().QueryCompositeChannels(dev(), reinterpret_cast<char*>(buffer.data()),
                                              static_cast<int>(buffer.size()), &returned, kMxWait),
              0);
    // The returned value counts bytes, not elements, and covers only the whole elements written.
    EXPECT_EQ(returned, static_cast<int>(2 * kWidth));
    tagQX_COMPOSITE_CHANNEL second;
    std::memcpy(&second, buffer.data() + kWidth, sizeof second);
    EXPECT_STREQ(second.szCompositeID, "n-2");
    EXPECT_STREQ(second.szMonitorWallName, "north");
    EXPECT_EQ(second.nVirtualChannel, 17);
    EXPECT_EQ(buffer.back(), 0) << "nothing past the second element";
    EXPECT_EQ(matrix().QueryCompositeChannels(dev(), nullptr, 10, &returned, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    // A first element of size 0 holds nothing.
    std::vector<unsigned char> unsized(kWidth * 2, 0);
    returned = -1;
    ASSERT_EQ(matrix().QueryCompositeChannels(dev(), reinterpret_cast<char*>(unsized.data()),
                                              static_cast<int>(unsized.size()), &returned, kMxWait),
              0);
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(std::count(unsized.begin(), unsized.end(), 0), static_cast<long>(unsized.size()));
    // A width of 1 to 3 takes only the elements whose size word lies inside
    // the buffer: 6 bytes of width 1 hold three (the sixth element's word
    // would end 3 bytes past the buffer).
    std::vector<unsigned char> narrow(6, 0);
    narrow[0] = 1;
    returned = -1;
    ASSERT_EQ(matrix().QueryCompositeChannels(dev(), reinterpret_cast<char*>(narrow.data()),
                                              static_cast<int>(narrow.size()), &returned, kMxWait),
              0);
    // Again a number of bytes: three elements of one byte each.
    EXPECT_EQ(returned, 3);

    // A split tour on a composite channel opens the split by its id.
    bool enabled = true;
    // Channel 18 is "s-1" in the numbering above. The split must therefore be opened by that id,
    // with no channel number in the request.
    ASSERT_EQ(matrix().SplitIsTourEnabled(dev(), 18, enabled, 0, kMxWait), 0);
    std::vector<std::string> sent;
    for (const std::string& text : m_split.requests()) {
        NetSDK::Json::Value v;
        NetSDK::Json::Reader().parse(text, v, false);
        // The query for the split's methods is left out, because it belongs to the support check
        // and not to the sequence under test.
        if (v["method"].asString() != "split.listMethod") sent.push_back(v["method"].asString() + " " +
                                                                         NetSDK::Json::FastWriter().write(v["params"]));
    }
    // Three requests in a fixed order: make the object, ask it, destroy it. The live count
    // afterwards confirms that the destroy reached the object that was made.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].rfind("split.factory.instanceByCompositeID", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find("\"s-1\""), std::string::npos) << sent[0];
    EXPECT_EQ(sent[0].find("channel"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[1].rfind("split.isTourEnabled", 0), 0u);
    EXPECT_EQ(sent[2].rfind("split.destroy", 0), 0u);
    EXPECT_EQ(m_split.liveObjects(), 0);
}

TEST_F(MatrixDeviceTest, TheProductDefinitionAndItsSize)
{
    m_matrix.setDefinition(R"({"VideoInputChannels":32,"VideoOutputChannels":4,"Device":"M-1"})");
    // The record lives on the heap and is cleared as raw bytes, so members that the device's
    // answer does not name read as 0.
    auto d = std::make_unique<tagQX_PRODUCTION_DEFNITION>();
    std::memset(static_cast<void*>(d.get()), 0, sizeof *d);
    d->dwSize = sizeof *d;
    ASSERT_EQ(matrix().QueryProductionDefinition(dev(), d.get(), kMxWait), 0);
    EXPECT_EQ(d->nVideoInChannel, 32);
    EXPECT_STREQ(d->szDevType, "M-1");
    EXPECT_FALSE(d->bDecoder);
    // The size is looked at before the record is used: 0 gives the code for a bad dwSize, while a
    // missing record gives the general parameter code.
    d->dwSize = 0;
    EXPECT_EQ(matrix().QueryProductionDefinition(dev(), d.get(), kMxWait), mxCode(NET_ERROR_INVALID_DWSIZE));
    EXPECT_EQ(matrix().QueryProductionDefinition(dev(), nullptr, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    // The state query's counts come from the same definition, and the
    // logic-device manager's counts from its own methods.
    m_matrix.setChannelCounts(R"({"MaxLocal":4,"CurLocal":2,"MaxRemote":8,"CurRemote":3})", R"({"MaxTotal":6})");
    tagNET_DEV_CHN_COUNT_INFO counts{};
    counts.dwSize = sizeof counts;
    // The two inner records have sizes of their own besides the outer one, and each must be set
    // for its counts to be copied.
    counts.stuVideoIn.dwSize = sizeof counts.stuVideoIn;
    counts.stuVideoOut.dwSize = sizeof counts.stuVideoOut;
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_CHANNEL_COUNTS, reinterpret_cast<char*>(&counts),
                                     sizeof counts, &returned, kMxWait))
        << std::hex << CLIENT_GetLastError();
    // The input totals are sums of local and remote: 4 + 8 = 12 at most and 2 + 3 = 5 now. The
    // output total is taken as the device gives it.
    EXPECT_EQ(counts.stuVideoIn.nMaxTotal, 12);
    EXPECT_EQ(counts.stuVideoIn.nCurTotal, 5);
    EXPECT_EQ(counts.stuVideoOut.nMaxTotal, 6);
    // An inner size of 0 counts as the whole record for the place of the
    // next one, but that record is not copied.
    tagNET_DEV_CHN_COUNT_INFO unsized{};
    unsized.dwSize = sizeof unsized;
    unsized.stuVideoOut.dwSize = sizeof unsized.stuVideoOut;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_CHANNEL_COUNTS, reinterpret_cast<char*>(&unsized),
                                     sizeof unsized, &returned, kMxWait))
        << std::hex << CLIENT_GetLastError();
    // The input record stays as the caller left it, its size included, and yet the output record
    // behind it is found and filled.
    EXPECT_EQ(unsized.stuVideoIn.nMaxTotal, 0);
    EXPECT_EQ(unsized.stuVideoIn.dwSize, 0u);
    EXPECT_EQ(unsized.stuVideoOut.nMaxTotal, 6);
}

TEST_F(MatrixDeviceTest, ChannelCountsFromTheDefinitionWhenTheManagerHasNone)
{
    m_matrix.setDefinition(R"({"VideoInputChannels":8,"VideoOutputChannels":2,"RemoteDecodeChannels":4})");
    // The two count methods are taken off the device's list, which is what makes the SDK fall back
    // to the product definition. Both names have to be in the list, because erasing at end() is
    // undefined.
    std::vector<std::string> listed = DemoMatrix::methods();
    listed.erase(std::find(listed.begin(), listed.end(), "LogicDeviceManager.getVideoInputChannels"));
    listed.erase(std::find(listed.begin(), listed.end(), "LogicDeviceManager.getVideoOutputChannels"));
    m_domain.setMethods(listed);
    tagNET_DEV_CHN_COUNT_INFO counts{};
    counts.dwSize = sizeof counts;
    counts.stuVideoIn.dwSize = counts.stuVideoOut.dwSize = sizeof(tagNET_CHN_COUNT_INFO);
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_CHANNEL_COUNTS, reinterpret_cast<char*>(&counts),
                                     sizeof counts, &returned, kMxWait))
        << std::hex << CLIENT_GetLastError();
    // Worked out from the definition: 8 inputs plus 4 remote decode channels make 12, and the 4
    // alone are the remote maximum.
    EXPECT_EQ(counts.stuVideoIn.nMaxTotal, 12) << "inputs and remote decode channels";
    EXPECT_EQ(counts.stuVideoIn.nMaxRemote, 4);
    EXPECT_EQ(counts.stuVideoOut.nMaxTotal, 2);
    // A method the device does not list is not tried first and then given up; it is not sent at
    // all.
    EXPECT_EQ(count("LogicDeviceManager.getVideoInputChannels"), 0);
}

TEST_F(MatrixDeviceTest, ScreenInformationOfAWall)
{
    // The members after the size are the wall, then decode channel, control id and camera id. So
    // wall 2 gets "On", "Off" and "On".
    tagNET_CTRL_MONITORWALL_TVINFO info{sizeof info, 2, true, false, true};
    ASSERT_EQ(matrix().MonitorWallSetTVInfo(dev(), &info, kMxWait), 0);
    NetSDK::Json::Value keptInfo;
    ASSERT_TRUE(NetSDK::Json::Reader().parse(m_matrix.tvInfo(2), keptInfo, false));
    NetSDK::Json::Value expected;
    NetSDK::Json::Reader().parse(R"({"cameraID":"On","controlID":"Off","decodeChannel":"On"})", expected, false);
    // Compared as parsed values, so neither the spacing nor the order of the members in the
    // device's text matters.
    EXPECT_EQ(keptInfo, expected);
    EXPECT_EQ(m_domain.liveObjects("monitorWall"), 0);
    // The three switches start as the opposite of what the wall holds, so each one must really be
    // written for the checks to pass.
    tagNET_CTRL_MONITORWALL_TVINFO read{sizeof read, 2, false, true, false};
    ASSERT_EQ(matrix().MonitorWallGetTVInfo(dev(), &read, kMxWait), 0);
    EXPECT_TRUE(read.bDecodeChannel);
    EXPECT_FALSE(read.bControlID);
    EXPECT_TRUE(read.bCameraID);
    EXPECT_EQ(read.nMonitorWallID, 2);
    EXPECT_EQ(m_domain.liveObjects("monitorWall"), 0);

    // The read now fails after the wall object has been made, which is the path where the destroy
    // is easily forgotten.
    m_domain.script("monitorWall.getTvInfo", {DemoDomain::Script::Error, "null", 0x11030001});
    tagNET_CTRL_MONITORWALL_TVINFO kept{sizeof kept, 2, false, true, false};
    EXPECT_EQ(matrix().MonitorWallGetTVInfo(dev(), &kept, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(kept.bControlID) << "a refusal leaves the caller's structure";
    EXPECT_EQ(m_domain.liveObjects("monitorWall"), 0) << "the wall object is destroyed on every path";

    // A size of 4 covers the size word alone. The 9 written below lies outside it, so it must not
    // be used as the wall number.
    tagNET_CTRL_MONITORWALL_TVINFO small{4, 0, false, false, false};
    small.nMonitorWallID = 9;
    EXPECT_EQ(matrix().MonitorWallGetTVInfo(dev(), nullptr, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    EXPECT_EQ(matrix().MonitorWallGetTVInfo(dev(), &small, kMxWait), mxCode(NET_ILLEGAL_PARAM))
        << "a size that holds no wall number reads wall 0";
}

// The monitor-wall screen control reaches the wall's screen setting.
TEST_F(MatrixDeviceTest, TheScreenControlSetsTheWallsScreenInformation)
{
    // Wall 3, a different number from the other tests, with the camera id as the only switch that
    // is off; this shows that the control passes the wall and the switches on in the right places.
    tagNET_CTRL_MONITORWALL_TVINFO info{sizeof info, 3, true, true, false};
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, NET_CTRL_MONITORWALL_TVINFO, &info, kMxWait))
        << std::hex << CLIENT_GetLastError();
    NetSDK::Json::Value kept;
    ASSERT_TRUE(NetSDK::Json::Reader().parse(m_matrix.tvInfo(3), kept, false));
    EXPECT_EQ(kept["decodeChannel"].asString(), "On");
    EXPECT_EQ(kept["cameraID"].asString(), "Off");
    EXPECT_EQ(m_domain.liveObjects("monitorWall"), 0);
    // The control needs its record: a null one is refused with the parameter code.
    EXPECT_FALSE(CLIENT_ControlDevice(m_login, NET_CTRL_MONITORWALL_TVINFO, nullptr, kMxWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(MatrixDeviceTest, TheDeviceStateQueryReachesTheMatrixStates)
{
    walls();
    // Room for three elements while the walls have five composite channels, so this is also the
    // case of a buffer that is too small for the whole list.
    std::vector<char> buffer(3 * sizeof(tagQX_COMPOSITE_CHANNEL), 0);
    const uint32_t width = sizeof(tagQX_COMPOSITE_CHANNEL);
    std::memcpy(buffer.data(), &width, 4);
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_COMPOSITE_CHANNELS, buffer.data(),
                                     static_cast<int>(buffer.size()), &returned, kMxWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, static_cast<int>(3 * width));
    tagQX_COMPOSITE_CHANNEL third;
    std::memcpy(&third, buffer.data() + 2 * width, sizeof third);
    // The third element is the first composite of "south", right after the two of "north": the
    // disabled wall between them leaves no hole in the elements or in the numbers.
    EXPECT_STREQ(third.szCompositeID, "s-1");
    EXPECT_EQ(third.nVirtualChannel, 18);

    m_matrix.setPowerState(R"({"Power":[{"Switch":"On"},{"Switch":"Off"}]})");
    auto status = std::make_unique<tagQX_POWER_STATUS>();
    std::memset(static_cast<void*>(status.get()), 0, sizeof *status);
    status->dwSize = sizeof *status;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_POWER_STATUS, reinterpret_cast<char*>(status.get()),
                                     sizeof *status, &returned, kMxWait));
    EXPECT_EQ(status->nCount, 2);
    EXPECT_TRUE(status->stuPowers[0].bPowerOn);
    // The length argument says 100 bytes although the record is larger, and the argument is what
    // counts: the call must refuse instead of writing the whole record.
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_POWER_STATUS, reinterpret_cast<char*>(status.get()), 100,
                                      &returned, kMxWait))
        << "a buffer that cannot hold the record";
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);

    // Set through the module and read back through the state query, so both ways must agree about
    // the wall and the switches. The read starts with opposite values again.
    tagNET_CTRL_MONITORWALL_TVINFO info{sizeof info, 4, true, true, false};
    ASSERT_EQ(matrix().MonitorWallSetTVInfo(dev(), &info, kMxWait), 0);
    tagNET_CTRL_MONITORWALL_TVINFO read{sizeof read, 4, false, false, true};
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_MONITORWALL_TVINFO, reinterpret_cast<char*>(&read),
                                     sizeof read, &returned, kMxWait));
    EXPECT_TRUE(read.bDecodeChannel);
    EXPECT_TRUE(read.bControlID);
    EXPECT_FALSE(read.bCameraID);
}

TEST_F(MatrixDeviceTest, ANegativeWallSendsNothingAtAll)
{
    tagNET_CTRL_MONITORWALL_TVINFO info{sizeof info, -1, true, true, true};
    EXPECT_EQ(matrix().MonitorWallSetTVInfo(dev(), &info, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    // The wall's number is checked before the SDK asks whether the device supports the method,
    // since even that question would show in this log.
    EXPECT_TRUE(m_domain.log().empty()) << "not even the method list";
    EXPECT_EQ(matrix().MonitorWallGetTVInfo(dev(), &info, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    info.dwSize = 0;
    EXPECT_EQ(matrix().MonitorWallSetTVInfo(dev(), &info, kMxWait), mxCode(NET_ILLEGAL_PARAM));
    // The size is still 0 and the wall still -1 here, so the missing device is reported ahead of
    // the other two faults.
    EXPECT_EQ(matrix().MonitorWallSetTVInfo(nullptr, &info, kMxWait), mxCode(NET_INVALID_HANDLE));
    // The read does not check the device apart: its method check fails.
    info.dwSize = sizeof info;
    EXPECT_EQ(matrix().MonitorWallGetTVInfo(nullptr, &info, kMxWait), mxCode(NET_UNSUPPORTED));
}

TEST_F(MatrixDeviceTest, PowerSuppliesAndBatteries)
{
    // Twenty supplies, more than the record holds. Number 1 says "OnFault", the other odd ones
    // "On" and the even ones "Off", so neighbours always differ and a shifted element would be
    // noticed.
    std::string supplies = "[";
    for (int i = 0; i < 20; ++i)
        supplies += std::string(i ? "," : "") + R"({"Switch":")" + (i == 1 ? "OnFault" : i % 2 ? "On" : "Off") + "\"}";
    m_matrix.setPowerState(R"({"Power":)" + supplies + "]}");
    auto status = std::make_unique<tagQX_POWER_STATUS>();
    std::memset(static_cast<void*>(status.get()), 0, sizeof *status);
    status->dwSize = sizeof *status;
    // A stale value: the reply carries no batteries, so the call must set this to 0 and not leave
    // the 5.
    status->nBatteryNum = 5;
    ASSERT_EQ(matrix().GetPowerStatus(dev(), status.get(), kMxWait), 0);
    EXPECT_TRUE(status->bEnable);
    // Of the 20 supplies the first 16 are kept, and here the count is the number kept, unlike the
    // camera query, which reports the device's total.
    EXPECT_EQ(status->nCount, 16);
    EXPECT_EQ(status->nBatteryNum, 0);
    EXPECT_FALSE(status->stuPowers[0].bPowerOn);
    EXPECT_TRUE(status->stuPowers[1].bPowerOn) << "OnFault is on";
    EXPECT_TRUE(status->stuPowers[3].bPowerOn);
    // The structure was cleared before the call, so this size was filled in by the SDK, in the
    // last element too.
    EXPECT_EQ(status->stuPowers[15].dwSize, sizeof(tagQX_POWER_INFO));
    EXPECT_EQ(count("faceBoard.factory.instance"), 1);
    EXPECT_EQ(m_domain.liveObjects("faceBoard"), 0);

    // Without the factory the state goes without an object.
    m_domain.setMethods({"faceBoard.getPowerState"});
    m_matrix.setPowerState(R"({"Power":[{"Switch":"On"}],"Battery":[{"Percent":55,"Charging":true}]})");
    ASSERT_EQ(matrix().GetPowerStatus(dev(), status.get(), kMxWait), 0);
    EXPECT_EQ(status->nBatteryNum, 1);
    EXPECT_EQ(status->stuBatteries[0].nPercent, 55);
    EXPECT_TRUE(status->stuBatteries[0].bCharging);
    // The wall information above accepts a size that covers only part of its record; this one does
    // not, and 12 is too small for it.
    status->dwSize = 12;
    EXPECT_EQ(matrix().GetPowerStatus(dev(), status.get(), kMxWait), mxCode(NET_ILLEGAL_PARAM))
        << "a structure written whole must be whole";
}

TEST_F(MatrixDeviceTest, SequencersProjectorsAndSwitchSchemes)
{
    tagNET_CTRL_SEQPOWER_PARAM seq{sizeof seq, "rack-1", 3};
    // Control 242 switches on output 3 of the sequencer "rack-1", and 245 below switches the same
    // one off again; the demo device's own state is what is checked.
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, 242, &seq, kMxWait)) << std::hex << CLIENT_GetLastError();
    EXPECT_TRUE(m_matrix.sequencerOn("rack-1", 3));
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, 245, &seq, kMxWait));
    EXPECT_FALSE(m_matrix.sequencerOn("rack-1", 3));
    // The object's destroy goes without waiting: let it arrive first.
    for (int i = 0; i < 200 && m_domain.liveObjects("SequencePower") != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_domain.liveObjects("SequencePower"), 0);
    // The log is emptied first, so that anything found in it after the refused call must have come
    // from that call.
    m_domain.clearLog();
    tagNET_CTRL_SEQPOWER_PARAM noId{sizeof noId, "", 1};
    EXPECT_FALSE(CLIENT_ControlDevice(m_login, 243, &noId, kMxWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.log().empty()) << "refused before any traffic";

    tagNET_CTRL_PROJECTOR_PARAM screen{sizeof screen, "screen-9"};
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, 246, &screen, kMxWait));
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, 248, &screen, kMxWait));
    // The moves are kept in the order they arrived: 246 is the rise and 248 the stop, both on the
    // projector named in the record.
    EXPECT_EQ(m_matrix.projectorMoves("screen-9"), (std::vector<std::string>{"rise", "stop"}));
    const std::vector<DemoDomain::Entry> log = m_domain.log();
    // Set once and not counted up, so it tells only that at least one projector object was made.
    // The rise itself must carry an object number other than 0, so it was sent to such an object
    // and not to the service as a whole.
    uint32_t made = 0;
    for (const DemoDomain::Entry& e : log) {
        if (e.method == "projector.factory.instance" && made == 0) made = 1;
        if (e.method == "projector.rise") {
            EXPECT_TRUE(e.hasObject);
            EXPECT_NE(e.object, 0u);
        }
    }
    EXPECT_EQ(made, 1u);

    tagNET_CTRL_MATRIX_SAVE_SWITCH save{sizeof save, "night"};
    ASSERT_TRUE(CLIENT_ControlDevice(m_login, 425, &save, kMxWait));
    // The scheme must have been saved before it can be restored. "night" was saved just above and
    // "day" never was, which is why the same call succeeds once and fails once.
    tagNET_CTRL_MATRIX_RESTORE_SWITCH restore{sizeof restore, "night"};
    EXPECT_TRUE(CLIENT_ControlDevice(m_login, 426, &restore, kMxWait));
    restore.pszName = "day";
    EXPECT_FALSE(CLIENT_ControlDevice(m_login, 426, &restore, kMxWait)) << "the device knows no such scheme";
    EXPECT_EQ(m_matrix.savedSwitches(), (std::vector<std::string>{"night"}));
    // A size of 0 and an empty name are both refused, but with different codes.
    tagNET_CTRL_MATRIX_SAVE_SWITCH unsized{0, "night"};
    EXPECT_FALSE(CLIENT_ControlDevice(m_login, 425, &unsized, kMxWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_INVALID_DWSIZE);
    save.pszName = "";
    EXPECT_FALSE(CLIENT_ControlDevice(m_login, 425, &save, kMxWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

TEST_F(MatrixDeviceTest, TheTourRegistriesEndWhatTheyHold)
{
    // An empty registry has nothing to end, so the first Uninit must not send a single request to
    // either service.
    m_domain.clearLog();
    EXPECT_EQ(matrix().Uninit(), 0);
    EXPECT_TRUE(m_domain.log().empty());
    EXPECT_TRUE(m_split.requests().empty());
    uint32_t object = 0;
    ASSERT_EQ(matrix().SplitInstance(dev(), 2, object, kMxWait), 0);
    // The flag picks the registry: true for tours on a split, false for tours on a monitor wall.
    // The test keeps no pointer to the new object and does not delete it; the registry has it from
    // here on.
    matrix().AddTourAttachment(true, new qxcore::CAsynCallInfo(dev(), object));
    uint32_t wall = 0;
    ASSERT_EQ(matrix().MonitorWallInstance(dev(), 1, wall, kMxWait), 0);
    matrix().AddTourAttachment(false, new qxcore::CAsynCallInfo(dev(), wall));
    // With one entry in each registry, this call has to detach both tours and destroy both objects
    // on the device, which the counts and the log below confirm.
    EXPECT_EQ(matrix().Uninit(), 0);
    EXPECT_EQ(m_split.liveObjects(), 0);
    EXPECT_EQ(m_domain.liveObjects("monitorWall"), 0);
    std::vector<std::string> methods = m_domain.methods();
    EXPECT_NE(std::find(methods.begin(), methods.end(), "monitorWall.detachTour"), methods.end());
    EXPECT_EQ(matrix().DoDetachSplitTour(nullptr), mxCode(NET_INVALID_HANDLE));
}

TEST(MatrixDecoderDevice, TheDecoderDescriptionStandsForARefusedDefinition)
{
    // This test stands outside the fixture, as it needs a device of another kind, and therefore
    // does its own CLIENT_Init and, at the end, CLIENT_Cleanup.
    ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
    quickParams();
    talvo::demo::DeviceOptions options = account();
    options.deviceKind = 12;  // a decoder
    DemoDomain domain(DemoMatrix::objects());
    DemoMatrix matrixDemo(domain, nullptr);
    std::vector<std::string> listed = DemoMatrix::methods();
    // Without this method on its list the device gives no product definition, and the SDK has to
    // build one from the decoder's own description.
    listed.erase(std::find(listed.begin(), listed.end(), "magicBox.getProductDefinition"));
    domain.setMethods(listed);
    DemoDevice dev(options);
    domain.install(dev);
    // Builds the answer to a text request: the transaction number and the parameter name are
    // copied from the request, so that the answer can be matched to it, and the given lines
    // follow. The inner function returns what stands between a key and the end of its line, or an
    // empty text when the key is missing. The handlers below use this by reference, and dev.stop()
    // at the end is called while it still exists.
    auto text = [](const std::string& request, const std::string& lines) {
        auto value = [&](const std::string& key) {
            const std::size_t at = request.find(key);
            if (at == std::string::npos) return std::string();
            std::string v = request.substr(at + key.size());
            return v.substr(0, v.find("\r\n"));
        };
        return "TransactionID:" + value("TransactionID:") + "\r\nMethod:GetParameterValuesResponse\r\nParameterName:" +
               value("ParameterName:") + "\r\n" + lines + "FaultCode:OK\r\n\r\n";
    };
    dev.setTextRequest("Talvo.Device.VideoOut.TV.CfgTv", [&](DemoDevice&, DemoDevice::ConnId, const std::string& t,
                                                            const talvo::demo::Packet&) {
        // TvNum is the number that must come back as the monitor count, 3, and as the number of
        // video outputs.
        return text(t, "TvNum:3\r\nTVEnable:True\r\nTVEnable:True\r\nTVEnable:False\r\n");
    });
    dev.setTextRequest("Talvo.Device.Decode.Cfg", [&](DemoDevice&, DemoDevice::ConnId, const std::string& t,
                                                      const talvo::demo::Packet&) {
        return text(t, "ChannelNum:8\r\nTVTipDisplay:False\r\n");
    });
    ASSERT_TRUE(dev.start());
    int error = 0;
    NET_DEVICEINFO_Ex info{};
    const LLONG login = CLIENT_LoginEx2("127.0.0.1", dev.port(), "operator", "s3cret-pass", EM_LOGIN_SPEC_CAP_MOBILE,
                                        nullptr, &info, &error);
    ASSERT_NE(login, 0);
    auto* device = reinterpret_cast<afk_device_s*>(login);
    // The device kind 12 given above is reported by the SDK as type 26. The test stops here if the
    // login did not take the device for a decoder, since the checks below would then mean nothing.
    ASSERT_EQ(device->type(device), 26);
    auto d = std::make_unique<tagQX_PRODUCTION_DEFNITION>();
    std::memset(static_cast<void*>(d.get()), 0, sizeof *d);
    d->dwSize = sizeof *d;
    // A marker: the fallback knows nothing about video inputs, so it must leave this member alone
    // instead of clearing it.
    d->nVideoInChannel = 77;
    EXPECT_EQ(GetManager().MatrixFunMdl().QueryProductionDefinition(device, d.get(), kMxWait), 0);
    EXPECT_TRUE(d->bDecoder);
    EXPECT_EQ(d->stuDecoder.nMonitorNum, 3);
    EXPECT_TRUE(d->bHasDecoderInfo) << "the same members under their other names";
    EXPECT_EQ(d->stuDecoderInfo.nMonitorNum, 3);
    EXPECT_EQ(d->nVideoOutputChannels, 3);
    EXPECT_EQ(d->nVideoInChannel, 77) << "only the decoder's members are written";
    CLIENT_Logout(login);
    dev.stop();
    CLIENT_Cleanup();
}

TEST_F(MatrixDeviceTest, HostileCameraRepliesGiveCodesNotCrashes)
{
    // Megabytes of reply take the demo device and the sanitized client a
    // while on a loaded machine.
    constexpr int kHostileWait = 20000;
    // 100,000 cameras: every one counted, only the caller's four read.
    std::string many = "[";
    // The comma goes before every element but the first, which keeps this large list valid JSON.
    for (int i = 0; i < 100000; ++i) many += i ? R"(,{"Name":"c"})" : R"({"Name":"c"})";
    m_matrix.setCameras(many + "]");
    CameraArray cameras(4, sizeof(tagQX_MATRIX_CAMERA_INFO), 2);
    tagQX_OUT_MATRIX_GET_CAMERAS out = cameras.out(4);
    ASSERT_EQ(getCameras(out, kHostileWait), 0);
    // The caller's count is not bounded, only the elements written are: four here. The module's
    // own list below stops at 8192 because it would have to store them all.
    EXPECT_EQ(out.nRetCameraCount, 100000);
    EXPECT_STREQ(cameras.at(3).szName, "c");
    std::vector<QXCameraInfo> listed;
    ASSERT_EQ(matrix().LogicDeviceGetCameraAll(dev(), listed, kHostileWait), 0);
    EXPECT_EQ(listed.size(), 8192u) << "the module's own list is bounded";

    // A name of a megabyte and long remote texts are cut to their fields.
    const std::string huge(1 << 20, 'n');
    const std::string long64k(1 << 16, 'a');
    m_matrix.setCameras(R"([{"Name":")" + huge + R"(","DeviceInfo":{"Address":")" + long64k +
                        R"(","VideoInputs":[{"Name":")" + long64k + R"("}]}}])");
    out = cameras.out(4);
    ASSERT_EQ(getCameras(out, kHostileWait), 0);
    EXPECT_EQ(std::strlen(cameras.at(0).szName), sizeof cameras.at(0).szName - 1);
    EXPECT_EQ(std::strlen(cameras.at(0).stuRemoteDevice.szAddress), 15u);
    EXPECT_EQ(std::strlen(cameras.input(0, 0, 2).szName), sizeof cameras.input(0, 0, 2).szName - 1);

    // Wrong kinds read as nothing.
    m_matrix.setCameras(R"([1,"text",true,{"Name":5,"Channel":"7","DeviceInfo":[1,2],"Type":["Remote"]}])");
    out = cameras.out(4);
    ASSERT_EQ(getCameras(out, kHostileWait), 0);
    EXPECT_EQ(out.nRetCameraCount, 4);
    EXPECT_STREQ(cameras.at(3).szName, "");
    EXPECT_EQ(cameras.at(3).nChannel, 0);
    EXPECT_EQ(cameras.at(3).emChannelType, 0);
    // Valid JSON, but a text in place of the list. It counts as an empty list, so the call
    // succeeds with 0 cameras.
    m_matrix.setCameras(R"("not a list")");
    out = cameras.out(4);
    ASSERT_EQ(getCameras(out, kHostileWait), 0);
    EXPECT_EQ(out.nRetCameraCount, 0);

    // A truncated reply is a reply not understood.
    m_dev->setJsonMethod("LogicDeviceManager.getCameraAll", [](DemoDevice&, DemoDevice::ConnId, const std::string&,
                                                               const talvo::demo::JsonRequest& r) {
        // The number and the session are the right ones, so the reply is matched to the request;
        // the text then breaks off inside a camera's name and cannot be parsed. This differs from
        // the wrong kinds above, which are well-formed: here the call fails and the returned count
        // keeps its marker -7.
        return R"({"id":)" + std::to_string(r.id) + R"(,"result":true,"session":)" + std::to_string(r.session) +
               R"(,"params":{"camera":[{"Name":"cut)";
    });
    out = cameras.out(4);
    EXPECT_EQ(static_cast<uint32_t>(getCameras(out)), NET_RETURN_DATA_ERROR);
    EXPECT_EQ(out.nRetCameraCount, -7);
}

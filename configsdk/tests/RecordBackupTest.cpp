// Record backup to remote devices: the devices go into the caller's array in
// the order of their identifiers, up to its capacity; a null device keeps its
// place; packing names every device that has an identifier; the caller's
// array is never reached beyond its capacity or without a size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace {

namespace Json = NetSDK::Json;

// The converter wants nStructSize set in the array's elements. The "untouched" address marks an
// element: if it is still there after a parse, nothing was written over it.
std::vector<AV_CFG_RemoteDevice> backupDevices(std::size_t n)
{
    std::vector<AV_CFG_RemoteDevice> v(n);
    for (auto& d : v) {
        std::memset(&d, 0, sizeof d);
        d.nStructSize = sizeof d;
        std::strcpy(d.szAddress, "untouched");
    }
    return v;
}

// The record only borrows the vector's storage, so the vector must outlive it and must not grow.
// nRetDevice stays 0.
tagAV_CFG_RecordBackup backupOf(std::vector<AV_CFG_RemoteDevice>& devices, int capacity)
{
    tagAV_CFG_RecordBackup b{};
    b.nStructSize = sizeof b;
    b.pstDevices = devices.data();
    b.nMaxDevice = capacity;
    return b;
}

TEST(RecordBackup, DevicesFillTheCallersArrayInIdentifierOrderUpToItsCapacity)
{
    // The array has five elements but the record admits to three, so a write past the capacity
    // lands in memory the test can inspect.
    auto devices = backupDevices(5);
    tagAV_CFG_RecordBackup b = backupOf(devices, 3);
    // The device names its backups in the order e, b, d, a, c. Read by identifier, the first three
    // are a, b and c, and d and e are dropped.
    const std::string answer = devtest::answerOf(
        R"({"BitrateLimit":4096,"BackupDevices":{"e":{"Address":"10.0.0.5"},"b":{"Address":"10.0.0.2"},)"
        R"("d":{"Address":"10.0.0.4"},"a":{"Address":"10.0.0.1"},"c":{"Address":"10.0.0.3"}}})");
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("RecordBackupRestore", answer.c_str(), &b, sizeof b, &ret), 1);
    EXPECT_EQ(ret, sizeof b);
    EXPECT_EQ(b.nBitrateLimit, 4096u);
    // The count is the number of places used, not the five devices in the answer.
    EXPECT_EQ(b.nRetDevice, 3);
    EXPECT_EQ(b.pstDevices, devices.data()) << "the caller's array stays the caller's";
    const char* ids[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(devices[size_t(i)].szID, ids[i]);
        EXPECT_EQ(std::string(devices[size_t(i)].szAddress), "10.0.0." + std::to_string(i + 1));
    }
    for (int i = 3; i < 5; ++i) EXPECT_STREQ(devices[size_t(i)].szAddress, "untouched") << i;

    // A null device keeps its place and fills nothing.
    auto again = backupDevices(3);
    // The record is rebuilt to point at the new array; the old one would still hold the first
    // answer's devices.
    b = backupOf(again, 3);
    const std::string withNull =
        devtest::answerOf(R"({"BackupDevices":{"a":{"Address":"1.1.1.1"},"b":null,"c":{"Address":"3.3.3.3"}}})");
    ASSERT_EQ(CLIENT_ParseData("RecordBackupRestore", withNull.c_str(), &b, sizeof b, &ret), 1);
    // The null is counted, so a caller walking nRetDevice entries meets one that the parse did not
    // fill.
    EXPECT_EQ(b.nRetDevice, 3);
    EXPECT_STREQ(again[0].szAddress, "1.1.1.1");
    EXPECT_STREQ(again[1].szAddress, "untouched");
    EXPECT_STREQ(again[2].szAddress, "3.3.3.3");
}

TEST(RecordBackup, PacketNamesEveryDeviceWithAnIdentifierAndReadsBack)
{
    auto devices = backupDevices(3);
    // The identifier becomes the member's key in the packed object. The middle device has none and
    // is left out, though it has an address and a port.
    const char* ids[] = {"nvr-1", "", "nvr-3"};
    for (int i = 0; i < 3; ++i) {
        std::strcpy(devices[size_t(i)].szID, ids[i]);
        std::snprintf(devices[size_t(i)].szAddress, sizeof devices[0].szAddress, "192.168.0.%d", i + 1);
        devices[size_t(i)].nPort = 37777;
    }
    // nRetDevice is still 0 here and both named devices are packed all the same: packing goes
    // through the array by its capacity.
    tagAV_CFG_RecordBackup b = backupOf(devices, 3);
    b.nBitrateLimit = 2048;
    const Json::Value v = devtest::valueOf(devtest::packed("RecordBackupRestore", &b, sizeof b));
    EXPECT_EQ(v["BitrateLimit"].asUInt(), 2048u);
    ASSERT_TRUE(v["BackupDevices"].isObject());
    EXPECT_EQ(v["BackupDevices"].getMemberNames(), (std::vector<std::string>{"nvr-1", "nvr-3"}));
    EXPECT_EQ(v["BackupDevices"]["nvr-3"]["Address"].asString(), "192.168.0.3");

    // The packed table parses back into fresh records.
    auto back = backupDevices(2);
    tagAV_CFG_RecordBackup r = backupOf(back, 2);
    Json::FastWriter writer;
    // The packed table is bare; it has to be put back into an answer's envelope before it can be
    // parsed.
    const std::string answer = devtest::answerOf(writer.write(v));
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("RecordBackupRestore", answer.c_str(), &r, sizeof r, &ret), 1);
    EXPECT_EQ(r.nBitrateLimit, 2048u);
    EXPECT_EQ(r.nRetDevice, 2);
    EXPECT_STREQ(back[1].szID, "nvr-3");
    EXPECT_STREQ(back[1].szAddress, "192.168.0.3");
    EXPECT_EQ(back[1].nPort, 37777);
}

TEST(RecordBackup, UnusableCallerArraysAreNeverReached)
{
    const std::string answer = devtest::answerOf(R"({"BitrateLimit":1,"BackupDevices":{"a":{"Address":"1.1.1.1"}}})");
    unsigned int ret = 0;
    // Each case spoils one thing: the address, the capacity or the size in the first element.
    struct Case {
        const char* what;
        bool array;
        int32_t firstSize;
        int capacity;
    };
    const Case cases[] = {
        {"no array", false, sizeof(AV_CFG_RemoteDevice), 4},
        {"no capacity", true, sizeof(AV_CFG_RemoteDevice), 0},
        {"a negative capacity", true, sizeof(AV_CFG_RemoteDevice), -3},
        {"a first element without a size", true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto devices = backupDevices(1);
        // An element size of 0 makes the array unusable even with an address and a capacity of 1.
        devices[0].nStructSize = c.firstSize;
        tagAV_CFG_RecordBackup b = backupOf(devices, c.capacity);
        if (!c.array) b.pstDevices = nullptr;
        // The parse still succeeds, because the devices are an optional part: they are skipped and
        // the count is 0.
        ASSERT_EQ(CLIENT_ParseData("RecordBackupRestore", answer.c_str(), &b, sizeof b, &ret), 1);
        EXPECT_EQ(b.nRetDevice, 0);
        EXPECT_STREQ(devices[0].szAddress, "untouched");
        // Packing the same record has to hold to the same conditions, and names no device.
        const Json::Value v = devtest::valueOf(devtest::packed("RecordBackupRestore", &b, sizeof b));
        EXPECT_TRUE(v["BackupDevices"].getMemberNames().empty());
    }
    // An older caller's record that ends before the array: nothing beyond it.
    tagAV_CFG_RecordBackup older{};
    // Eight bytes hold the size and the bitrate limit. The limit is filled and the array address
    // behind it stays null.
    older.nStructSize = 8;
    EXPECT_EQ(CLIENT_ParseData("RecordBackupRestore", answer.c_str(), &older, 8, &ret), 1);
    EXPECT_EQ(older.nBitrateLimit, 1u);
    EXPECT_EQ(older.pstDevices, nullptr);
    // A table that is an array is refused, unlike a missing table, which the next test accepts.
    EXPECT_EQ(CLIENT_ParseData("RecordBackupRestore", devtest::answerOf("[1]").c_str(), &older, 8, &ret), 0);
}

// An answer without a table reads as a limit of 0 and no devices, the whole
// record filled; the limit is unsigned all the way.
TEST(RecordBackup, MissingTableAndTheUnsignedLimit)
{
    auto devices = backupDevices(2);
    tagAV_CFG_RecordBackup b = backupOf(devices, 2);
    // Values other than 0, so the zeros expected below must have been written by the parse.
    b.nBitrateLimit = 77;
    b.nRetDevice = 2;
    unsigned int ret = 5;
    ASSERT_EQ(CLIENT_ParseData("RecordBackupRestore", R"({"result":true,"params":{}})", &b, sizeof b, &ret), 1);
    EXPECT_EQ(ret, sizeof b);
    EXPECT_EQ(b.nBitrateLimit, 0u);
    EXPECT_EQ(b.nRetDevice, 0);
    EXPECT_EQ(b.pstDevices, devices.data());
    EXPECT_STREQ(devices[0].szAddress, "untouched");

    // 3000000000 is above 2147483647, the largest signed 32-bit number; a signed step on the way
    // in or out would turn it negative.
    ASSERT_EQ(CLIENT_ParseData("RecordBackupRestore", devtest::answerOf(R"({"BitrateLimit":3000000000})").c_str(), &b,
                               sizeof b, &ret),
              1);
    EXPECT_EQ(b.nBitrateLimit, 3000000000u);
    const Json::Value v = devtest::valueOf(devtest::packed("RecordBackupRestore", &b, sizeof b));
    EXPECT_EQ(v["BitrateLimit"].asUInt(), 3000000000u);
    EXPECT_TRUE(v["BitrateLimit"].isUInt());
}

}  // namespace

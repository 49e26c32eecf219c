/*
 * Checks the plain records of the app and the small rules they carry: time parsing, default
 * credentials, identifiers, names cut to a byte limit, automatic door names, copies and talk
 * callbacks. The copies differ in how much they take: one kind makes a new device from six
 * members, another also takes over the identity, and a favourite group shares its channels but
 * duplicates its window entries. Tests that use the fixture read the credentials from a bundle
 * file, and the door name test works on a list shared by the process.
 */
#include <set>

#include "app/core/Models.h"
#include "app/core/tests/AppCoreFixture.h"

namespace talvo::app::test {
namespace {

using ModelsTest = AppCoreTest;

TEST(AVTimeText, FieldsAreTakenWhileInRange)
{
    // Each field starts with a different number, so a kept field can be told from a parsed one.
    // The seventh stays 7 in every case, even when the text goes on with ".999".
    const AVTime before{1, 2, 3, 4, 5, 6, 7};
    struct Case {
        const char* text;
        AVTime want;
    };
    // Fields are taken from left to right and the first one out of range ends the parsing. In
    // "2024-05-06 24:00:00" the date is taken, hour 24 is not, and minute and second keep 5 and 6
    // although 00 would fit. Years 2000 and 2050 are taken, 1999 and 2051 are not, and a text
    // shorter than 19 characters changes nothing.
    const Case cases[] = {
        {"2024-02-30 10:20:30", {2024, 2, 30, 10, 20, 30, 7}},  // no calendar check
        {"1999-01-01 00:00:00", before},
        {"2051-01-01 00:00:00", before},
        {"2024-13-01 00:00:00", {2024, 2, 3, 4, 5, 6, 7}},
        {"2024-05-06 24:00:00", {2024, 5, 6, 4, 5, 6, 7}},
        {"2024-05-06 10:60:00", {2024, 5, 6, 10, 5, 6, 7}},
        {"2024-05-06 10:20:3", before},                          // 18 characters
        {"2000/12/31T23|59|59", {2000, 12, 31, 23, 59, 59, 7}},  // separators are not looked at
        {"2050-01-00 00:00:00", {2050, 1, 3, 4, 5, 6, 7}},
        {"2024-05-06 10:20:30.999", {2024, 5, 6, 10, 20, 30, 7}},
        {"", before},
    };
    // Both event classes must parse alike, each into a fresh record so that one result can't hide
    // a failure of the other.
    for (const auto& c : cases) {
        AVTime t = before;
        QXEvent::string(c.text, &t);
        EXPECT_EQ(t, c.want) << c.text;
        AVTime m = before;
        MMEvent::string(c.text, &m);
        EXPECT_EQ(m, c.want) << c.text;
    }
    QXEvent::string("2024-02-30 10:20:30", nullptr);  // no record: nothing happens
}

TEST_F(ModelsTest, DeviceDefaultsAndTheSixMemberCopy)
{
    auto device = std::make_shared<QXDevice>();
    EXPECT_EQ(device->m_nPort, 37777);
    EXPECT_EQ(device->m_szIP, "");
    EXPECT_EQ(device->m_szUser, "kelpo");
    EXPECT_EQ(device->m_szPassword, "kelpo");
    EXPECT_TRUE(device->m_szDeviceName.empty());
    EXPECT_EQ(device->m_szUUID.size(), 36u);
    EXPECT_EQ(device->m_nDeviceID, 0);
    EXPECT_EQ(device->m_emPreviewStream, 1);
    EXPECT_EQ(device->m_emPlaybackStream, 1);
    EXPECT_TRUE(device->m_arraySubscribes.isNil());
    EXPECT_TRUE(device->m_Channels.empty());
    EXPECT_FALSE(device->m_bPushNotify);

    device->m_nDeviceID = 12;
    device->m_szDeviceName = "Gate";
    device->m_szIP = "192.0.2.7";
    device->m_nPort = 8000;
    device->m_ddnsType = 3;
    device->m_szUser = "admin";
    device->m_szPassword = "secret";
    device->m_bPushNotify = true;
    device->m_szSubscribeTime = "0102030405";
    device->m_deviceType = 9;
    // The copy is a new device with the same address and login, not a second record of the same
    // one: its id is 0 and it draws its own UUID. Push setting, subscribe time and device type
    // fall back to the defaults too.
    auto copy = device->copyWithZone();
    ASSERT_TRUE(std::dynamic_pointer_cast<QXDevice>(copy));  // the receiver's own class
    EXPECT_EQ(copy->m_nPort, 8000);
    EXPECT_EQ(copy->m_ddnsType, 3);
    EXPECT_EQ(copy->m_szIP, "192.0.2.7");
    EXPECT_EQ(copy->m_szDeviceName, "Gate");
    EXPECT_EQ(copy->m_szUser, "admin");
    EXPECT_EQ(copy->m_szPassword, "secret");
    EXPECT_EQ(copy->m_nDeviceID, 0);
    EXPECT_FALSE(copy->m_bPushNotify);
    EXPECT_TRUE(copy->m_szSubscribeTime.empty());
    EXPECT_NE(copy->m_szUUID, device->m_szUUID);
    EXPECT_EQ(copy->m_szUUID.size(), 36u);
    EXPECT_EQ(std::static_pointer_cast<QXDevice>(copy)->m_deviceType, 0);

    auto door = std::make_shared<DoorDevice>();
    door->m_sound = true;
    EXPECT_TRUE(std::dynamic_pointer_cast<DoorDevice>(door->copyWithZone()));
}

TEST_F(ModelsTest, CredentialsComeFromTheDefaults)
{
    putBundleFile("Defaults.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>DefaultDeviceUser</key><string>installer</string>"
                  "<key>DefaultDevicePassword</key><string>s3t</string></dict></plist>\n");
    // The credentials are read while the device is constructed, so the file has to be in place
    // before this line.
    MMDevice device;
    EXPECT_EQ(device.m_szUser, "installer");
    EXPECT_EQ(device.m_szPassword, "s3t");
    DoorDevice door;
    door.resetOrigionInfo();
    EXPECT_EQ(door.m_szUser, "installer");
    EXPECT_EQ(door.m_szPassword, "s3t");

    // Without the file there is no built-in credential.
    std::filesystem::remove(bundlePath() + "/Defaults.plist");
    // A device made after the removal gets empty texts, not the "installer" read earlier: the
    // values are not kept from one construction to the next.
    MMDevice bare;
    EXPECT_EQ(bare.m_szUser, "");
    EXPECT_EQ(bare.m_szPassword, "");
}

TEST(Uuid, TenThousandAreDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        std::string u = gen_uuid();
        ASSERT_EQ(u.size(), 36u);
        // The form is 8-4-4-4-12 upper-case hex digits: 32 digits and four hyphens make 36
        // characters.
        for (size_t k = 0; k < u.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) ASSERT_EQ(u[k], '-') << u;
            else ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(u[k])) || (u[k] >= 'A' && u[k] <= 'F')) << u;
        }
        seen.insert(u);
    }
    // The set drops duplicates, so a single repeated identifier would leave it below 10000.
    EXPECT_EQ(seen.size(), 10000u);
}

// Makes a channel with just its number and id set; lookups go by the number, while the id tells
// apart channels of equal number.
std::shared_ptr<QXChannel> channel(int number, int id = 0)
{
    auto c = std::make_shared<QXChannel>();
    c->m_nChannel = number;
    c->m_nID = id;
    return c;
}

TEST(Channels, ChannelWithID)
{
    QXDevice device;
    // Number 1 is there twice, at index 3 and, with id 9, at index 4. The lookup goes by channel
    // number, not by position or m_nID: -1 finds index 0 and 1 finds index 3.
    device.m_Channels = {channel(-1), channel(-2), channel(0), channel(1), channel(1, 9)};
    EXPECT_EQ(device.channelWithID(-1), device.m_Channels[0]);
    EXPECT_EQ(device.channelWithID(1), device.m_Channels[3]);  // the first of that number
    EXPECT_EQ(device.channelWithID(7), nullptr);
    QXDevice empty;
    EXPECT_EQ(empty.channelWithID(0), nullptr);
}

TEST(Channels, NamesAreCutAtCharacters)
{
    QXChannel c;
    c.m_szName = std::string(100, 'a');
    EXPECT_EQ(c.m_szName.str().size(), 79u);
    // 26 three-byte characters are 78 bytes; the 27th would end at 81.
    std::string chinese;
    for (int i = 0; i < 30; ++i) chinese += "\u901a";
    c.m_szName = chinese;
    // The limit is 79 bytes, but a cut never splits a character: 26 * 3 = 78 fits, and the one
    // byte left over stays unused.
    EXPECT_EQ(c.m_szName.str().size(), 78u);
    QXEvent e;
    e.m_szType = "motion\U0001F600detect";  // the emoji would end at byte 10: "motion" only up to 31 bytes
    EXPECT_EQ(e.m_szType.str(), "motion\U0001F600detect");
    // 28 bytes and the emoji's four make 32, one over the 31 that fit, so the whole emoji goes and
    // 28 bytes remain.
    e.m_szType = std::string(28, 'x') + "\U0001F600";
    EXPECT_EQ(e.m_szType.str(), std::string(28, 'x'));
    // A field of size n keeps at most n - 1 bytes: size 4 leaves "abc" whole and cuts "abcd" to
    // "abc". Size 0 has no room at all and gives an empty text.
    EXPECT_EQ(cutToField("ab", 0), "");
    EXPECT_EQ(cutToField("abc", 4), "abc");
    EXPECT_EQ(cutToField("abcd", 4), "abc");
}

TEST_F(ModelsTest, AutomaticDoorNames)
{
    // The list belongs to the shared instance and outlives this test, so it is emptied at the
    // start and again at the end; names left in it would shift the numbers found.
    auto& list = DoorDataCenter::shareInstance().doorDevices();
    list.clear();
    DoorDevice fresh;
    EXPECT_EQ(fresh.autoNameIndex(), 1);
    fresh.m_sound = true;
    fresh.resetOrigionInfo();
    EXPECT_EQ(fresh.m_szDeviceName, "Device01");
    EXPECT_EQ(fresh.m_nPort, 37777);
    EXPECT_TRUE(fresh.m_bPushNotify);
    EXPECT_TRUE(fresh.m_sound);  // not touched
    EXPECT_EQ(fresh.m_szPassword, fresh.m_szUser);  // both the default credential word

    // Only 01 and 03 count as used: "device02" differs in case and "Device2" lacks the zero, so
    // the first free number is 2.
    for (const char* name : {"Device01", "Device03", "device02", "Device2"}) {
        auto d = std::make_shared<DoorDevice>();
        d->m_szDeviceName = name;
        list.push_back(d);
    }
    EXPECT_EQ(fresh.autoNameIndex(), 2);
    // True means that the name is already in the list, false that it can be given.
    EXPECT_TRUE(fresh.searchFreeIndex("Device03"));
    EXPECT_FALSE(fresh.searchFreeIndex("Device02"));
    fresh.resetOrigionInfo();
    EXPECT_EQ(fresh.m_szDeviceName, "Device02");
    list.clear();
}

TEST(DoorDevices, CopyTakesElevenMembers)
{
    DoorDevice a;
    a.m_nDeviceID = 4;
    a.m_nPort = 1234;
    a.m_bPushNotify = true;
    a.m_ddnsType = 4;
    a.m_sound = true;
    a.m_szIP = "SN123";
    a.m_szDeviceName = "Hall";
    a.m_szPassword = "pw";
    a.m_szUser = "u";
    a.m_szSubscribeTime = "1231235959";
    DoorDevice b;
    // Unlike copyWithZone(), this carries over the device id and the UUID, so b stands for the
    // same device as a.
    b.copyNewDevice(a);
    EXPECT_EQ(b.m_nDeviceID, 4);
    EXPECT_EQ(b.m_nPort, 1234);
    EXPECT_TRUE(b.m_bPushNotify);
    EXPECT_EQ(b.m_ddnsType, 4);
    EXPECT_TRUE(b.m_sound);
    EXPECT_EQ(b.m_szIP, "SN123");
    EXPECT_EQ(b.m_szDeviceName, "Hall");
    EXPECT_EQ(b.m_szPassword, "pw");
    EXPECT_EQ(b.m_szUser, "u");
    EXPECT_EQ(b.m_szUUID, a.m_szUUID);
    EXPECT_EQ(b.m_szSubscribeTime, "1231235959");
}

// A window memory as the live grid keeps it: copied with its group.
class WindowMemory : public FavorMember {
public:
    // The copy constructor duplicates the window number but only the pointer to the channel, so
    // both entries refer to one channel object.
    std::shared_ptr<FavorMember> memberForCopy() override { return std::make_shared<WindowMemory>(*this); }
    // The pointer is not owning: it is null without a channel and good only while something holds
    // the channel.
    const QXChannel* memberChannel() const override { return channel.get(); }
    std::shared_ptr<QXChannel> channel;
    int window = 0;
};

TEST(Favourites, CopySharesChannelsNotWindowEntries)
{
    QXMultiFavor group;
    group.m_nFavorID = 5;
    group.m_nType = 2;
    group.m_nWndMod = 4;
    group.m_szName = "Night";
    auto c1 = channel(0, 11);
    auto memory = std::make_shared<WindowMemory>();
    memory->channel = channel(1, 12);
    memory->window = 3;
    // The group mixes plain channels and window entries, and each member decides through
    // memberForCopy() whether the copy gets the same object or a new one.
    group.m_pChannels = {c1, memory};

    auto copy = group.copyWithZone();
    EXPECT_EQ(copy->m_nFavorID, 5);
    EXPECT_EQ(copy->m_nType, 2);
    EXPECT_EQ(copy->m_nWndMod, 4);
    EXPECT_EQ(copy->m_szName, "Night");
    ASSERT_EQ(copy->m_pChannels.size(), 2u);
    EXPECT_EQ(copy->m_pChannels[0], c1);
    EXPECT_NE(copy->m_pChannels[1], memory);
    auto copied = std::dynamic_pointer_cast<WindowMemory>(copy->m_pChannels[1]);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->window, 3);
    EXPECT_EQ(copied->channel, memory->channel);
    // The member lists are separate: adding to the copy leaves the original at two.
    copy->m_pChannels.push_back(channel(2));
    EXPECT_EQ(group.m_pChannels.size(), 2u);
}

// Gives the shared pointer below something real to own and delete.
struct FakeTalker {};

TEST(Talks, RecordsReportTheirStartAndStop)
{
    auto device = std::make_shared<QXDevice>();
    std::vector<std::string> calls;
    TalkInfo talk(device, [&](std::shared_ptr<QXDevice> d, std::shared_ptr<IOSITalker> t) {
        calls.push_back(std::string("start ") + (d == device ? "device" : "?") + (t ? " talker" : " none"));
    });
    EXPECT_EQ(talk.nChannelID, -2);
    EXPECT_EQ(talk.nWinIndex, -1);
    EXPECT_FALSE(talk.mStopFlag);
    EXPECT_FALSE(talk.isTalkToChannel);
    EXPECT_EQ(talk.getDevice(), device);
    talk.startCallBack(nullptr);
    // A talker of the talk component (only its pointer travels here).
    auto talker = std::shared_ptr<IOSITalker>(std::make_shared<FakeTalker>(), reinterpret_cast<IOSITalker*>(1));
    talk.stopCallBack(talker);  // no stop callback: the talker is kept all the same
    EXPECT_EQ(talk.getTalker(), talker);
    talk.mStopResult = [&](std::shared_ptr<QXDevice>, std::shared_ptr<IOSITalker> t) {
        calls.push_back(t ? "stop talker" : "stop none");
    };
    talk.stopCallBack(nullptr);
    // Two entries for three calls: the first stop came before mStopResult was set, so it stored
    // the talker and reported nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"start device none", "stop none"}));

    auto door = std::make_shared<MMDevice>();
    MMTalkInfo doorTalk(door, nullptr);
    EXPECT_EQ(doorTalk.nChannelID, -2);
    EXPECT_EQ(doorTalk.nWinIndex, -1);
    doorTalk.startCallBack(nullptr);  // no callback: nothing called
    EXPECT_EQ(doorTalk.getDevice(), door);
}

TEST(ZeroChannels, SecondGroupOfSixteen)
{
    auto c = channel(-2);
    c->m_nZeroChannelSize = 16;
    // ~n equals -n - 1, which turns the channel numbers -1, -2 into the group indexes 0, 1. With
    // 16 pictures a group, index 1 begins at 16 * 1 = 16.
    const int k = ~c->m_nChannel;
    EXPECT_EQ(k, 1);
    EXPECT_EQ(c->m_nZeroChannelSize * k, 16);
}

}  // namespace
}  // namespace talvo::app::test

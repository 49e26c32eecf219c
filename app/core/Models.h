// The app's records: the device base `MMDevice` with the camera-mode device
// `QXDevice` and the door-station device `DoorDevice`, channels, talks,
// events of both modes, favourite groups, alarm outputs, e-map markers,
// downloads, the playback period of a push event and the time record
// `AVTime`. Members are public, named as the screens and the device
// database use them; fixed-size text fields cut what is written to fit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/AppText.h"
#include "platform/foundation/Value.h"

namespace Talvo::Mobile::Talk {
class IOSITalker;
}

namespace talvo::app {

// The talk component's talker (components/talk/Talker.h).
using Talvo::Mobile::Talk::IOSITalker;

class QXChannel;
class QXDevice;

// Local wall-clock time of events, downloads and push playback.
struct AVTime {
    int32_t nYear = 0;
    int32_t nMonth = 0;
    int32_t nDay = 0;
    int32_t nHour = 0;
    int32_t nMinute = 0;
    int32_t nSecond = 0;
    int32_t nMillisecond = 0;
    friend bool operator==(const AVTime&, const AVTime&) = default;
};
static_assert(sizeof(AVTime) == 28, "AVTime is seven 32-bit integers");

// A setting of the app's defaults ("Defaults.plist" of the bundle) as text;
// empty when the file or the key is missing.
std::string appDefault(std::string_view key);

// A new identifier for a device entry: 36 upper-case characters.
std::string gen_uuid();

// A member of a favourite group: a channel (shared by a copied group) or a
// window memory of the live grid (copied with the group).
class FavorMember : public std::enable_shared_from_this<FavorMember> {
public:
    virtual ~FavorMember() = default;
    // What a copy of the group holds in this member's place.
    virtual std::shared_ptr<FavorMember> memberForCopy() { return shared_from_this(); }
    // The channel the member stands for (nullptr when none).
    virtual const QXChannel* memberChannel() const { return nullptr; }
};

// The base of the device entries of both modes.
class MMDevice {
public:
    // Port 37777, an empty address, the default user and password of the
    // app's defaults, a fresh identifier.
    MMDevice();
    virtual ~MMDevice() = default;
    // A new entry of the same class with its own identifier, carrying the
    // port, address kind, address, name, password and user.
    std::shared_ptr<MMDevice> copyWithZone() const;

    std::string m_szUUID;
    int32_t m_nDeviceID = 0;
    std::string m_szDeviceName;  // empty: no name
    std::string m_szIP;
    int32_t m_nPort = 37777;
    std::string m_szUser;
    std::string m_szPassword;
    bool m_bPushNotify = false;
    int32_t m_ddnsType = 0;
    std::string m_szSubscribeTime;  // empty: not subscribed

protected:
    virtual std::shared_ptr<MMDevice> makeSameClass() const { return std::make_shared<MMDevice>(); }
};

class QXDevice : public MMDevice {
public:
    QXDevice();
    // The first channel with that number (nullptr when none).
    std::shared_ptr<QXChannel> channelWithID(int channel) const;

    int m_deviceType = 0;
    int m_nPeriod = 0;
    // Multi-picture channels first (-1, -2, ...), then 0 to n-1.
    std::vector<std::shared_ptr<QXChannel>> m_Channels;
    // The subscribed alarm list as JSON gives it (an array), nil when none.
    platform::foundation::Value m_arraySubscribes;
    int m_emPushType = 0;
    std::vector<std::shared_ptr<class QXAlarmout>> m_arrayAlarmout;
    uint64_t m_nAnalogChnNum = 0;
    int m_emPreviewStream = 1;
    int m_emPlaybackStream = 1;
    bool m_bAllselected = false;
    bool m_bSupportZeroChannel = false;
    bool m_bVTO = false;

protected:
    std::shared_ptr<MMDevice> makeSameClass() const override { return std::make_shared<QXDevice>(); }
};

class QXChannel : public FavorMember {
public:
    const QXChannel* memberChannel() const override { return this; }

    int32_t m_nID = 0;
    std::shared_ptr<QXDevice> m_pDevice;
    std::shared_ptr<QXDevice> m_pPreDevice;
    FixedText<80> m_szName;
    int32_t m_nChannel = 0;
    bool m_bFavor = false;
    bool m_bSelected = false;
    int32_t m_nZeroChannelSize = 0;
    int32_t m_bHaveVto = 0;
};

class DoorDevice : public MMDevice {
public:
    // The defaults of a new door-station entry: the next free automatic
    // name, the default user with an empty password, port 37777, push on.
    void resetOrigionInfo();
    // The first n from 1 whose name "DeviceNN" no door device bears.
    int autoNameIndex() const;
    // Whether a door device of the door-station list bears the name.
    bool searchFreeIndex(const std::string& name) const;
    void copyNewDevice(const DoorDevice& other);

    bool m_sound = false;
    int32_t mIndex = 0;  // a slot number kept for callers; not stored

protected:
    std::shared_ptr<MMDevice> makeSameClass() const override { return std::make_shared<DoorDevice>(); }
};

class DoorEvent;  // app/door/DoorEvent.h

// The door-station mode's data: its device list and its event list (newest
// first), both filled by that mode.
class DoorDataCenter {
public:
    static DoorDataCenter& shareInstance();
    std::vector<std::shared_ptr<DoorDevice>>& doorDevices() { return m_doorDevices; }
    std::vector<std::shared_ptr<DoorEvent>>& doorEvents() { return m_doorEvents; }

private:
    std::vector<std::shared_ptr<DoorDevice>> m_doorDevices;
    std::vector<std::shared_ptr<DoorEvent>> m_doorEvents;
};

// One two-way talk: its device, talker, callbacks and state.
template <class Device>
class TalkRecord {
public:
    using Result = std::function<void(std::shared_ptr<Device>, std::shared_ptr<IOSITalker>)>;
    TalkRecord(std::shared_ptr<Device> device, Result startResult)
        : mDevice(std::move(device)),
          mStartResult(std::move(startResult))
    {}
    const std::shared_ptr<Device>& getDevice() const { return mDevice; }
    const std::shared_ptr<IOSITalker>& getTalker() const { return mTalker; }
    void startCallBack(std::shared_ptr<IOSITalker> talker)
    {
        mTalker = std::move(talker);
        if (mStartResult) mStartResult(mDevice, mTalker);
    }
    void stopCallBack(std::shared_ptr<IOSITalker> talker)
    {
        mTalker = std::move(talker);
        if (mStopResult) mStopResult(mDevice, mTalker);
    }

    std::shared_ptr<Device> mDevice;
    Result mStartResult;
    std::shared_ptr<IOSITalker> mTalker;
    bool mStopFlag = false;
    bool isTalkToChannel = false;
    int32_t nChannelID = -2;
    int32_t nWinIndex = -1;
    Result mStopResult;
    std::string mDeviceID;
};

class TalkInfo : public TalkRecord<QXDevice> {
public:
    using TalkRecord::TalkRecord;
};

class MMTalkInfo : public TalkRecord<MMDevice> {
public:
    using TalkRecord::TalkRecord;
};

// A camera-mode push event.
class QXEvent {
public:
    // Fills the record from "yyyy-MM-dd HH:mm:ss", field by field while the
    // values are in range; shorter texts change nothing.
    static void string(std::string_view text, AVTime* time);

    int m_nEventID = 0;
    std::shared_ptr<QXDevice> m_pDevice;
    int m_nChannel = 0;
    FixedText<32> m_szType;
    bool m_bChecked = false;
    AVTime m_stTime;
    FixedText<128> m_szCallID;
};

// A door-station-mode event.
class MMEvent {
public:
    static void string(std::string_view text, AVTime* time) { QXEvent::string(text, time); }

    AVTime m_stTime;
    int m_nEventID = 0;
    std::shared_ptr<MMDevice> m_pDevice;
    int m_nChannel = 0;
    std::string m_szType;
    bool m_bChecked = false;
};

// A named group of channels or window memories.
class QXMultiFavor {
public:
    // A new group with the same number, kind, layout and name; its members in
    // the same order, channels shared and window memories copied.
    std::shared_ptr<QXMultiFavor> copyWithZone() const;

    std::vector<std::shared_ptr<FavorMember>> m_pChannels;
    FixedText<80> m_szName;
    int m_nFavorID = 0;
    int m_nWndMod = 0;
    int m_nType = 0;  // 0 channel group, 1 saved view, 2 window memory
};

class QXAlarmout {
public:
    int m_nID = 0;
    std::shared_ptr<QXDevice> m_pDevice;
    FixedText<80> m_szName;
    int m_nChannel = 0;
    int m_nState = 0;
};

class QXEmapChannel {
public:
    bool m_nSelected() const { return m_selected; }
    void setM_nSelected(bool selected) { m_selected = selected; }

    double dx = 0;
    double dy = 0;
    std::shared_ptr<QXDevice> pDevice;
    int nChannel = 0;

private:
    bool m_selected = false;
};

class QXDownloadVideo {
public:
    int m_nID = 0;
    std::shared_ptr<QXDevice> m_pDevice;
    int m_nChannel = 0;
    AVTime m_stuStartTime;
    AVTime m_stuEndTime;
    int m_nDownloadStatus = 0;
    FixedText<256> m_szFilePath;
    // The running download's handle and its progress; never stored.
    int64_t m_hDownload = 0;
    int m_nDownloadPos = 0;
};

class QXPushPlayBackTime {
public:
    AVTime beginAVTime;
    AVTime endAVTime;
};

}  // namespace talvo::app

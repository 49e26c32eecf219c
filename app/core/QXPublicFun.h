// Functions the screens share: time conversions, the playback period and
// channel of a push event, favourite checks, the texts of login error codes
// and short tips, text checks and cuts, button factories, the snapshot
// sound, the tick count and the free disk space. With them the app core's
// lock, `QXMutex`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/Models.h"
#include "netsdk/include/qxnetsdk.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {
class Image;
class View;
}  // namespace talvo::platform::ui

namespace Talvo::Mobile {
class Camera;
class TimeInfo;
}  // namespace Talvo::Mobile

struct TagLoginDeviceInfo;

namespace talvo::app {

class QXPublicFun {
public:
    // Calendar times of the player component: from the app's record (the
    // milliseconds dropped), from an instant (seconds since 1970, or a
    // platform date) in the local zone.
    static std::shared_ptr<Talvo::Mobile::TimeInfo> timeInfoConvertFromAVTime(const AVTime& time);
    static std::shared_ptr<Talvo::Mobile::TimeInfo> timeInfoConvertFromNSTime(double secondsSince1970);
    static std::shared_ptr<Talvo::Mobile::TimeInfo> timeInfoConvertFromNSDate(platform::foundation::Date date);
    static std::unique_ptr<NET_TIME> netTimeConvertFromTimeInfo(const Talvo::Mobile::TimeInfo& time);
    // The local wall-clock time as seconds since 1970; 0 for fields that
    // name no date (month 13, a negative field).
    static double nsTimeConvertFromTimeInfo(const Talvo::Mobile::TimeInfo& time);
    // The first device of the settings store's list whose identifier is the
    // description's device id (main thread).
    static std::shared_ptr<QXDevice> getDeviceByInfo(const TagLoginDeviceInfo& info);
    // Calls `completion` on the calling thread with the name of the camera's
    // device ("unkown" when it is not in the list) and of its channel
    // ("unknown" when there is none). A camera without a login description
    // (or none) counts as an empty description.
    using NameInfoCompletion = std::function<void(const std::string& deviceName, const std::string& channelName)>;
    static void getDeviceNameInfo(const NameInfoCompletion& completion, const Talvo::Mobile::Camera* camera);
    // The local time of day, "HH:mm:ss".
    static std::string stringBeginWithHourOfTime(double secondsSince1970);
    static std::unique_ptr<NET_TIME> netTimeConvertFromAVtime(const AVTime& time);
    // The local wall-clock time as seconds since 1970; 0 for a time that
    // names no date (month 13) and for none.
    static double nsTimeConvertFromNetTime(const NET_TIME* time);
    // Milliseconds of the process's clock ticks. The clock is unsigned: take
    // the difference of two readings as a signed number.
    static uint64_t getTickCount();
    // The event's playback period: the settings store's `emPushTime` (2, 4,
    // 8, 16; anything else 15 s) around the event, kept within its day.
    static std::shared_ptr<QXPushPlayBackTime> pushPlayBackTime(const QXEvent& event);
    // The event's channel (marking it read), else the device's last channel;
    // without an event a tip and nullptr.
    static std::shared_ptr<QXChannel> getPushPlayChannel(const std::shared_ptr<QXEvent>& event);
    static bool isFavoritedChannel(const QXChannel& channel, const QXMultiFavor& group);
    // The user text of a login error code.
    static std::string getErrDescription(int64_t code);
    // A failure's text followed by its cause ("text: cause"); the text alone
    // when the cause is empty, nothing when the text is.
    static std::string failureWithCause(const std::string& text, const std::string& cause);
    // A one-second tip (texts that are empty show nothing).
    static void showMsg(const std::string& text);
    // The tip 0.4 s later, from any thread.
    static void showMsgTip(const std::string& text);
    static bool illegalCharacterInString(std::string_view text);
    // The text without the characters outside the ranges the push service
    // takes (emoji, accented letters above U+00BE and others).
    static std::string disableEmojiInString(std::string_view text);
    // The text without its last whole characters until its UTF-8 length is
    // at most `length` bytes.
    static std::string subString(std::string_view text, std::size_t length);
    static std::shared_ptr<platform::ui::Button> generateButton();
    static std::shared_ptr<platform::ui::Button> createButton(platform::ui::Rect frame, const std::string& imageNormal,
                                                              const std::string& highlight,
                                                              platform::ui::Control::Action action,
                                                              platform::ui::View* parentView);
    // The frame of button `curNum` of `totalNum` 44-point buttons spread over
    // the bar between its margins.
    static platform::ui::Rect toolBarBtnFrameWithCurNum(long curNum, int64_t totalNum, float margin, float barWidth);
    static std::shared_ptr<platform::ui::Image> scaleImage(const platform::ui::Image& image, float scale);
    static void playSnapShotSound();
    // Free bytes of the home folder's file system (0 when it cannot be asked).
    static int64_t freeDiskSpace();
};

// The app core's lock (not recursive).
class QXMutex {
public:
    void Lock() { condition_.lock(); }
    void Unlock() { condition_.unlock(); }

private:
    // The lock of the platform's condition object; nothing waits on it.
    std::mutex condition_;
};

}  // namespace talvo::app

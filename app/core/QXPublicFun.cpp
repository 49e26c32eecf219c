/*
 * Converts times between the app's, the player's and the network library's records, works out what
 * to play for a push event, words errors and tips, and builds buttons and images for the screens.
 * The conversions either copy the fields one by one or pass through the platform's calendar and
 * date formatter. Delayed tips and the missing-event tip end in the one function that shows a
 * text. The device list and the push period are read from the shared settings store at each call;
 * the only state kept here is the snapshot sound's player, made on first use under its own lock.
 */
#include "app/core/MainThread.h"
#include "app/core/QXPublicFun.h"

#include <sys/times.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "app/core/Camera2Channel.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "components/player/PlatformCamera.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// The last second of a day is therefore 86399, which is 23:59:59.
constexpr int kDaySeconds = 86400;

// Seconds on each side of the event, so the window is up to twice as long: setting 4 gives 60, a
// window of 120 seconds.
int pushPeriod(int pushTime)
{
    switch (pushTime) {
    case 2: return 30;
    case 4: return 60;
    case 8: return 120;
    case 16: return 300;
    default: return 15;
    }
}

// Writes only the clock fields and leaves the date alone. Expects 0 to 86399: 3725 gives hour 1,
// minute 62 % 60 = 2 and second 5.
void setClock(AVTime& t, int seconds)
{
    t.nHour = seconds / 3600;
    t.nMinute = seconds / 60 % 60;
    t.nSecond = seconds % 60;
}

// Inclusive code point ranges. The highest ends at U+FFEF, so everything beyond the basic plane,
// where most emoji lie, is refused; so are the tab and U+007F, while line breaks are let through
// by name.
bool allowedInPushText(char32_t c)
{
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xBE) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x80 && c <= 0x9F) || (c >= 0x2000 && c <= 0x201F) || c == '\r' || c == '\n';
}

// The snapshot sound: one player for the run, made on the first sound.
struct SnapshotSound {
    // Guards both fields below, which the reset hook also writes.
    std::mutex mutex;
    // Records the attempt, not its success: when the sound could not be loaded it stays true with
    // no player, and the file is not looked for again until a reset.
    bool made = false;
    std::shared_ptr<fd::AudioPlayer> player;
};

SnapshotSound& snapshotSound()
{
    // Made once, even with several threads arriving together, so the hook is registered once. The
    // object is never deleted, because the hook keeps a bare pointer to it.
    static SnapshotSound* sound = [] {
        auto* s = new SnapshotSound();
        fd::Platform::addResetHook([s] {
            std::lock_guard lk(s->mutex);
            s->made = false;
            s->player.reset();
        });
        return s;
    }();
    return *sound;
}

}  // namespace

std::shared_ptr<Talvo::Mobile::TimeInfo> QXPublicFun::timeInfoConvertFromAVTime(const AVTime& time)
{
    auto t = std::make_shared<Talvo::Mobile::TimeInfo>();
    t->year = time.nYear;
    t->month = time.nMonth;
    t->day = time.nDay;
    t->hour = time.nHour;
    t->minute = time.nMinute;
    t->second = time.nSecond;
    return t;
}

std::shared_ptr<Talvo::Mobile::TimeInfo> QXPublicFun::timeInfoConvertFromNSTime(double secondsSince1970)
{
    return timeInfoConvertFromNSDate(fd::Date{secondsSince1970});
}

std::shared_ptr<Talvo::Mobile::TimeInfo> QXPublicFun::timeInfoConvertFromNSDate(fd::Date date)
{
    const fd::DateComponents c = fd::Calendar::components(date);
    auto t = std::make_shared<Talvo::Mobile::TimeInfo>();
    t->year = c.year;
    t->month = c.month;
    t->day = c.day;
    t->hour = c.hour;
    t->minute = c.minute;
    t->second = c.second;
    return t;
}

// Fields are cast without a range check: -1 becomes 4294967295.
std::unique_ptr<NET_TIME> QXPublicFun::netTimeConvertFromTimeInfo(const Talvo::Mobile::TimeInfo& time)
{
    auto t = std::make_unique<NET_TIME>();
    t->dwYear = static_cast<uint32_t>(time.year);
    t->dwMonth = static_cast<uint32_t>(time.month);
    t->dwDay = static_cast<uint32_t>(time.day);
    t->dwHour = static_cast<uint32_t>(time.hour);
    t->dwMinute = static_cast<uint32_t>(time.minute);
    t->dwSecond = static_cast<uint32_t>(time.second);
    return t;
}

double QXPublicFun::nsTimeConvertFromTimeInfo(const Talvo::Mobile::TimeInfo& time)
{
    // The fields as unsigned numbers: a negative one becomes a number no
    // date has, and the text does not parse.
    auto u = [](int v) { return static_cast<unsigned long>(static_cast<long>(v)); };
    // Large enough for the worst case: six 64-bit numbers of 20 digits, five separators and the
    // end mark take 126 bytes.
    char text[160];
    std::snprintf(text, sizeof text, "%lu-%02lu-%02lu %02lu:%02lu:%02lu", u(time.year), u(time.month), u(time.day),
                  u(time.hour), u(time.minute), u(time.second));
    auto date = fd::DateFormatter("yyyy-MM-dd HH:mm:ss").parse(text);
    // The instant 1970-01-01 00:00:00 UTC also gives 0, so a caller cannot tell it from a failed
    // parse.
    return date ? date->since1970 : 0;
}

std::shared_ptr<QXDevice> QXPublicFun::getDeviceByInfo(const TagLoginDeviceInfo& info)
{
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_)
        if (device && device->m_szUUID == info.strDeviceID) return device;
    return nullptr;
}

void QXPublicFun::getDeviceNameInfo(const NameInfoCompletion& completion, const Talvo::Mobile::Camera* camera)
{
    TagLoginDeviceInfo info;
    // The cast gives null both for a null camera and for one of another kind, so this one test
    // covers the two cases and leaves `info` at its defaults.
    if (const auto* direct = dynamic_cast<const Talvo::Mobile::DirectBaseCamera*>(camera)) info = direct->loginDeviceInfo;
    const auto device = getDeviceByInfo(info);
    const std::string deviceName = device ? device->m_szDeviceName : std::string("unkown");
    // Found from the camera itself and not through the device, so either name can be known while
    // the other falls back.
    const auto channel = Camera2Channel::camera2channel(camera);
    const std::string channelName = channel ? channel->m_szName.str() : std::string("unknown");
    if (completion) completion(deviceName, channelName);
}

std::string QXPublicFun::stringBeginWithHourOfTime(double secondsSince1970)
{
    return fd::DateFormatter("HH:mm:ss").format(fd::Date{secondsSince1970});
}

std::unique_ptr<NET_TIME> QXPublicFun::netTimeConvertFromAVtime(const AVTime& time)
{
    auto t = std::make_unique<NET_TIME>();
    t->dwYear = static_cast<uint32_t>(time.nYear);
    t->dwMonth = static_cast<uint32_t>(time.nMonth);
    t->dwDay = static_cast<uint32_t>(time.nDay);
    t->dwHour = static_cast<uint32_t>(time.nHour);
    t->dwMinute = static_cast<uint32_t>(time.nMinute);
    t->dwSecond = static_cast<uint32_t>(time.nSecond);
    return t;
}

double QXPublicFun::nsTimeConvertFromNetTime(const NET_TIME* time)
{
    if (!time) return 0;
    char text[96];
    // The casts to int undo the unsigned storage: a field of 4294967295 prints as -1, not as a
    // ten-digit number.
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", static_cast<int>(time->dwYear),
                  static_cast<int>(time->dwMonth), static_cast<int>(time->dwDay), static_cast<int>(time->dwHour),
                  static_cast<int>(time->dwMinute), static_cast<int>(time->dwSecond));
    auto date = fd::DateFormatter("yyyy-MM-dd HH:mm:ss").parse(text);
    return date ? date->since1970 : 0;
}

uint64_t QXPublicFun::getTickCount()
{
    struct tms buffer;
    // Only the return value counts, the ticks elapsed since an arbitrary moment; the CPU times put
    // into `buffer` are not used.
    auto ticks = static_cast<uint64_t>(times(&buffer));
    long perSecond = sysconf(_SC_CLK_TCK);
    // `sysconf` gives -1 on failure, which as an unsigned divisor would be huge and make the
    // result 0.
    if (perSecond <= 0) perSecond = 100;
    // Multiplying first keeps fractions of a second: 5 ticks at 100 per second give 50, where
    // dividing first would give 0.
    return ticks * 1000 / static_cast<uint64_t>(perSecond);
}

std::shared_ptr<QXPushPlayBackTime> QXPublicFun::pushPlayBackTime(const QXEvent& event)
{
    const int period = pushPeriod(QXConfigration::shareInstance().emPushTime());
    const int t = event.m_stTime.nHour * 3600 + event.m_stTime.nMinute * 60 + event.m_stTime.nSecond;
    int begin = t - period;
    // Cut at midnight instead of reaching into the day before: an event at 00:00:10 with a period
    // of 30 gives -20, so playback runs from 00:00:00 to 00:00:40.
    if (begin < 1) begin = 0;
    int end = t + period;
    // Cut at the day's last second: 23:59:50 is 86390, plus 30 is 86420, which becomes 86399.
    if (end > kDaySeconds - 1) end = kDaySeconds - 1;
    auto result = std::make_shared<QXPushPlayBackTime>();
    // The whole record is copied first so that both ends carry the event's date; `setClock` then
    // replaces the hour, minute and second, and must come after the copies.
    result->beginAVTime = event.m_stTime;
    result->endAVTime = event.m_stTime;
    setClock(result->beginAVTime, begin);
    setClock(result->endAVTime, end);
    return result;
}

std::shared_ptr<QXChannel> QXPublicFun::getPushPlayChannel(const std::shared_ptr<QXEvent>& event)
{
    if (!event) {
        showMsg(QXPubfun::DPLocalizedString("common_msg_checkout_event_failed"));
        return nullptr;
    }
    // Set before the lookups, so the event counts as read even when no device or channel is found
    // and nullptr comes back.
    event->m_bChecked = true;
    if (!event->m_pDevice) return nullptr;
    const auto& channels = event->m_pDevice->m_Channels;
    for (const auto& c : channels)
        if (c && c->m_nChannel == event->m_nChannel) return c;
    return channels.empty() ? nullptr : channels.back();
}

bool QXPublicFun::isFavoritedChannel(const QXChannel& channel, const QXMultiFavor& group)
{
    for (const auto& member : group.m_pChannels) {
        // Members that are null or have no channel are skipped. The match is by `m_nID`, not by
        // address, so another object for the same channel counts as well.
        const QXChannel* c = member ? member->memberChannel() : nullptr;
        if (c && c->m_nID == channel.m_nID) return true;
    }
    return false;
}

std::string QXPublicFun::getErrDescription(int64_t code)
{
    // Stays in force for any code not listed below.
    const char* key = "common_connect_failed";
    // Keeps the low 32 bits, so a code that was sign-extended on its way still matches:
    // -2147483627 becomes 0x80000015.
    switch (static_cast<uint32_t>(code)) {
    case 0x80000015:
    case 0x80000018: key = "pb_no_record"; break;
    case 0x80000019:
    case 0x8000017B: key = "common_msg_no_permission"; break;
    case 0x80000064:
    case 0x80000065: key = "common_msg_pwd_modify_login_error"; break;
    case 0x80000066: key = "login_timeout"; break;
    // The main connection could not be made: nothing listens at the address
    // and port (refused) or the host cannot be reached. A device that took
    // the connection and never answered is a time-out, told apart above.
    case 0x8000006B: key = "login_connect_refused"; break;
    case 0x80000067: key = "login_user_logined"; break;
    case 0x80000068: key = "login_user_locked"; break;
    case 0x80000069: key = "login_user_in_black_list"; break;
    case 0x8000006A: key = "login_system_busy"; break;
    case 0x8000006C: key = "common_connect_failed"; break;
    case 0x8000006E: key = "login_out_of_max_con"; break;
    case 0x80000190:
    case 255: key = "common_msg_dev_not_supported"; break;
    default: break;
    }
    return QXPubfun::DPLocalizedString(key);
}

std::string QXPublicFun::failureWithCause(const std::string& text, const std::string& cause)
{
    if (text.empty() || cause.empty()) return text;
    return text + ": " + cause;
}

void QXPublicFun::showMsg(const std::string& text)
{
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

void QXPublicFun::showMsgTip(const std::string& text)
{
    // The text is captured by value at both levels because the caller's string may be gone when
    // the delay ends. An empty text is dropped only then, by `showMsg`.
    auto schedule = [text] { fd::dispatchAfterMain(0.4, [text] { showMsg(text); }); };
    onMainThread(schedule);
}

bool QXPublicFun::illegalCharacterInString(std::string_view text)
{
    return QXPubfun::illegalCharacterInString(text);
}

std::string QXPublicFun::disableEmojiInString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        Utf8Char c = utf8At(text, pos);
        // Undecodable bytes are dropped like refused characters. Nothing is put in their place:
        // "Tür" comes out as "Tr", since U+00FC lies above U+00BE.
        if (c.valid && allowedInPushText(c.code)) out.append(text.substr(pos, c.length));
        pos += c.length;
    }
    return out;
}

std::string QXPublicFun::subString(std::string_view text, std::size_t length)
{
    std::string out(text);
    // Each pass removes at least one byte, so the loop ends even for length 0. With "aé", 3 bytes,
    // and length 2, the step back lands on index 1 and leaves "a", 1 byte: the result may be
    // shorter than the limit.
    while (out.size() > length) {
        // Back to the first byte of the last character (at most three
        // continuation bytes belong to it): the whole character goes, also
        // one beyond the basic plane, of which dropping one UTF-16 unit left
        // half a character that no longer encodes.
        size_t pos = out.size() - 1;
        for (int i = 0; i < 3 && pos > 0 && (static_cast<unsigned char>(out[pos]) & 0xC0) == 0x80; ++i) --pos;
        out.erase(pos);
    }
    return out;
}

std::shared_ptr<ui::Button> QXPublicFun::generateButton()
{
    // The frame is empty, so the caller has to size and place the button. A background image that
    // cannot be found is left out and the title colours still apply.
    auto button = std::make_shared<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
    button->setTitleColor(HexColor::common_button_text22_black(), ui::kControlStateNormal);
    button->setTitleColor(HexColor::common_button_text22_white(), ui::kControlStateHighlighted);
    if (auto normal = ui::Image::imageNamed("common_body_button_n"))
        button->setBackgroundImage(normal->stretchableImageWithLeftCapWidth(10, 10), ui::kControlStateNormal);
    if (auto highlighted = ui::Image::imageNamed("common_body_button_h"))
        button->setBackgroundImage(highlighted->stretchableImageWithLeftCapWidth(10, 10), ui::kControlStateHighlighted);
    button->setExclusiveTouch(true);
    return button;
}

std::shared_ptr<ui::Button> QXPublicFun::createButton(ui::Rect frame, const std::string& imageNormal,
                                                      const std::string& highlight, ui::Control::Action action,
                                                      ui::View* parentView)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setImage(ui::Image::imageNamed(imageNormal), ui::kControlStateNormal);
    auto highlighted = ui::Image::imageNamed(highlight);
    button->setImage(highlighted, ui::kControlStateHighlighted);
    // The pressed image serves the selected state too, so a button switched on looks as if held
    // down.
    button->setImage(highlighted, ui::kControlStateSelected);
    // Lifting the finger outside the button also fires the action, so sliding off does not cancel
    // a press.
    if (action) button->addTarget(std::move(action), ui::kControlEventTouchUpInside | ui::kControlEventTouchUpOutside);
    if (parentView) parentView->addSubview(button);
    return button;
}

ui::Rect QXPublicFun::toolBarBtnFrameWithCurNum(long curNum, int64_t totalNum, float margin, float barWidth)
{
    constexpr double kSide = 44;
    // What the margins and buttons leave over is shared out in whole points. A 320 bar with margin
    // 10 and 5 buttons leaves 320 - 240 = 80, a gap of 20. When the buttons do not fit, the gap is
    // negative and they overlap: a 200 bar gives -10.
    double gap = 0;
    // One button (or none) has no gaps: it sits at the margin.
    if (totalNum > 1)
        gap = std::trunc((barWidth - (2.0 * margin + static_cast<double>(totalNum) * kSide)) /
                         static_cast<double>(totalNum - 1));
    // `curNum` counts from 0: in the 320 bar above, button 2 starts at 2 * 64 + 10 = 138.
    double x = static_cast<double>(curNum) * (gap + kSide) + margin;
    return ui::Rect{x, 1, kSide, kSide};
}

std::shared_ptr<ui::Image> QXPublicFun::scaleImage(const ui::Image& image, float scale)
{
    ui::Size size{image.size().width * scale, image.size().height * scale};
    // A context scale of 1 makes one point one pixel, whatever the screen: an image of 200 by 100
    // points at scale 0.5 becomes 100 by 50 pixels. The context is not opaque, so transparent
    // areas survive.
    ui::ImageContext context(size, false, 1);
    context.context().drawImage(image, ui::Rect{0, 0, size.width, size.height});
    return context.image();
}

void QXPublicFun::playSnapShotSound()
{
    // The platform offers no multi-route category; play-and-record stands in
    // for it on the old systems.
    auto category =
        fd::Device::systemVersionNumber() > 6.9 ? fd::AudioCategory::Ambient : fd::AudioCategory::PlayAndRecord;
    fd::AudioSession::shared().setCategory(category, fd::kAudioCategoryOptionDefaultToSpeaker);
    auto& sound = snapshotSound();
    std::shared_ptr<fd::AudioPlayer> player;
    {
        // The lock covers only making and fetching the player. The local copy keeps it alive if a
        // reset drops the shared one meanwhile, and playing happens outside the lock.
        std::lock_guard lk(sound.mutex);
        if (!sound.made) {
            sound.made = true;
            if (auto path = fd::Bundle::main().pathForResource("capture", "wav"))
                sound.player = fd::AudioPlayer::withContentsOfFile(*path);
        }
        player = sound.player;
    }
    if (player) player->play();
}

int64_t QXPublicFun::freeDiskSpace()
{
    auto attributes = fd::FileManager::defaultManager().attributesOfFileSystem(fd::homeDirectory());
    // A full disk and a failed query both give 0, so a caller cannot tell them apart.
    return attributes ? static_cast<int64_t>(attributes->freeSize) : 0;
}

}  // namespace talvo::app

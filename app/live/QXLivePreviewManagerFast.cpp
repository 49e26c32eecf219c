// The manager's fast playback: the device's recording of the last seconds
// before the picture shown replays in the selected window itself, behind
// the live camera kept as the window's partner, and the window returns to
// live video afterwards. The search runs on the waiting overlay's worker;
// every grid request is made on the main thread.
#include <cstring>
#include <memory>
#include <string>

#include "app/core/MMPublicFun.h"
#include "app/core/MainThread.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/login/LoginManager.h"
#include "components/player/PlatformCamera.h"
#include "components/player/RecordQueryTurn.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::DirectBaseCamera;
using Talvo::Mobile::DirectPBCamera;
using Talvo::Mobile::DirectRTCamera;
using Talvo::Mobile::TimeInfo;

namespace {

// The key's text (and, after it, the cause when one is known) as a tip
// after 1 s.
void fastTipLater(const std::string& key, const std::string& cause = {})
{
    fd::dispatchAfterMain(1.0, [key, cause] {
        const std::string text = QXPublicFun::failureWithCause(QXPubfun::DPLocalizedString(key), cause);
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
    });
}

}  // namespace

void QXLivePreviewManager::switchFastPlayback()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    const int w = grid->getSelectedWindowIndex();
    auto camera = grid->getCamera(w);
    if (!camera) return;
    if (!std::dynamic_pointer_cast<DirectRTCamera>(camera)) {
        closeFastPlayback(w);
        return;
    }
    if (!currentWindowPlaying()) return;
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak] {
            if (auto self = weak.lock()) self->fastPlayExe();
        },
        true, nullptr);
}

void QXLivePreviewManager::fastPlayExe()
{
    int w = -1;
    std::shared_ptr<TimeInfo> t;
    onMainThreadAndWait([&] {
        if (auto* grid = m_playWindow.get()) {
            w = grid->getSelectedWindowIndex();
            t = grid->getCurTime(w);
        }
    });
    std::string reason;
    const int r = queryRecordByTime(t.get(), &reason);
    if (r == 1 || r == 2) {
        std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
        auto start = [weak, t, w, r] {
            if (auto self = weak.lock()) self->fastPlaybackFromTime_at_streamType(t.get(), w, r);
        };
        onMainThread(start);
    } else if (r == 0) {
        fastTipLater("pb_no_record");
    } else {
        // The login's failure says why (wrong password, refused, time-out...).
        fastTipLater("local_file_play_failed", reason);
    }
}

int QXLivePreviewManager::queryRecordByTime(const TimeInfo* time, std::string* reason)
{
    if (!time) return 0;
    const double x = time->toSeconds();
    // What the search needs of the grid and the device list, read on the
    // main thread, whose they are.
    std::shared_ptr<DirectBaseCamera> camera;
    std::shared_ptr<QXDevice> device;
    onMainThreadAndWait([&] {
        if (auto* grid = m_playWindow.get())
            camera = std::dynamic_pointer_cast<DirectBaseCamera>(grid->getCamera(grid->getSelectedWindowIndex()));
        if (camera) device = QXPublicFun::getDeviceByInfo(camera->loginDeviceInfo);
    });
    if (!camera) return 0;
    if (!device) return -1;
    const int span = QXConfigration::shareInstance().nFastPlayBackTime();
    int answer = -1;
    MMPublicFun::getDeviceLoginHandle(
        *device, true,
        [&](LoginHandle* handle) {
            const int64_t h = handle ? handle->handle : 0;
            int32_t m = camera->streamType == 2 ? 1 : 2;
            int32_t count = 0;
            for (int attempt = 0; attempt < 2; ++attempt) {
                auto start = QXPublicFun::netTimeConvertFromTimeInfo(
                    *QXPublicFun::timeInfoConvertFromNSTime(x - static_cast<double>(span)));
                auto end = QXPublicFun::netTimeConvertFromTimeInfo(*QXPublicFun::timeInfoConvertFromNSTime(x));
                NET_RECORDFILE_INFO info;
                std::memset(&info, 0, sizeof info);
                count = 0;
                BOOL ok = 0;
                // In the device's record query turn, with the stream mode set
                // in it: a playback start of another window on the recorder
                // meanwhile refused this search or had its stream mode changed.
                Talvo::Mobile::inRecordQueryTurn(h, [&] {
                    CLIENT_SetDeviceMode(h, QX_RECORD_STREAM_TYPE, &m);
                    ok = CLIENT_QueryRecordFile(h, camera->channel, 0, start.get(), end.get(), nullptr, &info,
                                                static_cast<int32_t>(sizeof info), &count, 5000, 0);
                });
                if (ok && count > 0) {
                    answer = m;
                    return;
                }
                if (count >= 0) m = m == 1 ? 2 : 1;
            }
            answer = count > 0 ? m : 0;
        },
        [reason](const std::string& text) {
            if (reason) *reason = text;
        });
    return answer;
}

bool QXLivePreviewManager::fastPlaybackFromTime_at_streamType(const TimeInfo* time, int w, int streamType)
{
    if (!time) return false;
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    const auto x = static_cast<int64_t>(time->toSeconds());
    auto live = std::dynamic_pointer_cast<DirectBaseCamera>(grid->getCamera(w));
    DirectPBCamera camera;
    if (live) {
        camera.loginDeviceInfo = live->loginDeviceInfo;
        camera.channel = live->channel;
    }
    camera.streamType = streamType;
    camera.startTime = x - QXConfigration::shareInstance().nFastPlayBackTime();
    camera.endTime = x;
    const fd::DateFormatter clock("HH:mm:ss");
    m_replayCaptions[w] = QXPubfun::DPLocalizedString("preview_replay") + " " +
                          clock.format(fd::Date{static_cast<double>(camera.startTime)}) + "\u2013" +
                          clock.format(fd::Date{static_cast<double>(camera.endTime)});
    grid->removeBrotherCamera(w);
    grid->addBrotherCamera(w, kFastPlaybackIndexBase, &camera);
    grid->switchPlayer(w, true);
    grid->playVideoAsync(w);
    return true;
}

void QXLivePreviewManager::showReplayCaption(int w, bool shown)
{
    auto* grid = m_playWindow.get();
    if (!shown) m_replayCaptions.erase(w);
    if (!grid) return;
    auto it = m_replayCaptions.find(w);
    grid->setWindowCaption(w, it == m_replayCaptions.end() ? std::string() : it->second);
}

void QXLivePreviewManager::closeFastPlayback(int w)
{
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    fd::dispatchAsyncMain([weak, w] {
        auto self = weak.lock();
        auto* grid = self ? self->mPlayWindow() : nullptr;
        if (!grid) return;
        // Only while the window plays back: a second end (the range ran out
        // as the user pressed) would otherwise stop the live video the
        // first one brought back.
        auto camera = grid->getCamera(w);
        if (!camera || std::dynamic_pointer_cast<DirectRTCamera>(camera)) return;
        grid->stopVideoAsync(w);
    });
}

}  // namespace talvo::app

#include "fisheye/Eptz.h"

#include "fisheye/ShowModes.h"
#include "fisheye/SubWindowLayout.h"
#include "fisheye/Tables.h"

using namespace Talvo::Fisheye;

namespace {

// Commands that only report and so leave activeWindow alone.
enum ReportCommand : int32_t { kEptzSetView = 32, kEptzGetView = 33, kEptzHitTest = 34, kEptzGetPosition = 37 };
enum AuxiliaryCommand : int32_t { kEptzCheckWindow = 38, kEptzMapPoints = 39 };
constexpr int32_t kSetViewRotationForm = 3;
constexpr int32_t kFirstUnusedCode = 14;
constexpr int32_t kLastUnusedCode = 31;
constexpr int32_t kMinSpeed = 1;
constexpr int32_t kMaxSpeed = 8;

bool servedMode(int32_t m)
{
    return m == 1 || m == 3 || m == 5 || m == 9 || (m >= 15 && m <= 25) || (m >= 27 && m <= 37) ||
           (m >= 39 && m <= 44);
}

// Commands 1 and 2: a zoom step for the next map pass; in the phone view the
// zoom itself.
int32_t zoom(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (c->param1 < kMinSpeed || c->param1 > kMaxSpeed) return kInvalid;
    const int32_t step = ((8 * c->param1) / 3 - 1) * 512 + 64;
    h->pendingOp = step << 8 | c->cmd;
    markWindow(h, c->window);
    h->zoomRepeat = kZoomRepeat;
    if (h->internalMode == kPhoneViewMode) phoneZoom(h->phone, c->cmd == kEptzZoomIn, c->param1);
    return kOk;
}

// Command 13: turns the overview picture; in the phone view also the view.
int32_t rotateOverview(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (c->param1 < -kRot360 || c->param1 > kRot360) return kInvalid;
    const bool phone = h->internalMode == kPhoneViewMode;
    if (!phone && layoutOf(h).windows[c->window].subMode != kSubCircle) return kNotServed;
    int32_t r = h->viewRotation + c->param1;
    if (r >= kRot360) r -= kRot360;
    if (r <= -kRot360) r += kRot360;
    h->viewRotation = r;
    const RotationQ14 q = rotationOf(r);
    h->viewRotSin = q.sin;
    h->viewRotCos = q.cos;
    invalidateWindow(h, c->window);
    h->pendingOp = 0;
    h->zoomRepeat = 0;
    if (phone) phoneTurn(h->phone, c->param1);
    return kOk;
}

// Handlers by command code. The other commands (tilt, pan, turn steps, stop,
// views by point, restore, home, view set and query, hit test, point
// conversion) join this table with the region-view maps; until then they are
// not served.
constexpr EptzHandler kHandlers[kLastEptzCommand + 1] = {
    nullptr, zoom, zoom, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    rotateOverview,
};

}  // namespace

extern "C" int32_t Fisheye_EptzUpdate(void* handle, FISHEYE_EPtzParam* c)
{
    if (handle == nullptr || c == nullptr) return kNullPointer;
    ParaInstance* h = validHandle(handle);
    const int32_t cmd = c->cmd;
    const bool auxiliary = cmd == kEptzCheckWindow || cmd == kEptzMapPoints;
    if (auxiliary && h != nullptr && h->createParam->mode != kCreateWithAux) return kOk;
    const bool setUp = h != nullptr && h->configured != 0 && h->optParam->showMode != 0 && h->optParam->mountType != 0 &&
                       c->window >= 0 && c->window < layoutOf(h).windowCount;
    if (auxiliary) {
        if (!setUp) return kNotServed;
    } else {
        if (!setUp || cmd < 1 || cmd > kLastEptzCommand) return kInvalid;
        if (!servedMode(h->internalMode)) return kNotServed;
        const bool reports = cmd == kEptzGetView || cmd == kEptzHitTest || cmd == kEptzGetPosition ||
                             (cmd == kEptzSetView && c->param1 == kSetViewRotationForm);
        if (!reports) h->activeWindow = static_cast<int16_t>(c->window);
        h->views[c->window].touched = 1;
    }
    if (cmd >= kFirstUnusedCode && cmd <= kLastUnusedCode) return kInvalid;
    const EptzHandler handler = kHandlers[cmd];
    if (handler == nullptr) return kNotServed;
    const int32_t r = handler(h, c);
    if (r == kOk && !auxiliary && h->internalMode == kPhoneViewMode) {
        handle_tag* phone = h->phone;
        phone_location_map_shuangxianxing_y(phone, phone->view.width, &phone->view, phone->mapY, phone->mapUV);
    }
    return r;
}

/*
 * Places the region grid over a channel's live video inside a zooming scroll view. SetRegion
 * copies the caller's bytes into the grid, drags change only that copy, save writes it back, and
 * cancel leaves the caller's bytes alone. The toolbar mode goes to both the grid and the scroll
 * view, so a drag either edits cells or scrolls. The preview starts at each appearance and is
 * closed when the page disappears.
 */
#include "app/config/RemoteConfigView/QXRegionEditViewController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/config/RemoteConfigView/ChannelVideo.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/config/RemoteConfigView/QXRegionEditView.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "components/video/PlayWindow.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;
using Talvo::Mobile::PlayWindow;

namespace {

const char* const kToolImages[3] = {"devicemanager_softkey_areaedit", "devicemanager_softkey_areaclear",
                                    "devicemanager_softkey_areamove"};

std::shared_ptr<ui::Image> toolImage(const std::string& name)
{
    return ui::Image::imageNamed(name + ".png");
}

}  // namespace

QXRegionEditViewController::QXRegionEditViewController()
    : m_grid(QXRegionEditView::initWithFrame(ui::Rect(0, 0, kWidth, kHeight)))
{
}

void QXRegionEditViewController::SetRegion(uint8_t (*region)[32])
{
    m_pRegion = region;
    // sizeof takes the grid's whole array, 1024 bytes, whatever rows and columns are shown. A null
    // region leaves the cells as they were and makes save write nothing.
    if (region) std::memcpy(m_grid->pRegionCell, region, sizeof m_grid->pRegionCell);
    m_grid->setNeedsDisplay();
}

void QXRegionEditViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    m_scroll = std::make_shared<ui::ScrollView>(ui::Rect(5, 30, kWidth, kHeight));
    m_scroll->setScrollEnabled(false);
    m_scroll->setBouncesZoom(false);
    m_scroll->setDelegate(this);
    view().setBackgroundColor(HexColor::colour_app_background_n());
    view().addSubview(m_scroll);

    m_combo = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    m_scroll->addSubview(m_combo);
    PlayWindow::doNothing();
    m_playWindow = std::make_shared<PlayWindow>();
    m_playWindow->setWindowFrame(ui::Rect(0, 0, kWidth, kHeight));
    m_playWindow->setUserInteractionEnabled(false);
    m_combo->addSubview(m_playWindow);
    // Added after the video so that it lies on top of it.
    m_combo->addSubview(m_grid);
    if (m_pRegion) std::memcpy(m_grid->pRegionCell, m_pRegion, sizeof m_grid->pRegionCell);
    // The buttons must exist before showMode, which skips missing ones and supplies their normal
    // images. The grid already starts in draw mode, so only the toolbar needs setting.
    buildToolbar();
    showMode(QXRegionEditView::kDraw);
    m_totalScale = 1;

    if (!m_live) m_live = makeChannelVideo();
    PlayWindow& grid = *m_playWindow;
    if (m_live) m_live->attach(grid);
    grid.setSplitMode(1);

    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->cancel();
    });
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->save();
    });
}

void QXRegionEditViewController::buildToolbar()
{
    const double shortSide = screenShortSide(), longSide = screenLongSide();
    editToolbar_ = std::make_shared<ui::ImageView>(ui::Image::imageNamed("common_softkey_bg_n"));
    editToolbar_->setFrame(ui::Rect(0, longSide - 64 - 46, shortSide, 46));
    // The buttons are children of this image view and get no taps while its interaction is off.
    editToolbar_->setUserInteractionEnabled(true);
    view().addSubview(editToolbar_);
    // Spreads three buttons 39 wide with side margins of 16: 3 x 39 + 2 x 16 = 149. On a short
    // side of 320, f is 85 and the buttons start at 16, 140 and 264.
    const int f = int((shortSide - 149) * 0.5);
    const double xs[3] = {16, double(f) + 55, 2.0 * f + 94};
    auto self = weakPage(*this);
    for (int mode = 0; mode < 3; ++mode) {
        auto button = std::make_shared<ui::Button>(ui::Rect(xs[mode], 3, 39, 39), ui::ButtonType::Custom);
        // The tag carries the mode, so one handler body serves the three buttons.
        button->setTag(mode);
        button->setImage(toolImage(std::string(kToolImages[mode]) + "_h"), ui::kControlStateHighlighted);
        button->addTarget(
            [self](ui::Control& control) {
                if (auto page = self()) page->OnSegmentValueChanged(int(control.tag()));
            },
            ui::kControlEventTouchUpInside);
        editToolbar_->addSubview(button);
        toolButton(mode) = button;
    }
}

void QXRegionEditViewController::showMode(int mode)
{
    for (int k = 0; k < 3; ++k)
        if (toolButton(k))
            toolButton(k)->setImage(toolImage(std::string(kToolImages[k]) + (k == mode ? "_h" : "_n")),
                                   ui::kControlStateNormal);
}

void QXRegionEditViewController::OnSegmentValueChanged(int mode)
{
    // The mode indexes the three tool images, so other numbers stop here.
    if (mode < 0 || mode > 2) return;
    showMode(mode);
    m_grid->SwitchMode(mode);
    if (!m_scroll) return;
    const bool move = mode == QXRegionEditView::kMove;
    m_scroll->setScrollEnabled(move);
    // Equal limits of 1 switch pinching off outside move mode. In move mode they are relative to
    // the container's present size, not to its first one.
    m_scroll->setMinimumZoomScale(move ? 0.7 : 1);
    m_scroll->setMaximumZoomScale(move ? 1.3 : 1);
}

void QXRegionEditViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    m_scroll->setZoomScale(1);
    m_scroll->setContentOffset(ui::Point{0, 0});
    m_scroll->setContentSize(m_scroll->bounds().size);
    // Built from zero because a scroll view's bounds origin follows its content offset.
    const ui::Rect b(0, 0, m_scroll->bounds().width(), m_scroll->bounds().height());
    m_combo->setFrame(b);
    m_playWindow->setWindowFrame(b);
    m_grid->setFrame(b);
    m_grid->setNeedsDisplay();
    startPreview();
}

void QXRegionEditViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    // m_live itself is kept, so the next viewWillAppear can start the preview again.
    if (m_live) m_live->closeAll();
}

void QXRegionEditViewController::startPreview()
{
    if (m_live && m_pChannel) m_live->previewWithChannel(m_pChannel);
}

void QXRegionEditViewController::scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View*, double scale)
{
    if (m_grid->m_emMode() != QXRegionEditView::kMove) return;
    const ui::Point offset = scrollView.contentOffset();
    // scale is relative to the size left by the previous pinch, so it is multiplied into the
    // total. A total of 1.5 and a pinch of 1.2 give 1.8, a container of 558 by 468, and limits of
    // 1/1.8 and 3/1.8 that keep the next result between 1 and 3.
    const double total = std::clamp(m_totalScale * scale, 1.0, 3.0);
    // Back at zoom 1 the container has the accumulated size itself.
    scrollView.setMinimumZoomScale(1 / total);
    scrollView.setMaximumZoomScale(3 / total);
    // Zoom 1 always lies within the limits just set, as total is between 1 and 3. Giving the views
    // real frames in place of a scale lets the grid redraw its lines at the new size.
    scrollView.setZoomScale(1);
    // Read before the transform is reset, since a view's frame depends on its transform; the new
    // frame is set only after the reset for the same reason.
    const ui::Point origin = m_combo->frame().origin;
    m_combo->setTransform(ui::AffineTransform::identity());
    m_combo->setFrame(ui::Rect(origin.x, origin.y, total * kWidth, total * kHeight));
    const ui::Rect b(0, 0, total * kWidth, total * kHeight);
    m_playWindow->setWindowFrame(b);
    m_playWindow->setNeedsDisplay();
    m_grid->setFrame(b);
    scrollView.setContentSize(b.size);
    // The offset saved at the start goes back last, once the content size allows for it.
    scrollView.setContentOffset(offset);
    m_grid->setNeedsDisplay();
    m_totalScale = total;
}

void QXRegionEditViewController::cancel()
{
    // The edits stay in the grid's copy until the next SetRegion overwrites them.
    popPage(*this);
}

void QXRegionEditViewController::save()
{
    // Writes all 1024 bytes. Cells beyond the shown rows and columns go back as they were loaded,
    // because applyDrag does not reach them.
    if (m_pRegion) std::memcpy(m_pRegion, m_grid->pRegionCell, sizeof m_grid->pRegionCell);
    m_grid->setNeedsDisplay();
    popPage(*this);
}

}  // namespace talvo::app

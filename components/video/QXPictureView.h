// A picture cell of the picture playback page: the picture in a scroll view
// that zooms it between 1 and 10 times when the cell is zoomable, a centre
// button (cell 0 only, tag 1986) showing the open or the refresh image, a
// waiting indicator, a 1-point border, a 2-point frame while selected and,
// on an empty cell other than cell 0, the "no pictures" image with a tinted
// cover while selected. Taps on the picture and on the centre button go to
// the delegate with the cell's tag. Main thread only.
//
// The owner hides `background()` while the cell has no picture, and gives
// the cell its colours (the palette's window colours).
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include a door of components/video"
#endif

#include <memory>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"

namespace talvo::platform::ui {
class ActivityIndicatorView;
class GestureRecognizer;
}  // namespace talvo::platform::ui

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class QXPictureView;

// Both optional.
class QXPictureViewDelegate {
public:
    virtual ~QXPictureViewDelegate() = default;
    // The picture area was tapped.
    virtual void QXPictureView_Tag(QXPictureView& /*view*/, int /*tag*/) {}
    // The centre button was tapped.
    virtual void QXPictureViewChoose(QXPictureView& /*view*/, int /*tag*/) {}
};

// The cell's colours; the app gives its palette's entries.
struct QXPictureViewColors {
    ui::Color background = ui::Color::lightGrayColor();     // colour_window_background_n
    ui::Color selectedBackground = ui::Color::grayColor();  // colour_window_background_h
    ui::Color dividingLine = ui::Color::whiteColor();       // colour_window_dividingline_n
    ui::Color selectedFrame = ui::Color::rgb(0xff8000);     // colour_window_informationbar_h
};

class QXPictureView : public ui::Control, public ui::ScrollViewDelegate {
public:
    static constexpr int kCenterButtonTag = 1986;
    static constexpr double kCenterButtonSize = 30;
    static constexpr double kEmptyImageSize = 90;
    static constexpr double kMaximumZoom = 10;
    static constexpr double kMinimumZoom = 1;
    // What the centre button shows.
    static constexpr int kShowOpen = 0, kShowRefresh = 1;

    QXPictureView();
    ~QXPictureView() override;

    // Made with std::make_shared before this (the tap handlers hold the
    // cell weakly).
    QXPictureView* initWithFrame(ui::Rect frame, bool zoomable, const QXPictureViewColors& colors = {});

    // Cell 0 gets the centre button, showing the open image.
    void setNIndex(int index);
    int nIndex() const { return m_nIndex; }
    int centerBtnShowState() const { return m_centerBtnShowState; }
    void setCenterBtnShowState(int state) { m_centerBtnShowState = state; }
    ui::ImageView* background() const { return m_background.get(); }
    ui::ScrollView* pictureFrame() const { return _PictureFrame.get(); }
    ui::ImageView* selectedBackground() const { return _selectedBackground.get(); }
    ui::ActivityIndicatorView* waitview() const { return m_waitview.get(); }
    bool isZoomable() const { return _bZoomable; }
    void setDelegate(QXPictureViewDelegate* delegate) { m_delegate = delegate; }
    QXPictureViewDelegate* delegate() const { return m_delegate.get(); }

    void showOpenBtn();
    void showRefreshBtn();
    void hiddenCenterButton();
    void startWaitingView();
    void stopWaitingView();

    // Zoom 1, times 1.1, times 0.9; kept between 1 and 10 (at 1 when the
    // cell is not zoomable).
    void ResetPicture();
    void zoomin();
    void zoomout();

    void setSelected(bool selected) override;
    void drawRect(const ui::Rect& rect) override;
    void layoutSubviews() override;
    ui::View* viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

private:
    ui::ImageView* centerButton() const;
    void setCenterImage(const char* name, int state);
    void onTap(ui::GestureRecognizer& recognizer);
    void onCenterTap(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::ScrollView> _PictureFrame;
    bool _bZoomable = false;
    std::shared_ptr<ui::ImageView> m_background;
    std::shared_ptr<ui::ImageView> _selectedBackground;
    std::shared_ptr<ui::ActivityIndicatorView> m_waitview;
    int m_nIndex = 0;
    int m_centerBtnShowState = kShowOpen;
    ui::WeakRef<QXPictureViewDelegate> m_delegate;
    QXPictureViewColors m_colors;
};

}  // namespace Mobile
}  // namespace Talvo

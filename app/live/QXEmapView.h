// The map view of an e-map: the picture in a zooming scroll view with the
// channel markers above it. Markers keep their size when the picture zooms;
// only their centres follow the picture. In edit mode markers are dragged
// with one finger and dropped into the bin along the bottom edge after the
// finger has rested on them for half a second. A tapped marker's channel
// goes to the delegate; a tapped marker without a channel is removed.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "app/core/QXEmap.h"
#include "app/live/QXEmapChannelView.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/ScrollView.h"

namespace talvo::app {

class QXEmapView;

class QXEmapViewDelegate {
public:
    virtual ~QXEmapViewDelegate() = default;
    // A tapped marker whose channel exists.
    virtual void QXEmapView_select(QXEmapView& view, const std::shared_ptr<QXChannel>& channel) = 0;
};

class QXEmapView : public platform::ui::View,
                   public platform::ui::ScrollViewDelegate,
                   public platform::ui::GestureRecognizerDelegate {
public:
    explicit QXEmapView(platform::ui::Rect frame = {});
    ~QXEmapView() override;

    // Rebuilds the picture and every marker from the e-map at zoom 1; no
    // marker is selected after.
    void Refresh();
    // Puts every marker's centre over its point of the picture.
    void RefreshImagePos();
    void RefreshchannelImage();
    void ResetMap();
    void layoutSubviews() override;

    // Stores the picture as the e-map's picture file and shows the stored
    // picture; on failure the e-map's picture path becomes empty and the
    // view keeps its picture. The file is a picked one ("%06d-picked.jpg")
    // until `commitPickedPicture` moves it onto the e-map's own
    // "%06d.jpg", so a picture picked for a stored e-map replaces its file
    // only when the e-map is saved.
    void setBackgroundImage(const std::shared_ptr<const platform::ui::Image>& image);
    // Moves a picked picture onto the picture file of `mapID` and points the
    // e-map there. True also when nothing was picked.
    bool commitPickedPicture(int32_t mapID);
    // Removes a picked picture that was not saved (also when the view goes).
    void discardPickedPicture();
    // The picture file of an e-map: "<support>/EMaps/%06d.jpg".
    static std::string pictureFilePath(int32_t mapID);

    // Writes a picture file: at most 728320 pixels (a larger picture is
    // scaled down first), PNG for a ".png" path and JPEG at the lowest
    // quality otherwise. The write's own outcome is the answer.
    static bool writeImage_toFileAtPath(const platform::ui::Image* image, const std::string& path);
    // The image redrawn at (width x factor, height x factor), scale 1.
    static std::shared_ptr<platform::ui::Image> scaleImage_toScale(const platform::ui::Image& image, float scale);

    void addChannel();
    void setSelectedChannel(const std::shared_ptr<QXChannel>& channel);
    void deleteSelected();
    void deleteSelectedAnimationStop();
    void deleteSelectedIfnotAttached();
    platform::ui::Rect selectChannelRect() const;

    void handlePan(platform::ui::GestureRecognizer& recognizer);
    void touchesbegan(platform::ui::GestureRecognizer& recognizer);
    void touchesmoved(platform::ui::GestureRecognizer& recognizer);
    void touchesended(platform::ui::GestureRecognizer& recognizer);
    void touchescancelled(platform::ui::GestureRecognizer& recognizer);
    void handleLongpress();
    void handleTap(platform::ui::GestureRecognizer& recognizer);

    platform::ui::View* viewForZoomingInScrollView(platform::ui::ScrollView&) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;
    void scrollViewDidZoom(platform::ui::ScrollView&) override;

    // The view under the first touch of a drag is noted as the touch comes;
    // the map view's pan runs beside the scroll view's.
    bool gestureRecognizer_shouldReceiveTouch(platform::ui::GestureRecognizer& recognizer,
                                              const platform::ui::Touch& touch) override;
    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(platform::ui::GestureRecognizer&,
                                                                            platform::ui::GestureRecognizer&) override;

    QXEmapViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(QXEmapViewDelegate* delegate) { m_delegate = delegate; }
    platform::ui::View* m_nCurrentTouchView() const { return m_currentTouchView.lock().get(); }
    void setM_nCurrentTouchView(platform::ui::View* view);

    // The marker views in the order they were added.
    std::vector<QXEmapChannelView*> markerViews() const;

    std::shared_ptr<QXEmap> _EMap;
    bool _bEditable = false;
    std::shared_ptr<platform::ui::ScrollView> _EMapFrame;
    std::shared_ptr<platform::ui::ImageView> _Background;
    std::shared_ptr<platform::ui::ImageView> _Rubbish;
    QXEmapChannelView* selectedChannel = nullptr;
    platform::ui::Point Offset;

    // The bin's height and the margin a dragged marker keeps from the edges.
    static constexpr double kRubbishHeight = 80;
    static constexpr double kDragInset = 20;
    static constexpr double kMaxPictureArea = 728320;

private:
    std::shared_ptr<QXEmapChannelView> makeMarkerView(const std::shared_ptr<QXEmapChannel>& marker,
                                                      const char* image);
    // The move rule of a drag: the new centre, kept 20 points inside the
    // picture's bounds, and the bin's highlight.
    void moveSelected(platform::ui::Point p);
    void removeMarkerView(QXEmapChannelView* view);
    void scheduleLongpress();
    void cancelLongpress();

    platform::ui::WeakRef<QXEmapViewDelegate> m_delegate;
    std::weak_ptr<platform::ui::View> m_currentTouchView;
    std::shared_ptr<platform::ui::PanGestureRecognizer> m_pan;
    std::string m_pickedPath;
};

}  // namespace talvo::app

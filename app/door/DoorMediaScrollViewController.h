// The door media viewer: the door pictures side by side on a horizontally
// paging strip, one fitted picture per page, at most three pages loaded
// around the one in view. A single tap on a page shows or hides the
// navigation bar; starting to drag hides it. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/door/DoorMediaView.h"
#include "app/door/DoorPhoto.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/ScrollView.h"

namespace talvo::app {

class DoorMediaScrollViewController : public MMViewController,
                                      public platform::ui::ScrollViewDelegate,
                                      public DoorMediaViewDelegate {
public:
    // Pictures above this many pixels are redrawn smaller.
    static constexpr double kMaxPixels = 728320;

    DoorMediaScrollViewController(std::vector<std::shared_ptr<DoorPhoto>> dataSource, unsigned long startIndex);
    ~DoorMediaScrollViewController() override;
    std::string className() const override { return "DoorMediaScrollViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    void setCurrentIndex(long index);
    void loadPhoto(long index);
    void unloadPhoto(long index);
    void scrollToIndex(long index);
    void setScrollViewContentSize();
    platform::ui::Rect frameForPagingScrollView();
    platform::ui::Rect frameForPageAtIndex(long index);

    void toggleChrome(bool hide);
    void hideChrome() { toggleChrome(true); }
    void showChrome() { toggleChrome(false); }
    void toggleChromeDisplay() override { toggleChrome(!isChromeHidden_); }
    void back();

    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

    // The picture a page shows for the decoded file (redrawn when larger
    // than `kMaxPixels`).
    static std::shared_ptr<const platform::ui::Image> fittedPicture(std::shared_ptr<const platform::ui::Image> image);

    long currentIndex() const { return currentIndex_; }
    bool isChromeHidden() const { return isChromeHidden_; }
    platform::ui::ScrollView* scrollView() const { return scrollView_.get(); }
    // The page of the index, or nullptr when it is not loaded.
    DoorMediaView* pageAt(long index) const;

private:
    std::vector<std::shared_ptr<DoorPhoto>> dataSource_;
    unsigned long startWithIndex_ = 0;
    long currentIndex_ = 0;
    long mediaCount_ = 0;
    std::vector<std::shared_ptr<DoorMediaView>> mediaViews_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    int firstVisiblePageIndexBeforeRotation_ = 0;
    double percentScrolledIntoFirstVisiblePage_ = 0;
    bool isChromeHidden_ = false;
};

}  // namespace talvo::app

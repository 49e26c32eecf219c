// The e-map list page of the home menu: a page of the thumbnail grid, its
// own data source and delegate, showing every stored e-map as a thumbnail
// of its picture with its name. A tap opens the e-map for viewing, the add
// button starts a new one, a long press offers its deletion (row and
// picture file).
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "app/live/QXThumbsViewController.h"
#include "platform/ui/Alert.h"

namespace talvo::platform::ui {
class ImageView;
class Label;
}  // namespace talvo::platform::ui

namespace talvo::app {

class QXEmapViewController;

class QXEmapsManagerViewController : public QXThumbsViewController,
                                     public QXThumbsViewControllerDataSource,
                                     public QXThumbsViewControllerDelegate,
                                     public platform::ui::ActionSheetDelegate {
public:
    QXEmapsManagerViewController();
    std::string className() const override { return "QXEmapsManagerViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override;

    void back();
    void addMap();
    void deleteMap();
    // The grid's reload, then the empty folder shown when there is no e-map.
    void reloadData() override;
    static std::shared_ptr<platform::ui::Image> scaleImage_toScale(const platform::ui::Image& image, float scale);

    long numberOfThumbs() override;
    long numberOfColumnsForPortrait() override { return 2; }
    std::optional<long> numberOfColumnsForLandscape() override { return 3; }
    std::optional<platform::ui::Size> sizeOfThumb() override;
    int typeOfThumb() override { return 1; }
    std::shared_ptr<const platform::ui::Image> thumbImageForIndex(long index) override;
    std::string thumbLableForIndex(long index) override;
    void thumbsViewController_didSelectThumbAtIndex(QXThumbsViewController&, long index) override;
    void thumbsViewController_didLongpressThumbAtIndex(QXThumbsViewController&, long index) override;
    // Systems before 8: the deletion menu is an action sheet (destructive 0).
    void actionSheet_clickedButtonAtIndex(platform::ui::ActionSheet&, long index) override;

    // Thumbnails are at most this high.
    static constexpr double kThumbMaxHeight = 160;

    std::shared_ptr<QXEmapViewController> eMapViewController;
    long m_nCurSel = -1;
    std::shared_ptr<platform::ui::ImageView> emptyFolder;
    std::shared_ptr<platform::ui::Label> _lbEmptyFolder;
    std::shared_ptr<platform::ui::ActionSheet> deleteSheet;

private:
    QXEmapViewController& emapPage();
};

}  // namespace talvo::app

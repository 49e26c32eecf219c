// Module 1 of the door root, the door local files: the recordings and
// snapshots of the door folders as a thumbnail grid under two tabs (Video
// and Picture), newest first. A tap plays a recording or opens the pictures
// in the media viewer; an edit mode selects files and deletes them after
// one confirmation (a recording with its thumbnail). Main thread only.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/door/DoorThumbsViewController.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"

namespace talvo::app {

class DoorLoclFileViewController : public MMViewController,
                                   public DoorThumbsViewControllerDataSource,
                                   public DoorThumbsViewControllerDelegate,
                                   public platform::ui::ActionSheetDelegate {
public:
    static constexpr double kBarHeight = 46;
    static constexpr int kTabVideoTag = 1000;
    static constexpr int kTabPictureTag = 1001;
    static constexpr int kEmptyImageTag = 1002;
    static constexpr int kEmptyLabelTag = 1003;

    DoorLoclFileViewController();
    ~DoorLoclFileViewController() override;
    std::string className() const override { return "DoorLoclFileViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    // The grid's data source and delegate.
    unsigned long numberOfThumbs() override;
    unsigned long numberOfColumnsForPortrait() override { return 3; }
    unsigned long typeOfThumb() override { return localFileType; }
    std::optional<platform::ui::Size> sizeOfThumb() override { return platform::ui::Size{90, 90}; }
    std::shared_ptr<const platform::ui::Image> thumbImageForIndex(unsigned long index) override;
    std::string thumbLableForIndex(unsigned long index) override;
    std::optional<bool> thumbIsSelectableForIndex(unsigned long) override { return isEditMode; }
    std::optional<bool> thumbIsSelectedForIndex(unsigned long index) override;
    void thumbsViewController_didSelectThumbAtIndex(DoorThumbsViewController&, unsigned long index) override;
    void thumbsViewController_didLongpressThumbAtIndex(DoorThumbsViewController&, unsigned long index) override;
    void thumbsViewController_didDropThumbAtIndex(DoorThumbsViewController&, unsigned long) override {}

    void actionSheet_clickedButtonAtIndex(platform::ui::ActionSheet&, long index) override;

    // Buttons.
    void onClickNaviRightItem();
    void onClickTabVideo();
    void onClickTabPicture();
    void onClickSelectAll();
    void onClickDelete();
    void deleteAlertViewOKBtnClicked();
    void switchMode(bool editMode);
    void initSources();

    // The time label of a recording's path: "yyyy-MM-dd HH:mm:ss" for a
    // 14-character stem, else the stem itself.
    static std::string videoTimeLabel(const std::string& path);
    // Whether the selection counts as all selected.
    bool allSelected() const { return selectedIndexes.size() >= arraySources.size(); }

    unsigned long localFileType = 0;
    bool isEditMode = false;
    std::vector<std::string> arraySources;
    // The selection: each index once, in the order the user chose them.
    std::vector<unsigned long> selectedIndexes;

    DoorThumbsViewController* thumbs() const { return mThumbsViewController.get(); }
    platform::ui::View* tabToolBar() const { return m_tabToolBar.get(); }
    platform::ui::View* editToolBar() const { return m_editToolBar.get(); }
    platform::ui::View* emptyFileView() const { return m_emptyFileView.get(); }
    platform::ui::Button* deleteBtn() const { return m_deleteBtn.get(); }
    platform::ui::Button* seletctAllBtn() const { return m_seletctAllBtn.get(); }
    platform::ui::Button* naviRightItem() const { return m_naviRightItem.get(); }

private:
    void layoutForMode(bool editMode);
    void layoutBarButtons();
    void updateNaviBar(bool editMode);
    void updateEditBar(bool allSelected);
    void selectTab(unsigned long type);
    bool isSelected(unsigned long index) const;
    void reloadGrid();

    std::shared_ptr<DoorThumbsViewController> mThumbsViewController;
    std::shared_ptr<platform::ui::View> m_tabToolBar;
    std::shared_ptr<platform::ui::View> m_editToolBar;
    std::shared_ptr<platform::ui::View> m_emptyFileView;
    std::shared_ptr<platform::ui::Button> tabVideo;
    std::shared_ptr<platform::ui::Button> tabPicture;
    std::shared_ptr<platform::ui::Button> m_naviRightItem;
    std::shared_ptr<platform::ui::Button> m_seletctAllBtn;
    std::shared_ptr<platform::ui::Button> m_deleteBtn;
};

}  // namespace talvo::app

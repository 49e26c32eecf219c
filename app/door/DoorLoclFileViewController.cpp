/*
 * Keeps the door's file list, its selection and the edit mode in step with a thumbnail grid that
 * asks this controller for its contents. initSources reads the folder of the current tab into
 * arraySources, and selectedIndexes holds positions in that list, so the indexes mean something
 * only for the scan they were made against. Taps and button clicks change this state and then call
 * reloadGrid, which makes the grid ask again. isEditMode has to be set before switchMode runs,
 * since the grid's questions and later layout passes read the field while switchMode works from
 * its argument.
 */
#include "app/door/DoorLoclFileViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorMediaScrollViewController.h"
#include "app/door/DoorPhoto.h"
#include "app/door/DoorPlaybackVideoController.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// The size test comes first because the subtraction is unsigned: a name shorter than the tail
// would wrap round to a huge offset and make compare throw.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every ".dav" of the path replaced by ".jpg".
std::string thumbPathOf(const std::string& path)
{
    // Both extensions have four characters, so the replacement never shifts the rest of the string
    // and the search can go on at at + 4. "/v/20240102030405.dav" becomes "/v/20240102030405.jpg".
    // A path without ".dav" comes back unchanged, which is how a picture ends up serving as its
    // own thumbnail.
    std::string out = path;
    for (size_t at = out.find(".dav"); at != std::string::npos; at = out.find(".dav", at + 4)) out.replace(at, 4, ".jpg");
    return out;
}

std::shared_ptr<ui::Button> barButton(ui::Rect frame, const std::string& normal, const std::string& highlighted)
{
    auto b = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    b->setBackgroundColor(ui::Color::clearColor());
    b->setBackgroundImage(ui::Image::imageNamed(normal), ui::kControlStateNormal);
    b->setBackgroundImage(ui::Image::imageNamed(highlighted), ui::kControlStateHighlighted);
    return b;
}

}  // namespace

DoorLoclFileViewController::DoorLoclFileViewController()
{
    // The list is filled before any view exists. This works because initSources touches only the
    // list and localFileType, whose initial 0 selects the recordings.
    initSources();
}

DoorLoclFileViewController::~DoorLoclFileViewController()
{
    // The grid is held by shared pointer and was also handed to the parent's child list, while it
    // knows this object only through the plain pointers set in viewDidLoad. Clearing them keeps a
    // grid that lives longer from calling into a destroyed controller.
    if (mThumbsViewController) {
        mThumbsViewController->setDataSource(nullptr);
        mThumbsViewController->setDelegate(nullptr);
    }
}

std::string DoorLoclFileViewController::videoTimeLabel(const std::string& path)
{
    // Without a slash the whole path is taken as the name.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    // The stem ends at the first dot, not the last; a name without a dot is its own stem, as
    // substr then runs to the end.
    std::string stem = name.substr(0, name.find('.'));
    // Only the length is tested, not whether the characters are digits. "20240102030405.dav" gives
    // "2024-01-02 03:04:05", while "clip.dav" gives "clip".
    if (stem.size() != 14) return stem;
    return stem.substr(0, 4) + "-" + stem.substr(4, 2) + "-" + stem.substr(6, 2) + " " + stem.substr(8, 2) + ":" +
           stem.substr(10, 2) + ":" + stem.substr(12, 2);
}

void DoorLoclFileViewController::initSources()
{
    arraySources.clear();
    const std::string folder =
        localFileType == 0 ? DoorFolder::videosFolderForDoor() : DoorFolder::capturesFolderForDoor();
    // A folder that cannot be listed yields no names and is treated like an empty one, so the grid
    // shows the empty view instead of failing.
    auto names = fd::FileManager::defaultManager().contentsOfDirectory(folder);
    std::vector<std::string> sorted = names ? *names : std::vector<std::string>();
    std::sort(sorted.begin(), sorted.end());
    // The names are sorted upwards and walked backwards. For names that start with a fixed-width
    // timestamp this puts the latest first: "20240103..." comes before "20240102...".
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        // Recordings are picked by their ending, which leaves out the ".jpg" thumbnails. On the
        // picture tab everything is taken except names ending in "_temp".
        const bool accepted = localFileType == 0 ? endsWith(*it, "dav") : !endsWith(*it, "_temp");
        if (accepted) arraySources.push_back(folder + "/" + *it);
    }
}

void DoorLoclFileViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // As an embedded child the view takes the parent's bounds, so the first layout below already
    // works with the real width and height.
    if (auto* parent = parentViewController()) view().setFrame(parent->view().bounds());
    view().setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    view().setBackgroundColor(HexColor::colour_app_background_n());

    // The edit bar: select all and delete.
    m_editToolBar = std::make_shared<ui::View>();
    m_editToolBar->setBackgroundColor(MMColor::grayBgColor());
    m_seletctAllBtn = barButton({0, 0, 32, 32}, "door_playback_softkey_selectall_n", "door_playback_softkey_selectall_h");
    m_seletctAllBtn->addTarget([this](ui::Control&) { onClickSelectAll(); }, ui::kControlEventTouchUpInside);
    m_deleteBtn = barButton({0, 0, 32, 32}, "door_playback_softkey_delete_n", "door_playback_softkey_delete_h");
    m_deleteBtn->setBackgroundImage(ui::Image::imageNamed("door_playback_softkey_delete_d"), ui::kControlStateDisabled);
    m_deleteBtn->addTarget([this](ui::Control&) { onClickDelete(); }, ui::kControlEventTouchUpInside);
    m_editToolBar->addSubview(m_seletctAllBtn);
    m_editToolBar->addSubview(m_deleteBtn);
    view().addSubview(m_editToolBar);

    // The tab bar: video on the left, picture on the right.
    m_tabToolBar = std::make_shared<ui::View>();
    m_tabToolBar->setBackgroundColor(MMColor::grayBgColor());
    // Both tabs share this builder; the click handler is passed as a member function pointer and
    // called on this. The highlighted image doubles as the selected one.
    auto makeTab = [this](int tag, const std::string& stem, void (DoorLoclFileViewController::*click)()) {
        auto tab = std::make_shared<ui::Button>(ui::Rect{}, ui::ButtonType::Custom);
        tab->setTag(tag);
        tab->setImage(ui::Image::imageNamed(stem + "_n"), ui::kControlStateNormal);
        tab->setImage(ui::Image::imageNamed(stem + "_h"), ui::kControlStateHighlighted);
        tab->setImage(ui::Image::imageNamed(stem + "_h"), ui::kControlStateSelected);
        tab->addTarget([this, click](ui::Control&) { (this->*click)(); }, ui::kControlEventTouchUpInside);
        return tab;
    };
    tabVideo = makeTab(kTabVideoTag, "door_playback_body_video", &DoorLoclFileViewController::onClickTabVideo);
    tabPicture = makeTab(kTabPictureTag, "door_playback_body_picture", &DoorLoclFileViewController::onClickTabPicture);
    m_tabToolBar->addSubview(tabVideo);
    m_tabToolBar->addSubview(tabPicture);
    view().addSubview(m_tabToolBar);
    // The tab colours follow localFileType instead of assuming the video tab, because the type may
    // have been set before the view was loaded. selectTab applies the same rule later.
    tabVideo->setSelected(localFileType == 0);
    tabVideo->setBackgroundColor(localFileType == 0 ? MMColor::tabColor() : MMColor::grayBgColor());
    tabPicture->setSelected(localFileType == 1);
    tabPicture->setBackgroundColor(localFileType == 1 ? MMColor::tabColor() : MMColor::grayBgColor());

    // The grid.
    mThumbsViewController = std::make_shared<DoorThumbsViewController>();
    // The data source and delegate are set before the grid's view joins the hierarchy, so the grid
    // can answer its first questions from this controller. The child is then added, its view
    // inserted and didMoveToParentViewController called, which is the order view controller
    // containment expects.
    mThumbsViewController->setDataSource(this);
    mThumbsViewController->setDelegate(this);
    mThumbsViewController->tableView().setBackgroundColor(HexColor::colour_list_background_n());
    addChildViewController(mThumbsViewController);
    view().addSubview(mThumbsViewController->tableView().sharedView());
    mThumbsViewController->didMoveToParentViewController(this);

    // The empty view.
    m_emptyFileView = std::make_shared<ui::View>(ui::Rect{0, 0, 128, 158});
    m_emptyFileView->setBackgroundColor(ui::Color::clearColor());
    auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 128, 128});
    picture->setTag(kEmptyImageTag);
    picture->setImage(ui::Image::imageNamed("door_livepreview_body_no_n"));
    m_emptyFileView->addSubview(picture);
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 138, 128, 20});
    label->setTag(kEmptyLabelTag);
    label->setText(QXPubfun::DPLocalizedString("local_file_empty"));
    label->setFont(ui::Font::systemFontOfSize(16));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(MMColor::lighterTextColor());
    label->setBackgroundColor(ui::Color::clearColor());
    m_emptyFileView->addSubview(label);
    view().addSubview(m_emptyFileView);
    // layoutBarButtons reads the widths of the bars that layoutForMode has just set, so the two
    // have to run in this order.
    layoutForMode(isEditMode);
    layoutBarButtons();
}

void DoorLoclFileViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Each appearance starts outside edit mode, also on the way back from the player or the
    // picture viewer. switchMode(false) then drops the selection along with it.
    isEditMode = false;
    switchMode(false);
}

void DoorLoclFileViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    // When this controller is embedded, the navigation bar shows the item of the parent and not
    // that of the child, so the button has to go there.
    ui::ViewController& owner = parentViewController() ? *parentViewController() : *this;
    m_naviRightItem = std::make_shared<ui::Button>(ui::Rect{0, 0, 32, 32}, ui::ButtonType::Custom);
    m_naviRightItem->addTarget([this](ui::Control&) { onClickNaviRightItem(); }, ui::kControlEventTouchUpInside);
    // updateNaviBar returns early while the button does not exist, so on the first appearance the
    // call made from viewWillAppear changed nothing. The images are set here, once the button is
    // there.
    updateNaviBar(isEditMode);
    setRightBarButtonItem(owner.navigationItem(), ui::BarButtonItem::withCustomView(m_naviRightItem));
    // The folder is read again so that files added or removed while another screen was in front
    // are reflected in the grid.
    initSources();
    reloadGrid();
}

void DoorLoclFileViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    layoutForMode(isEditMode);
    layoutBarButtons();
}

unsigned DoorLoclFileViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait | ui::kOrientationMaskPortraitUpsideDown;
}

// The unused bar is parked just outside the view instead of being hidden, so that switchMode can
// slide both bars by animating this method. With a view of 320 by 500 and bars of 46, edit mode
// puts the tab bar at y -46, the grid at 0 to 454 and the edit bar at 454. Normal mode puts the
// tab bar at 0, the grid at 46 to 500 and the edit bar at 500. The empty view is centred on the
// grid area, at y 227 or 273.
void DoorLoclFileViewController::layoutForMode(bool editMode)
{
    if (!m_tabToolBar) return;
    const double w = view().bounds().width();
    const double h = view().bounds().height();
    ui::View& grid = mThumbsViewController->tableView();
    if (editMode) {
        m_tabToolBar->setFrame({0, -kBarHeight, w, kBarHeight});
        grid.setFrame({0, 0, w, h - kBarHeight});
        m_editToolBar->setFrame({0, h - kBarHeight, w, kBarHeight});
        m_emptyFileView->setCenter({w / 2, (h - kBarHeight) / 2});
    } else {
        m_tabToolBar->setFrame({0, 0, w, kBarHeight});
        grid.setFrame({0, kBarHeight, w, h - kBarHeight});
        m_editToolBar->setFrame({0, h, w, kBarHeight});
        m_emptyFileView->setCenter({w / 2, kBarHeight + (h - kBarHeight) / 2});
    }
}

void DoorLoclFileViewController::layoutBarButtons()
{
    if (!m_tabToolBar) return;
    const double w = m_tabToolBar->bounds().width();
    // Each tab takes half of the bar. The edit buttons are centred in their halves: at a width of
    // 320 they sit at x 80 and 240.
    tabVideo->setFrame({0, 0, w / 2, kBarHeight});
    tabPicture->setFrame({w / 2, 0, w / 2, kBarHeight});
    const double ew = m_editToolBar->bounds().width();
    m_seletctAllBtn->setCenter({ew / 4, kBarHeight / 2});
    m_deleteBtn->setCenter({ew * 3 / 4, kBarHeight / 2});
}

void DoorLoclFileViewController::updateNaviBar(bool editMode)
{
    // The button is created in viewDidAppear, so mode changes before that have nothing to update.
    if (!m_naviRightItem) return;
    const char* normal = editMode ? "door_playback_title_cancel_n" : "common_nav_edit_n";
    const char* highlighted = editMode ? "door_playback_title_cancel_h" : "common_nav_edit_h";
    m_naviRightItem->setBackgroundImage(ui::Image::imageNamed(normal), ui::kControlStateNormal);
    m_naviRightItem->setBackgroundImage(ui::Image::imageNamed(highlighted), ui::kControlStateHighlighted);
}

void DoorLoclFileViewController::updateEditBar(bool allSelected)
{
    if (!m_seletctAllBtn) return;
    // The selected flag is more than decoration: onClickSelectAll reads it to decide whether the
    // next click selects everything or clears the selection.
    m_seletctAllBtn->setSelected(allSelected);
    const char* normal = allSelected ? "door_playback_cancelall_n" : "door_playback_softkey_selectall_n";
    const char* highlighted = allSelected ? "door_playback_cancelall_h" : "door_playback_softkey_selectall_h";
    m_seletctAllBtn->setBackgroundImage(ui::Image::imageNamed(normal), ui::kControlStateNormal);
    m_seletctAllBtn->setBackgroundImage(ui::Image::imageNamed(highlighted), ui::kControlStateHighlighted);
}

void DoorLoclFileViewController::reloadGrid()
{
    if (mThumbsViewController) mThumbsViewController->reloadData();
}

// Brings the bars, selection and grid in line with the given mode, but leaves isEditMode to the
// caller.
void DoorLoclFileViewController::switchMode(bool editMode)
{
    updateNaviBar(editMode);
    ui::View::animate(0.3, [this, editMode] { layoutForMode(editMode); });
    // The selection is dropped only on leaving edit mode. On entering it is kept, because a long
    // press has already put its file there.
    if (!editMode) selectedIndexes.clear();
    // With an empty list allSelected compares 0 >= 0 and answers true, so emptiness is tested
    // first to keep the button from offering "cancel all" for nothing.
    updateEditBar(!arraySources.empty() && allSelected());
    reloadGrid();
}

bool DoorLoclFileViewController::isSelected(unsigned long index) const
{
    return std::find(selectedIndexes.begin(), selectedIndexes.end(), index) != selectedIndexes.end();
}

unsigned long DoorLoclFileViewController::numberOfThumbs()
{
    // The empty view and the delete button are refreshed here, as a side effect of the grid asking
    // for its count. Code that changes the list or the selection therefore has to reload the grid,
    // or the delete button keeps its old state.
    if (m_emptyFileView) m_emptyFileView->setHidden(!arraySources.empty());
    if (m_deleteBtn) m_deleteBtn->setEnabled(!selectedIndexes.empty());
    return arraySources.size();
}

std::shared_ptr<const ui::Image> DoorLoclFileViewController::thumbImageForIndex(unsigned long index)
{
    // An index beyond the list gets no image, which covers a question about a cell from before the
    // list shrank.
    if (index >= arraySources.size()) return nullptr;
    // Decoded afresh on every reload: a thumbnail written after the file was
    // first listed shows as soon as the grid reloads.
    return ui::Image::imageWithContentsOfFile(thumbPathOf(arraySources[index]));
}

std::string DoorLoclFileViewController::thumbLableForIndex(unsigned long index)
{
    // Only recordings carry a time label; pictures get an empty string.
    if (localFileType != 0 || index >= arraySources.size()) return {};
    return videoTimeLabel(arraySources[index]);
}

std::optional<bool> DoorLoclFileViewController::thumbIsSelectedForIndex(unsigned long index)
{
    return isSelected(index);
}

void DoorLoclFileViewController::thumbsViewController_didSelectThumbAtIndex(DoorThumbsViewController&,
                                                                          unsigned long index)
{
    if (index >= arraySources.size()) return;
    if (isEditMode) {
        // In edit mode a tap toggles the file. Erasing removes all copies of the index, which
        // matters because onClickSelectAll can leave one in the list twice: a single tap still
        // deselects it.
        if (isSelected(index))
            selectedIndexes.erase(std::remove(selectedIndexes.begin(), selectedIndexes.end(), index),
                                  selectedIndexes.end());
        else selectedIndexes.push_back(index);
        reloadGrid();
        updateEditBar(allSelected());
        return;
    }
    // An embedded controller pushes through its parent's navigation controller. Without one there
    // is nowhere to show the file and the tap is ignored.
    auto* nav = parentViewController() ? parentViewController()->navigationController() : navigationController();
    if (!nav) return;
    if (localFileType == 0) {
        auto player = std::make_shared<DoorPlaybackVideoController>();
        player->setTitle(QXPubfun::DPLocalizedString("video"));
        player->setMFileUrl(arraySources[index]);
        nav->pushViewController(player, true);
        return;
    }
    // The viewer receives the whole list in grid order, so index names the same picture there and
    // the user can page on to its neighbours.
    std::vector<std::shared_ptr<DoorPhoto>> photos;
    for (const std::string& path : arraySources) {
        auto photo = std::make_shared<DoorPhoto>();
        photo->picPath = path;
        photos.push_back(photo);
    }
    auto viewer = std::make_shared<DoorMediaScrollViewController>(photos, index);
    viewer->setTitle(QXPubfun::DPLocalizedString("image"));
    nav->pushViewController(viewer, true);
}

void DoorLoclFileViewController::thumbsViewController_didLongpressThumbAtIndex(DoorThumbsViewController&,
                                                                             unsigned long index)
{
    if (index >= arraySources.size()) return;
    isEditMode = true;
    // The index goes in before switchMode, which works out the select-all state from the
    // selection. With a single file in the list, 1 >= 1 makes the button show "cancel all" at
    // once.
    selectedIndexes.push_back(index);
    switchMode(true);
    reloadGrid();
}

void DoorLoclFileViewController::onClickNaviRightItem()
{
    // The same button starts and cancels editing; cancelling clears the selection through
    // switchMode.
    isEditMode = !isEditMode;
    switchMode(isEditMode);
}

void DoorLoclFileViewController::selectTab(unsigned long type)
{
    // The type is stored first because initSources chooses the folder and the filter by it, and
    // the grid reads it through typeOfThumb when it reloads.
    localFileType = type;
    tabVideo->setSelected(type == 0);
    tabVideo->setBackgroundColor(type == 0 ? MMColor::tabColor() : MMColor::grayBgColor());
    tabPicture->setSelected(type == 1);
    tabPicture->setBackgroundColor(type == 1 ? MMColor::tabColor() : MMColor::grayBgColor());
    initSources();
    reloadGrid();
}

void DoorLoclFileViewController::onClickTabVideo()
{
    selectTab(0);
}

void DoorLoclFileViewController::onClickTabPicture()
{
    selectTab(1);
}

void DoorLoclFileViewController::onClickSelectAll()
{
    if (arraySources.empty()) return;
    // The direction comes from the button's flag, which updateEditBar keeps, and not from counting
    // the selection again.
    const bool all = !m_seletctAllBtn->isSelected();
    // Entries already selected stay: an index may then stand twice.
    if (all)
        for (unsigned long i = 0; i < arraySources.size(); ++i) selectedIndexes.push_back(i);
    else selectedIndexes.clear();
    updateEditBar(all);
    reloadGrid();
}

void DoorLoclFileViewController::onClickDelete()
{
    if (selectedIndexes.empty()) return;
    const std::string cancel = QXPubfun::DPLocalizedString("common_cancel");
    const std::string remove = QXPubfun::DPLocalizedString("common_title_del");
    // The alert controller exists from iOS 8 on. System version 8.0 passes this test, while 7.1
    // falls through to the older action sheet below.
    if (fd::Device::systemVersionNumber() > 7.9) {
        auto sheet = ui::AlertController::alertControllerWithTitle("", "", ui::AlertControllerStyle::ActionSheet);
        sheet->addAction(ui::AlertAction::actionWithTitle(cancel, ui::AlertActionStyle::Cancel, nullptr));
        // The action holds a weak pointer, so the open sheet does not keep this controller alive,
        // and a confirmation that comes after its end does nothing.
        std::weak_ptr<DoorLoclFileViewController> weak = self<DoorLoclFileViewController>();
        sheet->addAction(
            ui::AlertAction::actionWithTitle(remove, ui::AlertActionStyle::Destructive, [weak](ui::AlertAction&) {
                if (auto self = weak.lock()) self->deleteAlertViewOKBtnClicked();
            }));
        // The sheet is presented from the root controller of the key window, with this controller
        // as the fallback when there is no window or root.
        auto window = ui::Window::keyWindow();
        ui::ViewController* root = window ? window->rootViewController() : nullptr;
        (root ? root : this)->presentViewController(sheet, true);
        return;
    }
    // The older sheet reports to this object as its delegate, so the answer arrives in
    // actionSheet_clickedButtonAtIndex.
    auto sheet = std::make_shared<ui::ActionSheet>("", this, cancel, remove, std::vector<std::string>());
    sheet->showInView(&view());
}

void DoorLoclFileViewController::actionSheet_clickedButtonAtIndex(ui::ActionSheet&, long index)
{
    // Index 0 is taken as the confirmation; any other index leaves the files alone.
    if (index == 0) deleteAlertViewOKBtnClicked();
}

void DoorLoclFileViewController::deleteAlertViewOKBtnClicked()
{
    auto& files = fd::FileManager::defaultManager();
    // An index that stands twice does no harm: on its second turn the fileExists tests find
    // nothing left to remove.
    for (unsigned long index : selectedIndexes) {
        if (index >= arraySources.size()) continue;
        const std::string& path = arraySources[index];
        if (localFileType == 0) {
            const std::string thumb = thumbPathOf(path);
            // initSources accepts names that end in "dav" without a dot, and for those thumbPathOf
            // may return the path itself. The comparison keeps such a recording from being taken
            // for its own thumbnail.
            if (thumb != path && files.fileExists(thumb)) files.removeItem(thumb);
        }
        // A file that cannot be removed is skipped; it stays in the list.
        if (files.fileExists(path)) files.removeItem(path);
    }
    // The list is rebuilt from the folder, not patched, so it shows what is really left. The old
    // indexes no longer match it, and switchMode(false) clears them.
    initSources();
    isEditMode = false;
    switchMode(false);
}

}  // namespace talvo::app

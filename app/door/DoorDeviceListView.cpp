/*
 * Shows the stored door stations in a table under a bar with an add and an edit button. Rows come
 * straight from the list in DoorDataCenter, which the device form also changes, so the table must
 * be reloaded after a change there. Taps go to a weakly held delegate as a row number, to play a
 * station or to open it for editing. Deleting is handled here, in the database first and then in
 * the list. Edit mode lives in m_editing, in the table's own editing state and in the button's
 * picture, which have to change together.
 */
#include "app/door/DoorDeviceListView.h"

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorTip.h"
#include "app/shell/UIButtonML.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {

constexpr double kDoorBarHeight = 56;
// Marks the edit button inside a cell, so that a reused cell's old button can be told from its
// other subviews.
constexpr int kRowEditTag = 160;

void setEditImages(ui::Button& button, bool editing)
{
    if (editing) {
        button.setBackgroundImage(ui::Image::imageNamed("door_livepreview_body_ok_n"), ui::kControlStateNormal);
        button.setBackgroundImage(ui::Image::imageNamed("door_livepreview_body_ok_n"), ui::kControlStateHighlighted);
    } else {
        button.setBackgroundImage(ui::Image::imageNamed("door_livepreview_body_edit_n"), ui::kControlStateNormal);
        button.setBackgroundImage(ui::Image::imageNamed("door_livepreview_body_edit_h"), ui::kControlStateHighlighted);
    }
}

}  // namespace

DoorDeviceListView::DoorDeviceListView(ui::Rect frame) : ui::View(frame)
{
    const double w = frame.width();
    bgView = std::make_shared<ui::View>(ui::Rect{0, 0, w, kDoorBarHeight});
    bgView->setBackgroundColor(MMColor::tableHeaderColor());
    bgView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    addSubview(bgView);

    m_addBtn = std::make_shared<ui::Button>(ui::Rect{6, 12, 150, 32});
    setImage_withLabel_forState_ortion(*m_addBtn, ui::Image::imageNamed("door_livepreview_body_add_n"),
                                       QXPubfun::DPLocalizedString("dev_add_device"), ui::kControlStateNormal, 0);
    m_addBtn->addTarget([this](ui::Control&) { addNewDevice(); }, ui::kControlEventTouchUpInside);
    bgView->addSubview(m_addBtn);

    // The button ends 12 points from the right edge: in a width of 320 it covers 276 to 308. The
    // flexible left margin keeps that gap when the bar widens.
    mEditListBtn = std::make_shared<ui::Button>(ui::Rect{w - 12 - 32, 12, 32, 32});
    setEditImages(*mEditListBtn, false);
    mEditListBtn->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
    mEditListBtn->addTarget([this](ui::Control&) { edit(); }, ui::kControlEventTouchUpInside);
    bgView->addSubview(mEditListBtn);

    // The table takes the height left under the bar, for example 480 - 56 = 424, and grows or
    // shrinks with the view.
    m_tableView = std::make_shared<ui::TableView>(ui::Rect{0, kDoorBarHeight, w, frame.height() - kDoorBarHeight},
                                                  ui::TableViewStyle::Plain);
    m_tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_tableView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    addSubview(m_tableView);
}

// The table was given this view as data source and delegate. Both are cleared so that a table
// still held elsewhere does not call into a destroyed view.
DoorDeviceListView::~DoorDeviceListView()
{
    m_tableView->setDataSource(nullptr);
    m_tableView->setDelegate(nullptr);
}

// Leaves edit mode before reloading, so the list comes back in its playing state with no edit
// buttons in the rows. Code that should stay in edit mode, such as removeDevice(), reloads
// m_tableView directly.
void DoorDeviceListView::reloadData()
{
    if (m_tableView->isEditing()) {
        m_editing = false;
        m_tableView->setEditing(false);
        setEditImages(*mEditListBtn, false);
    }
    m_tableView->reloadData();
}

// The setting lasts only until the next layoutSubviews(), which shows or hides the bar by the
// shape of the parent.
void DoorDeviceListView::hideEditBar(bool hidden)
{
    bgView->setHidden(hidden);
}

void DoorDeviceListView::edit()
{
    m_editing = !m_editing;
    setEditImages(*mEditListBtn, m_editing);
    m_tableView->setEditing(m_editing);
    // The reload is needed because a row gets or loses its edit button only when its cell is
    // built.
    m_tableView->reloadData();
}

void DoorDeviceListView::addNewDevice()
{
    if (auto d = m_delegate.lock()) d->addNewDeviceEvent();
}

void DoorDeviceListView::layoutSubviews()
{
    ui::View::layoutSubviews();
    const ui::View* parent = superview();
    // A parent wider than it is high hides the bar, and with it the only button that ends edit
    // mode, so edit() is called to switch the mode off. A square parent, or none, keeps the bar.
    if (parent && parent->bounds().width() > parent->bounds().height()) {
        bgView->setHidden(true);
        if (m_tableView->isEditing()) edit();
    } else {
        bgView->setHidden(false);
    }
}

long DoorDeviceListView::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(DoorDataCenter::shareInstance().doorDevices().size());
}

std::shared_ptr<ui::TableViewCell> DoorDeviceListView::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                       ui::IndexPath indexPath)
{
    // A reused cell still carries its last row's content, so the text is set on every call, to an
    // empty string if the row has no station.
    auto cell = table.dequeueReusableCellWithIdentifier("newCell_MMDeviceListView");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "newCell_MMDeviceListView");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    const auto& devices = DoorDataCenter::shareInstance().doorDevices();
    const auto row = static_cast<size_t>(indexPath.row);
    cell->textLabel().setText(row < devices.size() && devices[row] ? devices[row]->m_szDeviceName : std::string());
    // The row's edit button (edit mode only), 84 points in from the screen's
    // right edge; a reused cell drops the one it had.
    for (const auto& v : cell->contentView().subviews())
        if (v->tag() == kRowEditTag) v->removeFromSuperview();
    if (m_editing) {
        auto button =
            std::make_shared<ui::Button>(ui::Rect{ui::Screen::bounds().width() - 84, 6, 32, 32});
        button->setTag(kRowEditTag);
        button->setBackgroundColor(ui::Color::clearColor());
        button->setImage(ui::Image::imageNamed("door_livepreview_body_edit_n"), ui::kControlStateNormal);
        button->setImage(ui::Image::imageNamed("door_livepreview_body_edit_h"), ui::kControlStateHighlighted);
        // The button keeps the row number it was built with. After a deletion the later rows move
        // up by one, so the table has to be reloaded or the button would open the wrong station.
        const long r = indexPath.row;
        button->addTarget(
            [this, r](ui::Control&) {
                if (auto d = m_delegate.lock()) d->editOldDeviceEvent(r);
            },
            ui::kControlEventTouchUpInside);
        cell->contentView().addSubview(button);
    }
    return cell;
}

// The same tap means two things: in edit mode it opens the station's form, otherwise it plays the
// station.
void DoorDeviceListView::tableView_didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath)
{
    auto d = m_delegate.lock();
    if (!d) return;
    if (m_tableView->isEditing()) d->editOldDeviceEvent(indexPath.row);
    else d->playDevice(indexPath.row);
}

void DoorDeviceListView::tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView&,
                                                                        ui::TableViewCellEditingStyle style,
                                                                        ui::IndexPath indexPath)
{
    // A delete that arrives outside edit mode is ignored.
    if (style == ui::TableViewCellEditingStyle::Delete && m_editing) deleteRow(indexPath.row);
}

// Applies the push rule and leaves the deletion itself to removeDevice(). A row outside the list
// does nothing and shows no tip.
void DoorDeviceListView::deleteRow(long row)
{
    auto& devices = DoorDataCenter::shareInstance().doorDevices();
    if (row < 0 || static_cast<size_t>(row) >= devices.size()) return;
    // A station with push on stays: the user switches push off in the
    // device form first, which unsubscribes it.
    if (devices[static_cast<size_t>(row)]->m_bPushNotify) {
        doorTip("dev_msg_device_with_push");
        return;
    }
    removeDevice(row);
}

void DoorDeviceListView::removeDevice(long row)
{
    auto& devices = DoorDataCenter::shareInstance().doorDevices();
    if (row < 0 || static_cast<size_t>(row) >= devices.size()) return;
    // This copy shares ownership, so the station stays alive through the database call and after
    // its entry has been erased.
    auto device = devices[static_cast<size_t>(row)];
    // A row the table could not lose stays in the list too: dropping it from
    // the list alone would report success and bring the station back at the
    // next launch.
    if (!DoorDataBaseOperation::shareInstance().deleteDeviceForDoor(device)) {
        doorTip("common_msg_operate_failed");
        return;
    }
    // Erasing shifts the later stations: with four rows, removing row 1 makes the old row 2 the
    // new row 1. The reload right after it brings the rows and their buttons back in step, and
    // edit mode stays on for further deletions.
    devices.erase(devices.begin() + row);
    m_tableView->reloadData();
}

}  // namespace talvo::app

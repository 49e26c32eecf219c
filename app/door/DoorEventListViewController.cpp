/*
 * Shows the door events held by DoorDataCenter in a table and passes changes to
 * DoorPushAlarmCenter. The page keeps no copy of the list: row count, cells, taps and deletes read
 * the shared list again by row number. For that reason a change to the list has to be followed by
 * a table update, which comes from a notification, from the page appearing, or from the handler
 * that made the change. Deleting all events goes through a confirmation alert first.
 */
#include "app/door/DoorEventListViewController.h"

#include <cstdio>

#include "app/core/Palette.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorEvent.h"
#include "app/door/EventDetailViewCell.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/shell/ListLook.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// Gives null for a row outside the list, for instance row 3 when three events are left, so callers
// must check it. The returned shared pointer keeps the event alive even after it has been taken
// out of the list.
std::shared_ptr<DoorEvent> doorEventAt(long row)
{
    auto& events = DoorDataCenter::shareInstance().doorEvents();
    return row >= 0 && static_cast<size_t>(row) < events.size() ? events[static_cast<size_t>(row)] : nullptr;
}

// Calls and other alarms have separate icon pairs, each with a read and an unread image.
const char* readMarkOf(const DoorEvent& e)
{
    if (e.bNoAnswerCall()) return e.m_bChecked ? "door_event_body_call_ok_n" : "door_event_body_call_no_n";
    return e.m_bChecked ? "door_event_body_news_ok_n" : "door_event_body_news_no_n";
}

}  // namespace

DoorEventListViewController::~DoorEventListViewController()
{
    // The table holds this controller by plain pointer as its data source and delegate, so that
    // tie has to end with the controller, as does the notification entry.
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    detachTable(m_table);
}

void DoorEventListViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // Inside a container the page takes the parent's size; standing alone it keeps its own.
    ui::Rect bounds = parentViewController() ? parentViewController()->view().bounds() : view().bounds();
    view().setFrame(bounds);
    m_table = std::make_shared<ui::TableView>(bounds, ui::TableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    m_table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The first row rests 44 points below the table's top edge, while rows can still scroll up
    // through that space.
    m_table->setContentInset({44, 0, 0, 0});
    m_table->setBackgroundColor(HexColor::colour_form_background_n());
    view().addSubview(m_table);
    // The name has to equal the posted one letter for letter. The whole table is reloaded because
    // a stored event can shift the row numbers of the others.
    fd::NotificationCenter::defaultCenter().addObserver<DoorEventListViewController>(
        self<DoorEventListViewController>(), "DoorEventRecieved", {},
        [](DoorEventListViewController& self, const fd::Notification&) {
            if (self.m_table) self.m_table->reloadData();
        });
    view().setBackgroundColor(HexColor::colour_app_background_h());
}

void DoorEventListViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Picks up changes made to the shared list while the page was off screen.
    if (m_table) m_table->reloadData();
}

void DoorEventListViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    // A contained page does not own the visible navigation bar, so the button goes to the parent
    // when there is one. This runs at each appearance.
    ui::ViewController& owner = parentViewController() ? *parentViewController() : *this;
    QXUIButtonHelper::initNavigationButton(owner, {0, 0, 32, 32}, "common_nav_deleteall_n", "common_nav_deleteall_h", 1,
                                           [this] { deleteAllEvent(); });
}

void DoorEventListViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    // Repeats the sizing from viewDidLoad, because the parent's bounds can change afterwards, for
    // example on rotation.
    if (m_table && parentViewController()) m_table->setFrame(parentViewController()->view().bounds());
}

unsigned DoorEventListViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait | ui::kOrientationMaskPortraitUpsideDown;
}

long DoorEventListViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return static_cast<long>(DoorDataCenter::shareInstance().doorEvents().size());
}

std::shared_ptr<ui::TableViewCell> DoorEventListViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                                ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<EventDetailViewCell>(table.dequeueReusableCellWithIdentifier(
        "EventDetailViewCell"));
    // Colours are set once, when a cell is made. What depends on the event is written on each pass
    // below, since a reused cell still carries another row's contents.
    if (!cell) {
        cell = std::make_shared<EventDetailViewCell>();
        cell->setBackgroundColor(HexColor::colour_listcell_background_n());
        auto selected = std::make_shared<ui::View>();
        selected->setBackgroundColor(HexColor::colour_listcell_background_h());
        cell->setSelectedBackgroundView(selected);
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    auto event = doorEventAt(indexPath.row);
    if (!event) return cell;
    cell->eventType->setText(event->translateAlarmType());
    // An event without a device shows an empty name, which also clears the name left by the cell's
    // earlier row.
    cell->deviceName->setText(event->m_pDevice ? event->m_pDevice->m_szDeviceName : std::string());
    const AVTime& t = event->m_stTime;
    char time[48];
    // Month, day and time without the year: month 3, day 5, 9:07:02 gives "03-05 09:07:02".
    std::snprintf(time, sizeof time, "%02d-%02d %02d:%02d:%02d", t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
    cell->eventTime->setText(time);
    cell->icon->setImage(
        ui::Image::imageNamed(event->bNoAnswerCall() ? "door_event_body_call_n" : "door_event_body_arm_n"));
    cell->readflag->setImage(ui::Image::imageNamed(readMarkOf(*event)));
    return cell;
}

void DoorEventListViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    auto event = doorEventAt(indexPath.row);
    // Tapping an unanswered call does nothing here, so its read mark is not changed by this
    // handler.
    if (!event || event->bNoAnswerCall()) return;
    // The flag is set before the event is handed on, so the alarm center receives the new state;
    // the single row is then redrawn with its read mark.
    event->m_bChecked = true;
    DoorPushAlarmCenter::shareInstance().modifyEvent(event);
    table.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
}

void DoorEventListViewController::tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView& table,
                                                                                 ui::TableViewCellEditingStyle style,
                                                                                 ui::IndexPath indexPath)
{
    if (style != ui::TableViewCellEditingStyle::Delete) return;
    auto event = doorEventAt(indexPath.row);
    if (!event) return;
    // The event has to leave the list before the table drops the row, because the table takes its
    // row count from that same list.
    DoorPushAlarmCenter::shareInstance().deleteEvent(event);
    table.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
}

void DoorEventListViewController::deleteAllEvent()
{
    if (DoorDataCenter::shareInstance().doorEvents().empty()) return;
    auto alert = ui::AlertController::alertControllerWithTitle(QXPubfun::DPLocalizedString("common_msg_title"),
                                                               QXPubfun::DPLocalizedString("common_msg_del_confirm"),
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("common_cancel"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    // The alert may be answered after the page is gone, so its action holds the page weakly and
    // then does nothing.
    std::weak_ptr<DoorEventListViewController> weak =
        self<DoorEventListViewController>();
    alert->addAction(ui::AlertAction::actionWithTitle(QXPubfun::DPLocalizedString("common_confirm"),
                                                      ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                                                          if (auto self = weak.lock()) self->clearAlertViewOKBtnClicked();
                                                      }));
    // The alert is presented from the key window's root controller; this page presents it itself
    // only when there is no window or root.
    auto window = ui::Window::keyWindow();
    ui::ViewController* root = window ? window->rootViewController() : nullptr;
    (root ? root : this)->presentViewController(alert, true);
}

void DoorEventListViewController::clearAlertViewOKBtnClicked()
{
    // Reached after the user confirms. The list is cleared first so that the reload reads the new
    // state.
    DoorPushAlarmCenter::shareInstance().deleteAllEvent();
    if (m_table) m_table->reloadData();
}

}  // namespace talvo::app

/*
 * Shows the alarm outputs of one device and carries switch and name changes to where they are
 * kept. getAlarmOut_withDevice comes first: it has the manager read the device, and the rows are
 * then filled from the manager's device object. A switch asks the device through the manager on a
 * worker and changes the model on the main queue once the answer is there. Typed names wait in
 * m_tempValues, keyed by row, until save checks them and writes them to the model and the
 * database, or cancel drops them.
 */
#include "app/live/QXAlarmoutConfigViewController.h"

#include <algorithm>
#include <set>

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

constexpr double kAlarmPanelHeight = 176;
constexpr double kAlarmPageBarsHeight = 64;
constexpr char kAlarmCellIdentifier[] = "ChannelConfigCell";

// Blanks and line breaks at both ends.
std::string alarmNameTrimmed(const std::string& text) { return trimmed(text); }

// Blanks only, as the save check reads a name.
bool alarmNameBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// --- preparing ---------------------------------------------------------------------------------

bool QXAlarmoutConfigViewController::getAlarmOut_withDevice(std::string& error, const std::shared_ptr<QXDevice>& device)
{
    error.clear();
    if (!device) return false;
    // A manager that already serves a device with this id is kept, so one handed in through
    // setAlarmManager stays in use. Otherwise a new one is made.
    if (!m_alarmManager || !m_alarmManager->pDevice() ||
        m_alarmManager->pDevice()->m_nDeviceID != device->m_nDeviceID)
        m_alarmManager = std::make_shared<ALarmOutConfigManager>(device);
    // The edits are keyed by row number only, so names typed for an earlier device would otherwise
    // show up on this one's rows.
    m_tempValues.clear();
    // The manager's pointer is taken rather than the argument, because a kept manager may hold
    // another object with the same id.
    m_pDevice = m_alarmManager->pDevice();
    // Support is asked before the states are read, and the database is rewritten only when both
    // steps went well. A failure returns with m_pDevice already set.
    if (!m_alarmManager->supportAlarmoutQuery(error)) return false;
    if (!m_alarmManager->getAlarmoutConfigWithAlarmOutputMode(error)) return false;
    QXDataBaseOperation::shareInstance().updateAlarmouts(m_pDevice);
    return true;
}

void QXAlarmoutConfigViewController::reloadData()
{
    if (m_table) m_table->reloadData();
}

// --- life cycle --------------------------------------------------------------------------------

void QXAlarmoutConfigViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The bar buttons look the page up when tapped and do nothing once it is gone.
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->cancel();
    });
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->save();
    });
    view().setBackgroundColor(HexColor::colour_app_background_n());
    m_table = std::make_shared<ui::TableView>(view().frame(), ui::TableViewStyle::Plain);
    m_table->setBackgroundView(nullptr);
    m_table->setBackgroundColor(HexColor::colour_list_background_n());
    m_table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    view().addSubview(m_table);
}

void QXAlarmoutConfigViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    const ui::Rect screen = ui::Screen::bounds();
    const double shorter = std::min(screen.size.width, screen.size.height);
    const double longer = std::max(screen.size.width, screen.size.height);
    // On a 320 by 480 screen the stand-alone table is 480 - 64 = 416 high; inside the live panel
    // it is 176.
    if (m_table) m_table->setFrame({0, 0, shorter, m_bLivePreview ? kAlarmPanelHeight : longer - kAlarmPageBarsHeight});
    reloadData();
}

void QXAlarmoutConfigViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    endEditing();
}

void QXAlarmoutConfigViewController::endEditing()
{
    // Giving up the focus makes the field call textFieldDidEndEditing, so what was typed lands in
    // m_tempValues. The weak pointer may be empty, because refilling a row throws its old field
    // away.
    if (auto field = m_textFieldBeingEdited.lock())
        if (field->isFirstResponder()) field->resignFirstResponder();
}

// --- rows --------------------------------------------------------------------------------------

long QXAlarmoutConfigViewController::tableView_numberOfRowsInSection(ui::TableView&, long)
{
    return m_pDevice ? static_cast<long>(m_pDevice->m_arrayAlarmout.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> QXAlarmoutConfigViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                                 ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(kAlarmCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kAlarmCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(HexColor::colour_listcell_background_n());
    // The content is made anew on every fill.
    for (auto& old : std::vector<std::shared_ptr<ui::View>>(cell->contentView().subviews())) old->removeFromSuperview();
    const double width = table.frame().width();
    const double height = table.rowHeight();
    cell->contentView().addSubview(dividingLine(ui::Rect(0, height - 1, width, 1)));

    const long row = indexPath.row;
    std::shared_ptr<QXAlarmout> out;
    // A row outside the list leaves the output null; the cell is then filled with an empty name
    // and a switch that is off.
    if (m_pDevice && row >= 0 && static_cast<std::size_t>(row) < m_pDevice->m_arrayAlarmout.size())
        out = m_pDevice->m_arrayAlarmout[static_cast<std::size_t>(row)];

    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 12, 205, 25));
    field->setBackgroundColor(ui::Color::clearColor());
    field->setTextColor(ui::Color::blackColor());
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setDelegate(this);
    // The row travels in the tag; textFieldDidEndEditing and save use it as the key in
    // m_tempValues.
    field->setTag(static_cast<int>(row));
    field->setClearsOnBeginEditing(false);
    field->setEnabled(!m_bLivePreview);
    // A stored edit wins over the model's name, so a refill, such as the one after a switch was
    // answered, does not undo it on screen.
    const auto edited = m_tempValues.find(row);
    field->setText(edited != m_tempValues.end() ? edited->second : (out ? out->m_szName.str() : std::string()));
    cell->contentView().addSubview(field);

    auto toggle = std::make_shared<ui::Switch>(ui::Rect(0, 0, 79, 30));
    // Row 3 gets tag 1003, which keeps the switch apart from the name field with tag 3 in the same
    // row.
    toggle->setTag(kSwitchTagBase + static_cast<int>(row));
    // Only state 1 counts as on; any other value, or a missing output, shows as off.
    toggle->setOn(out && out->m_nState == 1);
    auto self = weakPage(*this);
    toggle->addTarget(
        [self](ui::Control& control) {
            if (auto page = self()) page->switchChange(static_cast<ui::Switch&>(control));
        },
        ui::kControlEventValueChanged);
    cell->setAccessoryView(toggle);
    return cell;
}

void QXAlarmoutConfigViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
}

// --- switching ---------------------------------------------------------------------------------

void QXAlarmoutConfigViewController::switchChange(ui::Switch& control)
{
    const long row = control.tag() - kSwitchTagBase;
    // The control has already flipped when this runs, so this is the wanted state and its opposite
    // is the one to go back to.
    const bool on = control.isOn();
    auto manager = m_alarmManager;
    // Without a manager, or with a row outside the list, there is nothing to ask, and the switch
    // is put back at once.
    if (!manager || !m_pDevice || row < 0 || static_cast<std::size_t>(row) >= m_pDevice->m_arrayAlarmout.size()) {
        control.setOn(!on);
        return;
    }
    auto output = m_pDevice->m_arrayAlarmout[static_cast<std::size_t>(row)];
    // The worker shares ownership of the manager and the output, so both last until the answer
    // even if the page goes. The switch is held weakly, since a refill may have replaced it by
    // then.
    std::weak_ptr<ui::Switch> weakSwitch = std::static_pointer_cast<ui::Switch>(control.shared_from_this());
    auto self = weakPage(*this);
    // The device is asked on a worker; the switch and the model change on
    // the main queue when it has answered, and rows filled meanwhile show
    // the model again. (Asked on the main thread, the whole app stood still
    // for the login and the device's answer, seconds on a slow link.)
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [manager, output, weakSwitch, self, row, on] {
            const bool ok = manager->resetWithinAlarmOutputMode_withIndex(on, row);
            fd::dispatchAsyncMain([output, weakSwitch, self, ok, on] {
                if (ok) {
                    // Only an accepted change reaches the model. After a refusal the model still
                    // has the old state, so a refilled row falls back to it.
                    if (output) output->m_nState = on ? 1 : 0;
                } else if (auto s = weakSwitch.lock()) {
                    s->setOn(!on);
                }
                // Done in both cases: if the row was filled anew during the wait, the old switch
                // no longer counts and only this brings the result on screen.
                if (auto page = self()) page->reloadData();
            });
        },
        true, nullptr);
}

// --- names -------------------------------------------------------------------------------------

bool QXAlarmoutConfigViewController::nameChangeAllowed(std::string_view current, std::string_view replacement)
{
    // An empty replacement is a deletion. It is let through before the length check, so that a
    // full field can still be shortened.
    if (replacement.empty()) return true;
    // Counts bytes, not characters: a character of three UTF-8 bytes uses up three of the 32.
    if (current.size() >= kTypedNameBytes) return false;
    return !QXPubfun::illegalCharacterInString(replacement);
}

void QXAlarmoutConfigViewController::textFieldDidBeginEditing(ui::TextField& field)
{
    m_textFieldBeingEdited = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
}

bool QXAlarmoutConfigViewController::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    if (QXPubfun::refuseIllegalCharacters(replacement)) return false;
    return nameChangeAllowed(field.text(), replacement);
}

void QXAlarmoutConfigViewController::textFieldDidEndEditing(ui::TextField& field)
{
    // The trimmed text goes back into the field as well, so that the field and the stored edit
    // agree.
    const std::string text = alarmNameTrimmed(field.text());
    field.setText(text);
    m_tempValues[field.tag()] = text;
}

bool QXAlarmoutConfigViewController::textFieldShouldReturn(ui::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

// --- bar buttons -------------------------------------------------------------------------------

void QXAlarmoutConfigViewController::cancel()
{
    // Ending the edit stores its text in m_tempValues, so it has to come before the clearing; the
    // other way round that entry would be left behind.
    endEditing();
    m_tempValues.clear();
    popPage(*this);
}

void QXAlarmoutConfigViewController::save()
{
    // An edit still open counts as well. Its text is stored first, and giving up the focus then
    // replaces it with the trimmed form through textFieldDidEndEditing.
    if (auto field = m_textFieldBeingEdited.lock(); field && field->isFirstResponder()) {
        m_tempValues[field->tag()] = field->text();
        field->resignFirstResponder();
    }
    if (!m_pDevice) return;
    auto& outputs = m_pDevice->m_arrayAlarmout;
    // The name fields on screen, in view order.
    if (m_table) {
        std::vector<std::pair<long, std::string>> shown;
        for (ui::TableViewCell* cell : m_table->visibleCells()) {
            const auto path = m_table->indexPathForCell(cell);
            if (!path) continue;
            for (auto& v : cell->contentView().subviews())
                if (auto* field = dynamic_cast<ui::TextField*>(v.get())) shown.emplace_back(path->row, field->text());
        }
        // Sorted by row, so that the topmost bad name decides which of the two messages appears.
        std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [row, text] : shown) {
            if (alarmNameBlank(text)) {
                showKeyTip("common_name_input");
                return;
            }
            if (QXPubfun::illegalCharacterInString(text)) {
                showKeyTip("common_name_invalid");
                return;
            }
        }
    }
    // Every output's name with the edits in place, each cut as it will be
    // kept (at a character boundary within the saved bytes).
    std::vector<std::string> names;
    // One entry per output, null ones included, so names[i] belongs to outputs[i] and the write
    // below can use the same index.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto edited = m_tempValues.find(static_cast<long>(i));
        if (edited != m_tempValues.end())
            names.push_back(QXPublicFun::subString(edited->second, kSavedNameBytes));
        else
            names.push_back(outputs[i] ? outputs[i]->m_szName.str() : std::string());
    }
    // The set drops repeats, so fewer entries mean that two names are equal: "A", "B", "A" leaves
    // 2 of 3. Edited names are compared after the cut, so two that differ only beyond the kept
    // bytes count as equal too.
    if (std::set<std::string>(names.begin(), names.end()).size() != names.size()) {
        showKeyTip("common_name_exist");
        return;
    }
    // The model is first touched here, after all the checks, so a refused save changes no output
    // and the edits stay for another try.
    for (const auto& [row, text] : m_tempValues) {
        // An edit for a row that has no output is passed over.
        if (row < 0 || static_cast<std::size_t>(row) >= outputs.size() || !outputs[static_cast<std::size_t>(row)]) continue;
        outputs[static_cast<std::size_t>(row)]->m_szName = names[static_cast<std::size_t>(row)];
    }
    m_tempValues.clear();
    QXDataBaseOperation::shareInstance().updateAlarmouts(m_pDevice);
    popPage(*this);
}

}  // namespace talvo::app

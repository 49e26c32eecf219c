/*
 * Edits the encode settings of one channel for its main and its extra stream, with m_selected
 * choosing the stream in view. getConfig loads the device's settings into m_manager and builds the
 * option lists of both streams; the table then shows the texts of the chosen stream's dictionary.
 * An edit changes two things together, the structure that is sent to the device and the text that
 * is shown, and nothing reaches the device before save. While an option list is open,
 * m_currentType remembers which setting it belongs to, and configStream and resetBitrateRangeExe
 * rely on it afterwards.
 */
#include "app/config/DeviceManageView/QXDeviceStreamConfigViewController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// The position in this array is the key of a setting everywhere in the page: in the text
// dictionaries, the option lists, the manager's options and the switch of configStream. Reordering
// the titles alone would put them on the wrong settings.
const char* const kStreamTitleKeys[8] = {"remote_chn_encode_type", "remote_chn_video",      "remote_chn_audio",
                                   "remote_chn_resolution",  "remote_chn_frame_rate", "remote_chn_bit_rate_type",
                                   "remote_chn_img_quality", "remote_chn_bit_rate"};
constexpr int kCompressionH264 = 7;

// Compares whole texts and gives the first match, or -1 if there is none. The callers treat -1
// differently, so look at each before changing it.
long streamPagePositionOf(const std::vector<std::string>& list, const std::string& text)
{
    auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : long(it - list.begin());
}

// Any other text, the empty one included, reads as off. changeSwitchValue writes "1" and "0".
bool readsTrue(const std::string& text)
{
    return text == "1" || text == "true" || text == "YES";
}

}  // namespace

// Both lists get eight slots so that a key can index them directly. getConfig fills 0, 3, 4, 5 and
// 6; the switches (1 and 2) and the typed bit rate (7) have no choices.
QXDeviceStreamConfigViewController::QXDeviceStreamConfigViewController() : optionsAv(8), optionAv_assi(8)
{
    for (const char* key : kStreamTitleKeys) m_titleArray.push_back(localized(key));
}

// Needs m_manager, which the callers check first. 0 is the main stream and any other value the
// extra one; of each stream's array only the first entry is edited.
tagCFG_VIDEOENC_OPT& QXDeviceStreamConfigViewController::entryOf(int s)
{
    return s == 0 ? m_manager->s_encInfo.stuMainStream[0] : m_manager->s_encInfo.stuExtraStream[0];
}

// The texts of the rows by key. An edit has to change these as well as entryOf, or the table would
// show something other than what is saved.
StreamConfigManager::ConfigDict& QXDeviceStreamConfigViewController::dictOf(int s)
{
    return s == 0 ? m_manager->m_mainConfigDict : m_manager->m_assiConfigDict;
}

// Stops at the first step that fails, leaving the lists filled so far, so the page should be shown
// only after true. Empty lists of encodings, resolutions or frame rates count as failure; those of
// bit rate control and quality are not tested and may be empty.
bool QXDeviceStreamConfigViewController::getConfig()
{
    if (!m_channel) return false;
    // The manager is created once and stays after a failed load, so a manager being present does
    // not prove that its settings were read.
    if (!m_manager) {
        m_manager = std::make_unique<StreamConfigManager>();
        m_manager->m_channel = m_channel;
        m_manager->m_delegate = this;
    }
    StreamConfigManager& m = *m_manager;
    const int channel = m_channel->m_nChannel;
    m.getChannelName(channel);
    if (!m.getNewDevConfig(channel) || !m.getEncodeCaps(channel)) return false;
    optionsAv[3] = m.getDeviceResolutionMaskCode(0);
    if (optionsAv[3].empty()) return false;
    optionAv_assi[3] = m.getDeviceResolutionMaskCode(1);
    if (optionAv_assi[3].empty()) return false;
    const auto encodes = m.getDeviceEncodeMask();
    m.getDeviceCap(channel, int(m_selected));
    optionsAv[0] = m.getH264Profile(0, encodes);
    if (optionsAv[0].empty()) return false;
    optionAv_assi[0] = m.getH264Profile(1, encodes);
    if (optionAv_assi[0].empty()) return false;
    // Image quality has one list, shared by both streams, unlike the other settings.
    optionsAv[6] = m.options[6];
    optionAv_assi[6] = m.options[6];
    m.saveDeviceConifgToLocal();
    optionsAv[4] = m.resetFrameRate(0);
    if (optionsAv[4].empty()) return false;
    optionAv_assi[4] = m.resetFrameRate(1);
    if (optionAv_assi[4].empty()) return false;
    optionsAv[5] = m.getBitControl(0);
    optionAv_assi[5] = m.getBitControl(1);
    reloadOnMain();
    return true;
}

// Checks a text against the stream's encodings (kind 0) or resolutions (any other kind) and gives
// it back if listed, else an empty string, never nullopt. For kind 0, "H.264" or an empty text is
// replaced by the profile's name when the entry has its profile flag set.
std::optional<std::string> QXDeviceStreamConfigViewController::fixWithStreamtype(int s, int kind, const std::string& source)
{
    const auto& lists = s == 0 ? optionsAv : optionAv_assi;
    const int slot = kind == 0 ? 0 : 3;
    std::string answer = streamPagePositionOf(lists[std::size_t(slot)], source) >= 0 ? source : std::string();
    if (kind == 0 && (source == "H.264" || source.empty()) && m_manager) {
        const tagCFG_VIDEO_FORMAT& v = entryOf(s).stuVideoFormat;
        if (v.abProfile) answer = StreamConfigManager::h264ProfileName(int(v.emProfile));
    }
    return answer;
}

// Removes one ASCII colon at the end: "Rate:" becomes "Rate", and "Rate::" becomes "Rate:".
std::string QXDeviceStreamConfigViewController::subString(const std::string& text)
{
    if (!text.empty() && text.back() == ':') return text.substr(0, text.size() - 1);
    return text;
}

void QXDeviceStreamConfigViewController::reloadOnMain()
{
    reloadTableOnMain(*this, &QXDeviceStreamConfigViewController::m_tableview);
}

void QXDeviceStreamConfigViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    if (m_channel) setTitle(m_channel->m_szName.str());
    auto self = weakPage(*this);
    configNavButton(*this, "common_nav_back", 0, [self] {
        if (auto page = self()) page->back();
    });
    configNavButton(*this, "common_nav_save", 1, [self] {
        if (auto page = self()) page->save();
    });
    m_tableview = std::make_shared<ui::TableView>(view().bounds(), ui::TableViewStyle::Plain);
    m_tableview->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    m_tableview->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_tableview->setBackgroundColor(HexColor::colour_list_background_n());
    m_tableview->setExclusiveTouch(true);
    m_tableview->setDataSource(this);
    m_tableview->setDelegate(this);
    view().addSubview(m_tableview);

    // The table gives the keyboard its height while it shows.
    auto& center = fd::NotificationCenter::defaultCenter();
    // shared_from_this needs the page to be owned by a shared pointer already, so this cannot move
    // into the constructor.
    auto me = std::static_pointer_cast<QXDeviceStreamConfigViewController>(shared_from_this());
    const auto above = [](QXDeviceStreamConfigViewController& page, const fd::Notification& n) {
        const auto keyboard = ui::rectFromValue(n.userInfo[ui::kKeyboardBoundsUserInfoKey]);
        if (!page.m_tableview || !keyboard) return;
        const ui::Rect b = page.view().bounds();
        // The row being typed in stays in sight: moved under the keyboard
        // its cell went out of the table and the field lost the keyboard.
        std::optional<ui::IndexPath> typing;
        // Climbs from the focused view to the cell around it. The row is looked up before the
        // frame shrinks, while the cell is still in the table.
        if (auto* field = dynamic_cast<ui::View*>(ui::Responder::firstResponder()))
            for (ui::View* v = field->superview(); v && !typing; v = v->superview())
                if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) typing = page.m_tableview->indexPathForCell(cell);
        // Worked out from the page's bounds, not from the table's present height, so several
        // notifications in a row do not shrink it twice: 480 less a keyboard of 216 gives 264 each
        // time.
        page.m_tableview->setFrame(ui::Rect(0, 0, b.width(), b.height() - keyboard->height()));
        if (typing) page.m_tableview->scrollToRowAtIndexPath(*typing, ui::TableViewScrollPosition::None, false);
    };
    center.addObserver<QXDeviceStreamConfigViewController>(me, ui::kKeyboardDidShowNotification, fd::Value(), above);
    center.addObserver<QXDeviceStreamConfigViewController>(me, ui::kKeyboardWillChangeFrameNotification, fd::Value(),
                                                            above);
    center.addObserver<QXDeviceStreamConfigViewController>(
        me, ui::kKeyboardWillHideNotification, fd::Value(),
        [](QXDeviceStreamConfigViewController& page, const fd::Notification&) {
            if (!page.m_tableview) return;
            const ui::Rect b = page.view().bounds();
            page.m_tableview->setFrame(ui::Rect(0, 0, b.width(), b.height()));
        });
}

// With constant bit rate, rows 0 to 5 are their own keys and row 6 becomes key 7. Otherwise row
// and key are equal. The row count of section 2 has to follow the same condition.
int QXDeviceStreamConfigViewController::keyOfRow(long row) const
{
    if (!m_manager) return int(row);
    const auto& entry = stream() == 0 ? m_manager->s_encInfo.stuMainStream[0] : m_manager->s_encInfo.stuExtraStream[0];
    // Constant bit rate has no quality row.
    if (entry.stuVideoFormat.emBitRateControl == 0 && row >= 6) return int(row) + 1;
    return int(row);
}

// Section 0 is the channel's name, section 1 the stream choice, section 2 the settings: seven rows
// with constant bit rate, eight otherwise.
long QXDeviceStreamConfigViewController::tableView_numberOfRowsInSection(ui::TableView&, long section)
{
    if (section < 2) return 1;
    if (!m_manager) return 0;
    return entryOf(stream()).stuVideoFormat.emBitRateControl == 0 ? 7 : 8;
}

std::shared_ptr<ui::View> QXDeviceStreamConfigViewController::tableView_viewForHeaderInSection(ui::TableView& table,
                                                                                              long section)
{
    const double height = section == 0 ? 30 : 20;
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, table.frame().width(), height));
    header->setBackgroundColor(HexColor::colour_form_background_n());
    auto line = dividingLine(ui::Rect(0, height - 1, table.frame().width(), 1));
    line->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    header->addSubview(line);
    return header;
}

std::shared_ptr<ui::TableViewCell> QXDeviceStreamConfigViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                                   ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<QXDeviceStreamConfigCell>(table.dequeueReusableCellWithIdentifier("newCell"));
    if (!cell) {
        cell = std::make_shared<QXDeviceStreamConfigCell>(ui::TableViewCellStyle::Default, "newCell");
        cell->setM_delegate(this);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        styleConfigCell(*cell, table.frame().width(), 44);
    }
    ui::TextField& field = cell->m_textField();
    // A reused cell may come from another kind of row, so its field loses the old delegate and its
    // switch is enabled again before the row is filled.
    field.setDelegate(nullptr);
    cell->m_switch().setEnabled(true);
    if (indexPath.section == 0) {
        cell->setCellStyle(1);
        cell->m_titleLable().setText(localized("remote_chn_chn_name"));
        field.setTag(kNameTag);
        field.setDelegate(this);
        field.setText(m_nameTextField ? m_nameTextField->text() : (m_channel ? m_channel->m_szName.str() : std::string()));
        return cell;
    }
    if (indexPath.section == 1) {
        cell->setCellStyle(4);
        cell->seg().setSelectedSegmentIndex(m_selected);
        return cell;
    }
    const int key = keyOfRow(indexPath.row);
    if (key < 0 || key >= int(m_titleArray.size()) || !m_manager) {
        configLog("%s %d 数据出现错误！", "cellForRowAtIndexPath", __LINE__);
        cell->setCellStyle(-1);
        cell->m_titleLable().setText("");
        return cell;
    }
    auto& dict = dictOf(stream());
    cell->m_titleLable().setText(m_titleArray[std::size_t(key)]);
    if (key == 1 || key == 2) {
        cell->setCellStyle(2);
        // The tag carries the key to changeSwitchValue, which has no index path to go by.
        cell->m_switch().setTag(key);
        const bool video = readsTrue(dict[1]);
        if (key == 1) {
            cell->m_switch().setOn(video);
        } else {
            // Audio can be on only together with video. With texts "0" for video and "1" for audio
            // the switch shows off and cannot be moved.
            cell->m_switch().setOn(video && readsTrue(dict[2]));
            cell->m_switch().setEnabled(video);
        }
    } else if (key == 7) {
        cell->setCellStyle(1);
        field.setTag(kBitRateTag);
        field.setDelegate(this);
        field.setText(dict[7]);
    } else {
        cell->setCellStyle(0);
        cell->m_msgLabel().setText(dict[key]);
    }
    return cell;
}

void QXDeviceStreamConfigViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    cellIndex = indexPath;
    if (indexPath.section != 2 || !m_manager) return;
    const int key = keyOfRow(indexPath.row);
    // Only these keys open a list; the switches and the bit rate are edited in their own rows.
    if (key != 0 && key != 3 && key != 4 && key != 5 && key != 6) return;
    m_currentType = key;
    const auto& list = shownLists()[std::size_t(key)];
    optionController = QXOptionViewController::initWithStyle(ui::TableViewStyle::Plain);
    optionController->setDelegate(this);
    optionController->setOptions(list);
    // If the current text is not in the list, the selection is -1, which configStream understands
    // as nothing chosen.
    optionController->setSelectIndexes(std::make_shared<std::vector<long>>(1, streamPagePositionOf(list, dictOf(stream())[key])));
    optionController->setBMultiSelect(false);
    optionController->setTitle(subString(m_titleArray[std::size_t(key)]));
    if (auto* navigation = navigationController()) navigation->pushViewController(optionController, true);
    table.deselectRowAtIndexPath(indexPath, true);
}

void QXDeviceStreamConfigViewController::Controller_didSelectedIndexes(QXOptionViewController& controller,
                                                                       std::vector<long>& indexes)
{
    // Copied because the reference belongs to the caller and the work runs 0.1 seconds later,
    // after the option page was told to close. configStream may then close this page too.
    std::vector<long> chosen = indexes;
    popPage(controller);
    auto self = weakPage(*this);
    fd::dispatchAfterMain(0.1, [self, chosen] {
        if (auto page = self()) page->configStream(chosen);
    });
}

// The index counts in the list that was shown, which is made for the stream and can differ from
// the manager's full options. The chosen text is therefore looked up again there to get the value
// for the structure. The early returns leave structure and text as they were and start no refresh.
void QXDeviceStreamConfigViewController::configStream(const std::vector<long>& indexes)
{
    const long i = indexes.empty() ? -1 : indexes.front();
    // Nothing chosen (the value is not in the list): the user leaves this
    // page too, nothing changed.
    if (i == -1) {
        popPage(*this);
        return;
    }
    if (i < 0 || !m_manager) return;
    const int key = m_currentType;
    if (key < 0 || key > 6) return;
    const auto& list = shownLists()[std::size_t(key)];
    if (std::size_t(i) >= list.size()) return;
    const std::string text = list[std::size_t(i)];
    tagCFG_VIDEOENC_OPT& entry = entryOf(stream());
    tagCFG_VIDEO_FORMAT& v = entry.stuVideoFormat;
    auto& dict = dictOf(stream());
    switch (key) {
    case 0: {
        // The position in the manager's encodings is itself the value of emCompression. A text not
        // found there is taken as an H.264 profile name, hence the fallback.
        const long c = streamPagePositionOf(m_manager->options[0], text);
        v.emCompression = decltype(v.emCompression)(c >= 0 ? c : kCompressionH264);
        if (c < 0 || c == kCompressionH264) {
            long rank = -1;
            // Profiles count from 1: the text of h264Profile[2] gives emProfile 3 and sets the
            // flag. A plain H.264 text matches none and gives 0 with the flag cleared.
            for (int p = 0; p < 4; ++p)
                if (text == StreamConfigManager::h264Profile[p]) rank = p + 1;
            v.emProfile = decltype(v.emProfile)(rank > 0 ? rank : 0);
            v.abProfile = rank > 0;
        } else {
            // Another encoding must not carry along the H.264 profile chosen before.
            v.emProfile = decltype(v.emProfile)(0);
            v.abProfile = false;
        }
        break;
    }
    case 3: {
        // A resolution with a name takes its size from the table for the device's video standard.
        // Any other text has to be two numbers around a single '*', such as "1280*720"; otherwise
        // the choice is dropped before anything changes.
        const long row = streamPagePositionOf(m_manager->options[3], text);
        if (row >= 0) {
            const ResolutionV& size = idx2res(int(row), m_manager->g_sysAttr.byVideoStandard);
            v.nWidth = size.width;
            v.nHeight = size.height;
        } else {
            if (std::count(text.begin(), text.end(), '*') != 1) return;
            const ResolutionV size = StreamConfigManager::stringToResolutionV(text);
            v.nWidth = size.width;
            v.nHeight = size.height;
        }
        break;
    }
    case 4: {
        // The frame rate is the text's own value.
        const int rate = std::atoi(text.c_str());
        v.nFrameRate = float(rate);
        // Two seconds' worth of frames: a rate of 25 gives an interval of 50.
        v.nIFrameInterval = 2 * rate;
        break;
    }
    // The position is the value, with 0 for constant bit rate; a text that is not found becomes 0
    // as well.
    case 5: v.emBitRateControl = decltype(v.emBitRateControl)(std::max(0L, streamPagePositionOf(m_manager->options[5], text))); break;
    // Quality counts from 1, so the first option is stored as 1.
    case 6: v.emImageQuality = decltype(v.emImageQuality)(streamPagePositionOf(m_manager->options[6], text) + 1); break;
    default: return;
    }
    dict[key] = text;
    auto self = weakPage(*this);
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [self] {
            if (auto page = self()) page->resetBitrateRangeExe();
        },
        true, nullptr);
}

// Asks for the capabilities again after a choice and rebuilds the lists that depend on it: a new
// encoding (0) renews bit rate control and frame rates, a new resolution (3) only the frame rates.
// After other choices the lists stay as they are.
void QXDeviceStreamConfigViewController::resetBitrateRangeExe()
{
    if (!m_manager || !m_channel) return;
    const int s = stream();
    m_manager->getDeviceCap(m_channel->m_nChannel, int(m_selected));
    auto& lists = s == 0 ? optionsAv : optionAv_assi;
    if (m_currentType == 0) lists[5] = m_manager->getBitControl(s);
    if (m_currentType == 0 || m_currentType == 3) lists[4] = m_manager->resetFrameRate(s);
    reloadOnMain();
}

void QXDeviceStreamConfigViewController::changeSwitchValue(QXDeviceStreamConfigCell&, ui::Switch& control)
{
    if (!m_manager) return;
    const int key = int(control.tag());
    const bool on = control.isOn();
    tagCFG_VIDEOENC_OPT& entry = entryOf(stream());
    if (key == 1) {
        entry.bVideoEnable = on;
        if (!on) entry.bAudioEnable = false;
    } else {
        entry.bAudioEnable = on;
    }
    auto& dict = dictOf(stream());
    dict[key == 1 ? 1 : 2] = on ? "1" : "0";
    // Audio goes off with video, in the texts as in the configuration, so
    // that video turned on again shows audio as it is: off.
    if (key == 1 && !on) dict[2] = "0";
    // Redraws the audio row as well, whose switch is enabled or disabled by the video setting.
    if (m_tableview) m_tableview->reloadData();
}

// On false, low and high are left alone, so the caller's own limits stay in force. Only a pair of
// zeros means no bounds; 0 to 2048 is a real range. Needs m_manager.
bool QXDeviceStreamConfigViewController::bitRateBounds(int s, int& low, int& high) const
{
    const tagNET_STREAM_CFG_CAPS* caps = s == 0 ? m_manager->s_mainCaps.get() : m_manager->s_assiCaps.get();
    // A device that gives no bounds (both 0) has none: tested against 0~0
    // every typed bit rate would be refused.
    if (!caps || (caps->nMinBitRateOptions == 0 && caps->nMaxBitRateOptions == 0)) return false;
    low = caps->nMinBitRateOptions;
    high = caps->nMaxBitRateOptions;
    return true;
}

// Needs m_bitTextField. Both bounds are allowed values: with 256 to 2048, "256" is stored and
// "128" is refused with a tip, changing nothing. The stream is a parameter because segSwitch
// stores the value for the stream just left, when m_selected already names the other.
bool QXDeviceStreamConfigViewController::takeBitRate(int s)
{
    const std::string text = m_bitTextField->text();
    const int value = std::atoi(text.c_str());
    int low = 0, high = INT_MAX;
    if (bitRateBounds(s, low, high) && (value < low || value > high)) {
        char tip[160];
        std::snprintf(tip, sizeof tip, "%s%d~%d", localized("remote_chn_bit_rate_range").c_str(), low, high);
        showTextTip(tip);
        return false;
    }
    entryOf(s).stuVideoFormat.nBitRate = value;
    dictOf(s)[7] = text;
    return true;
}

// segSwitch and save call this first, so that an edit in progress is finished before they read the
// fields.
void QXDeviceStreamConfigViewController::endEditing()
{
    if (m_nameTextField && m_nameTextField->isFirstResponder()) m_nameTextField->resignFirstResponder();
    if (m_bitTextField && m_bitTextField->isFirstResponder()) m_bitTextField->resignFirstResponder();
}

void QXDeviceStreamConfigViewController::segSwitch(ui::SegmentedControl& seg)
{
    endEditing();
    const long left = m_selected;
    m_selected = seg.selectedSegmentIndex() == 0 ? 0 : 1;
    if (m_manager && m_bitTextField && !m_bitTextField->text().empty() && left != m_selected) {
        // The typed bit rate belongs to the stream just left.
        if (!takeBitRate(left == 0 ? 0 : 1)) {
            // A refused bit rate undoes the switch in both the page and the control. The table is
            // not reloaded, so the typed text stays there to be corrected.
            m_selected = left;
            seg.setSelectedSegmentIndex(left);
            return;
        }
        // Without this the next save would take the field's text for the stream now shown.
        m_bitTextField.reset();
    }
    if (m_tableview) m_tableview->reloadData();
}

// Remembering the field also marks it as touched: save checks and sends a name only if
// m_nameTextField is set.
void QXDeviceStreamConfigViewController::textFieldDidBeginEditing(ui::TextField& field)
{
    auto shared = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
    if (field.tag() == kBitRateTag)
        m_bitTextField = shared;
    else
        m_nameTextField = shared;
}

// Tests the length before the change, in bytes, and lets deletions pass that test. A paste can
// therefore overshoot, as 60 bytes plus 20 do, and textFieldDidEndEditing applies the final limit.
// The bit rate takes digits and the newline of the return key only.
bool QXDeviceStreamConfigViewController::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    const std::size_t e = field.text().size(), f = replacement.size();
    if (field.tag() == kNameTag)
        return (e < 64 || f == 0) && !QXPubfun::illegalCharacterInString(replacement);
    if (!(e < 6 || f == 0)) return false;
    return replacement.find_first_not_of("0123456789\n") == std::string::npos;
}

void QXDeviceStreamConfigViewController::textFieldDidEndEditing(ui::TextField& field)
{
    field.setText(QXPublicFun::subString(field.text(), field.tag() == kNameTag ? 63 : 5));
}

// Each check that fails returns before anything is sent to the device. The name stays nullopt if
// its field was never edited, and saveEx then does not write it.
void QXDeviceStreamConfigViewController::save()
{
    endEditing();
    if (!m_manager || !m_channel) return;
    if (m_bitTextField && !takeBitRate(stream())) return;
    std::optional<std::string> name;
    if (m_nameTextField) {
        name = m_nameTextField->text();
        if (name->empty()) {
            showKeyTip("remote_chn_chn_name_null");
            return;
        }
        if (QXPubfun::illegalCharacterInString(*name)) {
            showKeyTip("common_name_invalid");
            return;
        }
    }
    auto self = weakPage(*this);
    QXHudPrecess::sharedInstance().showWaiting(
        localized("remote_chn_config_connection"),
        [self, name] {
            if (auto page = self()) page->saveEx(name);
        },
        true, nullptr);
}

// Writes the name first and the encode settings second, each on its own: a refused name does not
// stop the settings, and failed settings do not take back a name already written. In the latter
// case the page stays open.
void QXDeviceStreamConfigViewController::saveEx(const std::optional<std::string>& name)
{
    const int channel = m_channel->m_nChannel;
    bool nameWritten = true;
    if (name) {
        nameWritten = m_manager->saveChannelName(*name, channel);
        if (nameWritten) {
            auto c = m_channel;
            const std::string text = *name;
            // Waits for the main thread, so that modifyChannel on the next line stores the new
            // name and not the old one.
            fd::dispatchSyncMain([c, text] { c->m_szName = text; });
            QXDataBaseOperation::shareInstance().modifyChannel(c);
        }
    }
    if (!m_manager->setDevNewConfig(channel)) {
        showKeyTip("common_msg_save_cfg_failed");
        return;
    }
    // The page closes at once: the save is told (in the waiting overlay,
    // which stays for the tip's second), not left to be guessed. A name the
    // device refused is told as a failed save: the closing page said
    // "saved" of a name that was not (the encode settings are written all
    // the same).
    showKeyTip(nameWritten ? "common_msg_save_cfg_success" : "common_msg_save_cfg_failed");
    auto self = weakPage(*this);
    fd::dispatchAsyncMain([self] {
        if (auto page = self()) popPage(*page);
    });
}

// Leaves without asking; edits that were not saved are not sent to the device.
void QXDeviceStreamConfigViewController::back()
{
    popPage(*this);
}

}  // namespace talvo::app

/*
 * Shows three rows, resolution, frame rate and bit rate, for one stream of a channel and lets the
 * user pick new values. getConfig must run first: it creates the manager, reads the device and
 * fills the option lists that the rows and the picker use. A tap pushes a picker, and its answer
 * is stored twice, as display text in the manager's dictionary and as numbers in its encode
 * structure. A new resolution or frame rate also rebuilds the dependent lists in a waiting job.
 * Nothing goes to the device until save, and `type` decides throughout which stream is meant.
 */
#include "app/config/LivePreviewView/QXLiveStreamConfigViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/config/RemoteConfigView/PageSupport.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace ui = platform::ui;
namespace fd = platform::foundation;

namespace {

// Dictionary keys for rows 0, 1 and 2. The order must match m_titleArray and the first three lists
// of m_options; row 2, for example, reads key 7, the bit rate.
const int kRowKeys[3] = {3, 4, 7};

// Finds the first exact match and answers -1 when the text is absent, which callers use both as a
// membership test and as "nothing selected".
long liveFormPositionOf(const std::vector<std::string>& list, const std::string& text)
{
    auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? -1 : long(it - list.begin());
}

}  // namespace

// Three empty lists are made at once so that a tap before getConfig can still index m_options by
// row. getConfig later replaces them with four.
QXLiveStreamConfigViewController::QXLiveStreamConfigViewController()
    : m_options(3), m_titleArray{localized("preview_resolution"), localized("preview_feamrate"), localized("preview_bitrate")}
{
}

// Walks both texts together, comparing digit runs as numbers and other characters one by one, so
// "512" sorts before "1024" although '5' is greater than '1'.
bool QXLiveStreamConfigViewController::numericLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit((unsigned char)a[i]) && std::isdigit((unsigned char)b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit((unsigned char)a[ei])) ++ei;
            while (ej < b.size() && std::isdigit((unsigned char)b[ej])) ++ej;
            std::string x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            // Leading zeros are dropped so that length can stand for size. A run of zeros alone
            // becomes empty, which makes "000" equal to "0".
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. No conversion to an integer takes place, so long runs cannot
            // overflow.
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            // Equal values may differ in length, as "007" and "7" do, so each index moves past its
            // own run.
            i = ei;
            j = ej;
            continue;
        }
        // Compared as unsigned so that bytes above 127 sort after ASCII even where char is signed.
        if (a[i] != b[j]) return (unsigned char)a[i] < (unsigned char)b[j];
        ++i;
        ++j;
    }
    // At least one text is used up here, and the one with less left comes first. Two equal texts
    // give false, as std::sort requires of its comparison.
    return a.size() - i < b.size() - j;
}

// Points into the manager rather than at a copy, so writes through it change the manager's texts.
// It is null until getConfig has created the manager.
StreamConfigManager::ConfigDict* QXLiveStreamConfigViewController::m_tempDict() const
{
    if (!m_manager) return nullptr;
    return stream() == 0 ? &m_manager->m_mainConfigDict : &m_manager->m_assiConfigDict;
}

std::string QXLiveStreamConfigViewController::rowText(int row) const
{
    const auto* dict = m_tempDict();
    if (!dict || row < 0 || row > 2) return {};
    // Looks the key up with find so that merely showing a row never adds an entry. A missing key
    // reads as an empty text.
    auto it = dict->find(kRowKeys[row]);
    return it == dict->end() ? std::string() : it->second;
}

void QXLiveStreamConfigViewController::keepCurrentBitrate()
{
    // The current bit rate always has a row of its own; an empty text gets
    // none (a row without a value would set the bit rate 0 when chosen).
    auto* dict = m_tempDict();
    if (!dict) return;
    const std::string current = (*dict)[7];
    auto& rates = m_options[2];
    // With rates 512 and 1024 and a current 768, the value is appended and sorted into the middle.
    // A rate already listed is not added twice.
    if (!current.empty() && liveFormPositionOf(rates, current) < 0) {
        rates.push_back(current);
        std::sort(rates.begin(), rates.end(), numericLess);
    }
}

bool QXLiveStreamConfigViewController::getConfig(const std::string&)
{
    if (!m_channel) return false;
    // The manager is made once and reused by later loads. It is owned by the page, so the delegate
    // pointer to the page does not outlast it.
    if (!m_manager) {
        m_manager = std::make_unique<StreamConfigManager>();
        m_manager->m_channel = m_channel;
        m_manager->m_delegate = this;
    }
    const int channel = m_channel->m_nChannel;
    StreamConfigManager& m = *m_manager;
    if (!m.getNewDevConfig(channel) || !m.getEncodeCaps(channel)) return false;
    // Lists 0 to 2 belong to the rows and list 3 holds the encode types. Old contents are dropped
    // first, so a failure below leaves the remaining lists empty rather than stale.
    m_options.assign(4, {});
    m_options[0] = m.getDeviceResolutionMaskCode(stream());
    if (m_options[0].empty()) return false;
    const auto encodes = m.getDeviceEncodeMask();
    m.getDeviceCap(channel, stream());
    m_options[3] = m.getH264Profile(stream(), encodes);
    if (m_options[3].empty()) return false;
    m.saveDeviceConifgToLocal();
    m_options[1] = m.resetFrameRate(stream());
    m_options[2] = m.resetBitrateRangeWithStreamType(stream());
    // Has to follow the rebuilding of list 2, which would otherwise discard the added row.
    keepCurrentBitrate();
    reloadOnMain();
    return true;
}

// Answers the source text if list 3 offers it and an empty text if not; it never answers nullopt.
// The stream comes from the argument, not from the page's own selection.
std::optional<std::string> QXLiveStreamConfigViewController::fixWithStreamtype(int stream, int, const std::string& source)
{
    // The size test is needed because the constructor makes just three lists and the fourth
    // arrives with getConfig.
    std::string answer = m_options.size() > 3 && liveFormPositionOf(m_options[3], source) >= 0 ? source : std::string();
    if (source == "H.264" && m_manager) {
        const tagCFG_VIDEOENC_OPT& entry =
            stream == 0 ? m_manager->s_encInfo.stuMainStream[0] : m_manager->s_encInfo.stuExtraStream[0];
        // When the device supplied a profile, its name replaces plain "H.264", whether or not list
        // 3 contains that name.
        if (entry.stuVideoFormat.abProfile)
            answer = StreamConfigManager::h264ProfileName(int(entry.stuVideoFormat.emProfile));
    }
    return answer;
}

void QXLiveStreamConfigViewController::reloadOnMain()
{
    reloadTableOnMain(*this, &QXLiveStreamConfigViewController::m_tableView);
}

void QXLiveStreamConfigViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    m_tableView = std::make_shared<ui::TableView>(view().bounds(), ui::TableViewStyle::Plain);
    m_tableView->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    m_tableView->setExclusiveTouch(true);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view().addSubview(m_tableView);
    m_confirm = QXPublicFun::generateButton();
    m_confirm->setTitle(localized("common_confirm"), ui::kControlStateNormal);
    m_confirm->setFrame(ui::Rect(0, 0, screenShortSide() - 32, 36));
    // The three 44-point rows end at 132. A button 36 high centred at 154 covers 136 to 172, so
    // changing the row height or count means moving it too.
    m_confirm->setCenter(ui::Point{160, 154});
    m_confirm->setExclusiveTouch(true);
    auto self = weakPage(*this);
    m_confirm->addTarget(
        [self](ui::Control&) {
            if (auto page = self()) page->save();
        },
        ui::kControlEventTouchUpInside);
    view().addSubview(m_confirm);
}

std::shared_ptr<ui::TableViewCell> QXLiveStreamConfigViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                                 ui::IndexPath indexPath)
{
    auto cell = std::dynamic_pointer_cast<QXDeviceStreamConfigCell>(table.dequeueReusableCellWithIdentifier("newCell"));
    // The look is applied just once, when a cell is created; the texts below are set on reused
    // cells as well.
    if (!cell) {
        cell = std::make_shared<QXDeviceStreamConfigCell>(ui::TableViewCellStyle::Default, "newCell");
        styleConfigCell(*cell, table.frame().width(), 44);
        cell->m_titleLable().setHighlightedTextColor(ui::Color::whiteColor());
    }
    cell->setCellStyle(0);
    const int row = int(indexPath.row);
    if (row >= 0 && row < 3) {
        cell->m_titleLable().setText(m_titleArray[std::size_t(row)]);
        cell->m_msgLabel().setText(rowText(row));
    }
    return cell;
}

void QXLiveStreamConfigViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const int row = int(indexPath.row);
    if (row < 0 || row > 2) return;
    cellIndex = indexPath;
    optionController = QXOptionViewController::initWithStyle(ui::TableViewStyle::Plain);
    optionController->setTitle(m_titleArray[std::size_t(row)]);
    optionController->setDelegate(this);
    optionController->setOptions(m_options[std::size_t(row)]);
    // Preselects the current value by its position, for example 1 for "1024" in a list of "512"
    // and "1024", or -1 if the list lacks it.
    optionController->setSelectIndexes(
        std::make_shared<std::vector<long>>(1, liveFormPositionOf(m_options[std::size_t(row)], rowText(row))));
    optionController->setBMultiSelect(false);
    // The picker's callback is not told which row it serves, so the row is stored here before the
    // picker is pushed.
    m_currentType = row;
    if (auto* navigation = navigationController()) navigation->pushViewController(optionController, true);
}

void QXLiveStreamConfigViewController::Controller_didSelectedIndexes(QXOptionViewController& controller,
                                                                     std::vector<long>& indexes)
{
    const long chosen = indexes.empty() ? -1 : indexes.front();
    const int row = m_currentType;
    auto* dict = m_tempDict();
    // The sign of the choice is tested before the cast to an unsigned size, and the row before it
    // indexes m_options. The null test on dict also covers m_manager, which is used below. In all
    // these cases the picker closes and nothing changes.
    if (chosen < 0 || !dict || row < 0 || row > 2 || std::size_t(chosen) >= m_options[std::size_t(row)].size()) {
        popPage(controller);
        return;
    }
    const std::string text = m_options[std::size_t(row)][std::size_t(chosen)];
    tagCFG_VIDEO_FORMAT& v = (stream() == 0 ? m_manager->s_encInfo.stuMainStream[0] : m_manager->s_encInfo.stuExtraStream[0])
                                 .stuVideoFormat;
    if (row == 0) {
        (*dict)[3] = text;
        // A named size from the table under the device's standard; a
        // "width*height" text by its own numbers.
        const long at = liveFormPositionOf(m_manager->options[3], text);
        ResolutionV size = at >= 0 ? idx2res(int(at), m_manager->g_sysAttr.byVideoStandard)
                                   : StreamConfigManager::stringToResolutionV(text);
        v.nWidth = size.width;
        v.nHeight = size.height;
    } else if (row == 1) {
        (*dict)[4] = text;
        // The frame rate is the text's own value, whatever the list holds.
        const int rate = std::atoi(text.c_str());
        // "25" gives a rate of 25 and an I-frame interval of 50 frames, which is two seconds of
        // video. The two must change together to keep that ratio.
        v.nFrameRate = float(rate);
        v.nIFrameInterval = 2 * rate;
    } else {
        (*dict)[7] = text;
        v.nBitRate = std::atoi(text.c_str());
    }
    // A new bit rate leaves the lists as they are, so just the other two rows start the rebuild.
    if (row == 0 || row == 1) {
        auto self = weakPage(*this);
        QXHudPrecess::sharedInstance().showWaiting(
            "",
            [self] {
                if (auto page = self()) page->resetBitrateRangeExe();
            },
            true, nullptr);
    }
    popPage(controller);
    if (m_tableView) m_tableView->reloadData();
}

// Repeats the last steps of getConfig for the edited values. It does not call getNewDevConfig, so
// the configuration is not read from the device again over the user's edits.
void QXLiveStreamConfigViewController::resetBitrateRangeExe()
{
    if (!m_manager || !m_channel) return;
    m_manager->getDeviceCap(m_channel->m_nChannel, stream());
    m_options[1] = m_manager->resetFrameRate(stream());
    m_options[2] = m_manager->resetBitrateRangeWithStreamType(stream());
    keepCurrentBitrate();
    reloadOnMain();
}

void QXLiveStreamConfigViewController::save()
{
    auto self = weakPage(*this);
    QXHudPrecess::sharedInstance().showWaiting(
        localized("remote_chn_config_connection"),
        [self] {
            auto page = self();
            // If the page has gone, or was never loaded, the job ends without writing and without
            // a tip. A successful write shows no message here either.
            if (!page || !page->m_manager || !page->m_channel) return;
            if (!page->m_manager->setDevNewConfig(page->m_channel->m_nChannel)) showKeyTip("emap_save_failed");
        },
        true, nullptr);
}

void QXLiveStreamConfigViewController::cancelSelect()
{
    // Closes the form without calling save, so edits stay in this page's manager.
    popPage(*this);
}

}  // namespace talvo::app

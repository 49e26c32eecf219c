/*
 * Shows four local settings as rows and lets the user change each on a shared option page. The row
 * number ties everything together: titles, option lists, remembered indexes, reading and storing
 * all use the same order, so a new or moved row must be changed in each of them. Drawing a cell
 * turns the stored setting into a text and an option index; a tap hands that index to the option
 * page as the current choice. The answer turns the chosen index back into a setting, saves it and
 * returns to the list, which reloads when it appears.
 */
#include "app/shell/QXConfigurationViewController.h"

#include <algorithm>

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/shell/ListLook.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace {

// Needs an exact match and gives the position of the first one; a text that is not among the
// options gives no index.
std::optional<int32_t> indexOfText(const std::vector<std::string>& options, const std::string& text)
{
    auto at = std::find(options.begin(), options.end(), text);
    if (at == options.end()) return std::nullopt;
    return static_cast<int32_t>(at - options.begin());
}

}  // namespace

QXConfigurationViewController::QXConfigurationViewController(ui::TableViewStyle style) : MMTableViewController(style) {}

void QXConfigurationViewController::viewDidLoad()
{
    MMTableViewController::viewDidLoad();
    // Titles in row order, matching the cases of optionsOf and rowValue.
    fieldLabels = {localized("local_cfg_ptz_step"), localized("local_cfg_snapshot_mode"),
                   localized("local_cfg_push_time"), localized("local_cfg_preplayback_time")};
    m_ptzStepArray = {"1", "2", "3", "4", "5", "6", "7", "8"};
    m_snapShotModeArray = {"1x", "3x", "5x"};
    m_pushTimeArray.clear();
    // The position matters, not only the text: option k is stored as 1 << k, so these five stand
    // for 1, 2, 4, 8 and 16. Reordering them would change the meaning of settings already saved.
    for (const char* key : {"15S", "30S", "1M", "2M", "5M"}) m_pushTimeArray.push_back(localized(key));
    m_preplaybackTimeArray.clear();
    // Twelve entries, from 5 to 60 in steps of 5; entry i stands for 5 * i + 5.
    for (int seconds = 5; seconds <= 60; seconds += 5)
        m_preplaybackTimeArray.push_back(localized(std::to_string(seconds) + "S"));

    ui::TableView& table = tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundColor(HexColor::colour_list_background_n());
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto back = setBackBarButton(*this, [weak] {
        if (auto self = std::dynamic_pointer_cast<QXConfigurationViewController>(weak.lock())) self->pushBack();
    });
    back->setBackgroundColor(ui::Color::clearColor());
}

void QXConfigurationViewController::viewWillAppear(bool animated)
{
    MMTableViewController::viewWillAppear(animated);
    // Coming back from the option page shows the value just stored.
    tableView().reloadData();
}

void QXConfigurationViewController::viewDidAppear(bool animated)
{
    MMTableViewController::viewDidAppear(animated);
    tableView().reloadData();
}

const std::vector<std::string>& QXConfigurationViewController::optionsOf(long row) const
{
    switch (row) {
    case 0: return m_ptzStepArray;
    case 1: return m_snapShotModeArray;
    case 2: return m_pushTimeArray;
    // A row out of range also lands here, so the result is a valid list in any case.
    // currentIndexOf returns null for such a row, and that is what stops a tap on it.
    default: return m_preplaybackTimeArray;
    }
}

int32_t* QXConfigurationViewController::currentIndexOf(long row)
{
    switch (row) {
    case 0: return &m_curPtzStepSel;
    case 1: return &m_curSnapShotModeSel;
    case 2: return &m_curPushTimeSel;
    case 3: return &m_curPreplaybackTimeSel;
    default: return nullptr;
    }
}

// Finds the text and the option index for the stored setting. A value that no option offers gives
// no index; the first two rows still show it as a number, the last two stay blank.
QXConfigurationViewController::RowValue QXConfigurationViewController::rowValue(long row) const
{
    const auto& settings = QXConfigration::shareInstance();
    const auto& options = optionsOf(row);
    RowValue value;
    switch (row) {
    case 0:
        value.text = std::to_string(settings.nPtzStep());
        value.index = indexOfText(options, value.text);
        break;
    case 1:
        // A stored 3 becomes "3x", which is found at index 1.
        value.text = std::to_string(settings.nSnapshot()) + "x";
        value.index = indexOfText(options, value.text);
        break;
    case 2:
        for (size_t k = 0; k < options.size(); ++k) {
            // Looks for the option whose bit equals the setting: a stored 4 equals 1 << 2 and
            // gives the third option. Zero or a sum of bits such as 3 matches none.
            if ((1L << k) != static_cast<long>(settings.emPushTime())) continue;
            value.text = options[k];
            value.index = indexOfText(options, value.text);
            break;
        }
        break;
    case 3: {
        // 30 gives 30 / 5 - 1 = 5, the sixth option. 32 gives 5 as well, while 3 gives -1 and is
        // turned away by the range test below.
        int index = settings.nFastPlayBackTime() / 5 - 1;  // towards zero, as integers divide
        if (index >= 0 && static_cast<size_t>(index) < options.size()) {
            value.text = options[static_cast<size_t>(index)];
            value.index = index;
        }
        break;
    }
    default: break;
    }
    return value;
}

std::shared_ptr<ui::TableViewCell> QXConfigurationViewController::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
        styleListCell(*cell);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    ui::View& content = cell->contentView();
    // The labels are built anew for each use of a cell, so those of its previous row have to go or
    // the texts would lie over each other. The loop runs over its own list while the views are
    // removed.
    auto old = content.subviews();
    for (const auto& sub : old) sub->removeFromSuperview();

    double h = cell->frame().height();
    content.addSubview(dividingLine(ui::Rect(0, h - 1, screenShortSide(), 1)));

    long row = indexPath.row;
    auto title = std::make_shared<ui::Label>(ui::Rect(10, 10, 150, 25));
    title->setTag(kTitleLabelTag);
    title->setText(row >= 0 && static_cast<size_t>(row) < fieldLabels.size() ? fieldLabels[static_cast<size_t>(row)]
                                                                             : std::string());
    title->setTextColor(HexColor::common_list_text22_black());
    title->setHighlightedTextColor(HexColor::common_list_text22_white());
    title->setTextAlignment(ui::TextAlignment::Left);
    title->setFont(ui::Font::systemFontOfSize(16));
    title->setAdjustsFontSizeToFitWidth(true);
    title->setBackgroundColor(ui::Color::clearColor());
    content.addSubview(title);

    // Ends 20 short of the right edge: in a content width of 300 it runs from 200 to 280.
    auto value = std::make_shared<ui::Label>(ui::Rect(content.bounds().width() - 100, 10, 80, 25));
    value->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleLeftMargin);
    value->setTextColor(ui::Color::grayColor());
    value->setTextAlignment(ui::TextAlignment::Right);
    value->setFont(ui::Font::systemFontOfSize(16));
    value->setAdjustsFontSizeToFitWidth(true);
    value->setBackgroundColor(ui::Color::clearColor());
    RowValue shown = rowValue(row);
    value->setText(shown.text);
    // Drawing the row also records the index that a later tap preselects. With no matching option,
    // the earlier index is left alone.
    if (shown.index)
        if (int32_t* current = currentIndexOf(row)) *current = *shown.index;
    content.addSubview(value);
    return cell;
}

void QXConfigurationViewController::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    int32_t* current = currentIndexOf(indexPath.row);
    if (!current) return;
    // The option page answers with indexes only, so the row it was opened for has to be remembered
    // until then.
    m_nCursel = indexPath;
    // One option page is created at the first tap and reused for the four rows, so its options,
    // title and selection are set again before each push.
    if (!optionController) {
        optionController = QXOptionViewController::initWithStyle(ui::TableViewStyle::Plain);
        optionController->setDelegate(this);
    }
    optionController->setOptions(optionsOf(indexPath.row));
    optionController->setOptionControllerTitle(fieldLabels[static_cast<size_t>(indexPath.row)]);
    optionController->setSelectIndexes(std::make_shared<std::vector<long>>(std::vector<long>{*current}));
    optionController->setBMultiSelect(false);
    if (auto* navigation = navigationController()) navigation->pushViewController(optionController, true);
    table.deselectRowAtIndexPath(indexPath, true);
}

void QXConfigurationViewController::Controller_didSelectedIndexes(QXOptionViewController&, std::vector<long>& indexes)
{
    // An answer without an index of the row's list stores nothing: the first
    // of no indexes was read past the answer, and an index past the list
    // stored a value no option offers (a PTZ step of 100).
    if (indexes.empty() || !m_nCursel) return;
    long i = indexes.front();
    // The limit is that of the row the page was opened for, since the lists differ in length: 8,
    // 3, 5 and 12.
    if (i < 0 || static_cast<size_t>(i) >= optionsOf(m_nCursel->row).size()) return;
    auto& settings = QXConfigration::shareInstance();
    switch (m_nCursel->row) {
    // These cases undo what rowValue computes, so both must change together. Index 2 stores a step
    // of 3, a snapshot count of 5, a push time of 4 or a playback time of 15, and rowValue turns
    // each of them back into index 2.
    case 0: settings.setNPtzStep(static_cast<int>(i + 1)); break;
    case 1: settings.setNSnapshot(static_cast<int>(2 * i + 1)); break;
    case 2: settings.setEmPushTime(static_cast<int>(1L << i)); break;
    case 3: settings.setNFastPlayBackTime(static_cast<int>(5 * i + 5)); break;
    default: return;
    }
    // Stored before the pop, because the list reads the settings again as it reappears.
    settings.saveConfigFile();
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void QXConfigurationViewController::pushBack()
{
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

}  // namespace talvo::app

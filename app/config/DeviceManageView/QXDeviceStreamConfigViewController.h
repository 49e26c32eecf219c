// The channel stream settings page: the channel's name and, for the main or
// the extra stream, encode type, video and audio, resolution, frame rate,
// bit-rate control, quality and bit rate. Edits stay in the manager's copy
// until Save writes "ChannelTitle" (when the name was edited) and "Encode".
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/DeviceManageView/QXDeviceStreamConfigCell.h"
#include "app/config/Share/Manager/streamConfig/StreamConfigManager.h"
#include "app/shell/MMViewController.h"
#include "app/shell/QXOptionViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

// The page acts as its own table source, picker, cell, text-field and manager delegate, so the
// callbacks of these parts meet in one object and share m_selected and m_currentType. What belongs
// to one stream is kept twice, main and extra, and stream() decides which of the two the shown
// rows use.
class QXDeviceStreamConfigViewController : public MMViewController,
                                           public platform::ui::TableViewDataSource,
                                           public platform::ui::TableViewDelegate,
                                           public OptionViewControllerDelegate,
                                           public QXDeviceStreamConfigCellDelegate,
                                           public platform::ui::TextFieldDelegate,
                                           public StreamConfigManagerDelegate {
public:
    QXDeviceStreamConfigViewController();
    std::string className() const override { return "QXDeviceStreamConfigViewController"; }

    // Text-field callbacks receive just the field, so the two tags must differ for the name and
    // the bit rate to be told apart.
    static constexpr int kNameTag = 100;
    static constexpr int kBitRateTag = 101;

    // Takes the pointer by value and moves it in, so the page shares ownership of the channel.
    // Null is accepted here and nothing is loaded; getConfig does the loading.
    void setM_channel(std::shared_ptr<QXChannel> channel) { m_channel = std::move(channel); }
    const std::shared_ptr<QXChannel>& channel() const { return m_channel; }

    // Loads everything the page shows (a worker thread); false when the
    // page cannot be shown.
    bool getConfig();
    void back();
    void save();
    void segSwitch(platform::ui::SegmentedControl& seg);
    // The cell reports a changed segment here and it goes straight to segSwitch, so a change to
    // segSwitch also changes what the cells trigger.
    void streamStyleChange(platform::ui::SegmentedControl& seg) override { segSwitch(seg); }
    void changeSwitchValue(QXDeviceStreamConfigCell& cell, platform::ui::Switch& control) override;
    void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) override;
    void configStream(const std::vector<long>& indexes);
    std::optional<std::string> fixWithStreamtype(int stream, int kind, const std::string& source) override;
    static std::string subString(const std::string& text);

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    // Asked per orientation, portrait either way up is accepted.
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override
    {
        return orientation == platform::ui::InterfaceOrientation::Portrait ||
               orientation == platform::ui::InterfaceOrientation::PortraitUpsideDown;
    }

    long numberOfSectionsInTableView(platform::ui::TableView&) override { return 3; }
    long tableView_numberOfRowsInSection(platform::ui::TableView&, long section) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    // The first header is 30 high and the other two are 20.
    double tableView_heightForHeaderInSection(platform::ui::TableView&, long section) override { return section == 0 ? 30 : 20; }
    std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& table, long section) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // Gives the raw selected index, not the stream number: an index of 2 comes back as 2, while
    // stream() turns it into 1.
    long m_selectedIndex() const { return m_selected; }
    // The page keeps ownership. The pointer is null while no manager exists and must not be kept
    // longer than the page.
    StreamConfigManager* manager() const { return m_manager.get(); }
    platform::ui::TableView* tableView() const { return m_tableview.get(); }
    // Stream 0 gives the main lists and any other number the extra ones. The result refers to the
    // page's own member, so a later reload of the lists shows through it.
    const std::vector<StreamConfigManager::TextList>& listsOf(int stream) const { return stream == 0 ? optionsAv : optionAv_assi; }
    // The row key a row of the encode section shows.
    int keyOfRow(long row) const;

private:
    // Folds the index into the two streams: 0 stays 0, and 1, 2 or -1 all give 1.
    int stream() const { return m_selected == 0 ? 0 : 1; }
    tagCFG_VIDEOENC_OPT& entryOf(int stream);
    StreamConfigManager::ConfigDict& dictOf(int stream);
    // The writable counterpart of listsOf for the selected stream. The choice is made at the call,
    // so a reference kept while m_selected changes still points at the earlier stream's lists.
    std::vector<StreamConfigManager::TextList>& shownLists() { return stream() == 0 ? optionsAv : optionAv_assi; }
    // The bounds of a stream's bit rate; false when the device gave none.
    bool bitRateBounds(int stream, int& low, int& high) const;
    bool takeBitRate(int stream);
    void endEditing();
    void resetBitrateRangeExe();
    void reloadOnMain();
    void saveEx(const std::optional<std::string>& name);

    std::vector<std::string> m_titleArray;
    std::vector<StreamConfigManager::TextList> optionsAv;
    std::vector<StreamConfigManager::TextList> optionAv_assi;
    std::unique_ptr<StreamConfigManager> m_manager;
    std::shared_ptr<QXChannel> m_channel;
    // Starts at 1, so stream() answers 1 and a new page begins on the extra stream.
    long m_selected = 1;
    // Atomic, so one thread can store it while another reads it. It covers this number alone and
    // not the lists beside it.
    std::atomic<int> m_currentType{0};
    std::shared_ptr<platform::ui::TextField> m_nameTextField;
    std::shared_ptr<platform::ui::TextField> m_bitTextField;
    // Empty until a row has been remembered, so test it before use.
    std::optional<platform::ui::IndexPath> cellIndex;
    std::shared_ptr<platform::ui::TableView> m_tableview;
    std::shared_ptr<QXOptionViewController> optionController;
};

}  // namespace talvo::app

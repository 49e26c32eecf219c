// The e-map page: one e-map in the map view. In viewing mode a tap on a
// marker plays its channel live on the e-map live page; in edit mode a tool
// bar under the map takes a picture from the album, adds a marker (its
// channel picked with the channel chooser) and deletes the selected marker.
// The right button switches to edit mode and, in edit mode, checks the
// e-map, asks for its name and saves it into the settings store's list and
// the device database. All editing happens on a working copy; the stored
// e-map changes only on a successful save.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <functional>
#include <memory>
#include <string>

#include "app/core/QXEmap.h"
#include "app/live/QXChooseViewController.h"
#include "app/live/QXEmapView.h"
#include "app/shell/MMViewController.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

class QXEmapViewController : public MMViewController,
                             public QXEmapViewDelegate,
                             public platform::ui::ImagePickerControllerDelegate,
                             public platform::ui::NavigationControllerDelegate,
                             public platform::ui::TextFieldDelegate,
                             public platform::ui::AlertViewDelegate,
                             public ChooseViewControllerDelegate {
public:
    QXEmapViewController();
    std::string className() const override { return "QXEmapViewController"; }

    // How the page opens the channel chooser for one pick (list mode 0,
    // title "common_dev_list", the page as its receiver): the opener shows
    // the chooser, which hands its pick to
    // `didSelectChannel_channel_beginTime_endTime`. Without an opener the
    // channel chooser is pushed on the page's navigation controller.
    using ChannelChooserOpener = std::function<void(QXEmapViewController& page)>;
    static void setChannelChooserOpener(ChannelChooserOpener opener);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    unsigned supportedInterfaceOrientations() const override;

    void setM_bRightButtonIsEditable(bool editable) { m_bRightButtonIsEditable = editable; }
    bool rightButtonIsEditable() const { return m_bRightButtonIsEditable; }

    void Back();
    void Save();
    void selectBackground();
    void addChannel();
    void deleteChannel();
    void UpdateUIWithAnimation(bool animated);
    void showAlertViewWithString(const std::string& text);
    void showAlertToastWithString(const std::string& text);
    void saveEmapNameOKBtnClicked(const std::string& text);
    std::shared_ptr<QXChannel> getChannelByQXEmapChannel(const QXEmapChannel& marker) const;
    // The id of a new e-map: the largest in the list, at least 1, plus 1.
    static int32_t nextEmapID();
    // Whether the name field takes an edit (60 bytes of UTF-8 at most, no
    // refused character; deleting and a line break always).
    static bool shouldChangeCharacters(const std::string& current, const std::string& replacement);

    // The chooser's results (only the single pick binds).
    void didSelectChannel_channel_beginTime_endTime(platform::ui::ViewController* chooser,
                                                    const std::shared_ptr<QXChannel>& channel,
                                                    const platform::foundation::Value& beginTime,
                                                    const platform::foundation::Value& endTime);
    void didSelectChannel_channel_beginTime_endTime(QXChooseViewController& chooser,
                                                    const std::shared_ptr<QXChannel>& channel,
                                                    std::shared_ptr<Talvo::Mobile::TimeInfo> begin,
                                                    std::shared_ptr<Talvo::Mobile::TimeInfo> end) override;
    void didSelectFavors_Favors_Starttime_Endtime(platform::ui::ViewController*, const platform::foundation::Value&,
                                                  const platform::foundation::Value&,
                                                  const platform::foundation::Value&)
    {
    }

    void QXEmapView_select(QXEmapView& view, const std::shared_ptr<QXChannel>& channel) override;
    void imagePickerController_didFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                              const platform::foundation::Value& info) override;
    void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;
    // The picker's pages: light status bar, no bar buttons of their own, a
    // back button on the left that cancels the pick.
    void navigationController_willShowViewController_animated(platform::ui::NavigationController& navigation,
                                                              platform::ui::ViewController& page,
                                                              bool animated) override;
    // Once a picker page shows, every bar subview starting more than 200
    // points from the left edge goes; before 7 a white view covers that end.
    void navigationController_didShowViewController_animated(platform::ui::NavigationController& navigation,
                                                             platform::ui::ViewController& page,
                                                             bool animated) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField&) override { return false; }
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    // Systems before 8: the name prompt (tag 100, confirm index 1) and the
    // empty-name alert (tag 101) are alert views.
    void alertView_clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;
    static constexpr int kNamePromptTag = 100;
    static constexpr int kEmptyNameTag = 101;

    std::shared_ptr<QXEmapView> _MapView;
    std::shared_ptr<QXEmap> workingCopy;
    std::shared_ptr<QXEmap> _MapEdit;
    bool _bEditing = false;
    bool _bEditable = false;
    bool m_bNextViewShowed = false;
    std::string pageTitle;
    std::shared_ptr<platform::ui::View> editToolbar_;
    std::shared_ptr<platform::ui::Button> m_rightButton;
    std::shared_ptr<platform::ui::ImagePickerController> imagePicker;

private:
    void setRightButtonImages(bool edit);
    void fillWorkingCopy();
    bool m_bRightButtonIsEditable = false;
    int m_statusBarStyle = 0;  // the style before the picker came
    std::shared_ptr<platform::ui::AlertView> m_alertView;  // the older alert shown last
};

}  // namespace talvo::app

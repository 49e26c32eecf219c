// The configuration menu of a device: its areas as groups of entries with
// fixed codes, the flash light and alarm input entries only where the device
// has them; an entry reads its configuration behind the waiting overlay and
// then shows its page. One menu is kept and shown for any device.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/core/TreeNode.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXAlarmComplexConfigViewController;
class QXDaysGraphViewController;
class QXDevice;
class QXDeviceManagerChannelListViewController;
class QXFlashLightConfigViewController;
class QXModifyPasscodeViewController;

class QXRemoteConfigViewController : public MMViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
public:
    QXRemoteConfigViewController();
    std::string className() const override { return "QXRemoteConfigViewController"; }

    // Entry codes, counted across the groups, hidden entries included.
    enum Code { kMotion = 0, kBlind = 1, kFlashLight = 2, kAlarmLinkage = 3, kStream = 4, kRecordPlan = 5, kPassword = 6 };

    // The device to configure; another device than before has its
    // capabilities queried again.
    void setM_pDevice(std::shared_ptr<QXDevice> device);
    const std::shared_ptr<QXDevice>& m_pDevice() const { return m_device; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    // Logs the device in and (when needed) asks its capabilities behind the
    // waiting overlay, then builds the tree on the main thread.
    void initTree();
    void onExpand(const std::shared_ptr<TreeNode>& node);
    void HandleLoginDisConnect();
    void back();

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return long(nodes.size()); }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    bool isSupportFlashlight() const { return m_flashLight; }
    bool isSupportAlarmin() const { return m_alarmIn; }
    bool isSupportPIR() const { return m_pir; }
    int m_nCurConfigType() const { return m_curType; }
    const std::vector<std::shared_ptr<TreeNode>>& rows() const { return nodes; }

    const std::shared_ptr<QXDaysGraphViewController>& daysGraphController() const { return m_daysGraph; }
    // The motion detection, video-blind and alarm input pages (codes 0, 1, 3).
    std::shared_ptr<QXAlarmComplexConfigViewController> detectionPage(int code) const;
    const std::shared_ptr<QXFlashLightConfigViewController>& flashLithtController() const { return m_flashLightPage; }
    const std::shared_ptr<QXModifyPasscodeViewController>& modifyPasswordController() const { return m_passwordPage; }
    const std::shared_ptr<QXDeviceManagerChannelListViewController>& channelConfigViewController() const
    {
        return m_channelList;
    }

private:
    void buildTree();
    // A tree build that could not log in: the cause in place of the rows
    // (none yet), or as a tip over the rows of an earlier build.
    void loginFailed(const std::string& cause);
    void startConfig(int code);
    void OnConfigEnd(int code);

    std::shared_ptr<QXDevice> m_device;
    std::shared_ptr<QXDevice> m_capsDevice;  // the device the flags were read from
    std::shared_ptr<TreeNode> tree;
    std::vector<std::shared_ptr<TreeNode>> nodes;
    std::shared_ptr<TreeNode> curNode;
    std::shared_ptr<platform::ui::TableView> myTable;
    bool isNeedRefrash = true;
    bool m_flashLight = false;
    bool m_pir = false;
    bool m_alarmIn = false;
    int m_curType = -1;
    std::shared_ptr<QXDaysGraphViewController> m_daysGraph;
    std::shared_ptr<QXAlarmComplexConfigViewController> motionDetectViewController;
    std::shared_ptr<QXAlarmComplexConfigViewController> videoBlindViewController;
    std::shared_ptr<QXAlarmComplexConfigViewController> alarmLinkageViewController;
    std::shared_ptr<QXFlashLightConfigViewController> m_flashLightPage;
    std::shared_ptr<QXModifyPasscodeViewController> m_passwordPage;
    std::shared_ptr<QXDeviceManagerChannelListViewController> m_channelList;
};

}  // namespace talvo::app

/*
 * Fills the shell's set of page makers and the channel-video maker with lambdas, so that code
 * lower down can make live pages without knowing their classes. The makers build a new object for
 * every call. The video class adapts a preview manager to the ChannelVideo interface: attach joins
 * manager and grid, and playing and closing are then passed on to the manager.
 */
#include "app/live/LivePages.h"

#include <memory>
#include <utility>

#include "app/config/RemoteConfigView/ChannelVideo.h"
#include "app/live/DirectWindowPolicy.h"
#include "app/live/LiveGridLook.h"
#include "app/live/QXDeviceListViewController.h"
#include "app/live/QXEmapsManagerViewController.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/shell/CameraModePages.h"
#include "components/video/PlayWindow.h"

namespace talvo::app {

namespace {

// The region editor's video: a manager of one window without sound.
class ManagerChannelVideo : public ChannelVideo {
public:
    ManagerChannelVideo() : m_manager(QXLivePreviewManager::create())
    {
        m_manager->setBSingleWin(true);
        m_manager->setBAudioOpened(false);
    }
    void attach(Talvo::Mobile::PlayWindow& grid) override
    {
        // Grid and manager are joined both ways: the grid reports to the manager as its listener,
        // and the manager gets the grid's address.
        grid.setWindowPolicy(std::make_shared<DirectWindowPolicy>());
        grid.setWindowListener(m_manager);
        m_manager->setMPlayWindow(&grid);
        applyLiveGridLook(grid);
    }
    void previewWithChannel(const std::shared_ptr<QXChannel>& channel) override
    {
        m_manager->previewWithChannel(channel);
    }
    void closeAll() override { m_manager->closeAll(); }

private:
    std::shared_ptr<QXLivePreviewManager> m_manager;
};

}  // namespace

void installLivePages()
{
    CameraModePages pages;
    pages.makeLivePage = [] { return std::make_shared<QXLivePreviewViewController>(); };
    pages.makeEmapsPage = [] { return std::make_shared<QXEmapsManagerViewController>(); };
    pages.makeChannelPicker = [] { return std::make_shared<QXDeviceListViewController>(); };
    pages.leaveLiveModule = [](platform::ui::ViewController& page) {
        // A page of another class turns the cast into null and is left alone.
        if (auto* live = dynamic_cast<QXLivePreviewViewController*>(&page)) live->exit();
    };
    setCameraModePages(std::move(pages));
    setChannelVideoMaker([] { return std::make_shared<ManagerChannelVideo>(); });
}

}  // namespace talvo::app

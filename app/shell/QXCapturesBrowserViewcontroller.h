// The local files page of the home menu: the camera mode's snapshots (the
// captures folder's pictures) and recordings (the videos folder's files,
// each with its picture beside it), newest first, one row each with its
// picture. A picture's row opens the picture viewer on it (the other
// pictures a swipe away), a recording's row opens the player.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/shell/QXSecondLevelViewController.h"
#include "platform/ui/TableView.h"

namespace talvo::app {

class QXCapturesBrowserViewcontroller : public QXSecondLevelViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    std::string className() const override { return "QXCapturesBrowserViewcontroller"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    struct LocalFile {
        std::string path;
        bool video = false;
        long long modified = 0;  // nanoseconds of the file clock
    };
    // Reads both folders again.
    void reloadFiles();
    const std::vector<LocalFile>& files() const { return m_files; }
    void openFile(size_t index);

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return long(m_files.size()); }
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 64; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView& table,
                                                                                 platform::ui::IndexPath indexPath) override;
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::Label> m_empty;
    std::vector<LocalFile> m_files;
};

}  // namespace talvo::app

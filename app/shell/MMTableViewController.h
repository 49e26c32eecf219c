// The base of the app's table pages: the page's view is a table whose data
// source and delegate the page is; each visit is a timed usage-analytics
// event named after the page's class, as for the plain pages.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace talvo::app {

class MMTableViewController : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
public:
    explicit MMTableViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);

    virtual std::string className() const { return "MMTableViewController"; }
    // The page's view as a table (made on first use).
    platform::ui::TableView& tableView();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 0; }
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(platform::ui::TableView&,
                                                                                 platform::ui::IndexPath) override;

private:
    platform::ui::TableViewStyle m_style;
    std::shared_ptr<platform::ui::TableView> m_table;
};

}  // namespace talvo::app

// A table page listing option texts: the user ticks one row (single choice,
// reported at once) or several (reported when going back). The page does
// not close itself; its delegate reads the result and pops it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/MMTableViewController.h"

namespace talvo::app {

class QXOptionViewController;

class OptionViewControllerDelegate {
public:
    virtual ~OptionViewControllerDelegate() = default;
    // The page and its selectIndexes, sorted ascending.
    virtual void Controller_didSelectedIndexes(QXOptionViewController& controller, std::vector<long>& indexes) = 0;
};

class QXOptionViewController : public MMTableViewController {
public:
    explicit QXOptionViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::Plain);
    static std::shared_ptr<QXOptionViewController> initWithStyle(platform::ui::TableViewStyle style);

    std::string className() const override { return "QXOptionViewController"; }

    // The page title: the text up to its first ":" (the whole text without one).
    void setOptionControllerTitle(const std::string& text);
    // Sorts the ticked rows and reports them (also the back button).
    void save();

    const std::vector<std::string>& options() const { return m_options; }
    void setOptions(std::vector<std::string> options) { m_options = std::move(options); }
    // The caller's array, ticked rows, read back after the report.
    const std::shared_ptr<std::vector<long>>& selectIndexes() const { return m_selectIndexes; }
    void setSelectIndexes(std::shared_ptr<std::vector<long>> indexes) { m_selectIndexes = std::move(indexes); }
    bool bMultiSelect() const { return m_bMultiSelect; }
    void setBMultiSelect(bool on) { m_bMultiSelect = on; }
    const std::optional<platform::ui::IndexPath>& m_nCursel() const { return m_cursel; }
    void setM_nCursel(std::optional<platform::ui::IndexPath> row) { m_cursel = row; }
    // Not retained.
    OptionViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(OptionViewControllerDelegate* delegate) { m_delegate = delegate; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override;

    long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override;
    std::shared_ptr<platform::ui::TableViewCell> tableView_cellForRowAtIndexPath(
        platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    double tableView_heightForRowAtIndexPath(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void tableView_didSelectRowAtIndexPath(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    bool holds(long row) const;
    void markRow(platform::ui::TableView& table, long row, bool ticked);

    std::vector<std::string> m_options;
    std::shared_ptr<std::vector<long>> m_selectIndexes;
    bool m_bMultiSelect = false;
    std::optional<platform::ui::IndexPath> m_cursel;
    platform::ui::WeakRef<OptionViewControllerDelegate> m_delegate;
};

}  // namespace talvo::app

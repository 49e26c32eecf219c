// The PTZ panel: zoom, focus and iris buttons that open the float panel's
// press-and-hold pair, and the preset button with its three-digit picker
// (presets 0 to 999) in a sheet.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>
#include <vector>

#include "app/core/QXPickerView.h"
#include "app/core/QXPickerViewSheet.h"
#include "app/live/BasePanel.h"

namespace talvo::app {

// Serves as listener of its own parts: the float panel, the picker and the sheet call back into
// this object, which passes the results to the panel's listener as a code and an integer. Make it
// with create; the constructor alone leaves the four buttons null.
class PTZPanel : public BasePanel,
                 public FloatOperatePannelListener,
                 public QXPickerViewDelegate,
                 public QXPickerViewSheetDelegate {
public:
    // The result has to stay in shared ownership, because initButton takes a weak pointer to the
    // panel for the tap actions.
    static std::shared_ptr<PTZPanel> create(platform::ui::View& parent, QXLivePreviewViewController* control);

    void buttonClick(platform::ui::Button& button);
    void initButton(platform::ui::Button& button, const std::string& normal, const std::string& highlighted) override;
    void onClick_Button(long code, bool top) override;
    // The sheet's done button: the three wheels as hundreds, tens and units.
    bool OnMultiSheetDidDone(platform::ui::View& content) override;
    // Turning a wheel sends nothing; the rows are read once, when the sheet's done button is
    // pressed.
    void onSelectResponse_withView(const std::map<std::string, std::string>&, QXPickerView&) override {}
    std::optional<double> pickerViewComponentOneFontOfSize(QXPickerView&) override { return 25; }
    std::optional<double> pickerViewComponentTwoFontOfSize(QXPickerView&) override { return 25; }
    std::optional<double> pickerViewComponentThreeFontOfSize(QXPickerView&) override { return 25; }

    void showPZTPointPickerView();
    void setPortraitLayout() override;
    void setLandscapeLayout() override;
    void setPortraitImage();
    void setLandscapeImage();
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to) override;
    void onSelectWinIndexChange() override { hidePanel(); }

    // Null until showPZTPointPickerView has run for the first time, and so is the sheet below.
    const std::shared_ptr<QXPickerView>& ptzPointPicker() const { return _ptzPointPicker; }
    const std::shared_ptr<QXPickerViewSheet>& ptzPointPickerSheet() const { return _ptzPointPickerSheet; }

    std::shared_ptr<platform::ui::Button> btnPtzZoom, btnPtzFoom, btnPtzAoom, btnPtzPoint;

private:
    std::shared_ptr<QXPickerView> _ptzPointPicker;
    std::shared_ptr<QXPickerViewSheet> _ptzPointPickerSheet;
    // The same list that the picker's third wheel is given.
    std::shared_ptr<std::vector<std::string>> _dataSourceThreeArray;
};

}  // namespace talvo::app

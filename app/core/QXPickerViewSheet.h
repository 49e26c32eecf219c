// A bar that slides up from the bottom of the screen over a dimmed
// background, holding a content view (a picker) and a done button; it
// follows the interface orientation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace talvo::app {

// Every operation is optional: the sheet asks for the plain one first.
class QXPickerViewSheetDelegate {
public:
    virtual ~QXPickerViewSheetDelegate() = default;
    virtual bool onSheetDidDone() { return false; }
    virtual bool onSheetDidCancel() { return false; }
    virtual bool OnMultiSheetDidDone(platform::ui::View&) { return false; }
    virtual bool OnMultiSheetDidCancel(platform::ui::View&) { return false; }
};

class QXPickerViewSheet : public platform::ui::View {
public:
    // The platform's only.
    explicit QXPickerViewSheet(const platform::ui::Rect& frame = {});
    static std::shared_ptr<QXPickerViewSheet> initWithContentView(std::shared_ptr<platform::ui::View> content,
                                                                  const platform::ui::Rect& frame);

    void setDoneButtonNormalImgName_andHighLightedImgName(const std::string& normal, const std::string& highlighted);
    void setDoneButtonTitle(const std::string& title);
    void setPickerSheetBgImgName(const std::string& name);
    void setSheetTitle(const std::string& title);
    void setColOneTitle_colTwoTitle_colThreeTitle(const std::string& one, const std::string& two,
                                                  const std::string& three);

    // In the key window, or the highest visible window above level -3 when a
    // window carries the tag 1000.
    void show();
    void showInView(platform::ui::View* view);
    // The first placement in an orientation: slides in from 60 points lower.
    void setOrtation(int64_t orientation);
    // Turning while shown.
    void setPickerOrtation(int64_t orientation);
    void reSetFrame_withOffset(int64_t orientation, double offset);
    void _eraserIn(int64_t orientation);
    void _eraserOut(int64_t orientation);
    void done();
    void docancel();
    void disMissView();
    static bool isIOS7();

    QXPickerViewSheetDelegate* sheetDelegate() const { return m_sheetDelegate.get(); }
    void setSheetDelegate(QXPickerViewSheetDelegate* delegate) { m_sheetDelegate = delegate; }

    const std::shared_ptr<platform::ui::Button>& doneButton() const { return _doneButton; }
    const std::shared_ptr<platform::ui::View>& currentView() const { return _currentView; }
    const std::shared_ptr<platform::ui::Label>& titleLab() const { return _titleLab; }
    const std::shared_ptr<platform::ui::Label>& titleOneLab() const { return _titleOneLab; }
    const std::shared_ptr<platform::ui::Label>& titleTwoLab() const { return _titleTwoLab; }
    const std::shared_ptr<platform::ui::Label>& titleThreeLab() const { return _titleThreeLab; }
    const std::shared_ptr<platform::ui::Control>& backgroundView() const { return _backgroundView; }
    float angle() const { return m_angle; }
    const platform::ui::AffineTransform& m_transfrom() const { return m_transform; }
    // The window chosen by `show`, while it lives (held weakly: the window
    // holds the screens that hold the sheet).
    std::shared_ptr<platform::ui::Window> window() const { return m_window.lock(); }
    int64_t lastOrtation() const { return m_lastOrtation; }
    // Seconds of the last slide or turn; true while a slide runs.
    double lastAnimationDuration() const { return m_lastDuration; }
    bool isSliding() const { return m_sliding > 0; }

private:
    void slide(int64_t orientation, double offset);

    std::shared_ptr<platform::ui::Button> _doneButton;
    std::shared_ptr<platform::ui::View> _currentView;
    std::shared_ptr<platform::ui::Label> _titleLab, _titleOneLab, _titleTwoLab, _titleThreeLab;
    std::shared_ptr<platform::ui::Control> _backgroundView;
    float m_angle = 0;
    platform::ui::AffineTransform m_transform;
    std::weak_ptr<platform::ui::Window> m_window;
    int64_t m_lastOrtation = 0;
    platform::ui::WeakRef<QXPickerViewSheetDelegate> m_sheetDelegate;
    double m_lastDuration = 0;
    int m_sliding = 0;
};

}  // namespace talvo::app

// A serial-number field with a scan button beside it: the button shows
// while the field is empty and not being edited. The field holds at most 95
// UTF-8 bytes.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include <memory>
#include <string>

#include "app/core/MMTextField.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace talvo::app {

// The empty bodies let a receiver override just the callbacks it needs.
class MMZCoderViewDelegate {
public:
    virtual ~MMZCoderViewDelegate() = default;
    virtual void imageBtnClickEvent() {}
    // Called when an edit ends, with the field's text, which may be empty.
    virtual void SNNumSet(const std::string&) {}
    virtual void rememberCurrentTextField(platform::ui::TextField&) {}
};

// The view is its own field's delegate: field events arrive here first and are then relayed to
// m_delegate. Make it with the factory, as the layout methods return without effect while the
// children are missing.
class MMZCoderView : public platform::ui::View, public platform::ui::TextFieldDelegate {
public:
    // Compared with std::string::size(), so a character of three UTF-8 bytes uses three of the 95.
    static constexpr size_t kMaxBytes = 95;

    // The scan button's image; the text is not used.
    static std::shared_ptr<MMZCoderView> initWithImage_withText(std::shared_ptr<const platform::ui::Image> image,
                                                                const std::string& text);
    // Public because std::make_shared in the factory needs it; on its own it leaves m_button and
    // m_field null.
    MMZCoderView() = default;

    void setFrame(const platform::ui::Rect& frame) override;
    // The argument places the button, but the field is sized from the view's own frame(), so pass
    // the frame the view already has.
    void loadUI(const platform::ui::Rect& frame);
    void resetCoderViewText(const std::string& text);
    void imageBtnClick();

    void textFieldDidBeginEditing(platform::ui::TextField& field) override;
    void textFieldDidEndEditing(platform::ui::TextField& field) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;

    const std::shared_ptr<platform::ui::Button>& gButton() const { return m_button; }
    const std::shared_ptr<MMTextField>& gTextfield() const { return m_field; }
    platform::ui::Size imageSize() const { return m_imageSize; }
    const std::shared_ptr<const platform::ui::Image>& gImage() const { return m_image; }
    void setGImage(std::shared_ptr<const platform::ui::Image> image) { m_image = std::move(image); }
    // Not retained.
    MMZCoderViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(MMZCoderViewDelegate* delegate) { m_delegate = delegate; }

private:
    void showButton(bool shown);

    std::shared_ptr<platform::ui::Button> m_button;
    std::shared_ptr<MMTextField> m_field;
    // Taken once from the factory's image; it sets the button's size and the width the field gives
    // up.
    platform::ui::Size m_imageSize;
    std::shared_ptr<const platform::ui::Image> m_image;
    // Each callback fetches the pointer anew and tests it, so a view without a delegate still
    // works.
    platform::ui::WeakRef<MMZCoderViewDelegate> m_delegate;
};

}  // namespace talvo::app

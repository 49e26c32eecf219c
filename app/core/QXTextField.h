// A text field whose editing menu (cut, copy, paste, select) can be
// switched off.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include "platform/ui/TextInput.h"

namespace talvo::app {

class QXTextField : public platform::ui::TextField {
public:
    explicit QXTextField(platform::ui::Rect frame = {}) : platform::ui::TextField(frame) {}

    bool editable() const { return m_editable; }
    void setEditable(bool on) { m_editable = on; }
    bool canPerformAction(const std::string& action, platform::ui::Responder* sender) const override;

private:
    bool m_editable = true;
};

}  // namespace talvo::app

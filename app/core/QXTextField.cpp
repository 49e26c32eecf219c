/*
 * Refuses each editing-menu action while the field is not editable, else lets TextField decide.
 */
#include "app/core/QXTextField.h"

namespace talvo::app {

bool QXTextField::canPerformAction(const std::string& action, platform::ui::Responder* sender) const
{
    if (m_editable) return platform::ui::TextField::canPerformAction(action, sender);
    return false;
}

}  // namespace talvo::app

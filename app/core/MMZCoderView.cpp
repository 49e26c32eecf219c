/*
 * Builds a row of a text field and an image button and keeps the layout in step with the field's
 * text. The factory wires both children back to the view, the button through a weak pointer and
 * the field through its delegate. Editing callbacks show or hide the button by way of showButton
 * and relay the field, its text or the tap to the view's own delegate when one is set.
 */
#include "app/core/MMZCoderView.h"

namespace talvo::app {

namespace ui = platform::ui;

std::shared_ptr<MMZCoderView> MMZCoderView::initWithImage_withText(std::shared_ptr<const ui::Image> image,
                                                                   const std::string&)
{
    auto view = std::make_shared<MMZCoderView>();
    if (image) view->m_imageSize = image->size();
    view->m_button = std::make_shared<ui::Button>(ui::Rect(), ui::ButtonType::Custom);
    view->m_button->setBackgroundImage(image, ui::kControlStateNormal);
    // The view owns the button and the button keeps this handler, so a strong pointer here would
    // form a cycle and the view would never be freed.
    std::weak_ptr<ui::View> weak = view;
    view->m_button->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<MMZCoderView>(weak.lock())) self->imageBtnClick();
        },
        ui::kControlEventTouchUpInside);
    view->m_field = std::make_shared<MMTextField>();
    view->m_field->setTextAlignment(ui::TextAlignment::Right);
    view->m_field->setReturnKeyType(ui::ReturnKeyType::Done);
    view->m_field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    view->m_field->setDelegate(view.get());
    view->addSubview(view->m_button);
    view->addSubview(view->m_field);
    return view;
}

void MMZCoderView::setFrame(const ui::Rect& frame)
{
    // The base frame goes first because showButton reads the size back from frame().
    ui::View::setFrame(frame);
    loadUI(frame);
}

void MMZCoderView::showButton(bool shown)
{
    if (!m_button || !m_field) return;
    const double W = frame().size.width, H = frame().size.height;
    m_button->setHidden(!shown);
    // In a 200-wide view with a 30-wide image the field gets 155 (200 - 30 - 15) beside the button
    // and 200 without it.
    m_field->setFrame(shown ? ui::Rect(0, 0, W - m_imageSize.width - 15, H) : ui::Rect(0, 0, W, H));
}

void MMZCoderView::loadUI(const ui::Rect& frame)
{
    if (!m_button || !m_field) return;
    const double W = frame.size.width;
    m_button->setFrame(ui::Rect(W - m_imageSize.width, 0, m_imageSize.width, m_imageSize.height));
    showButton(m_field->text().empty());
}

void MMZCoderView::resetCoderViewText(const std::string& text)
{
    // Empty text is ignored, so this call cannot clear the field.
    if (text.empty() || !m_field) return;
    m_field->setText(text);
    showButton(false);
}

void MMZCoderView::imageBtnClick()
{
    if (auto* delegate = m_delegate.get()) delegate->imageBtnClickEvent();
}

void MMZCoderView::textFieldDidBeginEditing(ui::TextField& field)
{
    if (auto* delegate = m_delegate.get()) delegate->rememberCurrentTextField(field);
    showButton(false);
}

void MMZCoderView::textFieldDidEndEditing(ui::TextField& field)
{
    // The button returns only when the field was left empty.
    showButton(field.text().empty());
    if (auto* delegate = m_delegate.get()) delegate->SNNumSet(field.text());
}

bool MMZCoderView::textFieldShouldReturn(ui::TextField& field)
{
    if (field.returnKeyType() == ui::ReturnKeyType::Done) field.resignFirstResponder();
    return true;
}

bool MMZCoderView::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    // Deletions and the Return key pass whatever the length.
    if (replacement.empty() || replacement == "\n") return true;
    // With 90 bytes in the field, 5 more pass and 6 are refused.
    return field.text().size() + replacement.size() <= kMaxBytes;
}

}  // namespace talvo::app

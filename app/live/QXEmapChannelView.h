// A marker of an e-map: an image view carrying its marker model.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>

#include "app/core/Models.h"
#include "platform/ui/Control.h"

namespace talvo::app {

class QXEmapChannelView : public platform::ui::ImageView {
public:
    using platform::ui::ImageView::ImageView;

    const std::shared_ptr<QXEmapChannel>& pChannel() const { return m_pChannel; }
    void setPChannel(std::shared_ptr<QXEmapChannel> channel) { m_pChannel = std::move(channel); }

private:
    std::shared_ptr<QXEmapChannel> m_pChannel;
};

}  // namespace talvo::app

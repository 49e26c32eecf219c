// One item of the door media viewer: a picture file of the door capture
// folder (`picPath`, the only member the viewer reads), with the optional
// thumbnail address, thumbnail picture and date of a photo item.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

namespace talvo::app {

class DoorPhotoObjectProtocol {
public:
    virtual ~DoorPhotoObjectProtocol() = default;
    virtual std::optional<platform::foundation::Date> date() const = 0;
    virtual void setDate(std::optional<platform::foundation::Date> date) = 0;
};

class DoorPhoto : public DoorPhotoObjectProtocol {
public:
    DoorPhoto() = default;
    DoorPhoto(std::string thumbnailURL, std::optional<platform::foundation::Date> date)
        : thumbnailURL(std::move(thumbnailURL)), m_date(date)
    {
    }
    static std::shared_ptr<DoorPhoto> photoWithURLString(const std::string& url,
                                                         std::optional<platform::foundation::Date> date)
    {
        return std::make_shared<DoorPhoto>(url, date);
    }

    std::optional<platform::foundation::Date> date() const override { return m_date; }
    void setDate(std::optional<platform::foundation::Date> date) override { m_date = date; }

    std::string thumbnailURL;
    std::shared_ptr<const platform::ui::Image> thumbnail;
    std::string mThumbnailURL;
    std::shared_ptr<const platform::ui::Image> mThumbnail;
    std::optional<platform::foundation::Date> mDate;
    std::string picPath;
    std::string thumbPath;

private:
    std::optional<platform::foundation::Date> m_date;
};

}  // namespace talvo::app

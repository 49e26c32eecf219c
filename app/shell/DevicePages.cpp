/*
 * Holds two separate process-wide registries, one for device pages and one for local file viewers.
 * Each setter replaces its whole set, and the getters return references to the live registry, so
 * later registrations show through them.
 */
#include "app/shell/DevicePages.h"

#include "app/shell/LocalFileViewers.h"

#include <utility>

namespace talvo::app {

namespace {

DevicePages& registeredDevicePages()
{
    static DevicePages pages;
    return pages;
}

LocalFileViewers& registeredViewers()
{
    static LocalFileViewers viewers;
    return viewers;
}

}  // namespace

void setLocalFileViewers(LocalFileViewers viewers)
{
    registeredViewers() = std::move(viewers);
}

const LocalFileViewers& localFileViewers()
{
    return registeredViewers();
}

void setDevicePages(DevicePages pages)
{
    registeredDevicePages() = std::move(pages);
}

const DevicePages& devicePages()
{
    return registeredDevicePages();
}

}  // namespace talvo::app

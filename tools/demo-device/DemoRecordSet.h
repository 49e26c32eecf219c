// The demo device's record sets: "RecordUpdater" objects made by record name
// ("TrafficRedList", "AccessControlCard", ...), each name one store of
// records kept as the client wrote them. insert keeps "params"."record"
// under the next record number (1, 2, ...) and answers {"recno": n}; get
// answers {"record": the record with "RecNo"} or the device's error for an
// unknown number; update replaces, remove drops, clear empties the store and
// import appends every element of "params"."records". Scripts of the
// DemoDomain take precedence. Installed by tests:
//     talvo::demo::DemoDomain domain(talvo::demo::DemoRecordSet::objects());
//     talvo::demo::DemoRecordSet records(domain);
//     domain.install(dev);  // before dev.start()
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/demo-device/DemoDomain.h"

namespace talvo::demo {

class DemoRecordSet {
public:
    explicit DemoRecordSet(DemoDomain& domain);
    static std::vector<std::string> objects() { return {"RecordUpdater"}; }
    static std::vector<std::string> methods();

    // The records of one store (compact JSON by record number).
    std::map<int, std::string> records(const std::string& name) const;

private:
    struct Stores {
        std::mutex mutex;
        std::map<std::string, std::map<int, NetSDK::Json::Value>> byName;
        std::map<std::string, int> last;
    };
    std::shared_ptr<Stores> m_stores = std::make_shared<Stores>();
};

}  // namespace talvo::demo

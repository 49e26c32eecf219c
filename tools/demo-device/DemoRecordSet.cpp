// The demo device's record sets (see DemoRecordSet.h).
#include "tools/demo-device/DemoRecordSet.h"

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

constexpr uint32_t kNoSuchRecord = 0x10000002;

}  // namespace

std::vector<std::string> DemoRecordSet::methods()
{
    return {"RecordUpdater.insert", "RecordUpdater.update", "RecordUpdater.remove",
            "RecordUpdater.clear",  "RecordUpdater.import", "RecordUpdater.get"};
}

// Returns a copy made under the lock. An unknown name gives an empty map, and the lookup creates
// an empty store for it. The records are as stored, without the "RecNo" that get adds.
std::map<int, std::string> DemoRecordSet::records(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_stores->mutex);
    std::map<int, std::string> out;
    for (const auto& [recno, record] : m_stores->byName[name]) out[recno] = DemoDomain::write(record);
    return out;
}

DemoRecordSet::DemoRecordSet(DemoDomain& domain)
{
    // The handlers share ownership of the stores, so they stay valid even if this object goes
    // first. The domain is held by plain pointer and must outlive the handlers.
    auto stores = m_stores;
    DemoDomain* d = &domain;
    // The store of the object the request works on.
    auto storeName = [d](const Value& request) {
        // The name comes from the parameters the object was created with, not from the request
        // itself. Two objects created with {"name":"TrafficRedList"} therefore work on the same
        // store.
        return DemoDomain::parse(d->instanceParams(request["object"].asUInt()))["name"].asString();
    };
    domain.serve("RecordUpdater.insert", [stores, storeName](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                             const Value& request) {
        std::lock_guard<std::mutex> lock(stores->mutex);
        const std::string name = storeName(request);
        // A new name starts from 0, so its first record is 1. The counter only goes up: after two
        // inserts and a remove of record 2, the next insert gets 3.
        const int recno = ++stores->last[name];
        stores->byName[name][recno] = request["params"]["record"];
        return DemoDevice::jsonResult(r, "{\"recno\":" + std::to_string(recno) + "}");
    });
    domain.serve("RecordUpdater.get", [stores, storeName](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                          const Value& request) {
        std::lock_guard<std::mutex> lock(stores->mutex);
        auto& store = stores->byName[storeName(request)];
        // A missing "recno" reads as 0, which no record has, so it ends in the error below.
        const auto it = store.find(request["params"]["recno"].asInt());
        if (it == store.end()) return DemoDevice::jsonError(r, kNoSuchRecord, "No such record");
        Value params;
        params["record"] = it->second;
        // The number is added to the answer's copy; the stored record stays as the client wrote
        // it.
        params["record"]["RecNo"] = it->first;
        return DemoDevice::jsonResult(r, DemoDomain::write(params));
    });
    domain.serve("RecordUpdater.update", [stores, storeName](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                             const Value& request) {
        std::lock_guard<std::mutex> lock(stores->mutex);
        auto& store = stores->byName[storeName(request)];
        const auto it = store.find(request["params"]["recno"].asInt());
        if (it == store.end()) return DemoDevice::jsonError(r, kNoSuchRecord, "No such record");
        // The whole record is replaced, not merged: fields absent from the new one are gone. The
        // record number stays the same.
        it->second = request["params"]["record"];
        return DemoDevice::jsonResult(r);
    });
    domain.serve("RecordUpdater.remove", [stores, storeName](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                             const Value& request) {
        std::lock_guard<std::mutex> lock(stores->mutex);
        // The erase count tells an unknown number from a removed record, so removing twice gives
        // the error the second time.
        if (stores->byName[storeName(request)].erase(request["params"]["recno"].asInt()) == 0)
            return DemoDevice::jsonError(r, kNoSuchRecord, "No such record");
        return DemoDevice::jsonResult(r);
    });
    domain.serve("RecordUpdater.clear", [stores, storeName](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                            const Value& request) {
        std::lock_guard<std::mutex> lock(stores->mutex);
        // Only the records go. The counter is kept, so numbering carries on after a clear instead
        // of returning to 1.
        stores->byName[storeName(request)].clear();
        return DemoDevice::jsonResult(r);
    });
    domain.serve("RecordUpdater.import", [stores, storeName](DemoDevice&, DemoDevice::ConnId, const JsonRequest& r,
                                                             const Value& request) {
        std::lock_guard<std::mutex> lock(stores->mutex);
        const std::string name = storeName(request);
        const Value& list = request["params"]["records"];
        // Elements continue the numbering used by insert: with 2 as the last number, three
        // elements become 3, 4 and 5. Existing records are kept. Anything but an array adds
        // nothing and is still answered as a success.
        if (list.type() == NetSDK::Json::arrayValue)
            for (unsigned i = 0; i < list.size(); ++i) stores->byName[name][++stores->last[name]] = list[i];
        return DemoDevice::jsonResult(r);
    });
}

}  // namespace talvo::demo

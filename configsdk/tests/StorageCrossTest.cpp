// The network storage, remote storage limit and storage group tables that the
// configuration requests write from their binary records parse here, and the
// packet of what was parsed gives back every member these records carry
// (texts cut to their fields).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_storage.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace convert_test;
namespace Json = NetSDK::Json;

std::string fixture(const std::string& name)
{
    return talvo::test::readFile(talvo::test::sourceDir() + "/netsdk/requests/tests/fixtures/config/golden/" + name +
                                 ".json");
}

// A section text whose time fields are not two digits: the section reader
// takes two digits per field, as devices send them, so such junk cannot come
// back whole.
bool oddSection(const std::string& path, const Json::Value& v)
{
    if (path.find("TimeSchedule") == std::string::npos || !v.isString()) {
        return false;
    }
    int run = 0;
    bool afterMask = false;
    for (const char c : v.asString()) {
        if (c >= '0' && c <= '9') {
            if (afterMask && ++run > 2) {
                return true;
            }
        } else {
            afterMask = afterMask || c == ' ';
            run = 0;
        }
    }
    return false;
}

// Leaves of theirs that ours lacks or holds differently; a text of ours that
// is the start of theirs was cut to its field.
void compare(const Json::Value& theirs, const Json::Value& ours, const std::string& path,
             std::vector<std::string>& wrong)
{
    if (theirs.type() == Json::objectValue) {
        for (const std::string& key : theirs.getMemberNames()) {
            compare(theirs[key], ours.type() == Json::objectValue ? ours[key] : Json::Value(), path + "/" + key, wrong);
        }
        return;
    }
    if (theirs.type() == Json::arrayValue) {
        for (Json::ArrayIndex i = 0; i < theirs.size(); ++i) {
            compare(theirs[i], ours.type() == Json::arrayValue ? ours[i] : Json::Value(), path + "/" + std::to_string(i),
                    wrong);
        }
        return;
    }
    if (theirs.isString() && ours.isString() && !ours.asString().empty() &&
        theirs.asString().compare(0, ours.asString().size(), ours.asString()) == 0) {
        return;
    }
    const bool same = theirs.isNumeric() && ours.isNumeric() ? theirs.asDouble() == ours.asDouble() : theirs == ours;
    if (!same && !oddSection(path, theirs)) {
        wrong.push_back(path);
    }
}

void crossCheck(const char* name, void* records, unsigned int bytes)
{
    SCOPED_TRACE(name);
    const std::string table = fixture(name);
    ASSERT_FALSE(table.empty());
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData(name, Answer(table).c_str(), records, bytes, &ret), 1);
    ASSERT_GT(ret, 0u);
    const std::string text = Pack(name, records, ret);
    ASSERT_NE(text, "!");
    std::vector<std::string> wrong;
    compare(Doc(table), Doc(text), "", wrong);
    std::string list;
    for (const std::string& w : wrong) list += w + " ";
    EXPECT_TRUE(wrong.empty()) << list;
}

TEST(StorageCrossTables, NasRemoteLimitAndStorageGroup)
{
    auto nas = std::make_unique<tagCFG_NAS_GROUP_INFO>();
    crossCheck("NAS", nas.get(), sizeof *nas);

    auto limit = std::make_unique<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>();
    std::vector<tagCFG_TIME_SECTION> sections(16 * 14);
    limit->stuRemoteStorageLimit[0].pstuTimeSection = sections.data();
    limit->stuRemoteStorageLimit[0].nMaxChannel = 16;
    crossCheck("RemoteStorageLimit", limit.get(), sizeof *limit);

    auto group = std::make_unique<AV_CFG_StorageGroup>();
    ParamCopy::Prepare(ParamCopy::kStorageGroup, group.get());
    crossCheck("StorageGroup", group.get(), sizeof *group);
}

}  // namespace

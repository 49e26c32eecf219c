// Analysis modules ("VideoAnalyseModule"): a golden answer judged by
// python3, the bounds of the module list and the edge rules of its members.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_analyse.h"
#include "tools/testsupport/TestSupport.h"

namespace analyse_module_test {

namespace Json = NetSDK::Json;
using convert_test::Answer;
using convert_test::Doc;

std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

std::unique_ptr<tagCFG_ANALYSEMODULES_INFO> parsed(const std::string& text, int* result = nullptr)
{
    auto info = std::make_unique<tagCFG_ANALYSEMODULES_INFO>();
    unsigned int ret = 0;
    const int r = CLIENT_ParseData("VideoAnalyseModule", text.c_str(), info.get(), sizeof *info, &ret);
    if (result != nullptr) {
        *result = r;
    }
    EXPECT_EQ(ret, r == 1 ? sizeof *info : 0u);
    return info;
}

TEST(AnalyseModules, GoldenAnswerPacksAsTheTable)
{
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    const std::string answer = talvo::test::readFile(golden("VideoAnalyseModule.answer.json"));
    ASSERT_FALSE(answer.empty());
    int r = 0;
    auto info = parsed(answer, &r);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(info->nMoudlesNum, 2);
    const tagCFG_ANALYSE_MODULE& m = info->stuModuleInfo[0];
    EXPECT_EQ(m.nFilterType, 3);
    EXPECT_EQ(m.emCategoryType[0], 50);  // the last of the two rows named so
    EXPECT_EQ(m.stSpecialDetectRegions[0].nPropertyNum, 3);
    EXPECT_EQ(info->stuModuleInfo[1].abObjectImageSize, 0);
    EXPECT_EQ(info->stuModuleInfo[1].stObjectImageSize.nWidth, 64.0f);
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file("VideoAnalyseModule.ours.json");
    ASSERT_TRUE(talvo::test::writeFile(ours, convert_test::Pack("VideoAnalyseModule", info.get(), sizeof *info)));
    const talvo::test::CommandResult judged = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden("VideoAnalyseModule.table.json"),
        true);
    EXPECT_EQ(judged.status, 0) << judged.output;
}

TEST(AnalyseModules, ListBoundsAndMemberRules)
{
    std::string twenty = "[";
    for (int i = 0; i < 20; ++i) {
        twenty += std::string(i ? "," : "") + R"({"MovingStep":)" + std::to_string(i) + "}";
    }
    twenty += "]";
    auto info = parsed(Answer(twenty));
    EXPECT_EQ(info->nMoudlesNum, 16);
    const Json::Value out = Doc(convert_test::Pack("VideoAnalyseModule", info.get(), sizeof *info));
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[15]["MovingStep"].asInt(), 15);
    EXPECT_FALSE(out[0].isMember("Accuracy"));
    info->nMoudlesNum = 17;
    EXPECT_EQ(convert_test::Pack("VideoAnalyseModule", info.get(), sizeof *info), "!");

    // Five properties read four; a region's count is the array's size held to 20.
    auto special = parsed(Answer(R"([{"SpecialDetectRegion":[{"Property":["Highlight","RegularBlink",)"
                                 R"("IrregularBlink","Highlight","Highlight"]}],"DetectRegion":[[1,2],[3],null]}])"));
    EXPECT_EQ(special->stuModuleInfo[0].stSpecialDetectRegions[0].nPropertyNum, 4);
    EXPECT_EQ(special->stuModuleInfo[0].nDetectRegionPoint, 3);
    // A missing table parses no modules; text that is not JSON fails.
    EXPECT_EQ(parsed(R"({"result":true,"params":{}})")->nMoudlesNum, 0);
    // "result" is not looked at while the table is there; an error answer
    // without it is refused.
    EXPECT_EQ(parsed(R"({"result":false,"params":{"table":[{"ObjectType":"Human"}]}})")->nMoudlesNum, 1);
    int refused = 1;
    parsed(R"({"result":false})", &refused);
    EXPECT_EQ(refused, 0);
    int r = 1;
    parsed("[", &r);
    EXPECT_EQ(r, 0);
    // A record one byte short is refused both ways.
    auto small = std::make_unique<tagCFG_ANALYSEMODULES_INFO>();
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("VideoAnalyseModule", Answer("[]").c_str(), small.get(), sizeof *small - 1, &ret), 0);
    EXPECT_EQ(convert_test::Pack("VideoAnalyseModule", small.get(), sizeof *small - 1), "!");
}

}  // namespace analyse_module_test

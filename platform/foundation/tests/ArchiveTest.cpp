// Settings-file archives judged by python3's plistlib: what we write it
// reads back with the same items, keys and value kinds; what it writes (in
// the shapes a real archiver leaves) we read.
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/KeyedArchive.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::foundation {
namespace {

using talvo::test::runCommand;
using talvo::test::TempDir;

// Resolves a keyed archive in python: Base64 text -> binary plist -> the
// root object, printed as JSON with each leaf tagged by its python kind
// ("b" bool, "i" int, "f" float, "s" str).
const char kResolver[] = R"PY(
import base64, json, plistlib, sys
raw = base64.b64decode(open(sys.argv[1]).read(), validate=True)
assert raw.startswith(b"bplist00"), "not a binary plist"
p = plistlib.loads(raw)
assert p["$archiver"] == "NSKeyedArchiver"
objs = p["$objects"]
def res(u):
    o = objs[u.data]
    if isinstance(o, dict):
        cls = objs[o["$class"].data]["$classname"]
        if "NS.keys" in o:
            return {"dict": cls, "items": [[res(k), res(v)] for k, v in zip(o["NS.keys"], o["NS.objects"])]}
        if "NS.objects" in o:
            return {"array": cls, "items": [res(v) for v in o["NS.objects"]]}
        raise SystemExit("unexpected class " + cls)
    kind = {bool: "b", int: "i", float: "f", str: "s"}[type(o)]
    return [kind, o]
print(json.dumps(res(p["$top"]["root"]), ensure_ascii=False))
)PY";

// Archives the root, writes it as Base64 and returns what the python resolver prints, including
// the final newline. The checks are EXPECT, since ASSERT works only in functions that return void;
// a failed archive therefore needs its own early return.
std::string resolveWithPython(const TempDir& dir, const Value& root)
{
    auto archive = archiveRootObject(root);
    EXPECT_TRUE(archive);
    if (!archive) return {};
    std::string text = base64Encode(*archive);
    // The resolver decodes with validate=True, which refuses any character outside the Base64
    // alphabet, line breaks included.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(talvo::test::writeFile(dir.file("configFile"), text));
    EXPECT_TRUE(talvo::test::writeFile(dir.file("resolve.py"), kResolver));
    auto r = runCommand(talvo::test::python3() + " " + dir.file("resolve.py") + " " + dir.file("configFile"), true);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

TEST(ArchiveTest, PythonReadsTheFirstSettingsFile)
{
    // Python is the judge here, so without it the test is skipped and says why instead of failing.
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    // configFile1: bDemoAdded, nPtzStep, bPswProtect and, when set, the password.
    EXPECT_EQ(resolveWithPython(dir, Value::array({true, 5, false})),
              R"({"array": "NSMutableArray", "items": [["b", true], ["i", 5], ["b", false]]})"
              "\n");
    EXPECT_EQ(resolveWithPython(dir, Value::array({true, 8, true, "pässwörd"})),
              R"({"array": "NSMutableArray", "items": [["b", true], ["i", 8], ["b", true], ["s", "pässwörd"]]})"
              "\n");
}

TEST(ArchiveTest, PythonReadsTheSecondSettingsFileInOrder)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    // Similar settings differ in kind on purpose: "30" and "1" are texts while pushTime is the
    // integer 2, and each must keep its kind.
    Value root = Value::dictionary({{"PictureChannel", false},
                                    {"fastPlayBackTime", "30"},
                                    {"Snapshot", "1"},
                                    {"pushTime", 2},
                                    {"ddnscount", "user@example.org"},
                                    {"ddnsAutologin", false},
                                    {"showHelp1_Door", true},
                                    {"joinExperience", true},
                                    {"currentControllerIndex", 2}});
    // The resolver prints a dictionary as a list of pairs in stored order, so this text also fails
    // when keys are sorted or moved.
    EXPECT_EQ(resolveWithPython(dir, root),
              R"({"dict": "NSMutableDictionary", "items": [[["s", "PictureChannel"], ["b", false]], )"
              R"([["s", "fastPlayBackTime"], ["s", "30"]], [["s", "Snapshot"], ["s", "1"]], )"
              R"([["s", "pushTime"], ["i", 2]], [["s", "ddnscount"], ["s", "user@example.org"]], )"
              R"([["s", "ddnsAutologin"], ["b", false]], [["s", "showHelp1_Door"], ["b", true]], )"
              R"([["s", "joinExperience"], ["b", true]], [["s", "currentControllerIndex"], ["i", 2]]]})"
              "\n");
}

// Archives written by python in the shapes a real archiver leaves:
// immutable and mutable containers, strings inline and as string objects,
// boolean and real numbers, "$null".
const char kWriter[] = R"PY(
import base64, plistlib, sys
from plistlib import UID
def cls(name, *chain):
    return {"$classname": name, "$classes": [name, *chain, "NSObject"]}
objs = ["$null", None]  # the root object takes index 1, as archivers write it
def add(o):
    objs.append(o)
    return UID(len(objs) - 1)
which = sys.argv[2]
if which == "array3":
    c = add(cls("NSArray"))
    root = {"NS.objects": [add(True), add(7), add(False)], "$class": c}
elif which == "array4":
    c = add(cls("NSMutableArray", "NSArray"))
    ms = add(cls("NSMutableString", "NSString"))
    pw = add({"NS.string": "secret", "$class": ms})
    root = {"NS.objects": [add(False), add(3), add(True), pw], "$class": c}
elif which == "dict":
    c = add(cls("NSDictionary"))
    ms = add(cls("NSMutableString", "NSString"))
    keys = [add("fastPlayBackTime"), add("pushTime"), add("ratio"), add("missing"), add({"NS.string": "joinExperience", "$class": ms})]
    vals = [add({"NS.string": "45", "$class": ms}), add(16), add(2.5), UID(0), add(False)]
    root = {"NS.keys": keys, "NS.objects": vals, "$class": c}
objs[1] = root
top = UID(1)
archive = {"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": top}, "$objects": objs}
def xml_uids(o):
    # the XML form spells a reference as a dictionary with the key CF$UID
    if isinstance(o, UID):
        return {"CF$UID": o.data}
    if isinstance(o, dict):
        return {k: xml_uids(v) for k, v in o.items()}
    if isinstance(o, list):
        return [xml_uids(v) for v in o]
    return o
fmt = plistlib.FMT_BINARY
if len(sys.argv) > 3:
    fmt = plistlib.FMT_XML
    archive = xml_uids(archive)
open(sys.argv[1], "w").write(base64.b64encode(plistlib.dumps(archive, fmt=fmt)).decode())
)PY";

// The name in which selects the shape and is also the output file, so a later XML run overwrites
// the binary one. The script switches to XML on the mere presence of a third argument. A failure
// returns nil, on which the callers' lookups are still valid.
Value readPythonArchive(const TempDir& dir, const std::string& which, bool xml = false)
{
    EXPECT_TRUE(talvo::test::writeFile(dir.file("write.py"), kWriter));
    auto r = runCommand(talvo::test::python3() + " " + dir.file("write.py") + " " + dir.file(which) + " " + which + (xml ? " xml" : ""),
                        true);
    EXPECT_EQ(r.status, 0) << r.output;
    auto bytes = base64Decode(talvo::test::readFile(dir.file(which)));
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    std::string error;
    auto v = unarchiveObject(*bytes, &error);
    EXPECT_TRUE(v) << error;
    return v ? *v : Value();
}

TEST(ArchiveTest, ReadsWhatPythonWrites)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir dir;
    // The two forms spell references differently: the XML one uses a dictionary with the key
    // CF$UID, and the reader has to resolve both.
    for (bool xml : {false, true}) {
        Value a3 = readPythonArchive(dir, "array3", xml);
        // ASSERT ends the test here when reading failed, because a nil value counts 0 items.
        ASSERT_EQ(a3.count(), 3u);
        // The kind is checked by itself because boolValue() is true for the integer 1 as well.
        EXPECT_EQ(a3[0].kind(), Value::Kind::Boolean);
        EXPECT_TRUE(a3[0].boolValue());
        EXPECT_EQ(a3[1].intValue(), 7);
        EXPECT_FALSE(a3[2].boolValue());

        Value a4 = readPythonArchive(dir, "array4", xml);
        ASSERT_EQ(a4.count(), 4u);
        EXPECT_EQ(a4[1].intValue(), 3);
        // The script stores this text as an object of its own with an NS.string member; it must
        // come back as a plain string.
        EXPECT_EQ(a4[3], Value("secret"));

        Value d = readPythonArchive(dir, "dict", xml);
        // The stored item is the text "45", which intValue() parses; pushTime below is a real
        // integer.
        EXPECT_EQ(d["fastPlayBackTime"].intValue(), 45);
        EXPECT_EQ(d["pushTime"].intValue(), 16);
        EXPECT_EQ(d["ratio"].doubleValue(), 2.5);
        // The script points this item at entry 0, "$null". Inside a container that must read as
        // the null placeholder, not as an absent member.
        EXPECT_TRUE(d["missing"].isNull());
        // Needed before the next check, since a missing key would give false there too. The key
        // itself is stored as a string object.
        EXPECT_TRUE(d.has("joinExperience"));
        EXPECT_FALSE(d["joinExperience"].boolValue());
    }
}

TEST(ArchiveTest, RoundTripKeepsKindsAndSharedStrings)
{
    // Two members share one text, the array mixes number kinds with a null, and the date has half
    // a second that must survive in both formats.
    Value root = Value::dictionary({{"a", "same"},
                                    {"b", "same"},
                                    {"n", Value::array({1, 2.5, true, Value::null()})},
                                    {"d", Bytes{0, 1, 2}},
                                    {"t", Date{1462181400.5}},
                                    {"u", "ünïcødé 文字"}});
    for (auto format : {PlistFormat::Binary, PlistFormat::Xml}) {
        auto archive = archiveRootObject(root, nullptr, format);
        ASSERT_TRUE(archive);
        std::string error;
        auto back = unarchiveObject(*archive, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, root);
        // The comparison above cannot see these kinds: numbers are equal across kinds, so a true
        // that came back as 1 would pass it.
        EXPECT_EQ((*back)["n"][2].kind(), Value::Kind::Boolean);
        EXPECT_EQ((*back)["n"][1].kind(), Value::Kind::Real);
    }
    // A nil inside a container cannot be archived, whereas the null placeholder in the root above
    // can.
    EXPECT_FALSE(archiveRootObject(Value::array({Value()})));
    // At the top a nil is allowed. It comes back as a present result holding nil, which differs
    // from the empty result of a failure.
    auto nilRoot = archiveRootObject(Value());
    ASSERT_TRUE(nilRoot);
    auto back = unarchiveObject(*nilRoot);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isNil());
}

TEST(ArchiveTest, BrokenArchivesAreErrors)
{
    auto good = *archiveRootObject(Value::array({1, "x"}));
    std::string error;
    // Not a property list, a truncated one, one that is no archive.
    EXPECT_FALSE(unarchiveObject(toBytes("hello"), &error));
    // Keeps only the first half. A binary property list ends with the trailer that locates its
    // object table, so the cut removes what a reader needs first.
    EXPECT_FALSE(unarchiveObject(Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), &error));
    // This is a valid property list, but it has none of the archive's own keys.
    EXPECT_FALSE(unarchiveObject(*writePropertyList(Value::dictionary({{"a", 1}}), PlistFormat::Binary), &error));
    // A reference past the object table, an object graph with a cycle, an
    // unknown class.
    auto build = [](Value objects) {
        // Wraps an object table as an archive whose root is entry 1. The tables below put "$null"
        // at entry 0, the root at 1 and its class at 2.
        return *writePropertyList(Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                                     {"$top", Value::dictionary({{"root", Uid{1}}})},
                                                     {"$objects", objects}}),
                                  PlistFormat::Binary);
    };
    Value cls = Value::dictionary({{"$classname", "NSArray"}, {"$classes", Value::array({"NSArray"})}});
    // The table has entries 0 to 2, so the item's reference to 9 points past its end.
    EXPECT_FALSE(unarchiveObject(build(Value::array({"$null", Value::dictionary({{"NS.objects", Value::array({Uid{9}})}, {"$class", Uid{2}}}), cls})), &error));
    // The array's only item refers to entry 1, the array itself; following it without a check
    // would never end.
    EXPECT_FALSE(unarchiveObject(build(Value::array({"$null", Value::dictionary({{"NS.objects", Value::array({Uid{1}})}, {"$class", Uid{2}}}), cls})), &error));
    // Checking the message shows that the cycle caused the refusal and not some other error in the
    // hand-built table.
    EXPECT_NE(error.find("cycle"), std::string::npos) << error;
    // Neither name in this class chain is a container or string class, so the reader has nothing
    // to build; the error must name the class.
    Value odd = Value::dictionary({{"$classname", "QXDevice"}, {"$classes", Value::array({"QXDevice", "NSObject"})}});
    EXPECT_FALSE(unarchiveObject(build(Value::array({"$null", Value::dictionary({{"$class", Uid{2}}}), odd})), &error));
    EXPECT_NE(error.find("QXDevice"), std::string::npos) << error;
}

}  // namespace
}  // namespace talvo::platform::foundation

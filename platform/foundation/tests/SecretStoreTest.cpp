/*
 * Stores, lists and removes secrets by service and account, and checks that their files are
 * readable by the owner alone and do not show the values. The values are sealed with a key kept in
 * a separate file, so the tests replace either file to see how reading and writing fail. The
 * fixture's fresh home folder means that each store test starts empty. The key derivation tests
 * compare against a published result and against Python, without using the store.
 */
#include "platform/foundation/SecretStore.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PlatformFixture.h"

namespace talvo::platform::foundation::test {
namespace {

class SecretStoreTest : public PlatformTest {};

// Gives the permission bits alone, or -1 when the file cannot be examined, so a missing file never
// matches 0600.
int modeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 0777);
}

// A file that cannot be opened reads as empty text, not as an error.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(SecretStoreTest, ItemsRoundTripByServiceAndAccountSealedInOwnerOnlyFiles)
{
    EXPECT_FALSE(SecretStore::get("device", "1"));
    ASSERT_TRUE(SecretStore::set("device", "1", "vomar"));
    // An empty secret is still an item: get must return an empty string for it, unlike the missing
    // result for an unknown account.
    ASSERT_TRUE(SecretStore::set("device", "2", ""));
    ASSERT_TRUE(SecretStore::set("door", "1", "door-secret"));
    ASSERT_TRUE(SecretStore::set("device", "1", "changed"));
    EXPECT_EQ(SecretStore::get("device", "1"), "changed");
    EXPECT_EQ(SecretStore::get("device", "2"), "");
    EXPECT_EQ(SecretStore::get("door", "1"), "door-secret");
    EXPECT_FALSE(SecretStore::get("door", "2"));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Setting device 1 a second time replaced its value, so the pair is listed once.
    EXPECT_EQ(SecretStore::accounts(), (Pairs{{"device", "1"}, {"device", "2"}, {"door", "1"}}));

    EXPECT_EQ(modeOf(SecretStore::itemsPath()), 0600);
    EXPECT_EQ(modeOf(SecretStore::keyPath()), 0600);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(SecretStore::itemsPath().rfind(home() + "/Library/", 0), 0u);
    EXPECT_EQ(SecretStore::itemsPath().find("/Support/"), std::string::npos);
    std::string items = fileText(SecretStore::itemsPath());
    // The plain value would be found here if it were written without sealing.
    EXPECT_EQ(items.find("changed"), std::string::npos);
    EXPECT_EQ(items.find("door-secret"), std::string::npos);

    using Values = std::map<std::string, std::string>;
    EXPECT_EQ(SecretStore::values("device"), (Values{{"1", "changed"}, {"2", ""}}));
    EXPECT_TRUE(SecretStore::values("none").empty());
    ASSERT_TRUE(SecretStore::remove("device", "1"));
    // Removing an account that does not exist counts as success.
    ASSERT_TRUE(SecretStore::remove("device", "9"));
    EXPECT_FALSE(SecretStore::get("device", "1"));
    EXPECT_EQ(SecretStore::accounts(), (Pairs{{"device", "2"}, {"door", "1"}}));
}

TEST_F(SecretStoreTest, AnotherKeyOrADamagedFileOpensNothingAndNeverCrashes)
{
    ASSERT_TRUE(SecretStore::set("device", "1", "vomar"));
    // Another sandbox's key: the sealed value does not open.
    Bytes otherKey = randomBytes(32);
    ASSERT_TRUE(writePrivateFile(SecretStore::keyPath(), otherKey));
    // The items file is unchanged, so the failure comes from the key alone.
    EXPECT_FALSE(SecretStore::get("device", "1"));
    // A damaged items file: nothing opens, and nothing is written over it.
    ASSERT_TRUE(writeFileBytes(SecretStore::itemsPath(), std::string_view("garbage"), false));
    EXPECT_FALSE(SecretStore::get("device", "1"));
    EXPECT_TRUE(SecretStore::accounts().empty());
    std::string error;
    // Writing has to be refused here: a new file with just this item would replace whatever could
    // not be read.
    EXPECT_FALSE(SecretStore::set("device", "1", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(fileText(SecretStore::itemsPath()), "garbage");
}

TEST(Pbkdf2Test, MatchesTheRfc7914Vector)
{
    // RFC 7914 section 11: PBKDF2-HMAC-SHA256("passwd", "salt", 1, 64).
    Bytes salt = toBytes("salt");
    Bytes dk = pbkdf2Sha256("passwd", salt, 1, 64);
    // The 64 bytes take two SHA-256 blocks of 32; the first 8 bytes are compared, printed in
    // groups of four.
    EXPECT_EQ(dataDescription(Bytes(dk.begin(), dk.begin() + 8)), "<55ac046e 56e3089f>");
}

TEST_F(SecretStoreTest, Pbkdf2AgreesWithPython)
{
    if (std::system("python3 -c 'import hashlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    Bytes salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // No length is given, so the default must equal Python's, which is the 32 bytes of a SHA-256
    // digest. The umlauts check that both sides hash the UTF-8 bytes of the password.
    Bytes dk = pbkdf2Sha256("pässwört", salt, 1000);
    std::string cmd =
        "python3 -c \"import hashlib;print(hashlib.pbkdf2_hmac('sha256','pässwört'.encode(),bytes(range(1,17)),1000).hex())\"";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[200] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
    ::pclose(p);
    std::string hex;
    for (uint8_t b : dk) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    // fgets keeps the line end that Python prints, so one is added to the hex text before
    // comparing.
    EXPECT_EQ(hex + "\n", buf);
}

}  // namespace
}  // namespace talvo::platform::foundation::test

/*
 * Checks the conversion between user management texts and fixed records in both directions. In the
 * texts ':' separates fields, ',' separates right codes and "&&" separates records; the parsers
 * fill arrays given by the caller and report a count, and the builder writes one operation's text
 * together with its length. Older and newer record forms are covered, the newer ones with their
 * own size in dwSize: the newer parsers set it, while the record conversion and the builder depend
 * on it. Arrays start zeroed or marked, so that elements left alone can be recognised.
 */
#include "netsdk/transport/platform/SdkUserList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The parsers take lengths as int, while strlen gives a size_t.
int len(const char* s) { return static_cast<int>(std::strlen(s)); }

// A zero-filled record on the heap.
template <typename T>
std::unique_ptr<T> zeroed()
{
    // make_unique without arguments value-initialises the record, and this is what sets its fields
    // to zero.
    return std::make_unique<T>();
}

// An array of n zeroed records that owns its memory and hands the parsers a plain pointer to the
// first one.
template <typename T>
struct Records {
    // Clearing raw bytes is valid only for plain data, so T must not have members with
    // constructors of their own.
    explicit Records(std::size_t n) : data(n) { std::memset(data.data(), 0, n * sizeof(T)); }
    std::vector<T> data;
    T* get() { return data.data(); }
    T& operator[](std::size_t i) { return data[i]; }
};

TEST(SdkUserListTest, RightCodes)
{
    unsigned codes[100];
    unsigned count = 0;
    // The comma at the end opens a third, empty code, which is counted and read as 0.
    ASSERT_EQ(ParseRightCode("1,2,", 4, codes, &count), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(codes[0], 1u);
    EXPECT_EQ(codes[1], 2u);
    EXPECT_EQ(codes[2], 0u);
    EXPECT_EQ(ParseRightCode("12345678", 8, codes, &count), -1);  // 8 digits
    std::string many;
    // The codes 0 to 100 are 101 codes, one more than the array of 100 can take; the whole text is
    // refused.
    for (int i = 0; i < 101; ++i) {
        if (i != 0) {
            many += ",";
        }
        many += std::to_string(i);
    }
    EXPECT_EQ(ParseRightCode(many.c_str(), len(many.c_str()), codes, &count), -1);
    // An empty text succeeds without touching the count, so a caller has to set it beforehand. 77
    // makes that visible.
    count = 77;
    EXPECT_EQ(ParseRightCode("", 0, codes, &count), 0);
    EXPECT_EQ(count, 77u);

    char out[16];
    int length = -1;
    unsigned list[] = {1, 22, 333};
    ASSERT_EQ(ConstructRightCode(out, list, 3, &length, 16), 0);
    // The string is taken by the reported length, so the comparison does not rely on a terminator.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), "1,22,333");
    // "1,22,333" needs eight bytes; a room of seven is refused and not filled with part of the
    // list.
    EXPECT_EQ(ConstructRightCode(out, list, 3, &length, 7), -1);
    // A list without codes is valid and gives a text of length 0, whereas a null output is
    // refused.
    EXPECT_EQ(ConstructRightCode(out, list, 0, &length, 16), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ConstructRightCode(nullptr, list, 3, &length, 16), -1);
}

TEST(SdkUserListTest, OlderListsOfRightsGroupsAndUsers)
{
    Records<_OPR_RIGHT> rights(100);
    unsigned count = 0;
    const char* rightText = "1:Monitor:watch live&&2:Playback:";
    // The first argument selects the kind of record, and the array must have the matching type: 0
    // for rights, 1 for groups, 2 for users. The users alone need the last argument.
    ASSERT_EQ(ParseListInfo(0, rightText, len(rightText), rights.get(), &count, nullptr), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(rights[0].dwID, 1u);
    EXPECT_STREQ(rights[0].name, "Monitor");
    EXPECT_STREQ(rights[0].memo, "watch live");
    // The second record ends in ':', so its memo is an empty third field and not a missing one.
    EXPECT_STREQ(rights[1].memo, "");
    EXPECT_EQ(ParseRightItem("1:a", 3, &rights[0]), -1);        // too few fields
    EXPECT_EQ(ParseRightItem("1:a:b:c", 7, &rights[0]), -1);    // too many

    Records<_USER_GROUP_INFO> groups(20);
    // Set beforehand, so that an element left alone can be told from one filled with zeros.
    groups[2].dwID = 4242;
    const char* groupText = "1:admin:1,2,3:all&&2:user:4:some&&";
    // The "&&" at the end opens a third record without fields. It is counted, so a caller who
    // walks through count elements will meet an element that was not filled.
    ASSERT_EQ(ParseListInfo(1, groupText, len(groupText), groups.get(), &count, nullptr), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(groups[2].dwID, 4242u);  // the empty last record leaves its element alone
    EXPECT_STREQ(groups[0].name, "admin");
    EXPECT_EQ(groups[0].dwRightNum, 3u);
    EXPECT_EQ(groups[0].rights[2], 3u);
    EXPECT_EQ(groups[1].dwRightNum, 1u);
    // A name of nine characters is refused, not cut to fit.
    EXPECT_EQ(ParseGroupItem("1:ninechars:1:m", 15, &groups[0]), -1);

    std::string twentyOne;
    // Makes 21 records for an array of 20, so the parser has to notice the limit itself.
    for (int i = 0; i < 21; ++i) {
        if (i != 0) {
            twentyOne += "&&";
        }
        twentyOne += std::to_string(i);
        twentyOne += ":g:1:m";
    }
    EXPECT_EQ(ParseListInfo(1, twentyOne.c_str(), len(twentyOne.c_str()), groups.get(), &count, nullptr), -1);
    // The records before the one past the limit are filled as they come.
    EXPECT_EQ(groups[19].dwID, 19u);

    Records<_USER_INFO> users(200);
    int seen = -1;
    // The first user has seven fields and the second has six; the seventh, here 0, goes to
    // dwReusable and may be left out.
    const char* userText = "1:admin:pw:1:1,2:boss:0&&2:guest:g:2:3:visitor";
    ASSERT_EQ(ParseListInfo(2, userText, len(userText), users.get(), &count, &seen), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(users[0].passWord, "pw");
    EXPECT_EQ(users[0].dwGroupID, 1u);
    EXPECT_EQ(users[0].dwReusable, 0u);
    EXPECT_EQ(users[1].dwRightNum, 1u);
    // Each record sets the flag anew, so after a list it speaks only of the last record, although
    // the first one did have the seventh field.
    EXPECT_EQ(seen, 0);  // the last record had six fields
    // A seventh field of "x" is read as 1, where "0" gave 0 above. Two characters in it, or an
    // eighth field, make the record fail.
    ASSERT_EQ(ParseUserItem("3:a:b:1:1:m:x", 13, &users[0], &seen), 0);
    EXPECT_EQ(users[0].dwReusable, 1u);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ParseUserItem("3:a:b:1:1:m:xy", 14, &users[0], &seen), -1);
    EXPECT_EQ(ParseUserItem("3:a:b:1:1:m:x:z", 15, &users[0], &seen), -1);
    EXPECT_EQ(ParseListInfo(3, userText, len(userText), users.get(), &count, &seen), -1);
    // Null text with a length is refused, while a length of 0 is an empty list and succeeds.
    EXPECT_EQ(ParseListInfo(2, nullptr, 5, users.get(), &count, &seen), -1);
    EXPECT_EQ(ParseListInfo(2, userText, 0, users.get(), &count, &seen), 0);
}

TEST(SdkUserListTest, NewerLists)
{
    Records<_OPR_RIGHT_NEW> rights(4);
    unsigned count = 0;
    // 32 characters are the longest name accepted: one of 33 makes the call fail further down,
    // while this one loses only its last character.
    std::string name32(32, 'r');
    std::string text = "7:" + name32 + ":memo&&8:short:m2&&9:x:y";
    // The last argument limits the number of records. The third one is dropped without an error,
    // unlike the 21st group in the older parser, and its element keeps the ID 0.
    ASSERT_EQ(ParseRightItemEx(text.c_str(), len(text.c_str()), rights.get(), &count, 0, 2), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(rights[0].dwSize, 72u);
    EXPECT_EQ(rights[0].dwID, 7u);
    EXPECT_EQ(std::string(rights[0].name), std::string(31, 'r'));  // the 32nd byte is forced to 0
    EXPECT_EQ(std::string(rights[1].memo), "m2");
    EXPECT_EQ(rights[2].dwID, 0u);
    std::string tooLong = "1:" + std::string(33, 'r') + ":m";
    EXPECT_EQ(ParseRightItemEx(tooLong.c_str(), len(tooLong.c_str()), rights.get(), &count, 0, 4), -1);

    Records<_USER_GROUP_INFO_EX2> groups(20);
    const char* groupText = "1:admin:1,2,3,4:all&&2:ops:9:m";
    // The limits are 16 for a name and 3 for the rights. Too many rights are cut, so the first
    // group keeps three of its four codes, but a name that is too long makes the whole call fail.
    ASSERT_EQ(ParseGroupItemEx(groupText, len(groupText), groups.get(), &count, 16, 3), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(groups[0].dwSize, 4268u);
    EXPECT_EQ(groups[0].dwRightNum, 3u);  // held to maxRights
    EXPECT_EQ(groups[1].rights[0], 9u);
    EXPECT_EQ(ParseGroupItemEx(groupText, len(groupText), groups.get(), &count, 4, 3), -1);  // "admin" > 4

    Records<USER_GROUP_INFO_EX2_BAK> bak(20);
    // The same text parsed into the shorter record type gets that type's size, 1452 instead of
    // 4268, and all four rights are kept.
    ASSERT_EQ(ParseGroupItemEx(groupText, len(groupText), bak.get(), &count, 16, 5000), 0);
    EXPECT_EQ(bak[0].dwSize, 1452u);
    EXPECT_EQ(bak[0].dwRightNum, 4u);

    Records<_USER_INFO_NEW> users(200);
    int seen = 0;
    // A seventh field, here 5, goes to the function mask; without it the mask stays 0. The second
    // user's empty rights field gives no codes at all.
    const char* userText = "1:admin:secret:1:1,2:boss:5&&2:guest:g:2::visitor";
    ASSERT_EQ(ParseUserItemEx(userText, len(userText), users.get(), &count, &seen, 16, 1024), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(users[0].dwSize, 4436u);
    EXPECT_STREQ(users[0].passWord, "secret");
    EXPECT_EQ(users[0].dwFouctionMask, 5u);
    EXPECT_EQ(users[0].dwRightNum, 2u);
    EXPECT_EQ(users[1].dwFouctionMask, 0u);
    EXPECT_EQ(users[1].dwRightNum, 0u);
    // Here one record with a seventh field is enough to leave the flag at 1, although the last
    // record has only six. In ParseListInfo the last record decides.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ParseUserItemEx("1:a:b:1:2", 9, users.get(), &count, &seen, 16, 1024), -1);  // five words
    // The flag is required by this parser: a null pointer for it is refused.
    EXPECT_EQ(ParseUserItemEx(userText, len(userText), users.get(), &count, nullptr, 16, 1024), -1);

    Records<USER_INFO_NEW_BAK> usersBak(200);
    ASSERT_EQ(ParseUserItemEx(userText, len(userText), usersBak.get(), &count, &seen, 16, 320), 0);
    EXPECT_EQ(usersBak[0].dwSize, 1620u);

    // A caller's maximum beyond the name array is held to the array.
    std::string longName = "1:" + std::string(200, 'n') + ":p:1:1:m";
    EXPECT_EQ(ParseUserItemEx(longName.c_str(), len(longName.c_str()), users.get(), &count, &seen, 100000, 1024), -1);
}

TEST(SdkUserListTest, GroupRecordConversionByRecordSize)
{
    auto full = zeroed<_USER_GROUP_INFO_EX2>();
    // The conversion relies on dwSize to know how much of a record there is, so it is set by hand
    // on both sides.
    full->dwSize = 4268;
    full->dwID = 12;
    std::memset(full->name, 'n', sizeof full->name);  // no terminator in the source
    full->dwRightNum = 2;
    full->rights[0] = 5;
    full->rights[1] = 6;
    std::strcpy(full->memo, "memo");

    // The destination is a short record: only id, name and right count fit.
    auto shortRec = zeroed<USER_GROUP_INFO_EX2_BAK>();
    shortRec->dwSize = 1452;
    // This pattern shows whether the rights are written; they must still hold it afterwards.
    std::memset(shortRec->rights, 0x77, sizeof shortRec->rights);
    // The cast passes off a shorter record as the full type, so only its dwSize of 1452 keeps the
    // writes inside the allocation. The function returns its first argument.
    EXPECT_EQ(InterfaceParamConvert(full.get(), reinterpret_cast<_USER_GROUP_INFO_EX2*>(shortRec.get())), full.get());
    EXPECT_EQ(shortRec->dwID, 12u);
    // The source name fills its 128 bytes without a zero, so 127 characters are copied and the
    // last byte ends the text.
    EXPECT_EQ(std::string(shortRec->name), std::string(127, 'n'));
    EXPECT_EQ(shortRec->dwRightNum, 2u);
    EXPECT_EQ(shortRec->rights[0], 0x77777777u);
    EXPECT_STREQ(shortRec->memo, "");

    auto copy = zeroed<_USER_GROUP_INFO_EX2>();
    copy->dwSize = 4268;
    std::memset(copy->memo, 'z', sizeof copy->memo);
    InterfaceParamConvert(full.get(), copy.get());
    EXPECT_EQ(copy->rights[1], 6u);
    EXPECT_STREQ(copy->memo, "memo");
    // Only the text and its terminating zero are written.
    EXPECT_EQ(copy->memo[5], 'z');

    auto unsized = zeroed<_USER_GROUP_INFO_EX2>();
    // A destination whose dwSize is 0 receives nothing, hence the ID stays 0.
    InterfaceParamConvert(full.get(), unsized.get());
    EXPECT_EQ(unsized->dwID, 0u);
    EXPECT_EQ(InterfaceParamConvert(static_cast<const _USER_GROUP_INFO_EX2*>(nullptr), copy.get()), nullptr);
}

// Builds operation texts from sample records. The two users made here share group, rights and
// memo, so an expected text shows by its name, ID and password which record a field was taken
// from.
class SdkUserOpTest : public ::testing::Test {
protected:
    // Gives the built text cut to its reported length, or "<fail>" for any result but 0. The flag
    // is passed on as a pointer, and the form tells the record type behind rec and old: 1 for the
    // full records, 0 for those with 16-byte names, 2 for the short group.
    std::string build(int op, const void* rec, const void* old, int maxName = 16, const void* flag = nullptr,
                      int form = 1, int room = 4096, int* rc = nullptr)
    {
        // The 16 bytes beyond the room are not announced to the builder. They let the check for an
        // untouched byte stay inside the vector even when the text fills the room exactly.
        std::vector<char> out(static_cast<std::size_t>(room) + 16, '#');
        int length = -1;
        int result = BulidUserInfoBufEx(op, rec, old, out.data(), &length, room, maxName, flag, form);
        if (rc != nullptr) {
            *rc = result;
        }
        if (result != 0) {
            return "<fail>";
        }
        EXPECT_EQ(out[static_cast<std::size_t>(length)], '#');  // no terminator written
        return std::string(out.data(), static_cast<std::size_t>(length));
    }

    std::unique_ptr<_USER_INFO_NEW> user(uint32_t id, const char* name, const char* pw)
    {
        auto u = zeroed<_USER_INFO_NEW>();
        u->dwSize = 4436;
        u->dwID = id;
        u->dwGroupID = 3;
        std::strcpy(u->name, name);
        std::strcpy(u->passWord, pw);
        u->dwRightNum = 3;
        u->rights[0] = 1;
        u->rights[1] = 20;
        u->rights[2] = 300;
        std::strcpy(u->memo, "memo");
        // The mask of 4 does not appear in any of the texts expected below.
        u->dwFouctionMask = 4;
        return u;
    }

    std::unique_ptr<_USER_GROUP_INFO_EX2> group(uint32_t id, const char* name)
    {
        auto g = zeroed<_USER_GROUP_INFO_EX2>();
        g->dwSize = 4268;
        g->dwID = id;
        std::strcpy(g->name, name);
        g->dwRightNum = 2;
        g->rights[0] = 7;
        g->rights[1] = 8;
        std::strcpy(g->memo, "gm");
        return g;
    }
};

TEST_F(SdkUserOpTest, OperationTexts)
{
    auto g = group(5, "ops");
    auto oldG = group(4, "old");
    // Operation 0 writes the whole group, 1 only its name, and 2 the old name and old ID followed
    // by the new name, rights and memo. Operation 2 therefore fails without an old record.
    EXPECT_EQ(build(0, g.get(), nullptr), "5:ops:7,8:gm");
    EXPECT_EQ(build(1, g.get(), nullptr), "ops");
    EXPECT_EQ(build(2, g.get(), oldG.get()), "old:4:ops:7,8:gm");
    EXPECT_EQ(build(2, g.get(), nullptr), "<fail>");

    auto u = user(9, "alice", "newpw");
    auto oldU = user(8, "alicia", "oldpw");
    EXPECT_EQ(build(3, u.get(), nullptr), "9:alice:newpw:3:1,20,300:memo");
    // Only the pointer's value matters: anything but null adds ":1" at the end. It must not be
    // dereferenced, as the address 1 holds nothing.
    EXPECT_EQ(build(3, u.get(), nullptr, 16, reinterpret_cast<const void*>(1)), "9:alice:newpw:3:1,20,300:memo:1");
    EXPECT_EQ(build(4, u.get(), nullptr), "alice");
    // Operation 5 takes name, ID and password from the old record and only then the new name, so
    // "newpw" does not appear in its text.
    EXPECT_EQ(build(5, u.get(), oldU.get(), 16, reinterpret_cast<const void*>(1)),
              "alicia:8:alice:oldpw:3:1,20,300:memo:1");
    // The old name and password come first, then the new password twice. Without the old record
    // there is nothing to build, and operation 7 is refused.
    EXPECT_EQ(build(6, u.get(), oldU.get()), "alicia:oldpw:newpw:newpw");
    EXPECT_EQ(build(6, u.get(), nullptr), "<fail>");
    EXPECT_EQ(build(7, u.get(), oldU.get()), "<fail>");

    // Names and passwords are cut to the maximum name length.
    EXPECT_EQ(build(6, u.get(), oldU.get(), 4), "alic:oldp:newp:newp");

    // The 16-byte-name records.
    auto small = zeroed<_USER_INFO_EX>();
    small->dwID = 1;
    // The builder must stop at the size of the array here, as there is no zero to stop at.
    std::memcpy(small->name, "sixteencharacter", 16);  // full array, no terminator
    std::strcpy(small->passWord, "p");
    EXPECT_EQ(build(4, small.get(), nullptr, 16, nullptr, 0), "sixteencharacter");

    // The short group form keeps its rights and memo.
    auto bak = zeroed<USER_GROUP_INFO_EX2_BAK>();
    bak->dwSize = 1452;
    bak->dwID = 3;
    std::strcpy(bak->name, "bak");
    bak->dwRightNum = 2;
    bak->rights[0] = 11;
    bak->rights[1] = 12;
    std::strcpy(bak->memo, "bm");
    // The builder reads the rights and memo of a short record, whereas the conversion above leaves
    // these two out when it writes one.
    EXPECT_EQ(build(0, bak.get(), nullptr, 16, nullptr, 2), "3:bak:11,12:bm");

    auto unsized = user(1, "a", "b");
    // Without its size the record cannot be judged, so the call fails though the fields are
    // filled.
    unsized->dwSize = 0;
    EXPECT_EQ(build(3, unsized.get(), nullptr), "<fail>");
}

TEST_F(SdkUserOpTest, TextMustFitInTheRoom)
{
    auto u = user(9, "alice", "newpw");
    const std::string full = "9:alice:newpw:3:1,20,300:memo";
    // The text has 29 bytes and no terminator is written, so a room of 29 is just enough and 28 is
    // not. A room of 12 ends within the password and fails too.
    EXPECT_EQ(build(3, u.get(), nullptr, 16, nullptr, 1, static_cast<int>(full.size())), full);
    EXPECT_EQ(build(3, u.get(), nullptr, 16, nullptr, 1, static_cast<int>(full.size()) - 1), "<fail>");
    EXPECT_EQ(build(3, u.get(), nullptr, 16, nullptr, 1, 12), "<fail>");
}

// Texts holding the separators would be split by the device into other
// fields or records: they are refused, not sent.
TEST_F(SdkUserOpTest, SeparatorsInTextsAreRefused)
{
    for (const char* name : {"a:b", "a,b", "a&&b"}) {
        auto u = user(1, name, "pw");
        EXPECT_EQ(build(3, u.get(), nullptr), "<fail>") << name;
        // This operation sends the name alone, and still each separator is refused in it.
        EXPECT_EQ(build(4, u.get(), nullptr), "<fail>") << name;
        auto g = group(1, name);
        EXPECT_EQ(build(0, g.get(), nullptr), "<fail>") << name;
    }
    for (const char* pw : {"p:w", "p&&w"}) {
        auto u = user(1, "bob", pw);
        EXPECT_EQ(build(3, u.get(), nullptr), "<fail>") << pw;
        auto old = user(1, "bob", "x");
        EXPECT_EQ(build(6, u.get(), old.get()), "<fail>") << pw;
    }
    // A password may hold ',' because only the rights are split at commas, and a single '&'
    // because only "&&" ends a record.
    auto commaPw = user(1, "bob", "p,w&x");
    EXPECT_EQ(build(3, commaPw.get(), nullptr), "1:bob:p,w&x:3:1,20,300:memo");
    auto memo = user(1, "bob", "pw");
    std::strcpy(memo->memo, "a:b");
    EXPECT_EQ(build(3, memo.get(), nullptr), "<fail>");
}

}  // namespace

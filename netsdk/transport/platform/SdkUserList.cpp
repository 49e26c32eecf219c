/*
 * Converts between the text form of user, group and right lists and the SDK's fixed-layout
 * records, in both directions. Records are separated by "&&", fields by ":" and right codes by
 * ",". The older parsers split strictly, check field lengths and fill one record at a time under
 * ParseListInfo, while the newer ones share two templates that limit counts to the caller's
 * capacities and stamp each record with its size. For the way back, BulidUserInfoBufEx turns any
 * record form into a common view and lets OpText assemble the operation text, which reaches the
 * caller's buffer only when every field was accepted.
 */
#include "netsdk/transport/platform/SdkUserList.h"

#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits s at sep; a trailing separator gives a last empty piece.
std::vector<std::string> split(const std::string& s, const char* sep)
{
    // There is always at least one piece: an empty s gives one empty piece, and "1,,2," gives "1",
    // "", "2" and "". This differs from CStrParse, which gives no word for an empty text and trims
    // blanks.
    std::vector<std::string> parts;
    std::size_t sepLen = std::strlen(sep);
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        if (at == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + sepLen;
    }
}

// Ends at the first zero byte or after length characters, so the text needs no terminator. A
// negative length would turn into a huge bound; callers refuse it first.
std::string textOf(const char* text, int length)
{
    return std::string(text, strnlen(text, static_cast<std::size_t>(length)));
}

// Zero-fills the field and copies at most its size of text (converted from
// UTF-8 when convert is true: a plain copy on this platform).
void putText(char* field, std::size_t size, const std::string& text, bool convert)
{
    // The field has a terminator only if the text is shorter than the field. Callers either limit
    // the length beforehand or set the last byte themselves.
    std::memset(field, 0, size);
    if (text.empty()) {
        return;
    }
    if (convert) {
        ConvertUtf8ToAnsi(text.data(), static_cast<int>(text.size()), field, static_cast<int>(size));
    } else {
        std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
    }
}

// Reads leading decimal digits; a text that doesn't start with a number gives 0, not an error.
uint32_t toU32(const std::string& s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 10)); }

// Right codes of a newer record: all codes by value, at most maxRights kept.
uint32_t parseCodesEx(const std::string& word, uint32_t* rights, int maxRights)
{
    // An empty word parses to no codes at all, so a record without rights gets the count 0.
    CStrParse codes;
    codes.setSpliter(",");
    codes.Parse(word);
    std::size_t n = codes.Size();
    if (maxRights < 0) {
        maxRights = 0;
    }
    // Codes beyond the limit are dropped without an error, and the returned count covers only
    // those stored.
    if (n > static_cast<std::size_t>(maxRights)) {
        n = static_cast<std::size_t>(maxRights);
    }
    for (std::size_t i = 0; i < n; ++i) {
        rights[i] = static_cast<uint32_t>(codes.getValue(static_cast<int>(i)));
    }
    return static_cast<uint32_t>(n);
}

// Shared by both sizes of the newer group record. Rights must be the capacity of the record's
// rights array and sizeWord the size of the record, as both are taken on trust. A record reads
// "id:name:codes:memo".
template <typename Group, std::size_t Rights>
int parseGroupsEx(const char* text, int length, Group* records, unsigned int* count, int maxNameLength, int maxRights,
                  uint32_t sizeWord)
{
    if (length == 0) {
        return 0;
    }
    if (text == nullptr || records == nullptr || count == nullptr || length < 0) {
        return -1;
    }
    CStrParse list(textOf(text, length), "&&");
    // Records past the 20th are ignored, not refused. The count is stored before the records are
    // checked, so after a -1 it may exceed the number of records that were filled.
    std::size_t n = list.Size() < 20 ? list.Size() : 20;
    *count = static_cast<unsigned>(n);
    // The stricter of the caller's limit and the field's size less one, which keeps room for the
    // terminator. A longer name fails the whole list and isn't cut.
    int nameLimit = maxNameLength < static_cast<int>(sizeof(records->name)) - 1 ? maxNameLength
                                                                                : static_cast<int>(sizeof(records->name)) - 1;
    int rightLimit = maxRights < static_cast<int>(Rights) ? maxRights : static_cast<int>(Rights);
    for (std::size_t i = 0; i < n; ++i) {
        Group& g = records[i];
        CStrParse record(list.getWord(static_cast<int>(i)), ":");
        g.dwID = static_cast<uint32_t>(record.getValue(0));
        std::string name = record.getWord(1);
        if (static_cast<int>(name.size()) > nameLimit) {
            return -1;
        }
        putText(g.name, sizeof g.name, name, true);
        g.dwRightNum = parseCodesEx(record.getWord(2), g.rights, rightLimit);
        // A record with fewer than four fields is caught here: getWord(3) then gives the fallback
        // word, whose 58 characters exceed the 32 allowed. An empty record, as after a trailing
        // "&&", fails the same way.
        std::string memo = record.getWord(3);
        if (memo.size() > 32) {
            return -1;
        }
        putText(g.memo, sizeof g.memo, memo, true);
        g.dwSize = sizeWord;
    }
    return 0;
}

// Counterpart of parseGroupsEx for users. A record reads "id:name:password:group:codes:memo" with
// an optional seventh field, and the limits and the size word work as they do there.
template <typename User, std::size_t Rights>
int parseUsersEx(const char* text, int length, User* records, unsigned int* count, int* seventhFieldSeen,
                 int maxNameLength, int maxRights, uint32_t sizeWord)
{
    if (length == 0) {
        return 0;
    }
    if (text == nullptr || records == nullptr || count == nullptr || seventhFieldSeen == nullptr || length < 0) {
        return -1;
    }
    CStrParse list(textOf(text, length), "&&");
    // At most 200 users are stored, and the count is again set before the first record is checked.
    std::size_t n = list.Size() < 200 ? list.Size() : 200;
    *count = static_cast<unsigned>(n);
    int nameLimit = maxNameLength < static_cast<int>(sizeof(records->name)) - 1 ? maxNameLength
                                                                                : static_cast<int>(sizeof(records->name)) - 1;
    int rightLimit = maxRights < static_cast<int>(Rights) ? maxRights : static_cast<int>(Rights);
    for (std::size_t i = 0; i < n; ++i) {
        User& u = records[i];
        CStrParse record(list.getWord(static_cast<int>(i)), ":");
        // With six fields assured, none of the reads below up to the memo can return the fallback
        // word.
        if (record.Size() < 6) {
            return -1;
        }
        u.dwID = static_cast<uint32_t>(record.getValue(0));
        std::string name = record.getWord(1);
        std::string password = record.getWord(2);
        // Both lengths are measured against the limit of the name field, before either text is
        // stored.
        if (static_cast<int>(name.size()) > nameLimit || static_cast<int>(password.size()) > nameLimit) {
            return -1;
        }
        putText(u.name, sizeof u.name, name, true);
        // The password is copied as raw bytes, while name and memo take the charset step.
        putText(u.passWord, sizeof u.passWord, password, false);
        u.dwGroupID = static_cast<uint32_t>(record.getValue(3));
        u.dwRightNum = parseCodesEx(record.getWord(4), u.rights, rightLimit);
        std::string memo = record.getWord(5);
        if (memo.size() > 32) {
            return -1;
        }
        putText(u.memo, sizeof u.memo, memo, true);
        // The seventh field is read only when present, since a missing word would otherwise come
        // from the fallback text.
        u.dwFouctionMask = record.Size() > 6 ? static_cast<uint32_t>(record.getValue(6)) : 0;
        u.dwSize = sizeWord;
        *seventhFieldSeen = 1;
    }
    return 0;
}

// Copies the fields that both group records hold, by their size words.
// rightsEnd and memoEnd are the sizes that hold the rights and the memo.
void convertGroup(const unsigned char* from, unsigned char* to, uint32_t rightCount, uint32_t rightsEnd,
                  uint32_t memoEnd)
{
    uint32_t fromSize = 0;
    uint32_t toSize = 0;
    // Each record starts with its own size in 4 bytes. The caller must set it in the target too,
    // because it says which fields the target has; it is read here and not overwritten.
    std::memcpy(&fromSize, from, 4);
    std::memcpy(&toSize, to, 4);
    if (fromSize == 0 || toSize == 0) {
        return;
    }
    // A field is copied only if it ends within both records, so an older, shorter record on either
    // side exchanges just the fields the two have in common.
    auto both = [&](uint32_t need) { return fromSize >= need && toSize >= need; };
    if (!(fromSize > 7)) {
        return;
    }
    if (toSize > 7) {
        std::memcpy(to + 4, from + 4, 4);  // id
    }
    if (fromSize < 136) {
        return;
    }
    if (both(136)) {
        // The name takes bytes 8 to 135: at most 127 characters and a zero. Target bytes behind
        // that zero keep their old content.
        std::size_t n = strnlen(reinterpret_cast<const char*>(from + 8), 127);
        std::memcpy(to + 8, from + 8, n);
        to[8 + n] = 0;
    }
    if (fromSize < 140) {
        return;
    }
    if (both(140)) {
        std::memcpy(to + 136, from + 136, 4);  // right count
    }
    if (fromSize < rightsEnd) {
        return;
    }
    if (both(rightsEnd)) {
        // Copies the whole array, not only the codes in use. For 1024 codes it runs from 140 to
        // 140 + 4096 = 4236, which is the rightsEnd passed for that form.
        std::memcpy(to + 140, from + 140, rightCount * 4);
    }
    if (fromSize < memoEnd) {
        return;
    }
    if (both(memoEnd)) {
        // The memo takes the 32 bytes up to memoEnd, so at most 31 characters are copied and the
        // zero always fits.
        std::size_t n = strnlen(reinterpret_cast<const char*>(from + rightsEnd), 31);
        std::memcpy(to + rightsEnd, from + rightsEnd, n);
        to[rightsEnd + n] = 0;
    }
}

// ---------------------------------------------------------------------------
// Building

struct GroupView {
    uint32_t id = 0;
    std::string name;
    // Points into the record the view was made from and isn't a copy, so that record must outlive
    // the view.
    const uint32_t* rights = nullptr;
    int rightNum = 0;
    std::string memo;
};

// The common shape of the user records, so that the text is built by the same code for each form.
// As in GroupView, the texts are copies but the rights are borrowed.
struct UserView {
    uint32_t id = 0;
    uint32_t groupId = 0;
    std::string name;
    std::string password;
    const uint32_t* rights = nullptr;
    int rightNum = 0;
    std::string memo;
    uint32_t mask = 0;
};

template <typename G>
GroupView viewGroup(const G& g, std::size_t rightsCap, int maxNameLength)
{
    GroupView v;
    v.id = g.dwID;
    // A name longer than maxNameLength is shortened here and not refused. The cast needs a
    // non-negative limit, which BulidUserInfoBufEx checks before any view is made.
    std::size_t nameCap = sizeof g.name < static_cast<std::size_t>(maxNameLength) ? sizeof g.name
                                                                                  : static_cast<std::size_t>(maxNameLength);
    v.name.assign(g.name, strnlen(g.name, nameCap));
    v.rights = g.rights;
    // Limits the stored count to the array's capacity, so a count that is too large can't lead the
    // text builder past the array.
    v.rightNum = static_cast<int>(g.dwRightNum < rightsCap ? g.dwRightNum : rightsCap);
    v.memo.assign(g.memo, strnlen(g.memo, sizeof g.memo));
    return v;
}

template <typename U>
UserView viewUser(const U& u, std::size_t rightsCap, int maxNameLength, uint32_t mask)
{
    UserView v;
    v.id = u.dwID;
    v.groupId = u.dwGroupID;
    std::size_t nameCap = sizeof u.name < static_cast<std::size_t>(maxNameLength) ? sizeof u.name
                                                                                  : static_cast<std::size_t>(maxNameLength);
    v.name.assign(u.name, strnlen(u.name, nameCap));
    // Bounded by the limit worked out for the name, so the password field must be no smaller than
    // that limit.
    v.password.assign(u.passWord, strnlen(u.passWord, nameCap));
    v.rights = u.rights;
    v.rightNum = static_cast<int>(u.dwRightNum < rightsCap ? u.dwRightNum : rightsCap);
    v.memo.assign(u.memo, strnlen(u.memo, sizeof u.memo));
    v.mask = mask;
    return v;
}

void widenGroup(const USER_GROUP_INFO_EX2_BAK& from, _USER_GROUP_INFO_EX2& to)
{
    // The zeros also terminate the name, of which at most the field size less one is copied.
    std::memset(&to, 0, sizeof to);
    to.dwSize = sizeof to;
    to.dwID = from.dwID;
    std::memcpy(to.name, from.name, strnlen(from.name, sizeof from.name - 1));
    // 320 is the capacity of the short form. The limited count is stored first and then sets how
    // many codes are copied.
    to.dwRightNum = from.dwRightNum < 320 ? from.dwRightNum : 320;
    std::memcpy(to.rights, from.rights, to.dwRightNum * sizeof(uint32_t));
    std::memcpy(to.memo, from.memo, strnlen(from.memo, sizeof from.memo));
}

// A name, memo or password that holds a separator of the operation text would
// shift the fields the device reads (a user name "x:1" would set another
// field): such texts are refused.
bool holdsListSeparator(const std::string& s)
{
    return s.find(':') != std::string::npos || s.find(',') != std::string::npos || s.find("&&") != std::string::npos;
}

// Commas are allowed here, since only the rights field is split at commas: the password "a,b"
// passes and "a:b" is refused.
bool holdsFieldSeparator(const std::string& s)
{
    return s.find(':') != std::string::npos || s.find("&&") != std::string::npos;
}

// Collects one operation text in memory. Each adder that returns false has appended nothing, but
// the caller must then give up the whole text, because the separators are added independently.
// Only finish writes to the caller's buffer.
class OpText {
public:
    OpText(int room, int maxNameLength) : m_room(room), m_maxName(maxNameLength) {}

    void sep() { m_text += ":"; }
    void number(uint32_t v) { m_text += std::to_string(v); }
    bool name(const std::string& n)
    {
        std::string utf8 = ConvertAnsiToUtf8(n);
        // The length is measured after the charset step, as it is the converted text that the
        // device receives.
        if (static_cast<int>(utf8.size()) > m_maxName || holdsListSeparator(utf8)) {
            return false;
        }
        m_text += utf8;
        return true;
    }
    bool password(const std::string& p)
    {
        if (holdsFieldSeparator(p)) {
            return false;
        }
        m_text += p;
        return true;
    }
    bool memo(const std::string& m)
    {
        std::string utf8 = ConvertAnsiToUtf8(m);
        if (m.size() > 32 || utf8.size() > 32 || holdsListSeparator(utf8)) {
            return false;
        }
        m_text += utf8;
        return true;
    }
    bool codes(const uint32_t* rights, int n)
    {
        // Numbers, names and separators are added without a look at the room, so the text may
        // already be longer than the buffer and the difference negative.
        int left = m_room - static_cast<int>(m_text.size());
        if (left < 0) {
            return false;
        }
        // The extra byte keeps the vector from being empty when no room is left. An empty one may
        // have a null data pointer, which ConstructRightCode refuses even if there are no codes to
        // write.
        std::vector<char> buf(static_cast<std::size_t>(left) + 1);
        int len = 0;
        if (ConstructRightCode(buf.data(), rights, n, &len, left) != 0) {
            return false;
        }
        m_text.append(buf.data(), static_cast<std::size_t>(len));
        return true;
    }
    bool finish(char* out, int* length) const
    {
        // The check that covers all parts together. A text that fills the room exactly is
        // accepted, and no terminator is written: the length is the only mark of the end.
        if (static_cast<int>(m_text.size()) > m_room) {
            return false;
        }
        std::memcpy(out, m_text.data(), m_text.size());
        *length = static_cast<int>(m_text.size());
        return true;
    }

private:
    std::string m_text;
    int m_room;
    int m_maxName;
};

}  // namespace

// ---------------------------------------------------------------------------
// Older lists

int ParseRightCode(const char* text, int length, unsigned int* codes, unsigned int* count)
{
    // An empty list succeeds without touching codes or count. ParseGroupItem and ParseUserItem
    // depend on this to keep the rights a record already has.
    if (length == 0) {
        return 0;
    }
    if (text == nullptr || codes == nullptr || length < 0) {
        return -1;
    }
    std::vector<std::string> parts = split(textOf(text, length), ",");
    // Equals the size of the local arrays that ParseGroupItem and ParseUserItem pass in; raising
    // one without the other would overrun them.
    if (parts.size() > 100) {
        return -1;
    }
    for (const std::string& p : parts) {
        // Seven digits give at most 9999999, which fits an int, so atoi can't overflow below. All
        // pieces are checked before the first code is stored.
        if (p.size() > 7) {
            return -1;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // A piece that isn't a number becomes 0 and keeps its place: "1,,2" gives the codes 1, 0
        // and 2.
        codes[i] = static_cast<unsigned>(std::atoi(parts[i].c_str()));
    }
    if (count != nullptr) {
        *count = static_cast<unsigned>(parts.size());
    }
    return 0;
}

int ParseRightItem(const char* record, int length, _OPR_RIGHT* right)
{
    if (length == 0) {
        return 0;
    }
    if (record == nullptr || right == nullptr || length < 0) {
        return -1;
    }
    std::vector<std::string> f = split(textOf(record, length), ":");
    // Exactly "id:name:memo". All lengths are checked before the first write, so a refused record
    // leaves right unchanged.
    if (f.size() != 3 || f[0].size() >= 32 || f[1].size() > 32 || f[2].size() > 32) {
        return -1;
    }
    right->dwID = toU32(f[0]);
    putText(right->name, sizeof right->name, f[1], false);
    putText(right->memo, sizeof right->memo, f[2], false);
    return 0;
}

int ParseGroupItem(const char* record, int length, _USER_GROUP_INFO* group)
{
    if (length == 0) {
        return 0;
    }
    if (record == nullptr || group == nullptr || length < 0) {
        return -1;
    }
    std::vector<std::string> f = split(textOf(record, length), ":");
    // The codes field has no length check of its own; ParseRightCode limits it by number and
    // length of the codes.
    if (f.size() != 4 || f[0].size() > 32 || f[1].size() > 8 || f[3].size() > 32) {
        return -1;
    }
    unsigned codes[100];
    // Starts from the count already in the record, which stays in n when the codes field is empty.
    unsigned n = group->dwRightNum;
    if (ParseRightCode(f[2].c_str(), static_cast<int>(f[2].size()), codes, &n) != 0) {
        return -1;
    }
    group->dwID = toU32(f[0]);
    putText(group->name, sizeof group->name, f[1], true);
    // With an empty field the local array was never filled, so it must not be copied; rights and
    // count of the record stay as they were.
    if (!f[2].empty()) {
        std::memcpy(group->rights, codes, n * sizeof(unsigned));
        group->dwRightNum = n;
    }
    putText(group->memo, sizeof group->memo, f[3], true);
    return 0;
}

int ParseUserItem(const char* record, int length, _USER_INFO* user, int* seventhFieldSeen)
{
    if (length == 0) {
        return 0;
    }
    if (record == nullptr || user == nullptr || length < 0) {
        return -1;
    }
    std::vector<std::string> f = split(textOf(record, length), ":");
    // Six or seven fields. The 800 covers the largest list ParseRightCode accepts: 100 codes of 7
    // characters and 99 commas make 799.
    if (f.size() < 6 || f.size() > 7 || f[0].size() > 32 || f[1].size() > 8 || f[2].size() > 8 || f[3].size() > 32 ||
        f[4].size() > 800 || f[5].size() > 32) {
        return -1;
    }
    if (f.size() == 7 && f[6].size() > 1) {
        return -1;
    }
    unsigned codes[100];
    unsigned n = user->dwRightNum;
    // Parsed into the local array first, so a bad code list is refused before any field of user
    // has changed.
    if (ParseRightCode(f[4].c_str(), static_cast<int>(f[4].size()), codes, &n) != 0) {
        return -1;
    }
    user->dwID = toU32(f[0]);
    putText(user->name, sizeof user->name, f[1], true);
    putText(user->passWord, sizeof user->passWord, f[2], false);
    user->dwGroupID = toU32(f[3]);
    if (!f[4].empty()) {
        std::memcpy(user->rights, codes, n * sizeof(unsigned));
        user->dwRightNum = n;
    }
    putText(user->memo, sizeof user->memo, f[5], true);
    // A memo of 32 characters is accepted above, so the last byte is forced to zero in case the
    // text filled the field.
    user->memo[sizeof user->memo - 1] = '\0';
    if (f.size() == 7) {
        // Only "0" gives 0. Any other single character gives 1, and so does a seventh field that
        // is present but empty.
        user->dwReusable = f[6] == "0" ? 0 : 1;
        if (seventhFieldSeen != nullptr) {
            *seventhFieldSeen = 1;
        }
    } else {
        user->dwReusable = 0;
        if (seventhFieldSeen != nullptr) {
            *seventhFieldSeen = 0;
        }
    }
    return 0;
}

int ParseListInfo(int kind, const char* text, int length, void* records, unsigned int* count, int* seventhFieldSeen)
{
    if (kind < 0 || kind > 2) {
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    if (text == nullptr || records == nullptr || length < 0) {
        return -1;
    }
    // Indexed by kind: 100 rights, 20 groups, 200 users. The caller's array must be able to hold
    // that many records, as its real size isn't passed.
    static const std::size_t kLimits[] = {100, 20, 200};
    std::size_t limit = kLimits[kind];
    std::vector<std::string> list = split(textOf(text, length), "&&");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i >= limit) {
            return -1;  // a separator after the last record the list can hold
        }
        // The cut doesn't harm a valid record. The longest, a user, has 32 + 8 + 8 + 32 + 800 + 32
        // + 1 characters and 6 colons, 919 in all; a record cut to 1024 is still too long and is
        // refused.
        std::string record = list[i].substr(0, 1024);
        int len = static_cast<int>(record.size());
        int rc;
        if (kind == 0) {
            // kind decides the type behind the untyped pointer, so the step to record i uses the
            // size of that type. A kind that doesn't fit the array would write at wrong offsets.
            rc = ParseRightItem(record.c_str(), len, static_cast<_OPR_RIGHT*>(records) + i);
        } else if (kind == 1) {
            rc = ParseGroupItem(record.c_str(), len, static_cast<_USER_GROUP_INFO*>(records) + i);
        } else {
            rc = ParseUserItem(record.c_str(), len, static_cast<_USER_INFO*>(records) + i, seventhFieldSeen);
        }
        // Records before the bad one stay filled, but count isn't written, so on -1 the caller
        // can't tell how many were read.
        if (rc != 0) {
            return -1;
        }
    }
    if (count != nullptr) {
        *count = static_cast<unsigned>(list.size());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Newer lists

int ParseRightItemEx(const char* text, int length, _OPR_RIGHT_NEW* records, unsigned int* count, int, int maxRecords)
{
    if (length == 0) {
        return 0;
    }
    if (text == nullptr || records == nullptr || count == nullptr || length < 0) {
        return -1;
    }
    CStrParse list(textOf(text, length), "&&");
    std::size_t n = list.Size();
    if (maxRecords < 0) {
        maxRecords = 0;
    }
    if (n > static_cast<std::size_t>(maxRecords)) {
        n = static_cast<std::size_t>(maxRecords);
    }
    *count = static_cast<unsigned>(n);
    for (std::size_t i = 0; i < n; ++i) {
        _OPR_RIGHT_NEW& r = records[i];
        CStrParse record(list.getWord(static_cast<int>(i)), ":");
        r.dwID = static_cast<uint32_t>(record.getValue(0));
        std::string name = record.getWord(1);
        std::string memo = record.getWord(2);
        // Also refuses a record with fewer than three fields, because its missing memo reads as
        // the fallback word of 58 characters.
        if (name.size() > 32 || memo.size() > 32) {
            return -1;
        }
        putText(r.name, sizeof r.name, name, false);
        // putText may fill the field to its last byte, so the terminator is set explicitly.
        r.name[sizeof r.name - 1] = '\0';
        putText(r.memo, sizeof r.memo, memo, true);
        r.dwSize = sizeof(_OPR_RIGHT_NEW);
    }
    return 0;
}

int ParseGroupItemEx(const char* text, int length, _USER_GROUP_INFO_EX2* records, unsigned int* count,
                     int maxNameLength, int maxRights)
{
    // The template argument 1024 must equal the length of this record's rights array, as 320 must
    // for the short form below. It is the upper bound for the codes stored, whatever maxRights
    // says.
    return parseGroupsEx<_USER_GROUP_INFO_EX2, 1024>(text, length, records, count, maxNameLength, maxRights,
                                                     sizeof(_USER_GROUP_INFO_EX2));
}

int ParseGroupItemEx(const char* text, int length, USER_GROUP_INFO_EX2_BAK* records, unsigned int* count,
                     int maxNameLength, int maxRights)
{
    return parseGroupsEx<USER_GROUP_INFO_EX2_BAK, 320>(text, length, records, count, maxNameLength, maxRights,
                                                       sizeof(USER_GROUP_INFO_EX2_BAK));
}

int ParseUserItemEx(const char* text, int length, _USER_INFO_NEW* records, unsigned int* count, int* seventhFieldSeen,
                    int maxNameLength, int maxRights)
{
    return parseUsersEx<_USER_INFO_NEW, 1024>(text, length, records, count, seventhFieldSeen, maxNameLength, maxRights,
                                              sizeof(_USER_INFO_NEW));
}

int ParseUserItemEx(const char* text, int length, USER_INFO_NEW_BAK* records, unsigned int* count,
                    int* seventhFieldSeen, int maxNameLength, int maxRights)
{
    return parseUsersEx<USER_INFO_NEW_BAK, 320>(text, length, records, count, seventhFieldSeen, maxNameLength,
                                                maxRights, sizeof(USER_INFO_NEW_BAK));
}

// ---------------------------------------------------------------------------
// Building

int ConstructRightCode(char* out, const unsigned int* codes, int count, int* length, int room)
{
    if (out == nullptr || codes == nullptr || length == nullptr) {
        return -1;
    }
    if (count < 1) {
        *length = 0;
        return 0;
    }
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ",";
        }
        text += std::to_string(codes[i]);
    }
    // The codes 1, 20 and 300 give "1,20,300", 8 characters: room 8 is enough and room 7 is
    // refused. No terminator is written or counted.
    if (room < 0 || text.size() > static_cast<std::size_t>(room)) {
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    *length = static_cast<int>(text.size());
    return 0;
}

// Copies the fields both records hold and returns from, not to, even if an argument is null.
// to->dwSize must be set beforehand; with 0 nothing is copied.
const _USER_GROUP_INFO_EX2* InterfaceParamConvert(const _USER_GROUP_INFO_EX2* from, _USER_GROUP_INFO_EX2* to)
{
    if (from != nullptr && to != nullptr) {
        convertGroup(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<unsigned char*>(to), 1024, 4236,
                     4268);
    }
    return from;
}

const USER_GROUP_INFO_EX2_BAK* InterfaceParamConvert(const USER_GROUP_INFO_EX2_BAK* from, USER_GROUP_INFO_EX2_BAK* to)
{
    if (from != nullptr && to != nullptr) {
        // The offsets follow from 320 codes: 140 + 320 * 4 = 1420 ends the rights, and 32 bytes of
        // memo end at 1452.
        convertGroup(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<unsigned char*>(to), 320, 1420,
                     1452);
    }
    return from;
}

// Operations 0 to 2 take group records and 3 to 6 user records; form selects the record type
// behind the untyped pointers, so a wrong form would read a record with the wrong layout. Returns
// 0, or -1 with out and length untouched.
int BulidUserInfoBufEx(int operation, const void* record, const void* secondRecord, char* out, int* length, int room,
                       int maxNameLength, const void* withFlag, int form)
{
    if (record == nullptr || out == nullptr || length == nullptr || maxNameLength <= 0 || room < 0) {
        return -1;
    }
    if (operation < 0 || operation > 6) {
        return -1;
    }
    // These operations name the existing entry by its old data, so they need both records; the
    // others don't read secondRecord.
    bool needsOld = operation == 2 || operation == 5 || operation == 6;
    if (needsOld && secondRecord == nullptr) {
        return -1;
    }
    // The pointer is used as a number and isn't followed: the value 1 asks for the extra field,
    // and any other value leaves it out.
    bool flag = withFlag == reinterpret_cast<const void*>(1);
    OpText text(room, maxNameLength);
    bool ok = true;
    // Adds and modifications end alike: a group with its rights and memo, a
    // user with its group, rights, memo and (with the flag) its function mark.
    auto rightsAndMemo = [&text](const auto& v) {
        // The result is kept while the separator is added, and the memo is tried only if the codes
        // fitted. A stray separator after a failure doesn't matter, since the text is then
        // dropped.
        bool good = text.codes(v.rights, v.rightNum);
        text.sep();
        return good && text.memo(v.memo);
    };
    auto userTail = [&](const UserView& v) {
        text.number(v.groupId);
        text.sep();
        bool good = rightsAndMemo(v);
        if (flag) {
            text.sep();
            // The mark is sent as 0 or 1, whatever nonzero value the record holds.
            text.number(v.mask != 0 ? 1 : 0);
        }
        return good;
    };

    std::vector<_USER_GROUP_INFO_EX2> wide;  // outlives the views that point into it
    if (operation <= 2) {
        GroupView g;
        GroupView old;
        if (form == 0) {
            g = viewGroup(*static_cast<const _USER_GROUP_INFO_EX*>(record), 100, maxNameLength);
            if (needsOld) {
                old = viewGroup(*static_cast<const _USER_GROUP_INFO_EX*>(secondRecord), 100, maxNameLength);
            }
        } else if (form == 1) {
            g = viewGroup(*static_cast<const _USER_GROUP_INFO_EX2*>(record), 1024, maxNameLength);
            if (needsOld) {
                old = viewGroup(*static_cast<const _USER_GROUP_INFO_EX2*>(secondRecord), 1024, maxNameLength);
            }
        } else if (form == 2) {
            // The short form is widened into a full record first, every
            // field in its own place.
            wide.resize(2);
            // Both slots exist before the first view is made. Growing the vector afterwards could
            // move the records and leave the rights pointer of g dangling.
            widenGroup(*static_cast<const USER_GROUP_INFO_EX2_BAK*>(record), wide[0]);
            // The widened record has room for 1024 codes, but only the first 320 can come from the
            // short form.
            g = viewGroup(wide[0], 320, maxNameLength);
            if (needsOld) {
                widenGroup(*static_cast<const USER_GROUP_INFO_EX2_BAK*>(secondRecord), wide[1]);
                old = viewGroup(wide[1], 320, maxNameLength);
            }
        } else {
            return -1;
        }
        switch (operation) {
        case 0:
            // Gives "id:name:codes:memo", the layout parseGroupsEx reads. Group 3 named "ops" with
            // the rights 1 and 2 and the memo "x" becomes "3:ops:1,2:x".
            text.number(g.id);
            text.sep();
            ok = text.name(g.name);
            text.sep();
            ok = ok && rightsAndMemo(g);
            break;
        case 1:
            ok = text.name(g.name);
            break;
        default:
            // Gives "old name:old id:new name:codes:memo". The id comes from the second record, so
            // an id changed in the first one has no effect.
            ok = text.name(old.name);
            text.sep();
            text.number(old.id);
            text.sep();
            ok = ok && text.name(g.name);
            text.sep();
            ok = ok && rightsAndMemo(g);
            break;
        }
    } else {
        UserView u;
        UserView old;
        if (form == 0) {
            const auto* r = static_cast<const _USER_INFO_EX*>(record);
            u = viewUser(*r, 100, maxNameLength, r->dwFouctionMask);
            if (needsOld) {
                const auto* o = static_cast<const _USER_INFO_EX*>(secondRecord);
                old = viewUser(*o, 100, maxNameLength, o->dwFouctionMask);
            }
        } else if (form == 1) {
            const auto* r = static_cast<const _USER_INFO_NEW*>(record);
            // The newer form must carry its size word; a record left at 0 is taken as not set up
            // and refused.
            if (r->dwSize == 0) {
                return -1;
            }
            u = viewUser(*r, 1024, maxNameLength, r->dwFouctionMask);
            if (needsOld) {
                const auto* o = static_cast<const _USER_INFO_NEW*>(secondRecord);
                if (o->dwSize == 0) {
                    return -1;
                }
                old = viewUser(*o, 1024, maxNameLength, o->dwFouctionMask);
            }
        } else {
            return -1;
        }
        switch (operation) {
        case 3:
            // Gives "id:name:password:group:codes:memo", followed by the mark if the flag is set.
            // This is the order parseUsersEx reads.
            text.number(u.id);
            text.sep();
            ok = text.name(u.name);
            text.sep();
            ok = ok && text.password(u.password);
            text.sep();
            ok = ok && userTail(u);
            break;
        case 4:
            ok = text.name(u.name);
            break;
        case 5:
            // Name, id and password that identify the user come from the second record. A
            // different password in the first record is ignored here; changing it takes operation
            // 6.
            ok = text.name(old.name);
            text.sep();
            text.number(old.id);
            text.sep();
            ok = ok && text.name(u.name);
            text.sep();
            ok = ok && text.password(old.password);
            text.sep();
            ok = ok && userTail(u);
            break;
        default:  // 6: modify password
            // Gives "name:old password:new password:new password", for example "ops:a1:b2:b2". The
            // new one is written twice, and the name is that of the second record.
            ok = text.name(old.name);
            text.sep();
            ok = ok && text.password(old.password);
            text.sep();
            ok = ok && text.password(u.password);
            text.sep();
            ok = ok && text.password(u.password);
            break;
        }
    }
    // Any refused field, or a text longer than room, ends here before the buffer is written, so
    // the caller never gets a partial operation.
    if (!ok || !text.finish(out, length)) {
        return -1;
    }
    return 0;
}

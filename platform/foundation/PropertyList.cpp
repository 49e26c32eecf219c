/*
 * Converts property lists between Value trees and bytes, in a binary and an XML form, and parses
 * the text form of strings files into a dictionary. Reading looks at the first bytes: the binary
 * signature leads to BinaryReader, which starts at the trailer and follows references down from
 * the top object, while other input goes to libxml2 or StringsParser. Binary writing first
 * collects the tree into a numbered object list and only then encodes it, because the width of
 * references depends on the final count. Failures come back as nullopt, with a text in the
 * caller's error string if one was given.
 */
#include "platform/foundation/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>

#include "platform/foundation/Data.h"

namespace talvo::platform::foundation {

namespace {

// Containers nested deeper than this are refused (a hostile file could
// otherwise exhaust the stack).
constexpr int kMaxDepth = 512;

constexpr char kBinaryMagic[] = "bplist00";
// The array also holds a terminating zero that is not part of the signature, so the length is
// given apart.
constexpr size_t kBinaryMagicSize = 8;
// Six bytes that are written as zero and not read here, two one-byte widths and three eight-byte
// numbers: 6 + 2 + 24 = 32.
constexpr size_t kTrailerSize = 32;

// Object markers of the binary form (high nibble; low nibble is a size).
enum Marker : uint8_t {
    // Null, false and true share the high nibble 0 and are told apart by the whole byte.
    kMarkerNull = 0x00,
    kMarkerFalse = 0x08,
    kMarkerTrue = 0x09,
    kMarkerInt = 0x10,
    kMarkerReal = 0x20,
    // A date has a single form, so the whole byte is fixed. Its low nibble 3 is a power of two:
    // eight bytes follow.
    kMarkerDate = 0x33,
    kMarkerData = 0x40,
    kMarkerAscii = 0x50,
    kMarkerUtf16 = 0x60,
    kMarkerUtf8 = 0x70,
    kMarkerUid = 0x80,
    kMarkerArray = 0xA0,
    kMarkerSet = 0xC0,
    kMarkerDict = 0xD0,
};
// A low nibble of 15 says that an integer object with the real count follows the marker; sizes 0
// to 14 sit in the marker itself.
constexpr uint8_t kCountFollows = 0x0F;

// A null error means the caller wants no text.
void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16

bool appendUtf8(std::string& out, uint32_t cp)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form. The test comes before the first
    // append, so out is unchanged on failure.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Strict: a surrogate without its partner fails the whole conversion instead of being replaced.
std::optional<std::string> utf16ToUtf8(const std::vector<uint16_t>& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            // The ++i consumes the low half of the pair. D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, u);
    }
    return out;
}

// Doubles as the validity check for strings: BinaryWriter::add only asks whether a result came
// back, and encode uses the units.
std::optional<std::vector<uint16_t>> utf8ToUtf16(const std::string& s)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            // The mask leaves the lead byte's payload bits; each continuation byte in the loop
            // below adds six more.
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return std::nullopt;
        }
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // text fails here.
        if (i + len > s.size()) return std::nullopt;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by len. Spellings longer than
        // necessary are refused: C0 80 decodes to 0, below the 0x80 that two bytes require.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            // The reverse of the pairing in utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits give D83D and whose low ten bits give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(cp));
        }
        i += len;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Binary reader

class BinaryReader {
public:
    // Keeps a reference, so the bytes must outlive the reader. The signature is not tested in this
    // class; readPropertyList does that first.
    explicit BinaryReader(const Bytes& b) : m_b(b) {}

    std::optional<Value> read(std::string* error)
    {
        // With at least 40 bytes present, the trailer pointer and the later subtractions of
        // kTrailerSize cannot wrap.
        if (m_b.size() < kBinaryMagicSize + kTrailerSize) return fail(error, "binary property list too short");
        // The trailer by position: offset width at 6, reference width at 7, then the object count,
        // the top object's number and the offset table's position, each as eight big-endian bytes.
        const uint8_t* t = m_b.data() + m_b.size() - kTrailerSize;
        m_offsetSize = t[6];
        m_refSize = t[7];
        uint64_t count = be(t + 8, 8);
        uint64_t top = be(t + 16, 8);
        uint64_t tableOffset = be(t + 24, 8);
        uint64_t tableEnd = m_b.size() - kTrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return fail(error, "bad integer sizes in the trailer");
        // Dividing the room avoids the overflow that multiplying the count could cause: ten bytes
        // of table with two-byte offsets hold at most 5 objects. The width check above must come
        // first, as it rules out a zero divisor. Once this passes, a reference below m_count has
        // its whole table slot inside the file.
        if (count == 0 || top >= count || tableOffset < kBinaryMagicSize || tableOffset > tableEnd ||
            count > (tableEnd - tableOffset) / m_offsetSize)
            return fail(error, "bad object table in the trailer");
        m_count = count;
        m_tableOffset = tableOffset;
        Value v;
        if (!object(top, 0, v)) return fail(error, m_error.empty() ? "bad object" : m_error);
        return v;
    }

private:
    std::optional<Value> fail(std::string* error, const std::string& text)
    {
        setError(error, "property list: " + text);
        return std::nullopt;
    }
    // Keeps the first message, which comes from where the failure was found; the more general ones
    // added while the recursion unwinds are dropped. The false result lets a caller fail and
    // return in one statement.
    bool bad(const std::string& text)
    {
        if (m_error.empty()) m_error = text;
        return false;
    }

    // Reads n bytes as a big-endian number. With n above 8 the leading bytes are shifted out and
    // the low 64 bits remain.
    static uint64_t be(const uint8_t* p, size_t n)
    {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Bytes [pos, pos + n) lie inside the object area.
    bool inside(uint64_t pos, uint64_t n) const
    {
        uint64_t end = m_b.size() - kTrailerSize;
        // Written as a subtraction because pos + n could wrap when the file gives a huge count.
        return pos <= end && n <= end - pos;
    }

    // Takes the size from the marker's low nibble or from the integer object after it; in the
    // second case pos moves on to the contents. For 5F 10 14 the size is 0x14 = 20 and pos
    // advances by two.
    bool count(uint8_t marker, uint64_t& pos, uint64_t& n)
    {
        n = marker & 0x0F;
        if (n != kCountFollows) return true;
        if (!inside(pos, 1) || (m_b[pos] & 0xF0) != kMarkerInt) return bad("bad count");
        // The integer's low nibble is the power of two of its length, so 0x11 announces two bytes.
        // More than eight would not fit n.
        uint64_t size = uint64_t{1} << (m_b[pos] & 0x0F);
        if (size > 8 || !inside(pos + 1, size)) return bad("bad count");
        n = be(&m_b[pos + 1], size);
        pos += 1 + size;
        return true;
    }

    // Decodes object number ref: finds its offset in the table, reads the marker and switches on
    // its high nibble. Once the marker is read, pos stands just past it, and lengths are tested
    // with inside before the contents are touched. Containers recurse through readArray and
    // readDict. The top object has depth 0, so depth 512 is the last one accepted.
    bool object(uint64_t ref, int depth, Value& out)
    {
        if (ref >= m_count) return bad("object reference out of range");
        if (depth > kMaxDepth) return bad("nesting too deep");
        // m_open holds the containers on the path from the top object to this one, so only a cycle
        // is refused. An object referred to from several places is decoded anew for each.
        if (m_open.count(ref)) return bad("object refers to itself");
        uint64_t pos = be(&m_b[m_tableOffset + ref * m_offsetSize], m_offsetSize);
        if (pos < kBinaryMagicSize || !inside(pos, 1)) return bad("object offset out of range");
        uint8_t marker = m_b[pos++];
        uint8_t low = marker & 0x0F;
        switch (marker & 0xF0) {
        case 0x00:
            if (marker == kMarkerNull) out = Value::null();
            else if (marker == kMarkerFalse) out = false;
            else if (marker == kMarkerTrue) out = true;
            else return bad("unknown marker");
            return true;
        case kMarkerInt: {
            uint64_t size = uint64_t{1} << low;
            if (low > 4 || !inside(pos, size)) return bad("bad integer");
            // A 16-byte integer keeps its low 64 bits.
            uint64_t v = size == 16 ? be(&m_b[pos + 8], 8) : be(&m_b[pos], size);
            // Integers shorter than eight bytes are zero-extended and so read as unsigned: a
            // single FF is 255. Eight bytes carry a sign: eight times FF is -1.
            out = static_cast<int64_t>(v);
            return true;
        }
        case kMarkerReal: {
            // The low nibble is a power of two here as well: 2 for a four-byte float, 3 for an
            // eight-byte double.
            if ((low != 2 && low != 3) || !inside(pos, uint64_t{1} << low)) return bad("bad real");
            out = readReal(pos, low);
            return true;
        }
        case 0x30: {
            if (marker != kMarkerDate || !inside(pos, 8)) return bad("bad date");
            // Dates are stored as seconds from Date's reference point, not from 1970; the writer
            // uses sinceReference to match.
            out = Date::fromReference(readReal(pos, 3));
            return true;
        }
        case kMarkerData: {
            uint64_t n;
            // count has to run before the range test, because it may move pos past the extra count
            // bytes.
            if (!count(marker, pos, n) || !inside(pos, n)) return bad("bad data");
            out = Bytes(m_b.begin() + pos, m_b.begin() + pos + n);
            return true;
        }
        case kMarkerAscii:
        case kMarkerUtf8: {
            uint64_t n;
            if (!count(marker, pos, n) || !inside(pos, n)) return bad("bad string");
            // The trailer follows the tested range, so taking this address is valid even for an
            // empty string at its very end.
            out = std::string(reinterpret_cast<const char*>(&m_b[pos]), n);
            return true;
        }
        case kMarkerUtf16: {
            uint64_t n;
            // Here n counts 16-bit units. The first test keeps n * 2 from wrapping, and the range
            // test bounds the vector below by the size of the file.
            if (!count(marker, pos, n) || n > UINT64_MAX / 2 || !inside(pos, n * 2)) return bad("bad string");
            std::vector<uint16_t> units(n);
            for (uint64_t i = 0; i < n; ++i) units[i] = static_cast<uint16_t>(be(&m_b[pos + 2 * i], 2));
            auto s = utf16ToUtf8(units);
            if (!s) return bad("bad UTF-16 string");
            out = std::move(*s);
            return true;
        }
        case kMarkerUid: {
            // The low nibble is the length minus one: 80 is followed by one byte, 83 by four.
            if (!inside(pos, low + 1u)) return bad("bad uid");
            out = Uid{be(&m_b[pos], low + 1u)};
            return true;
        }
        case kMarkerArray:
        case kMarkerSet:
        case kMarkerDict: {
            // A set takes the array path, so its elements come back as an ordinary Array in file
            // order.
            bool dict = (marker & 0xF0) == kMarkerDict;
            uint64_t n;
            if (!count(marker, pos, n)) return false;
            uint64_t refs = dict ? n * 2 : n;
            if (n > m_count * 2 || !inside(pos, refs * m_refSize)) return bad("bad container");
            m_open.insert(ref);
            bool ok = dict ? readDict(pos, n, depth, out) : readArray(pos, n, depth, out);
            // Erased on failure too, and needed on success: a later sibling may refer to the same
            // container without being mistaken for a cycle.
            m_open.erase(ref);
            return ok;
        }
        default: return bad("unknown marker");
        }
    }

    // The caller must have checked the range. be turns the stored bytes into a native integer, and
    // memcpy then carries its bit pattern into the floating type without breaking the aliasing
    // rules.
    double readReal(uint64_t pos, uint8_t low)
    {
        if (low == 2) {
            uint32_t bits = static_cast<uint32_t>(be(&m_b[pos], 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        uint64_t bits = be(&m_b[pos], 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    // object has already checked the range of the references. One bad item abandons the whole
    // array, and out is assigned only at the end.
    bool readArray(uint64_t pos, uint64_t n, int depth, Value& out)
    {
        Value::Array items;
        items.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            Value item;
            if (!object(be(&m_b[pos + i * m_refSize], m_refSize), depth + 1, item)) return false;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    }

    bool readDict(uint64_t pos, uint64_t n, int depth, Value& out)
    {
        Value d{Value::Dictionary{}};
        for (uint64_t i = 0; i < n; ++i) {
            Value key, item;
            if (!object(be(&m_b[pos + i * m_refSize], m_refSize), depth + 1, key)) return false;
            if (!key.isString()) return bad("dictionary key is not a string");
            // The references of all keys come first, then those of all values. With n = 3 the
            // first key is in slot 0 and its value in slot 3.
            if (!object(be(&m_b[pos + (n + i) * m_refSize], m_refSize), depth + 1, item)) return false;
            d.set(*key.string(), std::move(item));
        }
        out = std::move(d);
        return true;
    }

    const Bytes& m_b;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_tableOffset = 0;
    std::set<uint64_t> m_open;
    std::string m_error;
};

// ---------------------------------------------------------------------------
// Binary writer

class BinaryWriter {
public:
    // Works in stages: add numbers the objects, encode appends each one while its offset is noted,
    // then come the offset table and the trailer. The lists are not cleared, so a writer serves
    // one call. The tree must stay alive and unchanged until it returns, because the nodes point
    // into it.
    std::optional<Bytes> write(const Value& root, std::string* error)
    {
        if (!add(root, 0)) {
            setError(error, "property list: " + m_error);
            return std::nullopt;
        }
        size_t n = m_objects.size();
        // Must be settled before encode runs, since containers write their references in this
        // width. 300 objects need two bytes.
        m_refSize = n < 0x100 ? 1 : n < 0x10000 ? 2 : 4;
        Bytes out(kBinaryMagic, kBinaryMagic + kBinaryMagicSize);
        std::vector<uint64_t> offsets(n);
        for (size_t i = 0; i < n; ++i) {
            offsets[i] = out.size();
            encode(out, i);
        }
        uint64_t tableOffset = out.size();
        // The table comes after the objects, so a width that fits its position fits each object's
        // offset too. A table at 300 gives two-byte offsets.
        unsigned offsetSize = tableOffset < 0x100 ? 1 : tableOffset < 0x10000 ? 2 : tableOffset < 0x100000000ull ? 4 : 8;
        for (uint64_t off : offsets) putBe(out, off, offsetSize);
        Bytes trailer(6, 0);
        trailer.push_back(static_cast<uint8_t>(offsetSize));
        trailer.push_back(static_cast<uint8_t>(m_refSize));
        putBe(trailer, n, 8);
        // The top object is number 0, because add gives the root its slot before it visits any
        // child.
        putBe(trailer, 0, 8);
        putBe(trailer, tableOffset, 8);
        out.insert(out.end(), trailer.begin(), trailer.end());
        return out;
    }

private:
    struct Node {
        // Not owned: points into the caller's tree or, for a dictionary key, into m_keys.
        const Value* value;
        std::vector<size_t> refs;  // children (dictionary: keys then values)
    };

    static void putBe(Bytes& out, uint64_t v, unsigned size)
    {
        // The decrement sits in the condition so that the unsigned counter can stop after 0, the
        // lowest byte.
        for (unsigned i = size; i-- > 0;) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    // Scalars that compare equal are written once.
    static std::string scalarKey(const Value& v)
    {
        // The kind leads the key, so the string 1 and the integer 1 stay separate objects.
        std::string k(1, static_cast<char>(v.kind()));
        switch (v.kind()) {
        case Value::Kind::String: return k + *v.string();
        case Value::Kind::Data: return k + toString(*v.data());
        case Value::Kind::Real:
        case Value::Kind::Date: {
            double d = v.kind() == Value::Kind::Real ? v.doubleValue() : v.date()->since1970;
            // The raw bits are compared, not a printed form, so no precision is lost; 0.0 and -0.0
            // are written separately.
            return k + std::string(reinterpret_cast<const char*>(&d), sizeof d);
        }
        case Value::Kind::Uid: return k + std::to_string(v.uid()->index);
        default: return k + v.stringValue();
        }
    }

    // Returns the object number of v, adding v and what lies below it as needed. A container gets
    // a new number each time, even if an equal one exists, while a scalar reuses the number found
    // in m_scalars. On nullopt, m_error holds the reason.
    std::optional<size_t> add(const Value& v, int depth)
    {
        if (depth > kMaxDepth) {
            m_error = "nesting too deep";
            return std::nullopt;
        }
        if (v.isArray() || v.isDictionary()) {
            size_t index = m_objects.size();
            // The slot is taken with no references yet; fill stores them once the children have
            // their numbers.
            m_objects.push_back({&v, {}});
            if (!fill(v, index, depth)) return std::nullopt;
            return index;
        }
        switch (v.kind()) {
        case Value::Kind::Nil: m_error = "nil cannot be written"; return std::nullopt;
        case Value::Kind::Object: m_error = "an object reference cannot be written"; return std::nullopt;
        case Value::Kind::String:
            // Bad UTF-8 must be refused here, because encode has no way to report a failure.
            if (!utf8ToUtf16(*v.string())) {
                m_error = "a string is not valid UTF-8";
                return std::nullopt;
            }
            break;
        default: break;
        }
        std::string key = scalarKey(v);
        auto it = m_scalars.find(key);
        if (it != m_scalars.end()) return it->second;
        size_t index = m_objects.size();
        m_objects.push_back({&v, {}});
        m_scalars.emplace(std::move(key), index);
        return index;
    }

    // Adds the children of the container at `self`.
    bool fill(const Value& v, size_t self, int depth)
    {
        // Collected in a local vector because adding children grows m_objects and may move its
        // nodes. The result is therefore stored through the index at the end, not through a
        // reference held across the calls.
        std::vector<size_t> refs;
        if (const auto* a = v.arrayItems()) {
            for (const auto& item : *a) {
                auto r = add(item, depth + 1);
                if (!r) return false;
                refs.push_back(*r);
            }
        } else {
            std::vector<size_t> values;
            for (const auto& [key, item] : *v.dictItems()) {
                // A node keeps a pointer to its value, but the dictionary holds keys as plain
                // strings, so each key gets a Value here. Growing a deque at its end leaves the
                // existing elements in place.
                m_keys.emplace_back(key);
                auto kr = add(m_keys.back(), depth + 1);
                auto r = add(item, depth + 1);
                if (!kr || !r) return false;
                refs.push_back(*kr);
                values.push_back(*r);
            }
            // Gives the order that readDict relies on, keys before values.
            refs.insert(refs.end(), values.begin(), values.end());
        }
        m_objects[self].refs = std::move(refs);
        return true;
    }

    // Writes the marker with its size, the counterpart of BinaryReader::count. For data, 14 bytes
    // give the single byte 4E, while 20 bytes give 4F 10 14.
    void header(Bytes& out, uint8_t marker, uint64_t n)
    {
        if (n < kCountFollows) {
            out.push_back(static_cast<uint8_t>(marker | n));
            return;
        }
        out.push_back(marker | kCountFollows);
        putInt(out, static_cast<int64_t>(n));
    }

    static void putInt(Bytes& out, int64_t v)
    {
        auto u = static_cast<uint64_t>(v);
        // lg is the power of two of the length. 200 still takes one byte, because short integers
        // are read as unsigned. A negative number needs all eight: -1 is written as 13 and eight
        // times FF.
        unsigned lg = v < 0 ? 3 : u < 0x100 ? 0 : u < 0x10000 ? 1 : u < 0x100000000ull ? 2 : 3;
        out.push_back(static_cast<uint8_t>(kMarkerInt | lg));
        putBe(out, u, 1u << lg);
    }

    static void putDouble(Bytes& out, uint8_t marker, double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        out.push_back(marker);
        putBe(out, bits, 8);
    }

    // Appends one object to out. Relies on add having refused Nil and Object and on m_refSize
    // being final.
    void encode(Bytes& out, size_t index)
    {
        const Node& node = m_objects[index];
        const Value& v = *node.value;
        switch (v.kind()) {
        case Value::Kind::Null: out.push_back(kMarkerNull); break;
        case Value::Kind::Boolean: out.push_back(v.boolValue() ? kMarkerTrue : kMarkerFalse); break;
        case Value::Kind::Integer: putInt(out, v.intValue()); break;
        case Value::Kind::Real: putDouble(out, kMarkerReal | 3, v.doubleValue()); break;
        case Value::Kind::Date: putDouble(out, kMarkerDate, v.date()->sinceReference()); break;
        case Value::Kind::Data:
            header(out, kMarkerData, v.data()->size());
            out.insert(out.end(), v.data()->begin(), v.data()->end());
            break;
        case Value::Kind::String: {
            const std::string& s = *v.string();
            bool ascii = true;
            // A single byte outside ASCII turns the whole string to UTF-16. Its header then counts
            // units, so a character past U+FFFF counts as two.
            for (unsigned char c : s) ascii = ascii && c < 0x80;
            if (ascii) {
                header(out, kMarkerAscii, s.size());
                out.insert(out.end(), s.begin(), s.end());
            } else {
                auto units = utf8ToUtf16(s);  // checked when the string was added
                header(out, kMarkerUtf16, units->size());
                for (uint16_t u : *units) putBe(out, u, 2);
            }
            break;
        }
        case Value::Kind::Uid: {
            uint64_t u = v.uid()->index;
            unsigned size = u < 0x100 ? 1 : u < 0x10000 ? 2 : u < 0x100000000ull ? 4 : 8;
            // The length goes in as one less than it is: index 300 is written as 81 01 2C.
            out.push_back(static_cast<uint8_t>(kMarkerUid | (size - 1)));
            putBe(out, u, size);
            break;
        }
        case Value::Kind::Array:
        case Value::Kind::Dictionary: {
            bool dict = v.isDictionary();
            // A dictionary's size is its number of pairs, which is half of its references.
            header(out, dict ? kMarkerDict : kMarkerArray, dict ? node.refs.size() / 2 : node.refs.size());
            for (size_t r : node.refs) putBe(out, r, m_refSize);
            break;
        }
        default: break;
        }
    }

    std::vector<Node> m_objects;
    std::map<std::string, size_t> m_scalars;
    std::deque<Value> m_keys;  // key strings, kept at stable addresses
    unsigned m_refSize = 1;
    std::string m_error;
};

// ---------------------------------------------------------------------------
// XML

std::string isoDate(Date d)
{
    // Rounding down keeps times before 1970 in their own second: -0.5 becomes -1 and prints as
    // 1969-12-31T23:59:59Z. The fraction of a second is lost in the XML form.
    time_t t = static_cast<time_t>(std::floor(d.since1970));
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::optional<Date> parseIsoDate(const std::string& s)
{
    struct tm tm {};
    int y, mo, d, h = 0, mi = 0, se = 0;
    char z = 0;
    int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &z);
    // sscanf returns the number of fields it filled. The date alone is enough: 2016-05-02 means
    // midnight, as the time fields keep their zeros.
    if (n < 3) return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    // timegm takes the fields as UTC whatever the process's time zone is, so 2016-05-02T09:30:00Z
    // gives 1462181400.
    return Date{static_cast<double>(timegm(&tm))};
}

// Works on the source one character at a time, so the ampersand of an entity just added is not
// escaped again. Quotes need no escape because the text goes between tags, not into attributes.
void xmlEscape(std::string& out, const std::string& s)
{
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

// Appends v as an element indented by its depth and recurses for containers. On failure out is
// left with partial text, which writePropertyList throws away.
bool writeXmlValue(std::string& out, const Value& v, int depth, std::string* error)
{
    if (depth > kMaxDepth) {
        setError(error, "property list: nesting too deep");
        return false;
    }
    std::string indent(static_cast<size_t>(depth), '\t');
    out += indent;
    switch (v.kind()) {
    case Value::Kind::Boolean: out += v.boolValue() ? "<true/>\n" : "<false/>\n"; return true;
    case Value::Kind::Integer: out += "<integer>" + v.stringValue() + "</integer>\n"; return true;
    case Value::Kind::Real: out += "<real>" + v.stringValue() + "</real>\n"; return true;
    case Value::Kind::Date: out += "<date>" + isoDate(*v.date()) + "</date>\n"; return true;
    case Value::Kind::Data: out += "<data>" + base64Encode(*v.data()) + "</data>\n"; return true;
    case Value::Kind::String:
        out += "<string>";
        xmlEscape(out, *v.string());
        out += "</string>\n";
        return true;
    case Value::Kind::Uid:
        // The XML form has no element for a Uid, so it is written as a dictionary with one
        // reserved key, which readXmlValue recognises.
        out += "<dict>\n" + indent + "\t<key>CF$UID</key>\n" + indent + "\t<integer>" +
               std::to_string(v.uid()->index) + "</integer>\n" + indent + "</dict>\n";
        return true;
    case Value::Kind::Array:
        out += "<array>\n";
        for (const auto& item : *v.arrayItems())
            if (!writeXmlValue(out, item, depth + 1, error)) return false;
        out += indent + "</array>\n";
        return true;
    case Value::Kind::Dictionary:
        out += "<dict>\n";
        for (const auto& [k, item] : *v.dictItems()) {
            out += indent + "\t<key>";
            xmlEscape(out, k);
            out += "</key>\n";
            if (!writeXmlValue(out, item, depth + 1, error)) return false;
        }
        out += indent + "</dict>\n";
        return true;
    default:
        // Null is among the kinds that end here, although the binary form can hold it.
        setError(error, "property list: " + v.describe() + " cannot be written as XML");
        return false;
    }
}

std::string nodeText(xmlNode* n)
{
    // libxml2 hands over a new buffer that has to be freed here. A null result becomes an empty
    // text.
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

bool isNamed(xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Steps over the white space and comments between elements. If n is itself an element it is
// returned, so callers pass c->next to move on.
xmlNode* nextElement(xmlNode* n)
{
    while (n && n->type != XML_ELEMENT_NODE) n = n->next;
    return n;
}

// Picks the conversion by element name and recurses for containers. err receives the bare reason;
// readXml adds the prefix.
bool readXmlValue(xmlNode* n, int depth, Value& out, std::string& err)
{
    if (depth > kMaxDepth) {
        err = "nesting too deep";
        return false;
    }
    std::string name = reinterpret_cast<const char*>(n->name);
    if (name == "string") {
        out = nodeText(n);
    } else if (name == "integer") {
        std::string t = nodeText(n);
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(t.c_str(), &end, 0);
        if (t.empty() || *end || errno) {
            unsigned long long u = std::strtoull(t.c_str(), &end, 0);
            if (t.empty() || *end || errno) {
                err = "bad integer \"" + t + "\"";
                return false;
            }
            v = static_cast<long long>(u);
        }
        out = int64_t{v};
    } else if (name == "real") {
        std::string t = nodeText(n);
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        // The whole text must be used up, so 1.5x is refused rather than read as 1.5.
        if (t.empty() || *end) {
            err = "bad real \"" + t + "\"";
            return false;
        }
        out = d;
    } else if (name == "true" || name == "false") {
        out = name == "true";
    } else if (name == "date") {
        auto d = parseIsoDate(nodeText(n));
        if (!d) {
            err = "bad date";
            return false;
        }
        out = *d;
    } else if (name == "data") {
        // The text may be wrapped and indented, so the decoder is asked to ignore characters it
        // does not know.
        auto b = base64Decode(nodeText(n), Base64Options::IgnoreUnknownCharacters);
        if (!b) {
            err = "bad data";
            return false;
        }
        out = std::move(*b);
    } else if (name == "array") {
        Value::Array items;
        for (xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            Value item;
            if (!readXmlValue(c, depth + 1, item, err)) return false;
            items.push_back(std::move(item));
        }
        out = std::move(items);
    } else if (name == "dict") {
        Value d{Value::Dictionary{}};
        // Each round takes two elements, a key and the value after it. Setting c to the value at
        // the end makes the loop's step land on the next key.
        for (xmlNode* c = nextElement(n->children); c; c = nextElement(c->next)) {
            if (!isNamed(c, "key")) {
                err = "dictionary member without a key";
                return false;
            }
            std::string key = nodeText(c);
            xmlNode* valueNode = nextElement(c->next);
            if (!valueNode) {
                err = "key \"" + key + "\" without a value";
                return false;
            }
            Value item;
            if (!readXmlValue(valueNode, depth + 1, item, err)) return false;
            d.set(key, std::move(item));
            c = valueNode;
        }
        // The shape writeXmlValue gives a Uid. A second member, or a value that is not an integer,
        // leaves it a dictionary.
        if (d.count() == 1 && d.has("CF$UID") && d["CF$UID"].kind() == Value::Kind::Integer)
            out = Uid{static_cast<uint64_t>(d["CF$UID"].intValue())};
        else
            out = std::move(d);
    } else {
        err = "unknown element <" + name + ">";
        return false;
    }
    return true;
}

std::optional<Value> readXml(const Bytes& bytes, std::string* error)
{
    // The options forbid network access and keep libxml2 from printing its own messages, so a
    // failure is heard of only through error.
    xmlDoc* doc = xmlReadMemory(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                                "plist.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        setError(error, "property list: not well-formed XML");
        return std::nullopt;
    }
    std::string err;
    std::optional<Value> result;
    xmlNode* root = xmlDocGetRootElement(doc);
    // Only the first element inside the plist element is read. A different root or an empty plist
    // leaves top null.
    xmlNode* top = root && isNamed(root, "plist") ? nextElement(root->children) : nullptr;
    Value v;
    if (!top)
        err = "no <plist> element with a value";
    else if (readXmlValue(top, 0, v, err))
        result = std::move(v);
    // Reached on success and failure alike. The result does not depend on the document, since
    // nodeText copied the texts out.
    xmlFreeDoc(doc);
    if (!result) setError(error, "property list: " + err);
    return result;
}

// ---------------------------------------------------------------------------
// Strings files in the text form

class StringsParser {
public:
    explicit StringsParser(std::string text) : m_s(std::move(text)) {}

    // Reads entries of the form key = value; with optional braces around the whole list. The
    // cursor m_i only moves forward, and skip and a successful token leave it at the first
    // character they did not consume. Empty text gives an empty dictionary.
    std::optional<Value> parse(std::string* error)
    {
        Value d{Value::Dictionary{}};
        skip();
        bool braces = m_i < m_s.size() && m_s[m_i] == '{';
        if (braces) ++m_i;
        for (;;) {
            skip();
            if (m_i >= m_s.size() || (braces && m_s[m_i] == '}')) break;
            auto key = token();
            if (!key) return fail(error);
            skip();
            // An entry without an equals sign has its key as its value, so "Cancel"; maps Cancel
            // to Cancel.
            std::string value = *key;
            if (m_i < m_s.size() && m_s[m_i] == '=') {
                ++m_i;
                skip();
                auto v = token();
                if (!v) return fail(error);
                value = *v;
                skip();
            }
            if (m_i >= m_s.size() || m_s[m_i] != ';') {
                m_error = "\";\" expected";
                return fail(error);
            }
            ++m_i;
            d.set(*key, std::move(value));
        }
        if (braces) {
            // The loop ends at the closing brace or at the end of the text. With an opening brace
            // only the first is accepted, and nothing but space and comments may follow.
            if (m_i >= m_s.size()) {
                m_error = "\"}\" expected";
                return fail(error);
            }
            ++m_i;
            skip();
            if (m_i < m_s.size()) {
                m_error = "text after the dictionary";
                return fail(error);
            }
        }
        return d;
    }

private:
    std::optional<Value> fail(std::string* error)
    {
        size_t line = 1;
        // Adds one for each line break before the cursor, so the number is that of the line where
        // parsing stopped.
        for (size_t k = 0; k < m_i && k < m_s.size(); ++k) line += m_s[k] == '\n';
        setError(error, "strings file line " + std::to_string(line) + ": " + m_error);
        return std::nullopt;
    }

    // Passes over white space and both kinds of comment in any mix. A block comment that is not
    // closed runs to the end of the text.
    void skip()
    {
        while (m_i < m_s.size()) {
            char c = m_s[m_i];
            // The cast is needed because isspace is undefined for negative values, which bytes of
            // UTF-8 text can have as plain char.
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_i;
            } else if (m_s.compare(m_i, 2, "//") == 0) {
                while (m_i < m_s.size() && m_s[m_i] != '\n') ++m_i;
            } else if (m_s.compare(m_i, 2, "/*") == 0) {
                size_t end = m_s.find("*/", m_i + 2);
                m_i = end == std::string::npos ? m_s.size() : end + 2;
            } else {
                break;
            }
        }
    }

    static bool unquotedChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_$+/:.-", c);
    }

    std::optional<std::string> token()
    {
        if (m_i >= m_s.size()) {
            m_error = "unexpected end";
            return std::nullopt;
        }
        if (m_s[m_i] != '"') {
            size_t start = m_i;
            while (m_i < m_s.size() && unquotedChar(m_s[m_i])) ++m_i;
            // No character was taken, so something else stands here. An opening brace is one such
            // case, which is why nested dictionaries are refused.
            if (m_i == start) {
                m_error = "a quoted text expected";
                return std::nullopt;
            }
            return m_s.substr(start, m_i - start);
        }
        ++m_i;
        std::string out;
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            char c = m_s[m_i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop here and ends in the unterminated
            // text error below.
            if (m_i >= m_s.size()) break;
            char e = m_s[m_i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'U':
            case 'u': {
                uint32_t cp = 0;
                int digits = 0;
                // Takes up to four hex digits and stops early at another character: \U41 followed
                // by a space gives A.
                while (digits < 4 && m_i < m_s.size() && std::isxdigit(static_cast<unsigned char>(m_s[m_i]))) {
                    cp = cp * 16 + static_cast<uint32_t>(std::stoi(std::string(1, m_s[m_i++]), nullptr, 16));
                    ++digits;
                }
                if (!digits || !appendUtf8(out, cp)) {
                    m_error = "bad \\U escape";
                    return std::nullopt;
                }
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint32_t cp = static_cast<uint32_t>(e - '0');
                    // Up to two more octal digits may follow the first. \351 is 3 * 64 + 5 * 8 + 1
                    // = 233, the code point U+00E9, stored as C3 A9. The largest value is 511,
                    // which appendUtf8 accepts.
                    for (int k = 0; k < 2 && m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '7'; ++k)
                        cp = cp * 8 + static_cast<uint32_t>(m_s[m_i++] - '0');
                    appendUtf8(out, cp);
                } else {
                    out += e;  // \" \\ \' and anything else stand for themselves
                }
            }
        }
        if (m_i >= m_s.size()) {
            m_error = "unterminated quoted text";
            return std::nullopt;
        }
        ++m_i;
        return out;
    }

    std::string m_s;
    size_t m_i = 0;
    std::string m_error;
};

// The byte order mark decides: FF FE means little-endian UTF-16, FE FF big-endian. Without either
// the bytes are kept as they are, less a UTF-8 mark.
std::optional<std::string> decodeText(const Bytes& b)
{
    if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        bool little = b[0] == 0xFF;
        std::vector<uint16_t> units;
        // Starts behind the mark. Testing i + 1 keeps the pair inside the buffer and leaves out a
        // single odd byte at the end.
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            units.push_back(little ? static_cast<uint16_t>(b[i] | (b[i + 1] << 8))
                                   : static_cast<uint16_t>((b[i] << 8) | b[i + 1]));
        return utf16ToUtf8(units);
    }
    size_t start = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return std::string(b.begin() + static_cast<long>(start), b.end());
}

bool startsWith(const Bytes& b, const char* prefix)
{
    size_t n = std::strlen(prefix);
    // The size is tested first so that memcmp does not read past a short input.
    return b.size() >= n && std::memcmp(b.data(), prefix, n) == 0;
}

}  // namespace

std::optional<Bytes> writePropertyList(const Value& root, PlistFormat format, std::string* error)
{
    if (format == PlistFormat::Binary) return BinaryWriter().write(root, error);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n";
    if (!writeXmlValue(out, root, 0, error)) return std::nullopt;
    out += "</plist>\n";
    return toBytes(out);
}

std::optional<Value> readPropertyList(const Bytes& bytes, std::string* error, PlistFormat* format)
{
    if (startsWith(bytes, kBinaryMagic)) {
        // Set before parsing, so the caller learns the detected form even when reading fails.
        if (format) *format = PlistFormat::Binary;
        return BinaryReader(bytes).read(error);
    }
    if (format) *format = PlistFormat::Xml;
    return readXml(bytes, error);
}

std::optional<Value> readStringsFile(const Bytes& bytes, std::string* error)
{
    // The binary form has to be caught on the raw bytes, before decodeText treats them as text.
    if (startsWith(bytes, kBinaryMagic)) return readPropertyList(bytes, error);
    auto text = decodeText(bytes);
    if (!text) {
        setError(error, "strings file: bad UTF-16 text");
        return std::nullopt;
    }
    size_t first = text->find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text->compare(first, 5, "<?xml") == 0) return readPropertyList(toBytes(*text), error);
    return StringsParser(std::move(*text)).parse(error);
}

}  // namespace talvo::platform::foundation

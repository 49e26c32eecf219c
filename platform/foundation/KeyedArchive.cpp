/*
 * Flattens a value tree into a table of objects that refer to each other by index, and rebuilds
 * the tree from such a table. For writing, Archiver::build() fills the table through encode() and
 * wraps it in a property list; it moves the table out at the end, so an Archiver serves one build.
 * For reading, unarchiveObject() checks the wrapper, finds the root reference and lets
 * Unarchiver::decode() follow it, with decodeObject() and decodeList() calling back into decode()
 * for nested items. Both sides treat index 0 as null.
 */
#include "platform/foundation/KeyedArchive.h"

#include <map>
#include <set>

#include "platform/foundation/Data.h"

namespace talvo::platform::foundation {

namespace {

constexpr char kArchiverName[] = "NSKeyedArchiver";
constexpr int64_t kArchiveVersion = 100000;
constexpr char kNullMarker[] = "$null";
constexpr char kRootKey[] = "root";
constexpr int kMaxDepth = 512;

// Class families the reader understands, by the names archives carry.
enum class Family { Array, Dictionary, String, Data, Date, Null };

// Maps mutable and immutable names to one family, because the reader builds the same kind of value
// for both.
const std::map<std::string, Family>& families()
{
    static const std::map<std::string, Family> table = {
        {"NSArray", Family::Array},          {"NSMutableArray", Family::Array},
        {"NSSet", Family::Array},            {"NSMutableSet", Family::Array},
        {"NSOrderedSet", Family::Array},     {"NSMutableOrderedSet", Family::Array},
        {"NSDictionary", Family::Dictionary}, {"NSMutableDictionary", Family::Dictionary},
        {"NSString", Family::String},        {"NSMutableString", Family::String},
        {"NSData", Family::Data},            {"NSMutableData", Family::Data},
        {"NSDate", Family::Date},            {"NSNull", Family::Null},
    };
    return table;
}

// The chain runs from the class itself up to its root ancestor and is written as "$classes".
struct ClassInfo {
    const char* name;
    std::vector<const char*> chain;
};

const ClassInfo kMutableArray{"NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}};
const ClassInfo kMutableDictionary{"NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"}};
const ClassInfo kDateClass{"NSDate", {"NSDate", "NSObject"}};
const ClassInfo kNullClass{"NSNull", {"NSNull", "NSObject"}};

class Archiver {
public:
    std::optional<Value> build(const Value& root, std::string* error)
    {
        // Slot 0 is taken before anything else, so no real object can get index 0 and a nil root
        // can simply keep it.
        m_objects.push_back(kNullMarker);
        Uid top{0};
        if (!root.isNil()) {
            auto uid = encode(root, 0);
            if (!uid) {
                if (error) *error = "archive: " + m_error;
                return std::nullopt;
            }
            top = *uid;
        }
        return Value::dictionary({{"$version", kArchiveVersion},
                                  {"$archiver", kArchiverName},
                                  {"$top", Value::dictionary({{kRootKey, top}})},
                                  {"$objects", Value(std::move(m_objects))}});
    }

private:
    // Appends v to the table, or finds it there, and returns its index. For a root array ["a",
    // "a"], the array takes slot 1, the first "a" slot 2, the second reuses slot 2, and the class
    // entry takes slot 3; slot 1 ends up with "NS.objects" [2, 2] and "$class" 3.
    std::optional<Uid> encode(const Value& v, int depth)
    {
        if (depth > kMaxDepth) return fail("nesting too deep");
        switch (v.kind()) {
        case Value::Kind::Nil: return fail("nil inside a container");
        case Value::Kind::Object: return fail("an object reference cannot be archived");
        case Value::Kind::Uid: return fail("a unique-object reference cannot be archived");
        case Value::Kind::Null: return objectWithClass(Value::dictionary(), kNullClass);
        case Value::Kind::Date:
            return objectWithClass(Value::dictionary({{"NS.time", v.date()->sinceReference()}}), kDateClass);
        case Value::Kind::Array: {
            // The slot is claimed before the items are encoded, which puts the parent ahead of its
            // children. It is remembered by index because the table grows during the recursion and
            // a reference into it could dangle.
            Uid self = reserve();
            Value::Array refs;
            for (const auto& item : *v.arrayItems()) {
                auto r = encode(item, depth + 1);
                if (!r) return std::nullopt;
                refs.emplace_back(*r);
            }
            Value obj = Value::dictionary({{"NS.objects", Value(std::move(refs))}});
            obj.set("$class", classUid(kMutableArray));
            m_objects[self.index] = std::move(obj);
            return self;
        }
        case Value::Kind::Dictionary: {
            Uid self = reserve();
            Value::Array keys, values;
            for (const auto& [k, item] : *v.dictItems()) {
                keys.emplace_back(*encode(Value(k), depth + 1));
                auto r = encode(item, depth + 1);
                if (!r) return std::nullopt;
                values.emplace_back(*r);
            }
            Value obj = Value::dictionary({{"NS.keys", Value(std::move(keys))}, {"NS.objects", Value(std::move(values))}});
            obj.set("$class", classUid(kMutableDictionary));
            m_objects[self.index] = std::move(obj);
            return self;
        }
        default: {
            // Strings, numbers and data are stored inline, each distinct one once.
            std::string key = std::to_string(static_cast<int>(v.kind())) + ":" +
                              (v.data() ? toString(*v.data()) : v.stringValue());
            // The kind number at the front of the key keeps the string "1" and the integer 1 in
            // separate slots.
            auto it = m_inline.find(key);
            if (it != m_inline.end()) return it->second;
            Uid uid = reserve();
            m_objects[uid.index] = v;
            m_inline.emplace(std::move(key), uid);
            return uid;
        }
        }
    }

    std::optional<Uid> fail(const char* text)
    {
        m_error = text;
        return std::nullopt;
    }

    // Appends an empty placeholder that the caller must fill, or the archive would hold a nil
    // entry. The index stays valid because the table only grows.
    Uid reserve()
    {
        m_objects.emplace_back();
        return Uid{m_objects.size() - 1};
    }

    Uid objectWithClass(Value obj, const ClassInfo& cls)
    {
        // The object's slot comes before its class entry: a first date at slot 5 puts its class at
        // slot 6, and later dates take new slots but share class 6.
        Uid self = reserve();
        obj.set("$class", classUid(cls));
        m_objects[self.index] = std::move(obj);
        return self;
    }

    // A class is described once, on first use; later objects get the stored index.
    Uid classUid(const ClassInfo& cls)
    {
        auto it = m_classes.find(cls.name);
        if (it != m_classes.end()) return it->second;
        Value chain = Value::array();
        for (const char* c : cls.chain) chain.append(c);
        Uid uid = reserve();
        m_objects[uid.index] = Value::dictionary({{"$classname", cls.name}, {"$classes", chain}});
        m_classes.emplace(cls.name, uid);
        return uid;
    }

    Value::Array m_objects;
    std::map<std::string, Uid> m_inline;
    std::map<std::string, Uid> m_classes;
    std::string m_error;
};

class Unarchiver {
public:
    // Keeps a reference and no copy, so the object table must outlive the decoder.
    explicit Unarchiver(const Value::Array& objects) : m_objects(objects) {}

    // Resolves one reference into out. inContainer decides what index 0 becomes: nil for a single
    // value, the null object inside lists, where each position must keep an item. On false,
    // error() holds the reason and out must not be used.
    bool decode(const Value& ref, int depth, bool inContainer, Value& out)
    {
        const Uid* uid = ref.uid();
        if (!uid) return bad("a reference expected, found " + ref.describe());
        if (uid->index == 0) {
            out = inContainer ? Value::null() : Value();
            return true;
        }
        if (uid->index >= m_objects.size()) return bad("reference " + std::to_string(uid->index) + " out of range");
        if (depth > kMaxDepth) return bad("nesting too deep");
        // m_open holds the objects on the path from the root to here. An array at slot 1 that
        // lists reference 1 meets itself and fails, while two neighbours that share a slot do not,
        // since the first has left the set by then.
        if (m_open.count(uid->index)) return bad("the object graph has a cycle");
        // An object referred to more than once is decoded once. Without this, a chain of arrays
        // that each list the next one twice would double the work at each level: 20 levels, about
        // a million decodes.
        auto memo = m_done.find(uid->index);
        if (memo != m_done.end()) {
            out = memo->second;
            return true;
        }
        const Value& obj = m_objects[uid->index];
        if (!obj.isDictionary()) {
            if (obj.kind() == Value::Kind::Uid || obj.isNull()) return bad("a bare reference in the object table");
            out = obj;  // inline string, number or data
            return true;
        }
        m_open.insert(uid->index);
        bool ok = decodeObject(obj, depth, out);
        // The object leaves the path whether or not decoding worked; only a finished one is
        // remembered.
        m_open.erase(uid->index);
        if (ok) m_done.emplace(uid->index, out);
        return ok;
    }

    const std::string& error() const { return m_error; }

private:
    bool bad(const std::string& text)
    {
        if (m_error.empty()) m_error = text;
        return false;
    }

    // Tries "$classname" first and then the names in "$classes" in order, so a subclass of a known
    // class reads as its ancestor's kind: "Foo", "NSArray", "NSObject" gives Family::Array.
    std::optional<Family> family(const Value& obj)
    {
        const Uid* cls = obj["$class"].uid();
        if (!cls || cls->index >= m_objects.size()) return std::nullopt;
        const Value& info = m_objects[cls->index];
        std::vector<std::string> names{info["$classname"].stringValue()};
        if (const auto* chain = info["$classes"].arrayItems())
            for (const auto& c : *chain) names.push_back(c.stringValue());
        for (const auto& n : names) {
            auto it = families().find(n);
            if (it != families().end()) return it->second;
        }
        // Kept for the message in decodeObject(), which tells an unknown class from an absent one.
        m_unknownClass = names.front();
        return std::nullopt;
    }

    bool decodeList(const Value& refs, int depth, Value::Array& out)
    {
        const auto* items = refs.arrayItems();
        if (!items) return bad("a list of references expected");
        for (const auto& r : *items) {
            Value v;
            if (!decode(r, depth + 1, true, v)) return false;
            out.push_back(std::move(v));
        }
        return true;
    }

    bool decodeObject(const Value& obj, int depth, Value& out)
    {
        auto fam = family(obj);
        if (!fam) return bad(m_unknownClass.empty() ? "an object without a class" : "unsupported class " + m_unknownClass);
        switch (*fam) {
        case Family::Array: {
            Value::Array items;
            if (!decodeList(obj["NS.objects"], depth, items)) return false;
            out = std::move(items);
            return true;
        }
        case Family::Dictionary: {
            Value::Array keys, values;
            if (!decodeList(obj["NS.keys"], depth, keys) || !decodeList(obj["NS.objects"], depth, values)) return false;
            // Key i belongs to object i, so lists of unequal length cannot be paired.
            if (keys.size() != values.size()) return bad("dictionary keys and objects differ in number");
            Value d{Value::Dictionary{}};
            for (size_t i = 0; i < keys.size(); ++i) {
                if (!keys[i].isString()) return bad("a dictionary key that is not a string");
                d.set(*keys[i].string(), std::move(values[i]));
            }
            out = std::move(d);
            return true;
        }
        case Family::String: {
            const Value& s = obj["NS.string"];
            if (s.isString()) {
                out = s;
                return true;
            }
            if (const Bytes* b = obj["NS.bytes"].data()) {
                out = toString(*b);
                return true;
            }
            return bad("a string object without its text");
        }
        case Family::Data: {
            const Value& d = obj["NS.data"];
            // The bytes may also sit in a slot of their own; decode() then follows the reference
            // with its range and cycle checks.
            if (d.kind() == Value::Kind::Uid) return decode(d, depth + 1, false, out);
            if (!d.data()) return bad("a data object without its bytes");
            out = d;
            return true;
        }
        case Family::Date:
            if (!obj["NS.time"].isNumber()) return bad("a date object without its time");
            out = Date::fromReference(obj["NS.time"].doubleValue());
            return true;
        case Family::Null: out = Value::null(); return true;
        }
        return false;
    }

    const Value::Array& m_objects;
    std::set<uint64_t> m_open;
    std::map<uint64_t, Value> m_done;
    std::string m_unknownClass;
    std::string m_error;
};

}  // namespace

std::optional<Bytes> archiveRootObject(const Value& root, std::string* error, PlistFormat format)
{
    auto plist = Archiver().build(root, error);
    if (!plist) return std::nullopt;
    return writePropertyList(*plist, format, error);
}

std::optional<Value> unarchiveObject(const Bytes& archive, std::string* error)
{
    auto plist = readPropertyList(archive, error);
    if (!plist) return std::nullopt;
    auto fail = [&](const std::string& text) -> std::optional<Value> {
        if (error) *error = "archive: " + text;
        return std::nullopt;
    };
    if ((*plist)["$archiver"].stringValue() != kArchiverName) return fail("not a keyed archive");
    const auto* objects = (*plist)["$objects"].arrayItems();
    if (!objects || objects->empty()) return fail("no object table");
    const Value& top = (*plist)["$top"];
    Value rootRef = top[kRootKey];
    if (rootRef.isNil() && top.count() == 1) rootRef = top.dictItems()->front().second;
    if (rootRef.isNil()) return fail("no root object");
    // The decoder refers into plist, which lives until this function returns.
    Unarchiver u(*objects);
    Value out;
    if (!u.decode(rootRef, 0, false, out)) return fail(u.error());
    return out;
}

}  // namespace talvo::platform::foundation

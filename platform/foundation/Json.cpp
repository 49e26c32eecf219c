/*
 * Turns value trees into JSON text and back by way of jsoncpp's own tree. Writing passes
 * isValidJsonObject() first, and toJson() relies on that: it has no error path and would turn an
 * unsupported kind into null. Reading parses the whole text into a jsoncpp tree, which fromJson()
 * then rebuilds as values.
 */
#include "platform/foundation/Json.h"

#include <json/json.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>

namespace talvo::platform::foundation {

namespace {

constexpr int kMaxDepth = 512;

// Walks the tree with the top at depth 0, so an item at depth 512 can pass and one at 513 fails.
// That bound also limits the recursion of toJson(), which runs afterwards.
bool valid(const Value& v, int depth)
{
    if (depth > kMaxDepth) return false;
    switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Boolean:
    case Value::Kind::Integer:
    case Value::Kind::String: return true;
    // JSON has no notation for NaN or infinity.
    case Value::Kind::Real: return std::isfinite(v.doubleValue());
    case Value::Kind::Array:
        for (const auto& item : *v.arrayItems())
            if (!valid(item, depth + 1)) return false;
        return true;
    case Value::Kind::Dictionary:
        for (const auto& [k, item] : *v.dictItems())
            if (!valid(item, depth + 1)) return false;
        return true;
    default: return false;
    }
}

Json::Value toJson(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Boolean: return Json::Value(v.boolValue());
    case Value::Kind::Integer: return Json::Value(static_cast<Json::Int64>(v.intValue()));
    case Value::Kind::Real: return Json::Value(v.doubleValue());
    case Value::Kind::String: return Json::Value(*v.string());
    case Value::Kind::Array: {
        Json::Value a(Json::arrayValue);
        for (const auto& item : *v.arrayItems()) a.append(toJson(item));
        return a;
    }
    case Value::Kind::Dictionary: {
        Json::Value o(Json::objectValue);
        // jsoncpp keeps object members sorted by name, so the text follows that order and not the
        // dictionary's.
        for (const auto& [k, item] : *v.dictItems()) o[k] = toJson(item);
        return o;
    }
    default: return Json::Value(Json::nullValue);
    }
}

Value fromJson(const Json::Value& j)
{
    switch (j.type()) {
    case Json::nullValue: return Value::null();
    case Json::booleanValue: return j.asBool();
    case Json::intValue: return static_cast<int64_t>(j.asInt64());
    case Json::uintValue:
        // 9223372036854775807 still fits a signed 64-bit integer; 9223372036854775808 does not and
        // becomes a real, which can cost low digits.
        return j.asUInt64() <= static_cast<uint64_t>(INT64_MAX) ? Value(static_cast<int64_t>(j.asUInt64()))
                                                                  : Value(j.asDouble());
    case Json::realValue: return j.asDouble();
    case Json::stringValue: return j.asString();
    case Json::arrayValue: {
        Value::Array a;
        for (const auto& item : j) a.push_back(fromJson(item));
        return a;
    }
    case Json::objectValue: {
        Value d{Value::Dictionary{}};
        for (const auto& name : j.getMemberNames()) d.set(name, fromJson(j[name]));
        return d;
    }
    }
    return {};
}

}  // namespace

bool isValidJsonObject(const Value& value) { return (value.isArray() || value.isDictionary()) && valid(value, 0); }

std::optional<std::string> jsonText(const Value& value, JsonStyle style, std::string* error)
{
    if (!isValidJsonObject(value)) {
        if (error) *error = "JSON: not a valid JSON object: " + value.describe();
        return std::nullopt;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = style == JsonStyle::Pretty ? "  " : "";
    builder["emitUTF8"] = true;
    // 17 significant digits let a double read back as the same value, at the price of longer text:
    // 0.1 is written as 0.10000000000000001.
    builder["precision"] = 17;
    return Json::writeString(builder, toJson(value));
}

std::optional<Value> jsonValue(std::string_view text, std::string* error)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kMaxDepth;
    // A second value after the first, as in "{} {}", fails the parse.
    builder["failIfExtra"] = true;
    // A repeated key is accepted and the last one wins: {"a":1,"a":2} reads as a = 2.
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errs;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errs)) {
        if (error) *error = "JSON: " + errs;
        return std::nullopt;
    }
    return fromJson(root);
}

}  // namespace talvo::platform::foundation

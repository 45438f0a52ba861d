/*
 * Builds a JSON object as text: each Add turns its value into JSON text and AddRaw appends it as
 * "key": value to one string of members, which Text wraps in braces. Keys are written as given,
 * without escaping.
 */
#include "json_writer.h"

#include <cmath>
#include <cstdio>

namespace kavuro::bench {

JsonObject& JsonObject::AddRaw(std::string_view key, const std::string& value) {
    // Only the first member has no leading comma, so Add("a", 1L) then Add("b", true) gives "a":
    // 1, "b": true.
    members_.append(members_.empty() ? "\"" : ", \"").append(key).append("\": ").append(value);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, double value) {
    if (!std::isfinite(value)) {
        return AddRaw(key, "null");  // JSON has no NaN or infinity
    }
    char text[32];
    // Always four decimals, so 2.5 is written 2.5000.
    std::snprintf(text, sizeof text, "%.4f", value);
    return AddRaw(key, text);
}

JsonObject& JsonObject::Add(std::string_view key, long value) {
    return AddRaw(key, std::to_string(value));
}

JsonObject& JsonObject::Add(std::string_view key, bool value) {
    return AddRaw(key, value ? "true" : "false");
}

JsonObject& JsonObject::Add(std::string_view key, const JsonObject& value) {
    return AddRaw(key, value.Text());
}

// The map is written as a nested object, its members in the map's key order.
JsonObject& JsonObject::Add(std::string_view key, const std::map<std::string, double>& values) {
    JsonObject object;
    for (const auto& [name, value] : values) {
        object.Add(name, value);
    }
    return Add(key, object);
}

std::string JsonObject::Text() const {
    return "{" + members_ + "}";
}

}  // namespace kavuro::bench

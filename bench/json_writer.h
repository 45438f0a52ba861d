// JsonObject: the one small JSON writer of the benchmark programs, which each print their
// figures as one object for bench/run to read. Keys are plain ASCII names.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kavuro::bench {

class JsonObject {
public:
    JsonObject& Add(std::string_view key, double value);
    JsonObject& Add(std::string_view key, int value) { return Add(key, static_cast<long>(value)); }
    JsonObject& Add(std::string_view key, long value);
    JsonObject& Add(std::string_view key, bool value);
    JsonObject& Add(std::string_view key, const JsonObject& value);
    JsonObject& Add(std::string_view key, const std::map<std::string, double>& values);

    // The object as text, "{}" when empty.
    std::string Text() const;

private:
    JsonObject& AddRaw(std::string_view key, const std::string& value);

    std::string members_;
};

}  // namespace kavuro::bench

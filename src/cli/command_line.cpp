#include "cli/command_line.h"

#include <array>
#include <string_view>

#include "cli/cli_texts.h"
#include "playlist/playlist_address.h"

namespace kavuro::cli {
namespace {

enum class OptionId { Format, Output, Host, Help, Version };

struct OptionSpec {
    OptionId id;
    char shortName;  // '\0': long only
    std::string_view longName;
    bool takesValue;
};

constexpr std::array<OptionSpec, 5> kOptions{{
    {OptionId::Format, 'f', "format", true},
    {OptionId::Output, 'o', "output", true},
    {OptionId::Host, '\0', "host", true},
    {OptionId::Help, 'h', "help", false},
    {OptionId::Version, '\0', "version", false},
}};

// The host goes into the address as it is, so nothing that would end or change the
// address's host part may come with it.
bool IsUsableHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F ||
            std::string_view("/?#@\\").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

const OptionSpec* ShortOption(char name) {
    for (const OptionSpec& spec : kOptions) {
        if (spec.shortName != '\0' && spec.shortName == name) {
            return &spec;
        }
    }
    return nullptr;
}

// The option a long name stands for: the whole name, else the only one it begins.
const OptionSpec* LongOption(std::string_view name) {
    const OptionSpec* begun = nullptr;
    for (const OptionSpec& spec : kOptions) {
        if (spec.longName == name) {
            return &spec;
        }
        if (spec.longName.starts_with(name)) {
            if (begun != nullptr) {
                return nullptr;  // ambiguous
            }
            begun = &spec;
        }
    }
    return begun;
}

// Takes one option's value into options; the error text, empty when it is usable.
std::string Apply(const OptionSpec& spec, const std::string& value, Options& options) {
    switch (spec.id) {
        case OptionId::Format:
            options.format = FormatFromName(value);
            return options.format ? std::string() : UnknownFormatText(value);
        case OptionId::Output:
            options.outputPath = std::filesystem::path(std::u8string(value.begin(), value.end()));
            return value.empty() ? std::string(kOutputNeedsNameText) : std::string();
        case OptionId::Host:
            options.host = value;
            return IsUsableHost(value) ? std::string() : UnusableHostText(value);
        case OptionId::Help:
            options.help = true;
            return {};
        case OptionId::Version:
            options.version = true;
            return {};
    }
    return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    options.host = std::string(DefaultPlaylistHost());
    std::string& error = parsed.error;
    for (std::size_t i = 0; i < arguments.size() && error.empty(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            options.numbers.insert(options.numbers.end(), arguments.begin() + i + 1,
                                   arguments.end());
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            options.numbers.push_back(argument);
            continue;
        }
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            const OptionSpec* spec = LongOption(std::string_view(argument).substr(2, equals - 2));
            if (spec == nullptr || (equals != std::string::npos && !spec->takesValue)) {
                error = UnknownOptionText(argument);
            } else if (!spec->takesValue) {
                error = Apply(*spec, {}, options);
            } else if (equals != std::string::npos) {
                error = Apply(*spec, argument.substr(equals + 1), options);
            } else if (i + 1 < arguments.size()) {
                error = Apply(*spec, arguments[++i], options);
            } else {
                error = NeedsValueText(argument);
            }
            continue;
        }
        // Short options, bundled: a value takes the rest of the argument, else the next.
        for (std::size_t k = 1; k < argument.size() && error.empty(); ++k) {
            const OptionSpec* spec = ShortOption(argument[k]);
            if (spec == nullptr) {
                error = UnknownOptionText(std::string("-") + argument[k]);
            } else if (!spec->takesValue) {
                error = Apply(*spec, {}, options);
            } else {
                if (k + 1 < argument.size()) {
                    error = Apply(*spec, argument.substr(k + 1), options);
                } else if (i + 1 < arguments.size()) {
                    error = Apply(*spec, arguments[++i], options);
                } else {
                    error = NeedsValueText(argument);
                }
                break;
            }
        }
    }
    return parsed;
}

ListFormat ChosenFormat(const Options& options) {
    if (options.format) {
        return *options.format;
    }
    return FormatFromFileName(options.outputPath).value_or(ListFormat::Txt);
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace kavuro::cli

/*
 * Turns the program's arguments into Options. ParseCommandLine walks the arguments once. It
 * resolves each option through kOptions by its letter or long name, where a unique prefix is
 * enough, and Apply checks and stores the value, returning an error text. The first non-empty text
 * ends parsing. Arguments that are not options are gathered as numbers, and ChosenFormat,
 * IsQqNumber and PathText read the result afterwards.
 */
#include "cli/command_line.h"

#include <array>
#include <optional>
#include <string_view>

#include "cli/cli_texts.h"
#include "playlist/playlist_address.h"

namespace kavuro::cli {
namespace {

enum class OptionId {
    Format,
    Output,
    Host,
    Jobs,
    Retries,
    Failed,
    Quiet,
    Check,
    Download,
    Help,
    Version
};

struct KnownOption {
    OptionId id;
    char shortName;  // '\0': long only
    std::string_view longName;
    bool takesValue;
};

// Long names sharing a beginning matter to LongOption: "f" begins both "format" and "failed", "h"
// both "host" and "help", so those abbreviations are ambiguous.
constexpr std::array<KnownOption, 11> kOptions{{
    {OptionId::Format, 'f', "format", true},
    {OptionId::Output, 'o', "output", true},
    {OptionId::Host, '\0', "host", true},
    {OptionId::Jobs, 'j', "jobs", true},
    {OptionId::Retries, '\0', "retries", true},
    {OptionId::Failed, '\0', "failed", true},
    {OptionId::Quiet, 'q', "quiet", false},
    {OptionId::Check, '\0', "check", false},
    {OptionId::Download, '\0', "download", true},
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
        // Rejects control bytes, space and DEL, plus the characters that would begin a path,
        // query, fragment or user part, or a backslash.
        if (byte <= 0x20 || byte == 0x7F ||
            std::string_view("/?#@\\").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A port after the host's only colon (or after "]:" of a bracketed address) is 1 to
// 65535; curl would otherwise fail late, with a reason that names no port.
bool HasUsablePort(std::string_view host) {
    std::size_t colon = std::string_view::npos;
    // front() needs a non-empty host, which Apply guarantees by calling IsUsableHost first.
    // Example: "[::1]:8080" gives close 4 and port "8080"; "[::1]" has no port and passes;
    // "[::1]x" fails.
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close != std::string_view::npos && close + 1 < host.size()) {
            if (host[close + 1] != ':') {
                return false;
            }
            colon = close + 1;
        }
    } else if (host.find(':') == host.rfind(':')) {
        colon = host.find(':');
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view port = host.substr(colon + 1);
    // At most five digits keeps stoi from overflowing; "99999" passes this test but fails the
    // range below, as does "0".
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    const int number = std::stoi(std::string(port));
    return number >= 1 && number <= 65535;
}

// A count given as plain digits within [lowest, highest].
std::optional<int> CountIn(std::string_view text, int lowest, int highest) {
    // Three digits at most keeps stoi in range, and leading zeros are allowed: "064" gives 64.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const int count = std::stoi(std::string(text));
    return count >= lowest && count <= highest ? std::optional(count) : std::nullopt;
}

std::filesystem::path PathOf(const std::string& value) {
    // The argument's bytes are read as UTF-8, so the path does not go through the native narrow
    // encoding; PathText reverses this.
    return std::filesystem::path(std::u8string(value.begin(), value.end()));
}

const KnownOption* ShortOption(char name) {
    for (const KnownOption& known : kOptions) {
        // The '\0' test stops a NUL in an argument from matching the long-only entries.
        if (known.shortName != '\0' && known.shortName == name) {
            return &known;
        }
    }
    return nullptr;
}

// The option a long name stands for: the whole name, else the only one it begins.
const KnownOption* LongOption(std::string_view name) {
    // An exact name wins at once. Otherwise a second entry that also begins with the name makes
    // the result null, and the caller reports an unknown option: "--fo" is format, "--f" is
    // unknown.
    const KnownOption* begun = nullptr;
    for (const KnownOption& known : kOptions) {
        if (known.longName == name) {
            return &known;
        }
        if (known.longName.starts_with(name)) {
            if (begun != nullptr) {
                return nullptr;  // ambiguous
            }
            begun = &known;
        }
    }
    return begun;
}

// Takes one option's value into options; the error text, empty when it is usable.
std::string Apply(const KnownOption& known, const std::string& value, Options& options) {
    switch (known.id) {
        case OptionId::Format:
            options.format = FormatFromName(value);
            return options.format ? std::string() : UnknownFormatText(value);
        case OptionId::Output:
            // A second --output is an error even when it names the same file.
            if (!options.outputPath.empty()) {
                return std::string(kRepeatedOutputText);
            }
            options.outputPath = PathOf(value);
            // The path is stored before the empty check; the error text stops parsing anyway.
            return value.empty() ? std::string(kOutputNeedsNameText) : std::string();
        case OptionId::Failed:
            // Unlike --output, a repeated --failed or --download simply replaces the earlier
            // value.
            options.failedPath = PathOf(value);
            return value.empty() ? NeedsValueText("--failed") : std::string();
        case OptionId::Jobs:
            if (const std::optional<int> jobs = CountIn(value, 1, 64)) {
                options.jobs = static_cast<std::size_t>(*jobs);
                return {};
            }
            return UnusableJobsText(value);
        case OptionId::Retries:
            if (const std::optional<int> retries = CountIn(value, 0, 10)) {
                options.retries = *retries;
                return {};
            }
            return UnusableRetriesText(value);
        case OptionId::Quiet:
            options.quiet = true;
            return {};
        case OptionId::Check:
            options.check = true;
            return {};
        case OptionId::Download:
            options.downloadFolder = PathOf(value);
            return value.empty() ? NeedsValueText("--download") : std::string();
        case OptionId::Host:
            options.host = value;
            if (!IsUsableHost(value)) {
                return UnusableHostText(value);
            }
            return HasUsablePort(value) ? std::string() : UnusablePortText(value);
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
    // Set before the loop so that a --host argument overrides it.
    options.host = std::string(DefaultPlaylistHost());
    std::string& error = parsed.error;
    for (std::size_t i = 0; i < arguments.size() && error.empty(); ++i) {
        const std::string& argument = arguments[i];
        // Everything after "--" is a number, even when it begins with '-'.
        if (argument == "--") {
            options.numbers.insert(options.numbers.end(), arguments.begin() + i + 1,
                                   arguments.end());
            break;
        }
        // A lone "-" also counts as a number.
        if (argument.size() < 2 || argument[0] != '-') {
            options.numbers.push_back(argument);
            continue;
        }
        // An option's value: joined to it (-fcsv, --format=csv), else the next argument.
        const auto applyValue = [&](const KnownOption& known, std::optional<std::string> joined) {
            if (joined) {
                return Apply(known, *joined, options);
            }
            if (i + 1 < arguments.size()) {
                return Apply(known, arguments[++i], options);
            }
            return NeedsValueText(argument);
        };
        if (argument[1] == '-') {
            const std::size_t equals = argument.find('=');
            // Without '=', equals - 2 wraps around and substr takes the rest: "--format=csv" gives
            // "format", "--format" gives "format" too.
            const KnownOption* known = LongOption(std::string_view(argument).substr(2, equals - 2));
            // A value joined to a flag option, as in "--quiet=1", is reported as an unknown
            // option.
            if (known == nullptr || (equals != std::string::npos && !known->takesValue)) {
                error = UnknownOptionText(argument);
            } else if (!known->takesValue) {
                error = Apply(*known, {}, options);
            } else {
                error = applyValue(*known, equals != std::string::npos
                                               ? std::optional(argument.substr(equals + 1))
                                               : std::nullopt);
            }
            continue;
        }
        // Short options, bundled: a value takes the rest of the argument.
        for (std::size_t k = 1; k < argument.size() && error.empty(); ++k) {
            const KnownOption* known = ShortOption(argument[k]);
            if (known == nullptr) {
                error = UnknownOptionText(std::string("-") + argument[k]);
            } else if (!known->takesValue) {
                error = Apply(*known, {}, options);
            } else {
                error = applyValue(*known, k + 1 < argument.size()
                                               ? std::optional(argument.substr(k + 1))
                                               : std::nullopt);
                break;
            }
        }
    }
    // A name whose extension names no format would otherwise get txt it does not ask for.
    if (error.empty() && !options.format && !options.outputPath.empty() &&
        !options.outputPath.extension().empty() && !FormatFromFileName(options.outputPath)) {
        error = UnknownExtensionText(PathText(options.outputPath));
    }
    return parsed;
}

ListFormat ChosenFormat(const Options& options) {
    if (options.format) {
        return *options.format;
    }
    // Precedence: --format, then the output file's extension, then txt.
    return FormatFromFileName(options.outputPath).value_or(ListFormat::Txt);
}

bool IsQqNumber(std::string_view text) {
    // Accepts 5 to 11 digits and nothing else.
    return text.size() >= 5 && text.size() <= 11 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace kavuro::cli

/*
 * Gives AtomicFile's refusals their own error category, makes the random names its temporary files
 * take, and writes a whole file in one call through AtomicFile's Open, Write and Commit, in that
 * order.
 */
#include "export/atomic_file.h"

#include <random>
#include <string>

namespace kavuro {

namespace {

class AtomicFileErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "atomic file"; }
    std::string message(int value) const override {
        // A value outside the enum falls through the switch to "unknown refusal".
        switch (static_cast<AtomicFileRefusal>(value)) {
            case AtomicFileRefusal::SharedFolderLink:
                return "a link in a shared folder that another user owns is not followed";
            case AtomicFileRefusal::OtherHardLinks:
                return "the file has other hard links, which replacing it would split";
        }
        return "unknown refusal";
    }
};

}  // namespace

const std::error_category& AtomicFileCategory() {
    // A single object for the whole program, so error codes of this category compare equal
    // wherever they were made.
    static const AtomicFileErrors category;
    return category;
}

std::error_code make_error_code(AtomicFileRefusal refusal) {
    return {static_cast<int>(refusal), AtomicFileCategory()};
}

std::string TemporaryFileName() {
    // One generator per thread, seeded once, so concurrent calls need no lock; the name is
    // ".kavuro-" plus 10 of these 36 characters, 18 in all.
    static thread_local std::mt19937 random(std::random_device{}());
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = ".kavuro-";
    for (int i = 0; i < 10; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

std::error_code WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    AtomicFile file;
    // Each step returns its first error; the AtomicFile's destructor then removes the temporary
    // file, leaving path as it was.
    if (std::error_code error = file.Open(path)) {
        return error;
    }
    if (std::error_code error = file.Write(bytes)) {
        return error;
    }
    return file.Commit();
}

}  // namespace kavuro

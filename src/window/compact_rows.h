// CompactRows: a long list of rows of text fields, held compactly. The bytes of every
// field of a chunk of rows lie end to end in one buffer, and a field is an offset and a
// length into it, so a row costs its bytes and a few integers instead of a heap string
// per field. Appending a row never moves the rows already there. Not thread-safe: the
// window store guards it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavuro {

class CompactRows final {
public:
    // Every row has fieldsPerRow fields.
    explicit CompactRows(std::int32_t fieldsPerRow);

    std::int32_t FieldsPerRow() const { return fieldsPerRow_; }
    std::int32_t Count() const { return count_; }
    // Appends a row whose fields are all empty.
    void Append();
    // Replaces one field of an existing row (0 <= row < Count, 0 <= field < FieldsPerRow).
    void Set(std::int32_t row, std::int32_t field, std::string_view text);
    // One field of an existing row; valid until the next change.
    std::string_view Get(std::int32_t row, std::int32_t field) const;
    // Gives every row to taken and leaves this list empty, so that the caller chooses
    // when the rows are freed.
    void TakeAll(CompactRows& taken);

    // Rows per chunk, for tests that cross a chunk's end.
    static constexpr std::int32_t kRowsPerChunk = 1024;

private:
    struct Field {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    // The fields of kRowsPerChunk rows and their bytes. A rewritten field takes fresh
    // bytes; the chunk packs itself again once more of its bytes are stale than alive.
    struct Chunk {
        std::vector<Field> fields;
        std::string bytes;
        std::size_t staleBytes = 0;

        void Pack();
    };

    Field& FieldAt(std::int32_t row, std::int32_t field);

    std::int32_t fieldsPerRow_;
    std::int32_t count_ = 0;
    std::vector<std::unique_ptr<Chunk>> chunks_;
};

}  // namespace kavuro

/*
 * Holds rows of text fields in chunks of kRowsPerChunk rows, each chunk being one byte buffer plus
 * an offset and size per field. Append opens a chunk at each multiple of kRowsPerChunk. Set
 * appends the new text and counts the replaced bytes as stale, repacking once they outweigh the
 * live ones. Get slices the buffer, so its view can dangle after any Set to that chunk.
 */
#include "window/compact_rows.h"

#include <limits>
#include <new>
#include <utility>

namespace kavuro {
namespace {

// Below this many stale bytes a chunk is not worth packing.
constexpr std::size_t kPackAtLeastBytes = 64 * 1024;
constexpr std::size_t kMaxChunkBytes = std::numeric_limits<std::uint32_t>::max();

}  // namespace

CompactRows::CompactRows(std::int32_t fieldsPerRow) : fieldsPerRow_(fieldsPerRow) {}

void CompactRows::Append() {
    // Reserving a whole chunk's fields up front means the fields vector never reallocates while
    // its rows arrive.
    const auto perChunk = static_cast<std::size_t>(kRowsPerChunk * fieldsPerRow_);
    if (count_ % kRowsPerChunk == 0) {
        if (!chunks_.empty()) {
            chunks_.back()->bytes.shrink_to_fit();  // its rows are written by now, as a rule
        }
        auto chunk = std::make_unique<Chunk>();
        chunk->fields.reserve(perChunk);
        chunks_.push_back(std::move(chunk));
    }
    Chunk& chunk = *chunks_.back();
    chunk.fields.resize(chunk.fields.size() + static_cast<std::size_t>(fieldsPerRow_));
    ++count_;
}

CompactRows::Field& CompactRows::FieldAt(std::int32_t row, std::int32_t field) {
    // Three fields per row, row 1500, field 2: chunk 1, index (476*3)+2 = 1430.
    Chunk& chunk = *chunks_[static_cast<std::size_t>(row / kRowsPerChunk)];
    return chunk.fields[static_cast<std::size_t>((row % kRowsPerChunk) * fieldsPerRow_ + field)];
}

void CompactRows::Set(std::int32_t row, std::int32_t field, std::string_view text) {
    Chunk& chunk = *chunks_[static_cast<std::size_t>(row / kRowsPerChunk)];
    Field& target = FieldAt(row, field);
    chunk.staleBytes += target.size;
    target = {};
    // Both tests must hold, so chunks under 64 KiB stale are never packed, and a pack always
    // leaves less than half the buffer.
    if (chunk.staleBytes > kPackAtLeastBytes && chunk.staleBytes > chunk.bytes.size() / 2) {
        chunk.Pack();
    }
    if (text.empty()) {
        return;
    }
    // Offsets are 32-bit: a chunk past 4 GiB could not be held in memory anyway.
    if (text.size() > kMaxChunkBytes - chunk.bytes.size()) {
        // Dropping stale bytes may make room under the 32-bit limit; if not, bad_alloc leaves the
        // field empty.
        chunk.Pack();
        if (text.size() > kMaxChunkBytes - chunk.bytes.size()) {
            throw std::bad_alloc();
        }
    }
    target = {static_cast<std::uint32_t>(chunk.bytes.size()),
              static_cast<std::uint32_t>(text.size())};
    chunk.bytes.append(text);
}

std::string_view CompactRows::Get(std::int32_t row, std::int32_t field) const {
    const Chunk& chunk = *chunks_[static_cast<std::size_t>(row / kRowsPerChunk)];
    const Field& found =
        chunk.fields[static_cast<std::size_t>((row % kRowsPerChunk) * fieldsPerRow_ + field)];
    return std::string_view(chunk.bytes).substr(found.offset, found.size);
}

void CompactRows::TakeAll(CompactRows& taken) {
    taken.fieldsPerRow_ = fieldsPerRow_;
    // The assignment frees taken's previous chunks; this list keeps fieldsPerRow_ and restarts at
    // row zero.
    taken.count_ = std::exchange(count_, 0);
    taken.chunks_ = std::exchange(chunks_, {});
}

void CompactRows::Chunk::Pack() {
    std::string packed;
    packed.reserve(bytes.size() - staleBytes);
    for (Field& field : fields) {
        const auto offset = static_cast<std::uint32_t>(packed.size());
        // Fields are copied in table order; an empty field gets the current end as its offset.
        packed.append(bytes, field.offset, field.size);
        field.offset = offset;
    }
    bytes = std::move(packed);
    staleBytes = 0;
}

}  // namespace kavuro

// The compact rows behind the window's store: fields read back whole across chunks, and
// rewritten fields neither lose their neighbours nor grow the buffers without end.
#include "window/compact_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace kavuro {
namespace {

std::string FieldText(std::int32_t row, std::int32_t field) {
    return std::to_string(row) + "/" + std::to_string(field) + std::string(row % 7, 'x');
}

TEST(CompactRowsTest, FieldsOfManyChunksReadBackWholeWhateverTheOrderOfWriting) {
    constexpr std::int32_t kRows = 3 * CompactRows::kRowsPerChunk + 5;
    CompactRows rows(3);  // a third field, as a later name and singer apart would be
    for (std::int32_t row = 0; row < kRows; ++row) {
        rows.Append();
        EXPECT_EQ(rows.Get(row, 1), "");
    }
    // Last field first, from the last row up: no field's bytes depend on the order.
    for (std::int32_t field = 2; field >= 0; --field) {
        for (std::int32_t row = kRows - 1; row >= 0; --row) {
            rows.Set(row, field, FieldText(row, field));
        }
    }
    ASSERT_EQ(rows.Count(), kRows);
    for (std::int32_t row = 0; row < kRows; ++row) {
        for (std::int32_t field = 0; field < 3; ++field) {
            ASSERT_EQ(rows.Get(row, field), FieldText(row, field)) << row << "," << field;
        }
    }
}

TEST(CompactRowsTest, ARewrittenFieldReadsItsLastTextAndStaleBytesArePackedAway) {
    CompactRows rows(2);
    rows.Append();
    rows.Append();
    rows.Set(1, 1, "neighbour");
    const std::string large(100'000, 'a');
    for (int round = 0; round < 200; ++round) {
        rows.Set(0, 0, large + std::to_string(round));
        rows.Set(0, 1, round % 2 == 0 ? "" : "odd");
    }
    EXPECT_EQ(rows.Get(0, 0), large + "199");
    EXPECT_EQ(rows.Get(0, 1), "odd");
    EXPECT_EQ(rows.Get(1, 1), "neighbour");
    EXPECT_EQ(rows.Get(1, 0), "");
    // Bytes with zeros in them are held as given.
    rows.Set(1, 0, std::string("a\0b", 3));
    EXPECT_EQ(rows.Get(1, 0), std::string("a\0b", 3));
}

TEST(CompactRowsTest, TakeAllLeavesAnEmptyListThatStartsAgain) {
    CompactRows rows(2);
    for (std::int32_t row = 0; row < CompactRows::kRowsPerChunk + 1; ++row) {
        rows.Append();
        rows.Set(row, 0, FieldText(row, 0));
    }
    CompactRows taken(2);
    rows.TakeAll(taken);
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_EQ(taken.Count(), CompactRows::kRowsPerChunk + 1);
    EXPECT_EQ(taken.Get(CompactRows::kRowsPerChunk, 0), FieldText(CompactRows::kRowsPerChunk, 0));
    rows.Append();
    rows.Set(0, 1, "again");
    EXPECT_EQ(rows.Get(0, 1), "again");
    EXPECT_EQ(rows.Get(0, 0), "");
}

}  // namespace
}  // namespace kavuro

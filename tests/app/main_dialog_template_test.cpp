// The product list's items travel as the initialisation data of template 102
// in the compiled-resource record format; decode it byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace {
// One decoded record: a 2-byte control id, a 2-byte message, a 4-byte length and then that many
// bytes of text.
struct Record {
    unsigned controlId;
    unsigned message;
    std::uint32_t length;
    std::string bytes;
};

// Reads `size` bytes as a little-endian number, so the bytes 0x03 0x04 give 0x0403.
unsigned Read(std::span<const std::byte> data, std::size_t at, int size) {
    unsigned value = 0;
    for (int i = 0; i < size; ++i) value |= std::to_integer<unsigned>(data[at + i]) << (8 * i);
    return value;
}

// Decodes records up to the terminating zero word; fails on anything left over.
std::vector<Record> Decode(std::span<const std::byte> data) {
    std::vector<Record> records;
    std::size_t at = 0;
    while (true) {
        if (at + 2 > data.size()) {
            ADD_FAILURE() << "data ends without its zero word";
            return records;
        }
        const unsigned controlId = Read(data, at, 2);
        // A zero control id is the terminating word and ends the loop before any header check.
        if (controlId == 0) break;
        if (at + 8 > data.size()) {
            ADD_FAILURE() << "truncated record header at " << at;
            return records;
        }
        Record record{controlId, Read(data, at + 2, 2), Read(data, at + 4, 4), {}};
        at += 8;
        // The length comes from the data, so it is checked against the remaining bytes before the
        // text is copied.
        if (at + record.length > data.size()) {
            ADD_FAILURE() << "record text runs past the data at " << at;
            return records;
        }
        for (std::uint32_t i = 0; i < record.length; ++i) record.bytes += static_cast<char>(data[at + i]);
        at += record.length;
        records.push_back(record);
    }
    // Only the two bytes of the zero word may remain after the last record.
    EXPECT_EQ(at + 2, data.size()) << "bytes after the zero word";
    return records;
}

TEST(MainDialogTemplateTest, ProductListDataHoldsElevenZeroTerminatedItemsPromptFirst) {
    const DialogTemplate* main = tarvel::FindDialogTemplate(102);
    ASSERT_NE(main, nullptr);
    const auto records = Decode(main->initData);
    ASSERT_EQ(records.size(), 11u);
    for (const Record& record : records) {
        EXPECT_EQ(record.controlId, 1010u);
        EXPECT_EQ(record.message, 0x0403u);
        ASSERT_GE(record.length, 1u);
        EXPECT_EQ(record.bytes.back(), '\0') << record.bytes;
        // Finding the first zero at the last position means the text holds no earlier zero byte.
        EXPECT_EQ(record.bytes.find('\0'), record.length - 1) << "the length counts the text and one zero";
    }
    // sizeof counts the literal's own terminator, so the expected string ends with the same zero
    // byte the record carries.
    EXPECT_EQ(records.front().bytes, std::string("選擇產品名稱", sizeof "選擇產品名稱"));
}
}  // namespace

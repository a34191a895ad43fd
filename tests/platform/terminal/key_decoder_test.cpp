// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/terminal/scan_codes.h"

namespace {

using terminal_test::Bytes;
using Codes = std::vector<uint8_t>;

struct Row {
  std::string sent;  // what the terminal sends
  Codes codes;       // make and break codes, key after key
};

class KeyDecoderTable : public ::testing::TestWithParam<Row> {};

TEST_P(KeyDecoderTable, DecodesWhatTheTerminalSends) {
  terminal::KeyDecoder decoder;
  EXPECT_EQ(Bytes(decoder.Decode(GetParam().sent)), GetParam().codes);
  EXPECT_FALSE(decoder.Pending());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    ::testing::Values(
        Row{"1", {0x02, 0x82}}, Row{"0", {0x0B, 0x8B}}, Row{"9", {0x0A, 0x8A}},
        Row{"a", {0x1E, 0x9E}}, Row{"m", {0x32, 0xB2}},
        Row{"Q", {0x2A, 0x10, 0x90, 0xAA}},  // Shift around the letter
        Row{"!", {0x2A, 0x02, 0x82, 0xAA}},  // shifted top-row key
        Row{"-", {0x0C, 0x8C}}, Row{"/", {0x35, 0xB5}}, Row{"\r", {0x1C, 0x9C}},
        Row{"\n", {0x1C, 0x9C}},
        Row{"\r\n", {0x1C, 0x9C}},  // one Enter, however the terminal ends it
        Row{"\r\r", {0x1C, 0x9C, 0x1C, 0x9C}}, Row{" ", {0x39, 0xB9}}, Row{"\x7f", {0x0E, 0x8E}},
        Row{"\b", {0x0E, 0x8E}}, Row{"\t", {0x0F, 0x8F}}, Row{"\x1bOp", {0x52, 0xD2}},
        Row{"\x1bOq", {0x4F, 0xCF}}, Row{"\x1bOr", {0x50, 0xD0}}, Row{"\x1bOs", {0x51, 0xD1}},
        Row{"\x1bOt", {0x4B, 0xCB}}, Row{"\x1bOu", {0x4C, 0xCC}}, Row{"\x1bOv", {0x4D, 0xCD}},
        Row{"\x1bOw", {0x47, 0xC7}}, Row{"\x1bOx", {0x48, 0xC8}}, Row{"\x1bOy", {0x49, 0xC9}},
        Row{"\x1bOM", {0xE0, 0x1C, 0xE0, 0x9C}},  // keypad Enter
        Row{"\x1bOn", {0x53, 0xD3}}, Row{"\x1bOk", {0x4E, 0xCE}},
        Row{"\x1b[A", {0xE0, 0x48, 0xE0, 0xC8}}, Row{"\x1bOB", {0xE0, 0x50, 0xE0, 0xD0}},
        Row{"\x1b[1;5C", {0xE0, 0x4D, 0xE0, 0xCD}},  // modifiers are not passed on
        Row{"\x1b[3~", {0xE0, 0x53, 0xE0, 0xD3}}, Row{"\x1b[6~", {0xE0, 0x51, 0xE0, 0xD1}},
        Row{"\x1b[99z7", {0x08, 0x88}},          // an unknown sequence is passed over whole
        Row{"\x1bx", {0x01, 0x81, 0x2D, 0xAD}},  // Esc, then the key (Alt-x)
        Row{"\x1b\x1bOq", {0x01, 0x81, 0x4F, 0xCF}},
        Row{"\x03\x1a\xc3\xa9", {}},  // control bytes and UTF-8 give nothing
        Row{"58\x1bOM37\r",
            {0x06, 0x86, 0x09, 0x89, 0xE0, 0x1C, 0xE0, 0x9C, 0x04, 0x84, 0x08, 0x88, 0x1C, 0x9C}}));

TEST(KeyDecoder, LoneEscWaitsForTheRestAndIsEscWhenNothingFollows) {
  terminal::KeyDecoder decoder;
  EXPECT_TRUE(decoder.Decode("5\x1b").size() == 1);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(Bytes(decoder.Flush()), (Codes{0x01, 0x81}));
  EXPECT_FALSE(decoder.Pending());
  EXPECT_TRUE(decoder.Flush().empty());
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsOneKey) {
  terminal::KeyDecoder decoder;
  EXPECT_TRUE(decoder.Decode("\x1b").empty());
  EXPECT_TRUE(decoder.Decode("O").empty());
  EXPECT_EQ(Bytes(decoder.Decode("p")), (Codes{0x52, 0xD2}));
  EXPECT_TRUE(decoder.Decode("\x1b[").empty());
  EXPECT_TRUE(decoder.Decode("2").empty());
  EXPECT_EQ(Bytes(decoder.Decode("~")), (Codes{0xE0, 0x52, 0xE0, 0xD2}));
}

TEST(KeyDecoder, CutOffSequenceFlushesAsEscAndPlainKeys) {
  terminal::KeyDecoder decoder;
  EXPECT_TRUE(decoder.Decode("\x1bO").empty());
  EXPECT_EQ(Bytes(decoder.Flush()), (Codes{0x01, 0x81, 0x2A, 0x18, 0x98, 0xAA}));
}

TEST(KeyDecoder, RunawaySequenceEndsAndLeavesTheDecoderUsable) {
  terminal::KeyDecoder decoder;
  decoder.Decode("\x1b[" + std::string(100, '1'));
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Bytes(decoder.Decode("a")), (Codes{0x1E, 0x9E}));
}

}  // namespace

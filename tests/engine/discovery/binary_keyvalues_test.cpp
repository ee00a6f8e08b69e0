#include "discovery/binary_keyvalues.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/binary_vdf.h"

namespace velkaro {
namespace {

using namespace std::string_literals;

// Short names for the entries, as Steam writes them.
std::string Map(const std::string& key) { return testing::VdfMap(key); }
std::string Text(const std::string& key, const std::string& value) { return testing::VdfText(key, value); }
std::string Int(const std::string& key, std::int32_t value) { return testing::VdfInt(key, value); }
std::string Little(std::uint64_t value, int bytes) { return testing::VdfLittle(value, bytes); }
const std::string& kEnd = testing::kVdfEnd;

// The tree as one line: key=text, key#number (as signed), key{...}, entries separated by ';'.
std::string Shape(const BinaryKeyValue& node) {
  std::string text;
  for (const BinaryKeyValue& child : node.children) {
    if (!text.empty()) text += ';';
    text += child.key;
    if (child.type == BinaryValueType::Map) {
      text += "{" + Shape(child) + "}";
    } else if (child.type == BinaryValueType::String) {
      text += "=" + child.text;
    } else {
      text += "#" + std::to_string(static_cast<std::int64_t>(child.number));
    }
  }
  return text;
}

struct BinaryReadCase {
  const char* name;
  std::string bytes;
  BinaryKeyValuesStatus status;
  std::size_t offset;
  std::string shape;  // what was read (before the fault, on a fault)
};

void PrintTo(const BinaryReadCase& c, std::ostream* os) { *os << c.name; }

std::vector<BinaryReadCase> BinaryReadCases() {
  const std::string shortcut = Map("shortcuts") + Map("0") + Int("appid", -1634956325) + Text("AppName", "Velkaro") +
                               Text("Exe", "\"/games/Velkaro/Velkaro.exe\"") + Text("StartDir", "\"/games/Velkaro/\"") +
                               Map("tags") + Text("0", "favorite") + kEnd + kEnd + kEnd + kEnd;
  return {
      {"empty", "", BinaryKeyValuesStatus::Read, 0, ""},
      {"only the end marker", kEnd, BinaryKeyValuesStatus::Read, 0, ""},
      {"a shortcut as Steam writes it", shortcut, BinaryKeyValuesStatus::Read, 0,
       "shortcuts{0{appid#-1634956325;AppName=Velkaro;Exe=\"/games/Velkaro/Velkaro.exe\";"
       "StartDir=\"/games/Velkaro/\";tags{0=favorite}}}"},
      {"empty key and value", Text("", "") + kEnd, BinaryKeyValuesStatus::Read, 0, "="},
      {"bytes beyond ASCII kept", Text("p", "/home/j\xC3\xBCrgen") + kEnd, BinaryKeyValuesStatus::Read, 0,
       "p=/home/j\xC3\xBCrgen"},
      {"the other fixed-size types",
       "\x03"s + "f" + '\0' + Little(0x3F800000, 4) + "\x04"s + "p" + '\0' + Little(7, 4) + "\x06"s + "c" + '\0' +
           Little(0x80FF0000, 4) + "\x07"s + "u" + '\0' + Little(0x0102030405060708, 8) + kEnd,
       BinaryKeyValuesStatus::Read, 0, "f#1065353216;p#7;c#2164195328;u#72623859790382856"},
      {"0x0B ends a map as 0x08 does", Map("m") + Text("a", "b") + "\x0B" + Text("c", "d") + "\x0B",
       BinaryKeyValuesStatus::Read, 0, "m{a=b};c=d"},
      {"bytes after the top level's end are not read", Text("a", "b") + kEnd + "\xFF\xFF garbage",
       BinaryKeyValuesStatus::Read, 0, "a=b"},
      {"the top level may end with the bytes", Text("a", "b"), BinaryKeyValuesStatus::Read, 0, "a=b"},
      {"cut off in a key", Text("a", "b") + "\x01" + "ke", BinaryKeyValuesStatus::Truncated, 8, "a=b"},
      {"cut off in a text value", Text("a", "b") + "\x01" + "k\0va"s, BinaryKeyValuesStatus::Truncated, 10, "a=b"},
      {"cut off in an integer", Text("a", "b") + "\x02" + "k\0\x01\x02"s, BinaryKeyValuesStatus::Truncated, 10, "a=b"},
      {"cut off in a 64-bit integer", "\x07"s + "u" + '\0' + Little(1, 7), BinaryKeyValuesStatus::Truncated, 10, ""},
      {"a nested map without its end", Map("m") + Text("a", "b"), BinaryKeyValuesStatus::Truncated, 8, "m{a=b}"},
      {"a wide string is not read", Text("a", "b") + "\x05" + "w\0\x01\x00x\x00"s + kEnd,
       BinaryKeyValuesStatus::UnknownType, 5, "a=b"},
      {"an unknown type byte inside a map", Map("m") + Text("a", "b") + "\x1F" + "k\0"s + kEnd + kEnd,
       BinaryKeyValuesStatus::UnknownType, 8, "m{a=b}"},
      {"text that is not binary KeyValues", "\"shortcuts\"\n{\n}\n", BinaryKeyValuesStatus::UnknownType, 0, ""},
  };
}

class ReadBinaryKeyValuesTest : public ::testing::TestWithParam<BinaryReadCase> {};

TEST_P(ReadBinaryKeyValuesTest, ReadsTheTreeOrNamesTheFaultAndItsOffset) {
  const BinaryReadCase& c = GetParam();
  const BinaryKeyValues kv = ReadBinaryKeyValues(c.bytes);
  EXPECT_EQ(kv.status, c.status);
  EXPECT_EQ(kv.offset, c.offset);
  EXPECT_EQ(Shape(kv.root), c.shape);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReadBinaryKeyValuesTest, ::testing::ValuesIn(BinaryReadCases()), [](const auto& info) {
  std::string name;
  for (const char ch : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

std::string BinaryNested(int maps) {
  std::string bytes;
  for (int i = 0; i < maps; ++i) bytes += Map("k");
  return bytes + Text("a", "b") + std::string(static_cast<std::size_t>(maps), '\x08');
}

TEST(ReadBinaryKeyValues, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
  EXPECT_EQ(ReadBinaryKeyValues(BinaryNested(kMaxKeyValuesDepth - 1)).status, BinaryKeyValuesStatus::Read);
  const BinaryKeyValues limit = ReadBinaryKeyValues(BinaryNested(kMaxKeyValuesDepth));
  EXPECT_EQ(limit.status, BinaryKeyValuesStatus::TooDeep);
  EXPECT_EQ(limit.offset, static_cast<std::size_t>(kMaxKeyValuesDepth - 1) * 3) << "the map that goes too deep";
  EXPECT_EQ(ReadBinaryKeyValues(BinaryNested(100000)).status, BinaryKeyValuesStatus::TooDeep);
}

TEST(ReadBinaryKeyValues, RefusesBytesBeyondTheLimitUnread) {
  std::string bytes = Text("a", "b");
  bytes.resize(kMaxBinaryKeyValuesSize, '\x08');
  EXPECT_EQ(ReadBinaryKeyValues(bytes).status, BinaryKeyValuesStatus::Read);
  bytes += '\x08';
  const BinaryKeyValues over = ReadBinaryKeyValues(bytes);
  EXPECT_EQ(over.status, BinaryKeyValuesStatus::TooLarge);
  EXPECT_TRUE(over.root.children.empty());
}

TEST(BinaryKeyValue, FindsChildrenWithoutRegardToCaseAndTextOnlyInStrings) {
  const BinaryKeyValues kv =
      ReadBinaryKeyValues(Map("0") + Int("exe", 5) + Map("Exe") + kEnd + Text("EXE", "\"/a/b.exe\"") + kEnd + kEnd);
  ASSERT_EQ(kv.status, BinaryKeyValuesStatus::Read);
  const BinaryKeyValue* shortcut = kv.root.Find("0");
  ASSERT_NE(shortcut, nullptr);
  const BinaryKeyValue* first = shortcut->Find("Exe");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, BinaryValueType::Int32);  // the first one, whatever its type
  ASSERT_NE(shortcut->Text("exe"), nullptr);
  EXPECT_EQ(*shortcut->Text("exe"), "\"/a/b.exe\"");  // the first that is a string
  EXPECT_EQ(shortcut->Text("StartDir"), nullptr);
  EXPECT_EQ(kv.root.Find("1"), nullptr);
}

}  // namespace
}  // namespace velkaro

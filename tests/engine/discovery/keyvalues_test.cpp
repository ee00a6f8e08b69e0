/*
 * Checks the KeyValues reader from raw text to finished tree. A table gives each text together
 * with the status, line and tree it must produce, and each row runs as its own test. Shape
 * flattens the parsed tree to one string, so a row can state the whole result, including what was
 * read before a fault. Two further tests build on the same reader: one probes the nesting limit
 * with generated text, the other looks up children and values in a parsed tree.
 */
#include "discovery/keyvalues.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace velkaro {
namespace {

// The tree as one line: key=value, key{...}, entries separated by ';'.
std::string Shape(const KeyValue& node) {
  std::string text;
  for (const KeyValue& child : node.children) {
    if (!text.empty()) text += ';';
    text += child.key;
    // The block flag picks the form, not the presence of children: an empty block prints as x{}
    // and a key with an empty value as x=, so the two cannot be confused.
    text += child.block ? "{" + Shape(child) + "}" : "=" + child.value;
  }
  return text;
}

struct ReadCase {
  const char* name;
  // A std::string rather than a C string, because one row holds a NUL byte in the middle.
  std::string text;
  KeyValuesStatus status;
  int line;
  std::string shape;  // what was read (before the fault, on a fault)
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

std::vector<ReadCase> ReadCases() {
  // The last row passes explicit lengths because a C string would stop at its NUL. Its text is 8
  // bytes up to the newline plus 4 more, 12 in all; the shape is "a=b;" (4), three key bytes and
  // "{}" (2), 9 in all. The control bytes thus count as a bare key.
  return {
      {"empty", "", KeyValuesStatus::Read, 0, ""},
      {"quoted pair", R"("a" "b")", KeyValuesStatus::Read, 0, "a=b"},
      {"bare tokens", "a b\nc 12", KeyValuesStatus::Read, 0, "a=b;c=12"},
      {"nested blocks", "\"x\"\n{\n \"y\" { \"z\" \"1\" }\n \"w\" \"2\"\n}\n", KeyValuesStatus::Read, 0,
       "x{y{z=1};w=2}"},
      {"block brace on the key's line", "x{y 1}", KeyValuesStatus::Read, 0, "x{y=1}"},
      {"escapes", R"("p" "C:\\Games\\Velkaro \"2\"\tx\ny")", KeyValuesStatus::Read, 0,
       "p=C:\\Games\\Velkaro \"2\"\tx\ny"},
      {"a backslash that escapes nothing stays", R"("p" "D:\SteamLibrary")", KeyValuesStatus::Read, 0,
       "p=D:\\SteamLibrary"},
      {"comments anywhere", "// head\n\"a\" // after a key\n\"b\" // after a value\n// tail", KeyValuesStatus::Read, 0,
       "a=b"},
      {"comment marks inside quotes are text", R"("url" "http://x//y")", KeyValuesStatus::Read, 0, "url=http://x//y"},
      {"CRLF line ends", "\"a\"\r\n{\r\n\t\"b\"\t\t\"c\"\r\n}\r\n", KeyValuesStatus::Read, 0, "a{b=c}"},
      {"byte-order mark", "\xEF\xBB\xBF\"a\" \"b\"", KeyValuesStatus::Read, 0, "a=b"},
      {"conditions skipped", "\"a\" \"b\" [$WIN32]\n\"c\" \"d\" [!$LINUX]", KeyValuesStatus::Read, 0, "a=b;c=d"},
      {"empty strings", R"("" "")", KeyValuesStatus::Read, 0, "="},
      {"UTF-8 kept as bytes", "\"p\" \"/home/j\xC3\xBCrgen\"", KeyValuesStatus::Read, 0, "p=/home/j\xC3\xBCrgen"},
      {"unterminated quote", "\"a\" \"b\"\n\"c\" \"d", KeyValuesStatus::UnterminatedText, 2, "a=b"},
      {"unclosed block", "\"a\"\n{\n\"b\" \"c\"\n", KeyValuesStatus::UnclosedBlock, 4, "a{b=c}"},
      {"stray close", "\"a\" \"b\"\n}\n", KeyValuesStatus::StrayClose, 2, "a=b"},
      {"key without a value at the end", "\"a\" \"b\"\n\"c\"", KeyValuesStatus::MissingValue, 2, "a=b"},
      {"key without a value before a close", "x\n{\n\"c\"\n}", KeyValuesStatus::MissingValue, 3, "x{}"},
      {"block without a key", "{ \"a\" \"b\" }", KeyValuesStatus::MissingValue, 1, ""},
      {"binary garbage", std::string("\"a\" \"b\"\n\0\x01\x02{", 12), KeyValuesStatus::UnclosedBlock, 2,
       std::string("a=b;\0\x01\x02{}", 9)},
  };
}

class ReadKeyValuesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadKeyValuesTest, ReadsTheTreeOrNamesTheFaultAndItsLine) {
  const ReadCase& c = GetParam();
  const KeyValues kv = ReadKeyValues(c.text);
  EXPECT_EQ(kv.status, c.status);
  EXPECT_EQ(kv.line, c.line);
  EXPECT_EQ(Shape(kv.root), c.shape);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadKeyValuesTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in these names and
                           // refuses duplicates, so row names must still differ once every other
                           // character has become an underscore.
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// Nested(2) gives "k{k{a b}}".
std::string Nested(int blocks) {
  std::string text;
  for (int i = 0; i < blocks; ++i) text += "k{";
  return text + "a b" + std::string(static_cast<std::size_t>(blocks), '}');
}

TEST(ReadKeyValues, RefusesNestingBeyondTheLimitWithoutExhaustingTheStack) {
  // The two calls pin the limit from both sides: one block fewer than the constant is read,
  // exactly that many are refused.
  const KeyValues within = ReadKeyValues(Nested(kMaxKeyValuesDepth - 1));
  EXPECT_EQ(within.status, KeyValuesStatus::Read);
  EXPECT_EQ(ReadKeyValues(Nested(kMaxKeyValuesDepth)).status, KeyValuesStatus::TooDeep);

  const KeyValues deep = ReadKeyValues(Nested(100000));
  EXPECT_EQ(deep.status, KeyValuesStatus::TooDeep);
  EXPECT_EQ(deep.line, 1);
}

TEST(KeyValue, FindsChildrenWithoutRegardToCaseAndTextOnlyInTextValues) {
  // Two keys differ only in case, the first a block and the second text, so Find and Text must
  // pick different entries for the same name.
  const KeyValues kv = ReadKeyValues("LibraryFolders { path { x y } PATH \"/games\" }");
  ASSERT_EQ(kv.status, KeyValuesStatus::Read);
  const KeyValue* folders = kv.root.Find("libraryfolders");
  ASSERT_NE(folders, nullptr);
  EXPECT_TRUE(folders->Find("Path")->block);  // the first one, a block
  ASSERT_NE(folders->Text("path"), nullptr);
  EXPECT_EQ(*folders->Text("path"), "/games");  // the first that holds text
  EXPECT_EQ(folders->Find("apps"), nullptr);
  // x exists, but one level down inside the path block; a lookup covers direct children and does
  // not descend.
  EXPECT_EQ(folders->Text("x"), nullptr);
}

}  // namespace
}  // namespace velkaro

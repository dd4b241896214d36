// Documents as code outside the engine's readers holds them: parsed, copied, printed, quoted.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/json_document.h"

namespace {

using engine::JsonDocument;

TEST(JsonDocument, ParsesOrSaysWhyNamingTheText) {
  std::string error;
  auto doc = JsonDocument::parse(R"({"b": [1, 2.5, "x"], "a": null})", "level.json", error);
  ASSERT_TRUE(doc) << error;
  // Keys come out sorted and without spaces: b was written first, yet a leads.
  EXPECT_EQ(doc->dump(), R"({"a":null,"b":[1,2.5,"x"]})");
  for (const char* bad : {"", "{", R"({"a": })", "[1, 2", "1e999", "{\"a\": 1} trailing"}) {
    // Cleared each round so that a message left by the previous text cannot satisfy the prefix
    // check below.
    error.clear();
    EXPECT_FALSE(JsonDocument::parse(bad, "level.json", error)) << bad;
    EXPECT_EQ(error.rfind("level.json: not valid JSON (", 0), 0u) << bad << ": " << error;
  }
}

// Copying and printing a value recurse once a level: the nesting is bounded when parsing.
// Brackets inside strings, escaped quotes among them, do not nest.
TEST(JsonDocument, RefusesValuesNestedDeeperThanTheLimit) {
  const int limit = JsonDocument::kMaxDepth;
  const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
  std::string error;
  EXPECT_TRUE(JsonDocument::parse(nested(limit), "deep.json", error)) << error;
  EXPECT_FALSE(JsonDocument::parse(nested(limit + 1), "deep.json", error));
  EXPECT_EQ(error, "deep.json: not valid JSON (values nested more than 512 deep)");
  EXPECT_FALSE(JsonDocument::parse(std::string(200000, '{'), "deep.json", error));
  const std::string brackets_in_strings = R"(["\"[[[[", ")" + std::string(5000, '{') + R"("])";
  EXPECT_TRUE(JsonDocument::parse(brackets_in_strings, "deep.json", error)) << error;
}

TEST(JsonDocument, CopiesAreIndependentAndAMovedOneReadsAsNull) {
  JsonDocument key = JsonDocument::string("mesh:tank_hull");
  JsonDocument copy = key;
  EXPECT_EQ(copy.dump(), "\"mesh:tank_hull\"");
  JsonDocument moved = std::move(key);
  EXPECT_EQ(moved.dump(), "\"mesh:tank_hull\"");
  EXPECT_EQ(key.dump(), "null");  // NOLINT(bugprone-use-after-move): a moved document stays usable
  key = copy;
  EXPECT_EQ(key.dump(), "\"mesh:tank_hull\"");
  EXPECT_EQ(JsonDocument().dump(), "null");
}

TEST(JsonDocument, QuotesAnyTextIntoAString) {
  EXPECT_EQ(JsonDocument::quote("Hills"), "\"Hills\"");
  EXPECT_EQ(JsonDocument::quote("say \"hi\"\\\n\t"), R"("say \"hi\"\\\n\t")");
  // The length is given because a plain literal would end at the zero byte; quote must carry on
  // past it and escape it.
  EXPECT_EQ(JsonDocument::quote(std::string("a\0b", 3)), R"("a\u0000b")");
  EXPECT_EQ(JsonDocument::quote("\xC3\xA9t\xC3\xA9"), "\"\xC3\xA9t\xC3\xA9\"");
  // Bytes that are not UTF-8 become replacement characters rather than broken JSON.
  EXPECT_EQ(JsonDocument::quote("a\xFF"), "\"a\xEF\xBF\xBD\"");
  std::string error;
  // The text holds a quote and brackets that, left unescaped, would end the string and open a
  // second array. Wrapped in one pair of brackets, it must parse back as a single array with one
  // string.
  auto back = JsonDocument::parse("[" + JsonDocument::quote("x\"],[") + "]", "quoted", error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->dump(), R"(["x\"],["])");
}

}  // namespace

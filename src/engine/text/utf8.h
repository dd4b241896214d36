// UTF-8 helpers shared by fonts, text layout and text entry: decoding with U+FFFD for
// broken sequences, encoding, and code-point counting and slicing.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// What stands for a broken sequence or a value that is not a Unicode scalar.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes UTF-8; invalid sequences give U+FFFD.
std::u32string decode_utf8(std::string_view utf8);
// Encodes code points; values that are not Unicode scalars become U+FFFD.
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace engine

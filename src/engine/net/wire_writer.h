// Writes the binary form of network messages: variable-length integers, fixed-size
// numbers (little-endian), strings, colours, vectors and rotations. Growing buffer,
// reusable between messages (clear() keeps the memory).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine::net {

class WireWriter {
 public:
  // The longest string and the longest array the wire carries; longer ones are refused
  // by the writer (write_* returns false) as they would be by every reader.
  static constexpr std::size_t kMaxStringBytes = 0xFFFF;
  static constexpr std::size_t kMaxArrayCount = 0xFFFF;

  void clear() { bytes_.clear(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

  void write_u8(std::uint8_t v) { bytes_.push_back(v); }
  void write_bool(bool v) { bytes_.push_back(v ? 1 : 0); }
  void write_u16(std::uint16_t v);
  void write_u32(std::uint32_t v);
  // Seven bits a byte, low bits first; the top bit says another byte follows (1 to 5 bytes).
  void write_packed_u32(std::uint32_t v);
  // A signed value travels as its 32-bit two's-complement pattern (-1 is 4294967295).
  void write_packed_i32(std::int32_t v) { write_packed_u32(static_cast<std::uint32_t>(v)); }
  void write_f32(float v);
  void write_f64(double v);
  // Byte length as a packed integer, then the UTF-8 bytes.
  bool write_string(std::string_view s);
  void write_vec2(Vec2 v);
  void write_vec3(Vec3 v);
  void write_quat(Quat q);  // x, y, z, w
  void write_color(Color c);  // red, green, blue, alpha
  void write_bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace engine::net

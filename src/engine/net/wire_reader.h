// Reads what WireWriter wrote, from bytes that came from another machine: every read is
// bounded by what is left, and the first read that does not fit (past the end, an
// over-long integer, a string longer than the message, a non-finite number) makes the
// reader fail for good, so a caller checks ok() once after reading a whole message.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/math/color.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine::net {

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
  bool at_end() const { return remaining() == 0; }
  // Marks the message as malformed (a value that decodes but makes no sense).
  void fail() { ok_ = false; }

  // Each returns false (and a zero value) once the reader has failed.
  bool read_u8(std::uint8_t& v);
  bool read_bool(bool& v);  // 0 or 1; any other byte is malformed
  bool read_u16(std::uint16_t& v);
  bool read_u32(std::uint32_t& v);
  bool read_packed_u32(std::uint32_t& v);
  bool read_packed_i32(std::int32_t& v);
  bool read_f32(float& v);  // finite numbers only
  bool read_f64(double& v);
  bool read_string(std::string& s);
  bool read_vec2(Vec2& v);
  bool read_vec3(Vec3& v);
  bool read_quat(Quat& q);
  bool read_color(Color& c);
  // An array's element count: refused when the message cannot hold that many elements
  // of at least `min_element_bytes` each, so a forged count never allocates.
  bool read_count(std::uint16_t& count, std::size_t min_element_bytes = 1);

 private:
  bool take(std::size_t n, const std::uint8_t*& at);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace engine::net

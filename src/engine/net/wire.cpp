/*
 * Turns numbers, strings and small math types into bytes and back. Writes append to one growing
 * buffer, wider types being built from the u16, u32 and packed integers. Reads all go through
 * take(), the one place that moves the position; it tests ok_ first, so nothing is consumed after
 * a failure. The bytes carry no type or field marks, so a reader must ask for the same types in
 * the same order as the writer wrote them.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"

namespace engine::net {

// ---- writing ------------------------------------------------------------------------

void WireWriter::write_u16(std::uint16_t v) {
  bytes_.push_back(std::uint8_t(v));
  bytes_.push_back(std::uint8_t(v >> 8));
}

void WireWriter::write_u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i)));
}

// The cast keeps the low eight bits, whose top bit is then the "more follows" mark. 300 goes out
// as AC 02: AC is its low seven bits (2C) with the mark, 02 is 300 >> 7. Zero still takes one
// byte.
void WireWriter::write_packed_u32(std::uint32_t v) {
  while (v >= 0x80) {
    bytes_.push_back(std::uint8_t(v | 0x80));
    v >>= 7;
  }
  bytes_.push_back(std::uint8_t(v));
}

void WireWriter::write_f32(float v) { write_u32(std::bit_cast<std::uint32_t>(v)); }

void WireWriter::write_f64(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  write_u32(std::uint32_t(bits));
  write_u32(std::uint32_t(bits >> 32));
}

bool WireWriter::write_string(std::string_view s) {
  // Checked before anything is appended, so a refused string leaves the buffer as it was.
  if (s.size() > kMaxStringBytes) return false;
  write_packed_u32(std::uint32_t(s.size()));
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  return true;
}

void WireWriter::write_vec2(Vec2 v) {
  write_f32(v.x);
  write_f32(v.y);
}

void WireWriter::write_vec3(Vec3 v) {
  write_f32(v.x);
  write_f32(v.y);
  write_f32(v.z);
}

void WireWriter::write_quat(Quat q) {
  write_f32(q.x);
  write_f32(q.y);
  write_f32(q.z);
  write_f32(q.w);
}

void WireWriter::write_color(Color c) {
  write_f32(c.r);
  write_f32(c.g);
  write_f32(c.b);
  write_f32(c.a);
}

// ---- reading ------------------------------------------------------------------------

bool WireReader::take(std::size_t n, const std::uint8_t*& at) {
  // pos_ never passes the size, so this subtraction cannot wrap, as pos_ + n could for a huge n.
  if (!ok_ || bytes_.size() - pos_ < n) {
    ok_ = false;
    return false;
  }
  at = bytes_.data() + pos_;
  pos_ += n;
  return true;
}

bool WireReader::read_u8(std::uint8_t& v) {
  const std::uint8_t* at = nullptr;
  v = take(1, at) ? at[0] : 0;
  return ok_;
}

bool WireReader::read_bool(bool& v) {
  std::uint8_t b = 0;
  v = false;
  if (!read_u8(b)) return false;
  if (b > 1) return ok_ = false;
  v = b == 1;
  return true;
}

bool WireReader::read_u16(std::uint16_t& v) {
  const std::uint8_t* at = nullptr;
  v = take(2, at) ? std::uint16_t(at[0] | (at[1] << 8)) : 0;
  return ok_;
}

bool WireReader::read_u32(std::uint32_t& v) {
  const std::uint8_t* at = nullptr;
  v = 0;
  if (!take(4, at)) return false;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(at[i]) << (8 * i);
  return true;
}

// Four bytes give 28 bits and the fifth the last four. AC 02 reads as 2C (44) plus 2 << 7 (256),
// which is 300.
bool WireReader::read_packed_u32(std::uint32_t& v) {
  v = 0;
  for (int i = 0; i < 5; ++i) {
    std::uint8_t b = 0;
    if (!read_u8(b)) return false;
    // The fifth byte holds the top four bits only.
    if (i == 4 && b > 0x0F) return ok_ = false;
    v |= std::uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return ok_ = false;
}

// A negative value has its top bit set, so it takes five bytes: -1 arrives as FF FF FF FF 0F.
bool WireReader::read_packed_i32(std::int32_t& v) {
  std::uint32_t u = 0;
  const bool good = read_packed_u32(u);
  v = static_cast<std::int32_t>(u);
  return good;
}

bool WireReader::read_f32(float& v) {
  std::uint32_t bits = 0;
  v = 0;
  if (!read_u32(bits)) return false;
  const float f = std::bit_cast<float>(bits);
  // v is still 0 here, so a NaN or an infinity never reaches the caller's variable.
  if (!std::isfinite(f)) return ok_ = false;
  v = f;
  return true;
}

bool WireReader::read_f64(double& v) {
  std::uint32_t lo = 0, hi = 0;
  v = 0;
  if (!read_u32(lo) || !read_u32(hi)) return false;
  const double d = std::bit_cast<double>(std::uint64_t(lo) | (std::uint64_t(hi) << 32));
  if (!std::isfinite(d)) return ok_ = false;
  v = d;
  return true;
}

bool WireReader::read_string(std::string& s) {
  s.clear();
  std::uint32_t length = 0;
  if (!read_packed_u32(length)) return false;
  const std::uint8_t* at = nullptr;
  if (length > WireWriter::kMaxStringBytes || !take(length, at)) return ok_ = false;
  s.assign(reinterpret_cast<const char*>(at), length);
  return true;
}

bool WireReader::read_vec2(Vec2& v) { return read_f32(v.x) && read_f32(v.y); }
bool WireReader::read_vec3(Vec3& v) { return read_f32(v.x) && read_f32(v.y) && read_f32(v.z); }
// && runs left to right, which keeps the wire order x, y, z, w.
bool WireReader::read_quat(Quat& q) { return read_f32(q.x) && read_f32(q.y) && read_f32(q.z) && read_f32(q.w); }
bool WireReader::read_color(Color& c) { return read_f32(c.r) && read_f32(c.g) && read_f32(c.b) && read_f32(c.a); }

bool WireReader::read_count(std::uint16_t& count, std::size_t min_element_bytes) {
  if (!read_u16(count)) return false;
  // remaining() is taken after the count's own two bytes. A count of 1000 with elements of at
  // least 12 bytes needs 12000 bytes, so it is refused when 500 are left. The max() keeps a
  // minimum of 0 from switching the check off.
  if (std::size_t(count) * std::max<std::size_t>(min_element_bytes, 1) > remaining()) {
    count = 0;
    return ok_ = false;
  }
  return true;
}

}  // namespace engine::net

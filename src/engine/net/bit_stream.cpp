/*
 * Packs values into bytes bit by bit, highest bit first, and reads them back in the same order.
 * The stream holds no types or lengths, so the reader must repeat the writer's sequence of calls
 * with the same bit counts and the same k.
 */
#include "engine/net/bit_stream.h"

namespace engine::net {
namespace {

// Interleaves signs so small magnitudes stay small: 0, -1, 1, -2 become 0, 1, 2, 3.
std::uint32_t zigzag(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
std::int32_t unzigzag(std::uint32_t u) {
  return static_cast<std::int32_t>(u >> 1) ^ -static_cast<std::int32_t>(u & 1);
}

}  // namespace

void BitWriter::write_bits(std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    // A new zero byte is added only at a byte boundary, so just the 1 bits need setting.
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= std::uint8_t(0x80u >> (bits_ % 8));
    ++bits_;
  }
}

void BitWriter::write_unsigned(std::uint32_t value, int k) {
  // value + 2^k in binary, led by as many zeros as it has bits beyond k+1.
  const std::uint64_t v = std::uint64_t(value) + (std::uint64_t(1) << k);
  // Ends as the index of v's top bit. With k 0, value 5 gives v = 6 (110) and length 2, so 00110
  // is written.
  int length = 0;
  while ((v >> length) > 1) ++length;
  for (int i = 0; i < length - k; ++i) write_bit(false);
  for (int i = length; i >= 0; --i) write_bit((v >> i) & 1u);
}

void BitWriter::write_signed(std::int32_t value, int k) { write_unsigned(zigzag(value), k); }

void BitWriter::write_bytes(std::span<const std::uint8_t> data) {
  for (std::uint8_t b : data) write_bits(b, 8);
}

bool BitReader::at_end() const {
  if (!ok_) return false;
  const std::size_t left = bytes_.size() * 8 - pos_;
  // A whole byte left over means unread data, even if it is zero.
  if (left >= 8) return false;
  for (std::size_t p = pos_; p < bytes_.size() * 8; ++p)
    if ((bytes_[p / 8] >> (7 - p % 8)) & 1u) return false;
  return true;
}

bool BitReader::read_bits(std::uint32_t& value, int count) {
  value = 0;
  // A refused read leaves the position where it was and value at 0.
  if (!ok_ || count < 0 || count > 32 || bits_left() < std::size_t(count)) return ok_ = false;
  for (int i = 0; i < count; ++i, ++pos_) value = (value << 1) | ((bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
  return true;
}

bool BitReader::read_bit(bool& b) {
  std::uint32_t v = 0;
  b = read_bits(v, 1) && v;
  return ok_;
}

bool BitReader::read_unsigned(std::uint32_t& value, int k) {
  value = 0;
  int zeros = 0;
  // The loop also consumes the leading 1, which is put back below: 00110 gives two zeros, rest 2,
  // and (4 | 2) - 1 = 5.
  for (bool bit = false; read_bit(bit) && !bit;)
    if (++zeros + k > 32) return ok_ = false;  // no 32-bit value needs more
  if (!ok_) return false;
  std::uint32_t rest = 0;
  if (!read_bits(rest, zeros + k)) return false;
  const std::uint64_t v = ((std::uint64_t(1) << (zeros + k)) | rest) - (std::uint64_t(1) << k);
  // With 32 bits after the leading 1, v can pass the 32-bit limit: for k 0, rest 0 is the largest
  // value that fits and rest 1 fails.
  if (v > 0xFFFFFFFFull) return ok_ = false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

bool BitReader::read_signed(std::int32_t& value, int k) {
  std::uint32_t u = 0;
  value = 0;
  if (!read_unsigned(u, k)) return false;
  value = unzigzag(u);
  return true;
}

bool BitReader::read_bytes(std::size_t count, std::vector<std::uint8_t>& out) {
  out.clear();
  // Checked before reserving, so a count larger than the data can't cause a huge allocation.
  if (bits_left() < count * 8) return ok_ = false;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t b = 0;
    read_bits(b, 8);
    out.push_back(std::uint8_t(b));
  }
  return ok_;
}

}  // namespace engine::net

// Bit-level writing and reading for snapshots, where most values are small differences from
// what the receiver already has: a field costs the bits it needs, not whole bytes. Numbers go
// as Exp-Golomb codes (small values short, any 32-bit value possible), signed ones zigzagged
// first. The reader is bounded like the byte reader: the first read that does not fit (past
// the end, a code longer than 32 bits) fails it for good; check ok() once per message.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace engine::net {

class BitWriter {
 public:
  void clear() {
    bytes_.clear();
    bits_ = 0;
  }
  // The bytes so far (the last one padded with zero bits).
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t bit_count() const { return bits_; }

  void write_bits(std::uint32_t value, int count);  // the low `count` bits, 0 to 32
  void write_bit(bool b) { write_bits(b ? 1 : 0, 1); }
  // Exp-Golomb of order `k`: values below 2^k take k+1 bits, each doubling one bit more.
  void write_unsigned(std::uint32_t value, int k = 0);
  void write_signed(std::int32_t value, int k = 0);
  void write_bytes(std::span<const std::uint8_t> data);

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  std::size_t bits_left() const { return ok_ ? bytes_.size() * 8 - pos_ : 0; }
  // Whether only padding is left (fewer than eight bits, all zero).
  bool at_end() const;

  bool read_bits(std::uint32_t& value, int count);
  bool read_bit(bool& b);
  bool read_unsigned(std::uint32_t& value, int k = 0);
  bool read_signed(std::int32_t& value, int k = 0);
  bool read_bytes(std::size_t count, std::vector<std::uint8_t>& out);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;  // in bits
  bool ok_ = true;
};

}  // namespace engine::net

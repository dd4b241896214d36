// Requests allowed per address: a bucket of `burst` requests for each address that refills at
// `per_second`. The table forgets addresses whose bucket is full again, so it stays small
// however many addresses knock.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace online {

class RateLimiter {
 public:
  RateLimiter(double per_second, double burst) : per_second_(per_second), burst_(burst) {}
  // Takes one request from the address's bucket; false when it is empty.
  bool allow(std::uint32_t address, double now);
  std::size_t tracked() const { return buckets_.size(); }

 private:
  struct Bucket {
    double tokens = 0;
    double at = 0;
  };
  void forget_full(double now);

  double per_second_;
  double burst_;
  std::unordered_map<std::uint32_t, Bucket> buckets_;
  double last_sweep_ = 0;
};

}  // namespace online

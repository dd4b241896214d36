/*
 * Implements scalar and vector helpers, number formatting, quaternions, colours, Hermite curves,
 * random numbers and 4x4 matrices. Nearly all of it is plain computation on its arguments; the
 * lasting state is in the Random generators and in the thread's current set of random streams,
 * from which both the shared generator and from_clock draw. Euler angles are composed and
 * extracted in one fixed order, so the two conversions must change together. Several functions
 * answer degenerate input, such as a singular matrix or an empty curve, with a neutral value.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/math/color.h"
#include "engine/math/curve.h"
#include "engine/math/mat4.h"
#include "engine/math/quat.h"
#include "engine/math/random.h"
#include "engine/math/rect.h"
#include "engine/math/vec.h"

namespace engine {

// ---- scalars and vectors ---------------------------------------------------

float move_towards(float current, float target, float max_delta) {
  // Landing on the target itself stops overshoot: from 0 towards 10 by 3 gives 3, 6, 9, 10. A
  // negative step moves away from the target.
  if (std::fabs(target - current) <= max_delta) return target;
  return current + (target > current ? max_delta : -max_delta);
}

float wrap_degrees(float degrees) {
  // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 below.
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r = 0.0f;  // fmod of a tiny negative can round up to 360
  return r;
}

float Vec3::angle(Vec3 from, Vec3 to) {
  // Multiplied in double, since the product of two tiny squared lengths could underflow to zero in
  // float.
  const double denom = std::sqrt(double(from.sqr_length()) * double(to.sqr_length()));
  if (denom < 1e-15) return 0.0f;
  // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
  const double d = std::clamp(double(dot(from, to)) / denom, -1.0, 1.0);
  return float(std::acos(d) * 180.0 / 3.14159265358979323846);
}

Vec3 Vec3::move_towards(Vec3 current, Vec3 target, float max_delta) {
  const Vec3 delta = target - current;
  const float dist = delta.length();
  // The zero test matters when max_delta is negative: without it, equal points would divide by
  // zero.
  if (dist <= max_delta || dist == 0.0f) return target;
  return current + delta / dist * max_delta;
}

Vec3 Vec3::project_on_plane(Vec3 v, Vec3 normal) {
  // Dividing by the squared length lets the normal have any length. For v = (3, 4, 0) and normal
  // (0, 2, 0), 8 / 4 = 2 normals are removed, leaving (3, 0, 0). A near-zero normal defines no
  // plane, so v comes back unchanged.
  const float n2 = normal.sqr_length();
  if (n2 < 1e-12f) return v;
  return v - normal * (dot(v, normal) / n2);
}

// Tries one significant digit, then two, and so on until the text reads back as the same value,
// then lays those digits out as plain or scientific notation, whichever is shorter. With `single`,
// v must be a float widened to double.
std::string shortest_decimal(double v, bool single) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // 9 significant digits are enough to restore any float and 17 any double, so the loop ends with
  // a faithful text.
  const int max_digits = single ? 9 : 17;
  char sci[64];
  for (int digits = 1; digits <= max_digits; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
    const double back = std::strtod(sci, nullptr);
    // For a float, the parsed value is narrowed before comparing: 0.1f matches at one digit, while
    // compared as a double it would need many more.
    if ((single ? double(float(back)) == v : back == v) || digits == max_digits) break;
  }
  // sci is "[-]d.ddde[+-]XX": sign, digits and exponent.
  std::string text(sci);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t e = text.find('e');
  std::string digits = text.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::atoi(text.c_str() + e + 1);
  const int n = int(digits.size());
  // The exponent gets at least two digits, as printf and to_chars write it. 0.00001 gives "1e-05",
  // which beats the longer "0.00001"; 1500 gives "1.5e+03", which loses to "1500".
  const std::string scientific = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" +
                                 (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
                                 std::to_string(std::abs(exponent));
  std::string plain;
  // The largest double has 309 digits before the point, so a whole number fits.
  char whole[400];
  // A whole number is written with its exact digits, not the shortest ones padded with zeros.
  if (exponent >= n - 1) plain = (std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v)), whole);
  else if (exponent >= 0) plain = digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
  else plain = "0." + std::string(size_t(-exponent - 1), '0') + digits;
  // A tie in length goes to the plain form.
  return (negative ? "-" : "") + (plain.size() <= scientific.size() ? plain : scientific);
}

#ifdef __cpp_lib_to_chars
// to_chars without a precision gives the shortest text that restores the same value. It writes no
// terminating zero, so the end comes from res.ptr.
std::string format_float(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string format_double(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}
#else
// The browser build's standard library has no floating-point to_chars.
std::string format_float(float v) { return shortest_decimal(v, true); }
std::string format_double(double v) { return shortest_decimal(v, false); }
#endif

std::string to_string(Vec2 v) { return "(" + format_float(v.x) + ", " + format_float(v.y) + ")"; }
std::string to_string(Vec3 v) {
  return "(" + format_float(v.x) + ", " + format_float(v.y) + ", " + format_float(v.z) + ")";
}

// ---- quaternions -----------------------------------------------------------

Quat Quat::angle_axis(float degrees, Vec3 axis) {
  // A quaternion acts on a vector from both sides, so it stores half the angle: 90 degrees about
  // (0, 1, 0) gives (0, 0.707, 0, 0.707).
  const Vec3 n = axis.normalized();
  const float half = degrees * kDeg2Rad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::euler(float pitch, float yaw, float roll) {
  // z first, then x, then y: q = qy * qx * qz.
  return angle_axis(yaw, Vec3::up()) * angle_axis(pitch, Vec3::right()) * angle_axis(roll, Vec3::forward());
}

Vec3 Quat::operator*(Vec3 v) const {
  // Equals q * v * conjugate(q) expanded into two cross products. The shortcut holds only for a
  // unit quaternion.
  const Vec3 u{x, y, z};
  const Vec3 t = Vec3::cross(u, v) * 2.0f;
  return v + t * w + Vec3::cross(u, t);
}

Quat Quat::normalized() const {
  const float len = std::sqrt(x * x + y * y + z * z + w * w);
  // Zero length, infinity and NaN all end here, so callers get a usable rotation instead of a
  // division by zero.
  if (len < 1e-12f || !std::isfinite(len)) return identity();
  return {x / len, y / len, z / len, w / len};
}

bool Quat::is_finite() const {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

namespace {
// Recovers a quaternion from three perpendicular unit axes. Each branch takes the root of a
// different component, chosen so that the divisor s stays well away from zero. Identity has trace
// 3, so s = 4 and w = 1; a half turn about z has trace -1 and takes the last branch, where s = 4
// and z = 1.
Quat from_basis(Vec3 r, Vec3 u, Vec3 f) {
  // Columns r, u, f form the rotation matrix.
  const float m00 = r.x, m01 = u.x, m02 = f.x;
  const float m10 = r.y, m11 = u.y, m12 = f.y;
  const float m20 = r.z, m21 = u.z, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}
}  // namespace

Quat Quat::look_rotation(Vec3 forward, Vec3 up) {
  const Vec3 f = forward.normalized();
  if (f.sqr_length() < 1e-12f) return identity();
  // The operand order fixes the handedness: up (0, 1, 0) with forward (0, 0, 1) gives right (1, 0,
  // 0). Swapping them would flip the axis.
  Vec3 r = Vec3::cross(up, f);
  if (r.sqr_length() < 1e-12f) {
    // Looking straight along `up`: any perpendicular will do; keep it stable.
    r = Vec3::cross(std::fabs(f.z) < 0.9f ? Vec3::forward() : Vec3::right(), f);
  }
  r = r.normalized();
  // Up is rebuilt from the other two axes, so the caller's `up` need not be perpendicular to
  // `forward`. f and r are perpendicular unit vectors, so the result needs no normalizing.
  const Vec3 u = Vec3::cross(f, r);
  return from_basis(r, u, f);
}

Quat Quat::from_to(Vec3 from, Vec3 to) {
  const Vec3 a = from.normalized(), b = to.normalized();
  const float d = Vec3::dot(a, b);
  if (d > 1.0f - 1e-6f) return identity();
  // For opposite directions both the cross product and 1 + d vanish, so a half turn about any
  // perpendicular axis is used. The second choice of axis covers a vector lying along the first.
  if (d < -1.0f + 1e-6f) {
    Vec3 axis = Vec3::cross(Vec3::right(), a);
    if (axis.sqr_length() < 1e-6f) axis = Vec3::cross(Vec3::up(), a);
    return angle_axis(180.0f, axis);
  }
  const Vec3 c = Vec3::cross(a, b);
  // Adding 1 to the cosine halves the angle without trigonometry. At 90 degrees the cross product
  // has length 1 and w is 1, which normalizes to 0.707 each, the half angle of 45 degrees.
  return Quat{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Quat Quat::slerp_unclamped(Quat a, Quat b, float t) {
  float cos_theta = dot(a, b);
  // q and -q are the same rotation; flipping one takes the shorter way round.
  if (cos_theta < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    cos_theta = -cos_theta;
  }
  // Near-equal rotations make sin_theta approach zero, so a straight blend replaces the division.
  if (cos_theta > 0.9995f) return lerp(a, b, t);
  const float theta = std::acos(std::min(cos_theta, 1.0f));
  const float sin_theta = std::sin(theta);
  // The weights are 1 and 0 at t = 0, and 0 and 1 at t = 1. Halfway across theta = 60 degrees both
  // are 0.5 / 0.866 = 0.577. A t outside 0..1 continues along the same arc.
  const float wa = std::sin((1 - t) * theta) / sin_theta;
  const float wb = std::sin(t * theta) / sin_theta;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

Quat Quat::slerp(Quat a, Quat b, float t) { return slerp_unclamped(a, b, clamp01(t)); }

Quat Quat::lerp(Quat a, Quat b, float t) {
  if (dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
      .normalized();
}

float Quat::angle(Quat a, Quat b) {
  // The absolute value treats q and -q as equal, and the cap keeps rounding from giving acos a
  // value above 1.
  const float d = std::min(std::fabs(dot(a, b)), 1.0f);
  // Differences below about 0.16 degrees count as exactly zero, which rotate_towards relies on for
  // its equality test.
  if (d > 1.0f - 1e-6f) return 0.0f;
  return std::acos(d) * 2.0f * kRad2Deg;
}

Quat Quat::rotate_towards(Quat from, Quat to, float max_degrees) {
  const float a = angle(from, to);
  if (a == 0.0f) return to;
  // Turns the step into a fraction of the arc: 30 of 90 degrees is t = 1/3. The cap at 1 prevents
  // overshoot, and the zero test above prevents dividing by zero.
  return slerp_unclamped(from, to, std::min(1.0f, max_degrees / a));
}

Vec3 Quat::euler_angles() const {
  // Rotation matrix entries of R = Ry * Rx * Rz.
  const Quat q = normalized();
  // In this rotation order the entry is minus the sine of the pitch, so pitch can be read from it
  // alone.
  const float m12 = 2 * (q.y * q.z - q.w * q.x);
  const float sx = clamp(-m12, -1.0f, 1.0f);
  float ex, ey, ez;
  if (std::fabs(sx) < 0.99999f) {
    ex = std::asin(sx);
    ey = std::atan2(2 * (q.x * q.z + q.w * q.y), 1 - 2 * (q.x * q.x + q.y * q.y));  // m02, m22
    ez = std::atan2(2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z));  // m10, m11
  } else {
    // Looking straight up or down, yaw and roll turn about the same axis and cannot be told apart.
    // Roll is set to 0 and yaw carries the whole turn.
    ex = sx > 0 ? kPi / 2 : -kPi / 2;
    ey = std::atan2(-2 * (q.x * q.z - q.w * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));  // -m20, m00
    ez = 0;
  }
  // Angles come back in 0..360, so a pitch of -30 reads as 330.
  return {wrap_degrees(ex * kRad2Deg), wrap_degrees(ey * kRad2Deg), wrap_degrees(ez * kRad2Deg)};
}

// ---- colours ---------------------------------------------------------------

bool Color::parse_hex(const std::string& text, Color& out) {
  if (text.size() != 7 && text.size() != 9) return false;
  if (text[0] != '#') return false;
  // Alpha starts at 255, so the seven-character form is opaque: "#FF8000" gives (1, 0.502, 0, 1).
  unsigned v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
    const char* p = text.data() + 1 + i * 2;
    auto res = std::from_chars(p, p + 2, v[i], 16);
    // from_chars stops quietly at the first character that is not a hex digit, so the end pointer
    // must be checked to reject "1G". `out` is written only after every pair has parsed, and a
    // failure leaves it untouched.
    if (res.ec != std::errc() || res.ptr != p + 2) return false;
  }
  out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
  return true;
}

std::uint32_t Color::to_rgba8() const {
  // Clamping first keeps a bright channel from spilling into its neighbour's bits; 0.5 becomes
  // 127.5 and rounds to 128.
  auto c = [](float f) { return std::uint32_t(std::lround(clamp01(f) * 255.0f)); };
  // Red is the lowest byte, so opaque red is 0xFF0000FF.
  return c(r) | (c(g) << 8) | (c(b) << 16) | (c(a) << 24);
}

std::string to_string(Color c) {
  return "(" + format_float(c.r) + ", " + format_float(c.g) + ", " + format_float(c.b) + ", " +
         format_float(c.a) + ")";
}

// ---- curves ----------------------------------------------------------------

Curve::Curve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // evaluate searches by time and needs sorted keys. The stable sort keeps keys of equal time in
  // the order given, which decides the two sides of a jump.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

Curve Curve::linear(float t0, float v0, float t1, float v1) {
  // With both tangents equal to the slope, the cubic reduces to a straight line. Equal times take
  // slope 0 to avoid dividing by zero.
  const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

Curve Curve::ease_in_out(float t0, float v0, float t1, float v1) { return Curve({{t0, v0, 0, 0}, {t1, v1, 0, 0}}); }

Curve Curve::constant(float value) { return Curve({{0, value, 0, 0}}); }

void Curve::add_key(Keyframe key) {
  // Inserts after any keys with the same time, as the constructor's stable sort would order them.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  keys_.insert(it, key);
}

float Curve::evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  if (!(time > keys_.front().time)) return keys_.front().value;  // also catches NaN
  if (time >= keys_.back().time) return keys_.back().value;
  // The two checks above leave a time from the first key's up to but excluding the last's, so hi
  // is never the first key nor the end, and hi - 1 is valid.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& k1 = *hi;
  const Keyframe& k0 = *(hi - 1);
  const float dt = k1.time - k0.time;
  if (dt <= 0) return k1.value;
  if (!std::isfinite(k0.out_tangent) || !std::isfinite(k1.in_tangent)) return k0.value;  // stepped key
  const float t = (time - k0.time) / dt;
  const float t2 = t * t, t3 = t2 * t;
  // At t = 0 only h00 is 1, and at t = 1 only h01, so the curve passes through both keys. Easing
  // from 0 to 10 over times 0..2, time 0.5 gives t = 0.25, h01 = 0.15625 and a value of 1.5625.
  const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
  // Tangents are slopes per unit of time; dt converts them to the segment's 0..1 scale.
  return h00 * k0.value + h10 * dt * k0.out_tangent + h01 * k1.value + h11 * dt * k1.in_tangent;
}

bool Curve::operator==(const Curve& o) const {
  if (keys_.size() != o.keys_.size()) return false;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const Keyframe &a = keys_[i], &b = o.keys_[i];
    // Compares exactly, with no tolerance; a NaN in any field makes a curve unequal even to
    // itself.
    if (a.time != b.time || a.value != b.value || a.in_tangent != b.in_tangent || a.out_tangent != b.out_tangent)
      return false;
  }
  return true;
}

// ---- random numbers (PCG32) --------------------------------------------------

namespace {
// Scrambles a seed so that neighbouring ones, such as 1 and 2, start unrelated generators.
// Distinct inputs give distinct outputs, as each step can be undone.
std::uint64_t splitmix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
}  // namespace

// The increment must be odd for the generator to run through all 2^64 states, hence the final | 1.
// Changing the order of step, add, step would change every seeded sequence.
Random::Random(std::uint64_t seed) : state_(0), inc_((splitmix(seed ^ 0xDA3E39CB94B95BDBull) << 1) | 1u) {
  next_u32();
  state_ += splitmix(seed);
  next_u32();
}

namespace {
std::uint64_t clock_seed() { return std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }

// Without an engine each thread draws from a set of its own.
RandomStreams& thread_streams() {
  thread_local RandomStreams streams;
  return streams;
}
thread_local RandomStreams* t_current_streams = nullptr;
// A set installed on this thread takes precedence over the thread's own.
RandomStreams& current_streams() { return t_current_streams ? *t_current_streams : thread_streams(); }
}  // namespace

// `seed` stays empty when none is given, which makes from_clock go on using the clock.
RandomStreams::RandomStreams(std::optional<std::uint64_t> s)
    : shared(splitmix(s ? *s : clock_seed() ^ 0x5DEECE66Dull)), seed(s) {}

// The pointer is not owned, so a set must be swapped out before it is destroyed.
RandomStreams* RandomStreams::use(RandomStreams* streams) { return std::exchange(t_current_streams, streams); }

Random Random::from_clock() {
  RandomStreams& streams = current_streams();
  // The counter makes each generator differ while the sequence stays repeatable: the first call
  // uses seed + 1, the second seed + 2. Starting at 1 also keeps them apart from the shared
  // generator, which uses the seed itself.
  if (streams.seed) return Random(splitmix(*streams.seed + ++streams.seeds_given));
  // The counter separates calls that read the same clock tick.
  return Random(splitmix(clock_seed() + ++streams.seeds_given));
}

std::uint32_t Random::next_u32() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ull + inc_;
  const std::uint32_t xorshifted = std::uint32_t(((old >> 18u) ^ old) >> 27u);
  const std::uint32_t rot = std::uint32_t(old >> 59u);
  // Rotates right by the state's top five bits. The mask avoids a shift by 32, undefined for
  // 32-bit values, when rot is 0.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

// The largest draw is 2^32 - 1, so the result stays below 1.
double Random::next_double() { return next_u32() * (1.0 / 4294967296.0); }

float Random::range(float min, float max) {
  // Closed range: draw on 2^24 + 1 equally spaced points so that both ends can come up.
  const double u = double(next_u32() % 16777217u) / 16777216.0;
  // Worked in double, because the difference of two large floats of opposite sign could overflow.
  return float(min + (double(max) - double(min)) * u);
}

int Random::range(int min, int max) {
  // max is excluded: range(0, 6) gives 0 to 5. An empty or reversed range returns min without a
  // draw, so the sequence does not advance.
  if (max <= min) return min;
  // Subtracted in 64 bits because the full int range does not fit in an int.
  const std::uint64_t span = std::uint64_t(std::int64_t(max) - std::int64_t(min));
  // Lemire's unbiased bounded draw.
  std::uint64_t m = std::uint64_t(next_u32()) * span;
  std::uint32_t low = std::uint32_t(m);
  if (low < span) {
    // The threshold is 2^32 mod span, 4 for a span of 6. Redrawing below it leaves each result the
    // same number of draws. It is always less than span, so the test above can skip this division
    // for most draws of a small span.
    const std::uint32_t threshold = std::uint32_t(-std::uint32_t(span) % std::uint32_t(span));
    while (low < threshold) {
      m = std::uint64_t(next_u32()) * span;
      low = std::uint32_t(m);
    }
  }
  // The high half of the product is the result: a draw of 2^31 with span 6 gives 3 * 2^32, hence
  // 3.
  return int(std::int64_t(min) + std::int64_t(m >> 32));
}

Random& Random::shared() { return current_streams().shared; }

void Random::set_process_seed(std::optional<std::uint64_t> seed) {
  // Acts on the set current on this thread, not on other threads' sets.
  RandomStreams& streams = current_streams();
  streams.seed = seed;
  // Clearing the seed leaves the shared generator where it was.
  if (seed) streams.shared = Random(splitmix(*seed));
  // Restarting the count makes from_clock repeat its generators after the same seed is set again.
  streams.seeds_given = 0;
}

std::optional<std::uint64_t> Random::process_seed() { return current_streams().seed; }

// ---- matrices ----------------------------------------------------------------

Mat4 Mat4::translation(Vec3 t) {
  Mat4 r;
  // A new matrix is the identity, and elements 12 to 14 are the top of its last column.
  r.m[12] = t.x; r.m[13] = t.y; r.m[14] = t.z;
  return r;
}

Mat4 Mat4::scale(Vec3 s) {
  Mat4 r;
  r.m[0] = s.x; r.m[5] = s.y; r.m[10] = s.z;
  return r;
}

Mat4 Mat4::rotation(Quat q) {
  Mat4 r;
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  // These entries assume a unit quaternion; another length would add scaling or shear.
  r.at(0, 0) = 1 - 2 * (yy + zz); r.at(0, 1) = 2 * (xy - wz);     r.at(0, 2) = 2 * (xz + wy);
  r.at(1, 0) = 2 * (xy + wz);     r.at(1, 1) = 1 - 2 * (xx + zz); r.at(1, 2) = 2 * (yz - wx);
  r.at(2, 0) = 2 * (xz - wy);     r.at(2, 1) = 2 * (yz + wx);     r.at(2, 2) = 1 - 2 * (xx + yy);
  return r;
}

Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
  Mat4 r = rotation(q);
  // Scaling the columns equals rotation * scale, so a point is scaled along its own axes first,
  // then rotated, then moved.
  for (int row = 0; row < 3; ++row) {
    r.at(row, 0) *= s.x;
    r.at(row, 1) *= s.y;
    r.at(row, 2) *= s.z;
  }
  r.m[12] = t.x; r.m[13] = t.y; r.m[14] = t.z;
  return r;
}

Mat4 Mat4::look_at(Vec3 eye, Vec3 target, Vec3 up) {
  // View space keeps the engine's handedness: +Z ahead, +X right, +Y up.
  const Vec3 f = (target - eye).normalized();
  // `up` must not be parallel to the view direction, or the cross product gives no right axis.
  const Vec3 r = Vec3::cross(up, f).normalized();
  const Vec3 u = Vec3::cross(f, r);
  Mat4 v;
  // The rows are the camera's axes, which undoes its rotation, and the last column moves the eye
  // to the origin. With the eye at (0, 0, -10) looking at the origin, the origin lands at depth
  // 10.
  v.at(0, 0) = r.x; v.at(0, 1) = r.y; v.at(0, 2) = r.z; v.at(0, 3) = -Vec3::dot(r, eye);
  v.at(1, 0) = u.x; v.at(1, 1) = u.y; v.at(1, 2) = u.z; v.at(1, 3) = -Vec3::dot(u, eye);
  v.at(2, 0) = f.x; v.at(2, 1) = f.y; v.at(2, 2) = f.z; v.at(2, 3) = -Vec3::dot(f, eye);
  return v;
}

Mat4 Mat4::perspective(float fov_y_degrees, float aspect, float n, float f) {
  // Left-handed view space (+Z ahead) to OpenGL clip space.
  const float t = 1.0f / std::tan(fov_y_degrees * kDeg2Rad * 0.5f);
  Mat4 p;
  p.m[0] = t / aspect;
  p.m[5] = t;
  // With element 14, depth n becomes -n and depth f stays f; dividing by w, the view depth, gives
  // -1 and 1. The planes must differ, and n must not be 0.
  p.m[10] = (f + n) / (f - n);
  // Copies view depth into w, so the later divide shrinks distant things.
  p.m[11] = 1.0f;
  p.m[14] = -2.0f * f * n / (f - n);
  // Clears the 1 left by the identity, which would otherwise be added to w.
  p.m[15] = 0.0f;
  return p;
}

Mat4 Mat4::orthographic(float l, float r, float b, float t, float n, float f) {
  Mat4 p;
  // Each axis is scaled to a width of 2 and then centred: for 0 to 1280, x = 640 becomes 1 - 1 =
  // 0. w stays 1, so nothing shrinks with distance.
  p.m[0] = 2.0f / (r - l);
  p.m[5] = 2.0f / (t - b);
  p.m[10] = 2.0f / (f - n);
  p.m[12] = -(r + l) / (r - l);
  p.m[13] = -(t + b) / (t - b);
  p.m[14] = -(f + n) / (f - n);
  return p;
}

// The right-hand matrix acts first: (A * B) * v equals A * (B * v).
Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
      r.at(row, c) = s;
    }
  return r;
}

Vec4 Mat4::operator*(Vec4 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z + at(0, 3) * v.w,
          at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z + at(1, 3) * v.w,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z + at(2, 3) * v.w,
          at(3, 0) * v.x + at(3, 1) * v.y + at(3, 2) * v.z + at(3, 3) * v.w};
}

Vec3 Mat4::transform_point(Vec3 p) const {
  const Vec4 r = *this * Vec4{p.x, p.y, p.z, 1.0f};
  // The divide matters for projections; a w of 0 has no finite point, so the coordinates are
  // returned undivided.
  if (r.w != 0.0f && r.w != 1.0f) return {r.x / r.w, r.y / r.w, r.z / r.w};
  return {r.x, r.y, r.z};
}

Vec3 Mat4::transform_direction(Vec3 d) const {
  // A w of 0 leaves out the translation. Scale still applies, so a unit direction may come back
  // with another length.
  const Vec4 r = *this * Vec4{d.x, d.y, d.z, 0.0f};
  return {r.x, r.y, r.z};
}

Mat4 Mat4::transposed() const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.at(i, j) = at(j, i);
  return r;
}

// Divides the matrix of cofactors, already transposed, by the determinant. This works for any
// invertible matrix, projections included, not just rotations with a translation.
Mat4 Mat4::inverse() const {
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Reuses four finished cofactors to get the determinant.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // The limit is absolute, so very small scales also count as singular: 1e-7 on all three axes
  // gives a determinant of 1e-21 and returns the identity.
  if (std::fabs(det) < 1e-20f) return identity();
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

}  // namespace engine

/*
 * Turns one FiguresSnapshot into what an operator's tools read: a page of metrics and two status
 * verdicts. Everything is computed from the snapshot passed in, so nothing here locks or keeps
 * state between calls. The page grows in one MetricsWriter string, and the snapshot's optional
 * fields decide which metrics appear on it. The readiness verdict builds on the liveness verdict
 * and adds conditions of its own.
 */
#include "engine/ops/metrics_text.h"

#include <cmath>

#include "engine/math/vec.h"

namespace engine {

namespace {

// A label value in the text format: backslash, double quote and new line escaped.
std::string label_value(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // One pass over the input, so a backslash added by an escape is never escaped again: a"b
    // becomes a\"b.
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// The text format has its own spellings for values that are not finite, so they are settled before
// format_double. A match without a time limit reaches this as infinity and prints +Inf.
std::string sample_value(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return format_double(v);
}

class MetricsWriter {
 public:
  // `labels` arrives ready-made, as in map="x", with its value already escaped; only the braces
  // are added here. Each call writes HELP and TYPE lines, so a name may be passed only once per
  // page.
  void metric(const char* name, const char* type, const char* help, double value, const std::string& labels = "") {
    out_ += std::string("# HELP ") + name + " " + help + "\n";
    out_ += std::string("# TYPE ") + name + " " + type + "\n";
    out_ += name;
    if (!labels.empty()) out_ += "{" + labels + "}";
    out_ += " " + sample_value(value) + "\n";
  }
  // Totals stay integers all the way: as a double, a count above 2^53 would lose its last digits.
  void counter(const char* name, const char* help, std::uint64_t value) {
    out_ += std::string("# HELP ") + name + " " + help + "\n";
    out_ += std::string("# TYPE ") + name + " counter\n";
    out_ += std::string(name) + " " + std::to_string(value) + "\n";
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

std::string metrics_text(const FiguresSnapshot& f, const std::string& version) {
  MetricsWriter w;
  // A sample's value must be a number, so the text travels in a label and the value is a constant
  // 1.
  w.metric("ironcog_info", "gauge", "The running server's version.", 1, "version=\"" + label_value(version) + "\"");
  w.metric("ironcog_draining", "gauge", "1 while the server drains before it stops.", f.draining ? 1 : 0);
  if (f.map) w.metric("ironcog_map_info", "gauge", "The scene the server runs.", 1, "map=\"" + label_value(*f.map) + "\"");
  if (f.match) {
    w.metric("ironcog_players", "gauge", "Players in the match, bots not counted.", f.match->players);
    w.metric("ironcog_bots", "gauge", "Bots in the match.", f.match->bots);
    w.metric("ironcog_match_time_left_seconds", "gauge", "Time left in the match (+Inf without a limit).",
             f.match->seconds_left);
  }
  // Tests presence, not value: a mean of 0 seconds is still printed.
  if (f.tick_mean_seconds)
    w.metric("ironcog_tick_mean_seconds", "gauge", "Mean time of a server tick over the last minute.",
             *f.tick_mean_seconds);
  if (f.tick_worst_seconds)
    w.metric("ironcog_tick_worst_seconds", "gauge", "Longest server tick over the last minute.", *f.tick_worst_seconds);
  if (f.network) {
    w.counter("ironcog_received_bytes_total", "Bytes received from clients.", f.network->bytes_in_total);
    w.counter("ironcog_sent_bytes_total", "Bytes sent to clients.", f.network->bytes_out_total);
    w.counter("ironcog_refused_calls_total", "Remote calls from clients that the server refused.",
              f.network->refused_calls_total);
  }
  if (f.bytes_in_per_second)
    w.metric("ironcog_received_bytes_per_second", "gauge", "Bytes received a second, over the last 10 seconds.",
             *f.bytes_in_per_second);
  if (f.bytes_out_per_second)
    w.metric("ironcog_sent_bytes_per_second", "gauge", "Bytes sent a second, over the last 10 seconds.",
             *f.bytes_out_per_second);
  return w.take();
}

HealthVerdict health_verdict(const FiguresSnapshot& f, double stall_seconds) {
  // Must come first, because the next line dereferences the optional.
  if (!f.seconds_since_tick) return {503, "starting\n"};
  // Checked before draining, so a draining server whose loop hangs still gets 503. The comparison
  // is strict: with a limit of 5, exactly 5 seconds still passes.
  if (*f.seconds_since_tick > stall_seconds) return {503, "stalled\n"};
  if (f.draining) return {200, "draining\n"};
  return {200, "ok\n"};
}

HealthVerdict readiness_verdict(const FiguresSnapshot& f, double stall_seconds) {
  // Asked before health_verdict, which answers 200 while draining. A server both draining and
  // stalled therefore says "draining" here and "stalled" there.
  if (f.draining) return {503, "draining\n"};
  if (const HealthVerdict alive = health_verdict(f, stall_seconds); alive.status != 200) return alive;
  if (!f.hosting) return {503, "not hosting\n"};
  return {200, "ready\n"};
}

}  // namespace engine

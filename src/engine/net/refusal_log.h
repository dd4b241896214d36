// What a server refuses of its connections, counted and written down without letting a client
// fill the log: an offence score per connection that decays, so that a rare refusal of an
// honest player fades while a stream of them closes the connection; and log lines at most one
// a second per connection and kind, the next one saying how many were left out.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace engine::net {

// Offences a connection may run up before it is closed, and how fast they fade (a second).
inline constexpr double kOffenceLimit = 8;
inline constexpr double kOffenceDecayPerSecond = 0.5;

class OffenceScore {
 public:
  // Adds one at `now`; true when that reaches the limit.
  bool add(double now);
  double value(double now) const;

 private:
  double value_ = 0;
  double at_ = 0;
};

class RefusalLog {
 public:
  // Writes `line` as an error unless a line of this connection and kind went out within the
  // last second; then it is counted and the next line written says "(and N more)".
  void write(int connection, const std::string& kind, double now, const std::string& line);
  void forget(int connection);

 private:
  struct Kind {
    double next = -1e30;
    int held = 0;
  };
  std::map<std::pair<int, std::string>, Kind> kinds_;
};

}  // namespace engine::net

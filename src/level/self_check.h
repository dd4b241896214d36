// The self-check a tank answers by name ("Test"): the message of the first part it lacks,
// in the order listed, or "Check OK" when it has them all.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace game {

inline std::string first_missing(std::initializer_list<std::pair<bool, const char*>> parts) {
  for (const auto& [present, message] : parts)
    if (!present) return message;
  return "Check OK";
}

}  // namespace game

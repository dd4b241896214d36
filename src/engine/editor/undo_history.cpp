#include "engine/editor/undo_history.h"

namespace engine {

void UndoHistory::push(std::string label, std::string snapshot) {
  steps_.push_back({std::move(label), std::move(snapshot)});
  // The oldest steps go first: a long session keeps the recent ones.
  while (steps_.size() > limit_) steps_.pop_front();
}

std::optional<UndoHistory::Step> UndoHistory::pop() {
  if (steps_.empty()) return std::nullopt;
  Step s = std::move(steps_.back());
  steps_.pop_back();
  return s;
}

const std::string& UndoHistory::last_label() const {
  static const std::string none;
  return steps_.empty() ? none : steps_.back().label;
}

}  // namespace engine

// The editor's undo: before each edit the whole scene is kept as scene-file text, so
// that any edit (a move, a field, a tool that rebuilds half the level) is undone the
// same way, by building the scene again from the text before it.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace engine {

class UndoHistory {
 public:
  struct Step {
    std::string label;     // what the edit was ("move Player")
    std::string snapshot;  // the scene before it
  };

  explicit UndoHistory(std::size_t limit = 200) : limit_(limit) {}

  void push(std::string label, std::string snapshot);
  // The latest step, removed; nothing when there is none.
  std::optional<Step> pop();
  bool empty() const { return steps_.empty(); }
  std::size_t size() const { return steps_.size(); }
  const std::string& last_label() const;
  void clear() { steps_.clear(); }

 private:
  std::size_t limit_;
  std::deque<Step> steps_;
};

}  // namespace engine

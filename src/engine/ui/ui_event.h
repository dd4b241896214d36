// Widget events ("on click", "on value changed"): a persistent list of calls kept as
// data (target object, class, operation, optional argument), which scene files set and
// copies keep, plus listeners that code adds at run time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/field_traits.h"
#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

class Component;
class GameObject;

// One call by name. In a scene file: [target, "Class", "Operation"] or
// [target, "Class", "Operation", argument], where target is a path from the widget's
// object ("." the widget itself, ".." its parent, "Child/Name", "/Root/Path"). An empty
// class sends the operation to every component of the target that has it. Without an
// argument an operation that takes one gets the event's own value (the slider's value,
// the toggle's state, ...); an operation that takes none gets nothing.
struct PersistentCall {
  Handle<GameObject> target;  // when bound to an object
  bool bound = false;         // `target` holds the reference (it may since be gone)
  std::string target_path;    // otherwise the path, resolved at each call
  std::string class_name;
  std::string operation;
  Value argument;

  static PersistentCall to(GameObject* target, std::string class_name, std::string operation, Value argument = {});
  static PersistentCall to_path(std::string path, std::string class_name, std::string operation, Value argument = {});
};

// Runs the calls for `source` (the widget) with the event's value; returns whether
// every call could be made. Each call that cannot be made logs one error line.
bool invoke_calls(const std::vector<PersistentCall>& calls, const Component& source, const char* event_name,
                  const Value& event_value);

template <class T>
class UiEvent {
 public:
  using Listener = std::function<void(const T&)>;

  std::vector<PersistentCall> calls;

  int add_listener(Listener listener) {
    listeners_.push_back({++last_id_, std::move(listener)});
    return last_id_;
  }
  void remove_listener(int id) { std::erase_if(listeners_, [id](const auto& l) { return l.first == id; }); }
  void remove_all_listeners() { listeners_.clear(); }
  std::size_t listener_count() const { return listeners_.size(); }

  // The calls first, then the listeners. Either may change or destroy the widget (a
  // scene loaded at once), so nothing of this event is touched once they run.
  void invoke(const Component& source, const char* event_name, const T& value) {
    const auto calls_now = calls;
    const auto listeners_now = listeners_;
    invoke_calls(calls_now, source, event_name, Value(value));
    for (const auto& [id, fn] : listeners_now) fn(value);
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int last_id_ = 0;
};

// Events without a value (buttons).
struct NoValue {};
template <>
inline void UiEvent<NoValue>::invoke(const Component& source, const char* event_name, const NoValue& value) {
  const auto calls_now = calls;
  const auto listeners_now = listeners_;
  invoke_calls(calls_now, source, event_name, Value{});
  for (const auto& [id, fn] : listeners_now) fn(value);
}

template <>
struct FieldTraits<PersistentCall> {
  static TypeDesc desc();
  static Value to_value(const PersistentCall& call);
  static PersistentCall unwrap(const Value& v);
  static bool from_value(const Value& v, PersistentCall& out);
};

}  // namespace engine

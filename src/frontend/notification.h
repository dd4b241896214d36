// A notification without arguments that any number of parties subscribe to and that its
// owner raises: the menu's "objects are bound" signal for tools and tests.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace frontend {

class Notification {
 public:
  using Handler = std::function<void()>;

  // Returns an id for unsubscribe.
  int subscribe(Handler handler) {
    handlers_.emplace_back(++last_id_, std::move(handler));
    return last_id_;
  }
  void unsubscribe(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
  }
  bool has_subscribers() const { return !handlers_.empty(); }
  // Each handler once; a handler may subscribe or unsubscribe while it runs.
  void raise() const {
    const auto now = handlers_;
    for (const auto& [id, handler] : now) handler();
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int last_id_ = 0;
};

}  // namespace frontend

// Carries an object's name to every peer (a shell named after the tank that fired it): the
// server's copy sends its name, every other copy takes it, when the object is spawned and
// whenever the name changes afterwards.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/net/replicated.h"

namespace engine {
template <class T>
class ClassBuilder;
}

namespace engine::net {

class NetworkName final : public Component {
 public:
  Replicated<std::string> name;

  // Server: the object's current name goes with its spawn (call it after renaming a copy,
  // before spawning it); later renames follow by themselves.
  void capture();

  void on_create() override;
  void on_frame() override;

  static void describe(ClassBuilder<NetworkName>& c);

 private:
  void take();
};

}  // namespace engine::net

// On an input field that must not hold spaces (a server address): takes every space out
// of the field's text whenever it changes.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace lobby {

class UpdateInputField final : public engine::Behaviour {
 public:
  void UpdateField();
  static void describe(engine::ClassBuilder<UpdateInputField>& c);
};

}  // namespace lobby

/*
 * Strips spaces from the text of the input field on the same object, through an operation
 * registered by name; text without spaces is not set again.
 */
#include "lobby/update_input_field.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/input_field.h"

namespace lobby {

void UpdateInputField::UpdateField() {
  auto* field = game_object().get_component<engine::InputField>();
  if (!field || field->text().find(' ') == std::string::npos) return;
  std::string text = field->text();
  std::erase(text, ' ');
  field->set_text(text);
}

void UpdateInputField::describe(engine::ClassBuilder<UpdateInputField>& c) {
  c.op("UpdateField", &UpdateInputField::UpdateField);
}

}  // namespace lobby

/*
 * Enters the interface component classes in the class registry by name, giving the base class of
 * those that derive from Graphic or Selectable. A repeated call changes nothing.
 */
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/touch_controls.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"

namespace engine {

void register_ui_classes() {
  auto& r = ClassRegistry::instance();
  // RectTransform is the first class added, so finding it means an earlier call has already been
  // here; keep it first.
  if (r.find("RectTransform")) return;
  r.add<RectTransform>("RectTransform");
  r.add<Canvas>("Canvas");
  r.add<CanvasGroup>("CanvasGroup");
  r.add<RectMask>("RectMask");
  r.add<Graphic>("Graphic");
  // Graphic and Selectable are each added ahead of the classes that name them as their base.
  r.add<Image, Graphic>("Image");
  r.add<Text, Graphic>("Text");
  r.add<Selectable>("Selectable");
  r.add<Button, Selectable>("Button");
  r.add<ToggleGroup>("ToggleGroup");
  r.add<Toggle, Selectable>("Toggle");
  r.add<Slider, Selectable>("Slider");
  r.add<Scrollbar, Selectable>("Scrollbar");
  r.add<Dropdown, Selectable>("Dropdown");
  r.add<InputField, Selectable>("InputField");
  r.add<ScrollRect>("ScrollRect");
  r.add<Joystick>("Joystick");
  r.add<TouchControls>("TouchControls");
}

}  // namespace engine

/*
 * Tells components apart by comparing the address of their class record with records looked up in
 * the registry. Both functions share one per-thread cache of those addresses, filled on the first
 * call that finds RectTransform registered.
 */
#include "engine/ui/ui_kind.h"

#include "engine/core/registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

namespace {

struct Known {
  const ClassInfo *rect = nullptr, *graphic = nullptr, *text = nullptr, *selectable = nullptr, *field = nullptr,
                  *group = nullptr, *mask = nullptr;
  bool ready = false;
};

const Known& known() {
  thread_local Known k;  // filled once the classes are registered
  if (!k.ready) {
    const auto& r = ClassRegistry::instance();
    k.rect = r.info_of<RectTransform>();
    k.graphic = r.info_of<Graphic>();
    k.text = r.info_of<Text>();
    k.selectable = r.info_of<Selectable>();
    k.field = r.info_of<InputField>();
    k.group = r.info_of<CanvasGroup>();
    k.mask = r.info_of<RectMask>();
    // RectTransform alone decides, so the other classes must be registered by the time it is, or
    // their null pointers stay cached for this thread.
    k.ready = k.rect != nullptr;  // before registration: look again next time
  }
  return k;
}

}  // namespace

bool is_rect_transform(const Component& c) {
  const ClassInfo* rect = known().rect;
  return rect && &c.class_info() == rect;
}

UiKind ui_kind_of(const Component& c) {
  const Known& k = known();
  const ClassInfo* info = &c.class_info();
  // Exact classes go first, since the walk below would report one derived from Graphic or
  // Selectable as that base's kind.
  if (info == k.rect) return UiKind::RectTransform;
  if (info == k.text) return UiKind::Text;
  if (info == k.field) return UiKind::InputField;
  if (info == k.group) return UiKind::CanvasGroup;
  if (info == k.mask) return UiKind::RectMask;
  for (const ClassInfo* i = info; i; i = i->base()) {
    if (i == k.graphic) return UiKind::Graphic;
    if (i == k.selectable) return UiKind::Selectable;
  }
  return UiKind::Other;
}

}  // namespace engine

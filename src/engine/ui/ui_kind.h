// How the layout pass tells the interface's components apart every frame without
// run-time type checks: by their registered class (a pointer walk up the bases).
#pragma once

#include <cstdint>

namespace engine {

class Component;

enum class UiKind : std::uint8_t { Other, RectTransform, Graphic, Text, Selectable, InputField, CanvasGroup, RectMask };

UiKind ui_kind_of(const Component& c);
// ui_kind_of(c) == UiKind::RectTransform, without looking further (the layout asks it
// of every component of every widget, every frame).
bool is_rect_transform(const Component& c);

}  // namespace engine

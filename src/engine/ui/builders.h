// Ready-made widgets in the game's look (dark rounded panels with soft gradients and
// shadows, a blue accent, DejaVu Sans): each function builds the object tree a widget
// needs, as an interface editor's "new button" would, so that code, tests and tools
// make screens that look alike. Sizes and positions are canvas units.
#pragma once

#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/text/text_layout.h"

namespace engine {

class GameObject;
class Scene;
class Text;
class Image;
class Button;
class Slider;
class Toggle;
class ToggleGroup;
class Dropdown;
class InputField;
class Scrollbar;
class ScrollRect;
class RectTransform;

namespace ui {

struct Theme {
  Color backdrop_top{0.10f, 0.13f, 0.19f, 1}, backdrop_bottom{0.03f, 0.04f, 0.07f, 1};
  Color panel_top{0.17f, 0.20f, 0.27f, 0.97f}, panel_bottom{0.11f, 0.13f, 0.18f, 0.97f};
  Color panel_outline{1, 1, 1, 0.08f};
  Color accent_top{0.35f, 0.62f, 1.0f, 1}, accent_bottom{0.19f, 0.42f, 0.90f, 1};
  Color secondary_top{0.27f, 0.31f, 0.40f, 1}, secondary_bottom{0.20f, 0.23f, 0.30f, 1};
  Color field{0.07f, 0.09f, 0.12f, 1}, field_outline{0.29f, 0.34f, 0.43f, 1};
  Color text{0.93f, 0.95f, 0.98f, 1}, text_dim{0.62f, 0.68f, 0.78f, 1}, placeholder{0.42f, 0.47f, 0.56f, 1};
  Color handle{0.96f, 0.97f, 1.0f, 1};
  Color shadow{0, 0, 0, 0.5f};
  float panel_radius = 16, control_radius = 9;
  int title_size = 32, label_size = 18;
};

const Theme& theme();

// Places a widget: anchors, pivot, anchored position and size delta in one call.
void place(GameObject& widget, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot, Vec2 position, Vec2 size);
// A widget centred on its anchor point (min = max = `anchor`).
void place_at(GameObject& widget, Vec2 anchor, Vec2 position, Vec2 size);
void stretch(GameObject& widget, float inset = 0);

// An empty widget object (a rect transform only).
GameObject* make_widget(GameObject& parent, const std::string& name);
GameObject* make_canvas(Scene& scene, const std::string& name, Vec2 reference_resolution = {1280, 720});
// A full-screen gradient behind everything else.
Image* make_backdrop(GameObject& canvas);
// A rounded panel with a soft shadow and a faint outline.
Image* make_panel(GameObject& parent, const std::string& name);
Text* make_text(GameObject& parent, const std::string& name, const std::string& text, int size,
                TextAnchor alignment = TextAnchor::MiddleLeft, bool bold = false);
Button* make_button(GameObject& parent, const std::string& name, const std::string& label, bool accent = true);
Slider* make_slider(GameObject& parent, const std::string& name, float min, float max, float value,
                    bool whole_numbers = false);
Toggle* make_toggle(GameObject& parent, const std::string& name, const std::string& label, bool on,
                    ToggleGroup* group = nullptr);
Dropdown* make_dropdown(GameObject& parent, const std::string& name, const std::vector<std::string>& options);
InputField* make_input_field(GameObject& parent, const std::string& name, const std::string& placeholder);
Scrollbar* make_scrollbar(GameObject& parent, const std::string& name, bool vertical);
// A viewport (clipping) with a content rectangle and the scrollbars asked for.
ScrollRect* make_scroll_view(GameObject& parent, const std::string& name, bool horizontal, bool vertical);

}  // namespace ui
}  // namespace engine

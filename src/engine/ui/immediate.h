// Immediate-mode labels for on_gui hooks: text queued for this frame only, in screen
// rectangles given from the top-left corner of the window (x right, y down, pixels),
// as immediate interfaces lay them out, each engine's own. The labels of the current
// frame can be read back (tests, the headless server).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/text/text_layout.h"

namespace engine {
class Engine;
}

namespace engine::ui {

struct LabelRecord {
  Rect rect;  // as given: from the top-left, y down
  std::string text;
  int font_size = 0;
  Color color;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

// Queues `text` in `rect` at `font_size` pixels for the engine's frame. Text that does not
// fit the rectangle spills over it, as an immediate label does.
void label(Engine& engine, Rect rect, std::string_view text, int font_size, Color color = Color::white(),
           TextAnchor alignment = TextAnchor::UpperLeft, bool wrap = true);

const std::vector<LabelRecord>& labels_this_frame(Engine& engine);
// The interface system starts each frame with none.
void clear_labels(Engine& engine);

}  // namespace engine::ui

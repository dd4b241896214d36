/*
 * Lays out each label at once and queues its glyphs as one overlay batch, while keeping a record
 * of the request for reading back. The records live with the engine, so engines do not see each
 * other's labels.
 */
#include "engine/ui/immediate.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/overlay.h"
#include "engine/render/screen.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/utf8.h"
#include "engine/ui/mesh.h"

namespace engine::ui {

namespace {
// A limit for code that forgets that labels are per frame and no system clears them.
constexpr std::size_t kMaxRecords = 4096;

// The labels of an engine's frame.
struct FrameLabels {
  std::vector<LabelRecord> list;
};

std::vector<LabelRecord>& records(Engine& engine) { return engine.local<FrameLabels>().list; }
}  // namespace

void label(Engine& engine, Rect rect, std::string_view text, int font_size, Color color, TextAnchor alignment,
           bool wrap) {
  auto& list = records(engine);
  if (list.size() >= kMaxRecords) list.erase(list.begin());
  // Recorded before the checks below, so labels that draw nothing can still be read back.
  list.push_back({rect, std::string(text), font_size, color, alignment});
  if (text.empty() || font_size <= 0 || !(rect.width >= 0 && rect.height >= 0)) return;

  // From the top-left (y down) to the overlay's bottom-left origin.
  const float top = float(Screen::of(engine).height()) - rect.y;
  // Rounds the origin to whole pixels. In a window 600 high, y 10 and height 20 give a top of 590
  // and a lower edge of 570.
  const Rect area(std::floor(rect.x + 0.5f), std::floor(top - rect.height + 0.5f), rect.width, rect.height);
  TextLayoutSettings s;
  s.pixel_size = font_size;
  s.alignment = alignment;
  s.wrap = wrap;
  const auto layout = layout_text(decode_utf8(text), Rect(0, 0, area.width, area.height), s);
  OverlayBatch batch;
  batch.image = GlyphAtlas::instance().image();
  const auto paint = ui_mesh::Paint::solid(color);
  for (const GlyphQuad& q : layout.quads) {
    Rect a = q.area;
    a.x += area.x;
    a.y += area.y;
    ui_mesh::quad(batch.triangles, a, q.uv, paint);
  }
  if (!batch.triangles.empty()) overlay_queue(engine).add(std::move(batch));
}

const std::vector<LabelRecord>& labels_this_frame(Engine& engine) { return records(engine); }

// Empties only the records; batches already handed to the overlay queue are not touched.
void clear_labels(Engine& engine) { records(engine).clear(); }

}  // namespace engine::ui

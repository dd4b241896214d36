// Frame costs of the interface: laying out and queueing a 300-widget screen (panels,
// labels, values, buttons, sliders) when nothing changes, when values change and a
// page slides, and a whole headless frame with the pointer moving over it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/render/overlay.h"
#include "engine/render/screen.h"
#include "engine/ui/builders.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "support/report.h"

// The object this defines is built before `main`, so the title and text are already in the context
// when the benchmarks start.
IRONCOG_BENCH_ABOUT("Interface",
                    "A 300-widget screen laid out and queued, once with nothing changing and once with every value changing while the page slides. Goal: within 1 ms a frame.");


namespace {

using namespace engine;

// The engine owns what the raw pointers refer to, so they are valid only as long as `eng`. Moving
// the struct is fine, since the engine itself stays where it is.
struct Screenful {
  std::unique_ptr<Engine> eng;
  UiSystem* ui = nullptr;
  Input* input = nullptr;
  RectTransform* page = nullptr;
  std::vector<Text*> values;
  std::vector<Slider*> sliders;
  std::size_t graphics = 0;
};

// 30 rows of: a row panel, a status icon, a label, a value, a slider (track, fill,
// handle, hit area) and a button (face, caption) = 10 graphics a row, 300 in all.
Screenful build() {
  log_set_stderr(false);
  register_ui_classes();
  Screenful s;
  EngineOptions o;
  o.clock_mode = Clock::Mode::Virtual;
  s.eng = std::make_unique<Engine>(o);
  Screen::of(*s.eng).set_resolution(1920, 1080, false);
  s.input = s.eng->add_system(std::make_unique<Input>());
  s.ui = s.eng->add_system(std::make_unique<UiSystem>());
  GameObject* canvas = ui::make_canvas(s.eng->scene(), "Canvas");
  GameObject* page = ui::make_widget(*canvas, "Move");
  ui::stretch(*page);
  s.page = RectTransform::of(*page);
  for (int i = 0; i < 30; ++i) {
    const int column = i / 15, line = i % 15;
    Image* row = ui::make_panel(*page, "Row " + std::to_string(i));
    ui::place_at(row->game_object(), {0.5f, 1}, {column == 0 ? -300.0f : 300.0f, -60.0f - 44.0f * float(line)}, {580, 40});
    GameObject* icon = ui::make_widget(row->game_object(), "Status");
    ui::place(*icon, {0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {-10, 0}, {12, 12});
    icon->add_component<Image>()->shape = Image::Shape::Dot;
    Text* label = ui::make_text(row->game_object(), "Label", "Setting number " + std::to_string(i), 16);
    ui::place(label->game_object(), {0, 0}, {0, 1}, {0, 0.5f}, {12, 0}, {160, 0});
    Text* value = ui::make_text(row->game_object(), "Value", std::to_string(i * 7), 16, TextAnchor::MiddleRight, true);
    ui::place(value->game_object(), {0, 0}, {0, 1}, {0, 0.5f}, {175, 0}, {50, 0});
    Slider* slider = ui::make_slider(row->game_object(), "Slider", 0, 100, float(i * 3), true);
    ui::place(slider->game_object(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {240, 0}, {200, 24});
    Button* button = ui::make_button(row->game_object(), "Button", "Apply");
    ui::place(button->game_object(), {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-8, 0}, {110, 32});
    s.values.push_back(value);
    s.sliders.push_back(slider);
  }
  // The first frames run here, outside the timed loops, so the initial layout is not measured.
  // They also fill the statistics read on the next line.
  s.eng->run_frames(2);
  s.graphics = s.ui->last_frame_stats().graphics;
  return s;
}

// Called after the timed loop, so batches and triangles are those of the last frame, while the
// graphics count dates from `build`.
void report(benchmark::State& state, const Screenful& s) {
  state.counters["graphics"] = double(s.graphics);
  state.counters["batches"] = double(s.ui->last_frame_stats().batches);
  state.counters["triangles"] = double(s.ui->last_frame_stats().triangles);
}

void BM_LayoutAndQueue_Unchanged(benchmark::State& state) {
  Screenful s = build();
  for (auto _ : state) {
    s.ui->before_render();
    // No frame is rendered in this loop to use up the queue, so it is emptied by hand; otherwise
    // each pass would add to the last one's entries.
    overlay_queue(*s.eng).clear();
  }
  report(state, s);
}
BENCHMARK(BM_LayoutAndQueue_Unchanged)->Unit(benchmark::kMicrosecond);

void BM_LayoutAndQueue_ValuesChangeAndPageSlides(benchmark::State& state) {
  Screenful s = build();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    // Every value text and slider changes, and the page moves by a fraction of a pixel.
    for (size_t i = 0; i < s.values.size(); ++i) {
      // Adding the frame number gives each widget a value different from its previous one, even at
      // the wrap from 999 to 0, so no update repeats the old value. The slider's wrap at 100 keeps
      // it from 0 to 99, inside its range.
      s.values[i]->set_text(std::to_string((frame + int(i)) % 1000));
      s.sliders[i]->set_value(float((frame + int(i)) % 100));
    }
    // The offset grows by 2.7 a frame up to 1077.3 at frame 399, then returns to 0, so the page
    // never drifts off without limit however many iterations are run.
    s.page->set_anchored_position({0, float(frame % 400) * 2.7f});
    s.ui->before_render();
    overlay_queue(*s.eng).clear();
  }
  report(state, s);
}
BENCHMARK(BM_LayoutAndQueue_ValuesChangeAndPageSlides)->Unit(benchmark::kMicrosecond);

void BM_HeadlessFrameWithPointerMoving(benchmark::State& state) {
  Screenful s = build();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    // The two remainders keep the pointer inside the 1920 by 1080 screen: at frame 64 it is at x
    // 2368 - 1920 = 448 and y 1088 - 1080 = 8. The unequal steps carry it across different rows
    // and widgets.
    s.input->device_pointer_move({float((frame * 37) % 1920), float((frame * 17) % 1080)});
    // Runs the engine's whole frame, where the other two benchmarks call only the interface's
    // `before_render`.
    s.eng->run_frame();
  }
  report(state, s);
}
BENCHMARK(BM_HeadlessFrameWithPointerMoving)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

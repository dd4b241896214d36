// Rect layout: anchors, pivots, anchored positions and the canvas scale at several
// window sizes, against the layout rule written out independently below.
#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

using namespace engine;

namespace {

struct Placement {
  const char* name;
  Vec2 anchor_min, anchor_max, pivot, position, size_delta;
};

// The rule as an interface designer states it, from the parent's lower-left corner:
// the anchors span a part of the parent, the size is that span plus the size delta, and
// the pivot sits at the anchors' point (interpolated by the pivot) plus the position.
Rect expected_rect(Rect parent, const Placement& p) {
  const Vec2 a0{parent.x + parent.width * p.anchor_min.x, parent.y + parent.height * p.anchor_min.y};
  const Vec2 a1{parent.x + parent.width * p.anchor_max.x, parent.y + parent.height * p.anchor_max.y};
  const Vec2 size{a1.x - a0.x + p.size_delta.x, a1.y - a0.y + p.size_delta.y};
  const Vec2 pivot_at{a0.x + (a1.x - a0.x) * p.pivot.x + p.position.x, a0.y + (a1.y - a0.y) * p.pivot.y + p.position.y};
  return Rect(pivot_at.x - size.x * p.pivot.x, pivot_at.y - size.y * p.pivot.y, size.x, size.y);
}

Rect scaled(Rect r, float s) { return Rect(r.x * s, r.y * s, r.width * s, r.height * s); }

void expect_rect(Rect actual, Rect expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
  EXPECT_NEAR(actual.width, expected.width, 0.01f) << what;
  EXPECT_NEAR(actual.height, expected.height, 0.01f) << what;
}

const Placement kPlacements[] = {
    {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {200, 100}},
    {"top right", {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 40}},
    {"stretched with inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}},
    {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-20, 50}},
    {"left column, top pivot", {0, 0.2f}, {0, 0.8f}, {0, 1}, {30, -5}, {120, 0}},
};

struct WindowCase {
  int width, height;
  float scale;  // reference 1280 x 720 matched half way between width and height
};

const WindowCase kWindows[] = {
    {1280, 720, 1.0f},
    {1920, 1080, 1.5f},
    {800, 720, std::exp2(0.5f * std::log2(800.0f / 1280.0f))},
    {2560, 720, std::sqrt(2.0f)},
};

class Layout : public ui_test::UiTest {};

TEST_F(Layout, AnchorsPivotsAndPositionsAtSeveralWindowSizes) {
  std::vector<GameObject*> widgets;
  for (const auto& p : kPlacements) {
    GameObject* o = ui::make_widget(*canvas_object, p.name);
    ui::place(*o, p.anchor_min, p.anchor_max, p.pivot, p.position, p.size_delta);
    widgets.push_back(o);
  }
  // A child of the first, inside a parent scaled by one half about its pivot.
  const Placement inner{"inner", {0, 1}, {0, 1}, {0, 1}, {10, -10}, {50, 20}};
  GameObject* child = ui::make_widget(*widgets[0], "Inner");
  ui::place(*child, inner.anchor_min, inner.anchor_max, inner.pivot, inner.position, inner.size_delta);

  for (const auto& w : kWindows) {
    Screen::of(eng()).set_resolution(w.width, w.height, false);
    frames(1);
    const std::string at = " at " + std::to_string(w.width) + "x" + std::to_string(w.height);
    EXPECT_NEAR(canvas->current_scale(), w.scale, 1e-4f) << at;
    const Vec2 canvas_size{float(w.width) / w.scale, float(w.height) / w.scale};
    EXPECT_NEAR(rect_of(canvas_object).rect().height, canvas_size.y, 0.01f) << "the game's screen height" << at;
    const Rect whole(0, 0, canvas_size.x, canvas_size.y);
    for (size_t i = 0; i < widgets.size(); ++i) {
      const Rect want = scaled(expected_rect(whole, kPlacements[i]), w.scale);
      expect_rect(rect_of(widgets[i]).screen_rect(), want, std::string(kPlacements[i].name) + at);
      expect_rect(rect_of(widgets[i]).laid_out_screen_rect(), want, std::string(kPlacements[i].name) + " (pass)" + at);
    }
    expect_rect(rect_of(child).screen_rect(),
                scaled(expected_rect(expected_rect(whole, kPlacements[0]), inner), w.scale), "inner" + at);
  }

  // Scaling the parent shrinks the child towards the parent's pivot.
  Screen::of(eng()).set_resolution(1280, 720, false);
  widgets[0]->transform().set_local_scale({0.5f, 0.5f, 1});
  frames(1);
  const Rect parent = rect_of(widgets[0]).screen_rect();
  const Rect unscaled = expected_rect(Rect(0, 0, 200, 100), inner);  // in the parent's own units
  const Vec2 pivot = parent.center();
  expect_rect(rect_of(child).screen_rect(),
              Rect(pivot.x + (unscaled.x - 100) * 0.5f, pivot.y + (unscaled.y - 50) * 0.5f, 25, 10), "inner, scaled parent");
  EXPECT_NEAR(parent.width, 100, 0.01f);
}

TEST_F(Layout, LocalPositionFollowsTheAnchoredPositionBothWays) {
  GameObject* o = ui::make_widget(*canvas_object, "Corner");
  ui::place(*o, {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {100, 40});
  RectTransform& rt = rect_of(o);
  // Measured from the canvas's pivot (its centre): the top-right corner plus the offset.
  EXPECT_EQ(o->transform().local_position(), Vec3(640 - 20, 360 - 20, 0));

  o->transform().set_local_position({0, -360, 0});
  EXPECT_EQ(rt.anchored_position(), Vec2(-640, -720));
  EXPECT_NEAR(rt.screen_rect().y_max(), 0, 0.01f) << "its top edge sits at the window's bottom";

  rt.set_anchored_position({0, 0});
  EXPECT_EQ(o->transform().local_position(), Vec3(640, 360, 0));

  // A resize keeps the anchored position and moves the local one with the anchors.
  Screen::of(eng()).set_resolution(800, 720, false);
  frames(1);
  EXPECT_EQ(rt.anchored_position(), Vec2(0, 0));
  const Vec2 size = rect_of(canvas_object).size();
  EXPECT_NEAR(o->transform().local_position().x, size.x * 0.5f, 0.01f);
  EXPECT_NEAR(o->transform().local_position().y, size.y * 0.5f, 0.01f);
}

TEST_F(Layout, OffsetsEdgesAndDegenerateRects) {
  GameObject* o = ui::make_widget(*canvas_object, "Panel");
  RectTransform& rt = rect_of(o);
  rt.stretch_to_parent();
  rt.set_offset_min({10, 20});
  rt.set_offset_max({-30, -40});
  frames(1);
  expect_rect(rt.screen_rect(), Rect(10, 20, 1280 - 40, 720 - 60), "offsets");
  rt.set_inset_and_size_from_parent_edge(RectTransform::Edge::Top, 5, 50);
  expect_rect(rt.screen_rect(), Rect(10, 720 - 55, 1280 - 40, 50), "top edge");

  // Zero and negative sizes and non-finite input: no crash, nothing drawn, no NaN.
  rt.set_size_delta({0, 0});
  rt.set_anchors({0.5f, 0.5f}, {0.5f, 0.5f});
  rt.set_anchored_position({NAN, INFINITY});
  o->add_component<Image>();
  ui::make_text(*o, "Label", "Hello", 20);
  frames(2);
  EXPECT_EQ(rt.screen_rect().width, 0);
  EXPECT_TRUE(std::isfinite(rt.anchored_position().x));
  rt.set_size_delta({-50, -50});
  frames(1);
  EXPECT_FALSE(ui->raycast(rt.screen_rect().center()));
}

}  // namespace

// The renderer without a window: the same scene builds the same frames on the null
// device, which calls nothing; cameras, lights, quality settings, meshes, terrain and
// effects keep their logical behaviour.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <sstream>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/render/blob_shadow.h"
#include "engine/render/blur_effect.h"
#include "engine/render/frame_builder.h"
#include "engine/render/particle_effect.h"
#include "engine/render/quality.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_system.h"
#include "engine/render/window_display.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/terrain.h"
#include "engine/render/terrain_data.h"
#include "engine/render/text_mesh.h"
#include "engine/render/water.h"
#include "engine/render/render_scene.h"
#include "support/engine_fixture.h"
#include "support/json_document.h"

using namespace engine;

namespace {

// Sets up an engine whose renderer has no window but still builds frames, so that the tests can
// read what would have been drawn. The tests fill the inherited scene, step it with frames or
// run_for, and then read counts from stats() or batches from last_frame(). Quality settings and
// component fields may change between steps, and the next frame is expected to follow them. Two of
// the tests leave this renderer alone and build their own engine and RenderSystem, because they
// check how start-up succeeds or fails.
class Headless : public testing_support::EngineTest {
 protected:
  Headless() {
    register_render_classes();
    register_audio_classes();
    RenderOptions ro;
    ro.build_frames_without_window = true;  // what would be drawn is what these tests check
    render = eng().add_system(std::make_unique<RenderSystem>(eng(), ro));
  }

  // Not owned: the system went to the engine in a unique_ptr, and this pointer is kept for reading
  // its results.
  RenderSystem* render = nullptr;
};

// Quality is set before the level is built, and the sound is started before the frames run, so all
// five frames carry four shadow cascades and a playing clip. The second half then shows that none
// of this work touched a window, a GL context or a sound device.
TEST_F(Headless, TheLevelBuildsFramesOnTheNullDeviceWithoutCallingAnything) {
  QualitySettings::of(eng()).shadow_distance = 200;
  QualitySettings::of(eng()).shadow_cascades = 4;
  render_test::build_level(scene());
  AudioOptions ao;
  auto* audio = eng().add_system(std::make_unique<AudioSystem>(eng(), ao));
  auto* source = make("Speaker")->add_component<AudioSource>();
  source->play_one_shot(eng().assets().get<AudioClip>("sound:explosion"));
  frames(5);

  EXPECT_FALSE(render->has_window());
  EXPECT_EQ(render->device_type(), GraphicsDeviceType::Null);
  EXPECT_EQ(graphics_device_type(eng()), GraphicsDeviceType::Null);
  const RenderStats& s = render->stats();
  EXPECT_EQ(s.frames, 5u);
  EXPECT_EQ(s.views, 1);
  EXPECT_EQ(s.shadow_cascades, 4);
  // The tank gives two instances, its hull and its barrel, so a count above 3 needs at least two
  // more from the terrain.
  EXPECT_GT(s.instances, 3) << "terrain chunks, hull and barrel are in the frame";
  EXPECT_GT(s.triangles, 1000);
  // Nothing reached a graphics or sound driver.
  EXPECT_EQ(graphics_backend_counters(eng()).windows_opened, 0);
  EXPECT_EQ(graphics_backend_counters(eng()).gl_contexts_created, 0);
  EXPECT_EQ(graphics_backend_counters(eng()).frames_presented, 0);
  EXPECT_EQ(audio->device_calls(), 0u);
  // SDL_WasInit returns the mask of the subsystems already started among those asked about, so 0
  // means not one of them runs.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "no SDL subsystem was started";
  // The sound still counts as playing though no device was called: the logical state goes on
  // without output.
  EXPECT_EQ(source->one_shots_playing(), 1);
  // With no picture to save, the call must return false and also log the reason, which the next
  // line looks for.
  EXPECT_FALSE(render->save_screenshot(profile().path() / "x.png"));
  EXPECT_TRUE(log.has_error_containing("headless"));
}

// Two renderers are tried on one engine with the same display back end. The one that requires a
// window must fail and name the option that avoids it; the one that merely prefers a window must
// carry on without graphics.
TEST_F(Headless, AWindowAskedForWithoutADisplayIsAClearError) {
  // Whatever the machine has, this process now has no display.
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(var);
  auto options = default_options(profile().path());
  options.headless = false;
  // A second engine with headless off, so that the renderer has cause to look for a window at all.
  Engine windowed(options);
  RenderOptions required;
  required.window_required = true;
  required.display = &gl_display();
  // Held here as a local and not given to the engine, so that a failed start can be read through
  // ok() and error().
  RenderSystem strict(windowed, required);
  EXPECT_FALSE(strict.ok());
  EXPECT_NE(strict.error().find("--headless"), std::string::npos) << strict.error();
  EXPECT_FALSE(strict.has_window());

  // window_required keeps its default here, and that alone separates this case from the strict
  // one.
  RenderOptions windowed_if_possible;
  windowed_if_possible.display = &gl_display();
  RenderSystem lenient(windowed, windowed_if_possible);
  EXPECT_TRUE(lenient.ok()) << "without an explicit request the game falls back to no graphics";
  EXPECT_FALSE(lenient.has_window());
  EXPECT_TRUE(log.has_info_containing("without graphics"));
}

TEST_F(Headless, WithoutADisplayBackEndAnEngineWithGraphicsDrawsWithTheNullDevice) {
  // What the dedicated server's program does: it links no window library, so it passes none.
  auto options = default_options(profile().path());
  options.headless = false;
  Engine engine(options);
  RenderOptions required;
  required.window_required = true;
  RenderSystem strict(engine, required);
  EXPECT_FALSE(strict.ok());
  // The text differs from the one in the test before: there the display was lacking, here the
  // program has no back end to open one with, so advice about an option would not help.
  EXPECT_NE(strict.error().find("this program has no graphics"), std::string::npos) << strict.error();

  RenderSystem plain(engine);
  EXPECT_TRUE(plain.ok());
  EXPECT_EQ(plain.device_type(), GraphicsDeviceType::Null);
  EXPECT_EQ(graphics_backend_counters(engine).windows_opened, 0);
}

// Checks screen_to_world_point against world_to_screen_point, then the aspect ratio, then which
// camera counts as the main one. The camera is both moved and turned, so a conversion that left
// out either step would not pass.
TEST_F(Headless, CamerasConvertBetweenScreenPixelsAndWorldPoints) {
  GameObject* o = make("Camera");
  o->transform().set_position({10, 20, 30});
  o->transform().set_euler_angles({30, 45, 0});
  auto* cam = o->add_component<Camera>();
  // 1280 / 720 is 1.777..., which to_string writes as 1.777778.
  EXPECT_NE(std::to_string(cam->aspect()).find("1.7"), std::string::npos) << "1280 x 720";
  // The middle of the screen at depth d lies d ahead of the camera.
  EXPECT_EQ(cam->screen_to_world_point({640, 360, 5}), o->transform().position() + o->transform().forward() * 5);
  // The third number is the depth in front of the camera, not a pixel. The cases mix screen
  // corners with an inner point and depths from 1 to 100, and the depth has to survive the round
  // trip as well.
  const Vec3 corners[] = {{0, 0, 1}, {1280, 720, 30}, {1280, 0, 7.5f}, {200, 500, 100}};
  for (Vec3 p : corners) {
    const Vec3 back = cam->world_to_screen_point(cam->screen_to_world_point(p));
    EXPECT_NEAR(back.x, p.x, 1e-2f);
    EXPECT_NEAR(back.y, p.y, 1e-2f);
    EXPECT_NEAR(back.z, p.z, 1e-3f);
  }
  // The top-left corner is up and to the left of the view axis.
  const Vec3 local = o->transform().inverse_transform_point(cam->screen_to_world_point({0, 720, 10}));
  // Screen y grows upwards: pixel row 720 is the top edge, so in the camera's own space the point
  // has a negative x and a positive y.
  EXPECT_LT(local.x, 0);
  EXPECT_GT(local.y, 0);
  // Half the width at full height gives 640 / 720, about 0.889, so the aspect follows the camera's
  // viewport and not the whole screen.
  cam->viewport_size = {0.5f, 1};
  EXPECT_NEAR(cam->aspect(), 1280.0f / 720.0f / 2, 1e-5f);
  Screen::of(eng()).set_resolution(1024, 768, false);
  // Back to the full viewport, or the expected 1024 / 768 = 4/3 would come out halved.
  cam->viewport_size = {1, 1};
  EXPECT_NEAR(cam->aspect(), 4.0f / 3.0f, 1e-5f) << "the null device takes a new resolution at once";
  EXPECT_EQ(Camera::main(eng()), cam) << "without a tagged camera, the enabled one with the lowest depth";
  GameObject* tagged = make("Main Camera");
  tagged->set_tag("MainCamera");
  auto* main = tagged->add_component<Camera>();
  // The raised depth makes sure that the tag decides here and not the rule of the lowest depth.
  main->depth = 5;
  EXPECT_EQ(Camera::main(eng()), main);
  // A disabled camera is passed over even when tagged, so the choice falls back to the first one.
  main->set_enabled(false);
  EXPECT_EQ(Camera::main(eng()), cam);
}

// The level's sun and five lamps make six lights. The lamps stand in a row at x = -4 to 4, and
// their range of 12 reaches the ground and the tank.
TEST_F(Headless, PixelLightCountSplitsLightsBetweenPixelAndVertexLighting) {
  render_test::build_level(scene());
  for (int i = 0; i < 5; ++i) {
    GameObject* lamp = make("Lamp");
    lamp->transform().set_position({float(i) * 2 - 4, 3, 8});
    auto* l = lamp->add_component<Light>();
    l->type = LightType::Point;
    l->range = 12;
  }
  // The sun takes a pixel light even at a count of 0, and no case has more than four vertex
  // lights. With a count of 1 that makes 1 + 4, so one of the six lights is left out; with 3 it is
  // 3 + 3, and with 9 all six are pixel lights.
  const struct {
    int count, pixel, vertex;
  } cases[] = {{0, 1, 4}, {1, 1, 4}, {3, 3, 3}, {4, 4, 2}, {9, 6, 0}};
  for (const auto& c : cases) {
    QualitySettings::of(eng()).pixel_light_count = c.count;
    frames(1);
    EXPECT_EQ(render->stats().pixel_lights, c.pixel) << "pixel light count " << c.count << " (the sun always counts)";
    EXPECT_EQ(render->stats().vertex_lights, c.vertex) << "pixel light count " << c.count;
  }
}

TEST_F(Headless, QualitySettingsPickSamplesAndCascades) {
  // A level is not simply a sample count: 1 gives 2 samples and 2 gives 4, while 4 and 8 stand for
  // themselves. Zero and negative levels turn smoothing off.
  const struct {
    int level, samples;
  } aa[] = {{0, 0}, {1, 2}, {2, 4}, {4, 4}, {8, 8}, {-3, 0}};
  for (const auto& c : aa) EXPECT_EQ(msaa_samples_for(c.level, 8), c.samples) << c.level;
  EXPECT_EQ(msaa_samples_for(2, 2), 2) << "never more than the driver has";

  render_test::build_level(scene());
  // A shadow distance of 0 switches shadows off whatever the cascade count says; otherwise the
  // count is used as set.
  const struct {
    float distance;
    int cascades, expected;
  } shadows[] = {{0, 4, 0}, {200, 1, 1}, {200, 4, 4}, {60, 2, 2}};
  for (const auto& c : shadows) {
    QualitySettings::of(eng()).shadow_distance = c.distance;
    QualitySettings::of(eng()).shadow_cascades = c.cascades;
    frames(1);
    EXPECT_EQ(render->stats().shadow_cascades, c.expected) << c.distance << " m, " << c.cascades;
  }
}

// The tank stands 120 m ahead on flat ground, between the two far planes of 300 and 80, so only
// the second one cuts it off. Shadows are off so that they play no part in the count.
TEST_F(Headless, FarClipPlaneCullsWhatLiesBeyondIt) {
  const auto level = render_test::build_level(scene(), 120, true);
  auto* cam = level.camera->get_component<Camera>();
  QualitySettings::of(eng()).shadow_distance = 0;
  cam->far_clip_plane = 300;
  frames(1);
  const int near_count = render->stats().instances;
  cam->far_clip_plane = 80;
  frames(1);
  // The difference is exact, so the terrain has to add the same number of instances under both far
  // planes.
  EXPECT_EQ(render->stats().instances, near_count - 2) << "hull and barrel, 120 m away, are cut off";
}

// Follows one burst through start, pause and end. It must run on the scaled game clock, not on
// real time.
TEST_F(Headless, ParticleBurstsRunTheirCourseOnGameTime) {
  GameObject* o = make("Boom");
  o->transform().set_position({1, 2, 3});
  auto* fx = o->add_component<ParticleEffect>();
  EXPECT_FALSE(fx->is_playing());
  fx->play();
  EXPECT_TRUE(fx->is_playing());
  run_for(0.2);
  std::vector<Particle> parts;
  burst_particles(*fx, parts);
  EXPECT_GT(parts.size(), 20u);
  for (const Particle& p : parts) EXPECT_LT(Vec3::distance(p.position, {1, 2, 3}), 5.0f);
  EXPECT_EQ(render->stats().particles, int(parts.size()) ) << "the frame draws them";
  eng().clock().set_time_scale(0);
  run_for(5);
  EXPECT_TRUE(fx->is_playing()) << "a paused game holds the burst";
  eng().clock().set_time_scale(1);
  // 0.2 s have already been played, so a further full duration is sure to pass the end.
  run_for(fx->duration());
  EXPECT_FALSE(fx->is_playing());
  parts.clear();
  burst_particles(*fx, parts);
  EXPECT_TRUE(parts.empty());
  fx->set_preset_name("puff");
  EXPECT_LT(fx->duration(), 1.0f);
  // An unknown name logs an error and leaves the preset last set, here the puff.
  fx->set_preset_name("fireworks");
  EXPECT_TRUE(log.has_error_containing("fireworks"));
  EXPECT_EQ(fx->preset, ParticlePreset::Puff) << "an unknown preset changes nothing";
}

// Blob shadows lie on the terrain under their objects and fade with height; water is
// clear at its shore and dark where the ground is deep below it; both draw see-through,
// shadows first, then water, then fading particles.
TEST_F(Headless, BlobShadowsAndWaterDrawSeeThroughInTheirOrder) {
  // 33 samples over 64 m make cells of 2 m. The samples up to x = 30 are 4 high and those from x =
  // 32 are 0, so the bank drops to the basin within one cell.
  auto ground = std::make_shared<TerrainData>(33, Vec3{64, 10, 64});
  for (int z = 0; z < 33; ++z)
    for (int x = 0; x < 33; ++x) ground->set_sample(x, z, x < 16 ? 4.0f : 0.0f);  // a bank, then a basin
  GameObject* land = make("Land");
  land->add_component<Terrain>()->data = ground;
  GameObject* cam = make("Camera");
  cam->transform().set_position({32, 30, -20});
  cam->transform().set_euler_angles({45, 0, 0});
  cam->add_component<Camera>();
  QualitySettings::of(eng()).shadow_distance = 0;  // the default preset: no real shadows

  GameObject* tank = make("Tank");
  tank->transform().set_position({20, 4.2f, 20});
  auto* blob = tank->add_component<BlobShadow>();
  GameObject* lake = make("Lake");
  // The water lies at height 2 and, being 40 wide about x = 48, runs from 28 to 68. The bank at 4
  // stands above it and the basin lies 2 below it, which is exactly the depth set as deep.
  lake->transform().set_position({48, 2, 32});
  auto* water = lake->add_component<Water>();
  water->size = {40, 60};  // from the bank over the basin
  water->deep = 2;
  GameObject* boom = make("Boom");
  boom->transform().set_position({30, 6, 30});
  auto* fx = boom->add_component<ParticleEffect>();
  fx->play();
  run_for(0.3);  // smoke and fire are fading by now

  // Returns a copy, so the list kept in drawn stays as it was when later frames replace
  // last_frame.
  auto blended = [&] { return render->last_frame().views.at(0).blended; };
  // Blob shadows are known by their mesh pointer, since they share the one mesh that
  // blob_shadow_mesh returns.
  auto is_blob = [](const DrawBatch& b) { return b.mesh == blob_shadow_mesh().get(); };
  std::vector<DrawBatch> drawn = blended();
  // One shadow, one water surface and at least one batch of particles; the lines below index the
  // list, so a shorter one has to stop the test.
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_TRUE(is_blob(drawn.front())) << "shadows lie under everything see-through";
  const Mesh* surface = water->surface(render->world().terrains).get();  // as drawn (cached)
  EXPECT_EQ(drawn[1].mesh, surface) << "then the water";
  for (std::size_t i = 2; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i].mesh != surface && !is_blob(drawn[i])) << "then the particles";
  // The shadow sits on the bank, just above it.
  const FrameInstance& shadow = render->last_frame().instances[drawn.front().first];
  // Element 13 of a column-major matrix is the y of its translation, compared here with the bank's
  // height of 4.
  EXPECT_NEAR(shadow.model[13], 4.0f, 0.2f);
  // Taken as a plain number because shadow refers into a frame that the next step replaces.
  const float near_ground = unpack_rgba8(shadow.tint).a;
  EXPECT_GT(near_ground, 0.4f);

  // Higher up it is fainter; beyond its fade height, and off the terrain, it is gone.
  tank->transform().set_position({20, 4 + blob->fade_height * 0.5f, 20});
  frames(1);
  EXPECT_TRUE(is_blob(blended().front()));
  // A straight-line fade would not pass. At half the fade height it leaves 0.5 of the full alpha,
  // while half of near_ground, taken 0.2 m up, is slightly less than that.
  EXPECT_LT(unpack_rgba8(render->last_frame().instances[blended().front().first].tint).a, near_ground * 0.5f);
  // The first place is 1 m above the fade height over the bank; the second is at x = -50, outside
  // terrain that starts at 0.
  for (Vec3 away : {Vec3{20, 4 + blob->fade_height + 1, 20}, Vec3{-50, 4, 20}}) {
    tank->transform().set_position(away);
    frames(1);
    for (const DrawBatch& b : blended()) EXPECT_FALSE(is_blob(b)) << away.x << ", " << away.y;
  }

  // The water: nothing over dry land, clear at the waterline, dark over the basin.
  float shallowest = 1, deepest = 0;
  for (const MeshVertex& v : water->surface(render->world().terrains)->vertices()) {
    const float a = unpack_rgba8(v.color).a;
    shallowest = std::min(shallowest, a);
    deepest = std::max(deepest, a);
  }
  EXPECT_LT(shallowest, 0.05f);
  // The basin is as deep as water->deep, so the full alpha of deep_color is reached. The tolerance
  // covers the rounding to 8 bits a channel.
  EXPECT_NEAR(deepest, water->deep_color.a, 0.02f);
}

TEST_F(Headless, TextMeshesLayOutCentredQuads) {
  auto* t = make("NameTag")->add_component<TextMesh>();
  EXPECT_TRUE(t->layout().empty());
  t->text = "Bot_7";
  const auto& quads = t->layout();
  // Two triangles of three vertices for each of the five characters, 30 in all.
  ASSERT_EQ(quads.size(), 5u * 6);
  float lo = 1e9f, hi = -1e9f, top = -1e9f, bottom = 1e9f;
  for (const auto& v : quads) {
    lo = std::min(lo, v.offset.x), hi = std::max(hi, v.offset.x);
    top = std::max(top, v.offset.y), bottom = std::min(bottom, v.offset.y);
  }
  EXPECT_NEAR(lo, -hi, 0.05f) << "centred across";
  EXPECT_LT(top - bottom, t->size * 1.2f);
  const float width = hi - lo;
  t->size *= 2;
  float wide = 0;
  for (const auto& v : t->layout()) wide = std::max(wide, v.offset.x);
  // wide is only the right edge, half of the centred text. Text from -1 to 1 has a width of 2;
  // doubled it runs from -2 to 2, so its right edge equals the old width.
  EXPECT_NEAR(wide, width, 0.1f) << "twice the size, twice as wide";
}

// Fields are set by the names scene files use, which can differ from the C++ members: light_type
// sets type, and the word color becomes CameraClear::SolidColor. Assets are then loaded from a
// plain name or from a JSON object.
TEST_F(Headless, ComponentsComeFromSceneFieldsByName) {
  GameObject* o = make("Thing");
  auto* r = o->add_component<MeshRenderer>();
  auto* cam = o->add_component<Camera>();
  auto* light = o->add_component<Light>();
  EXPECT_TRUE(set_field(*r, "color", Value(Color{1, 0, 0, 1})));
  EXPECT_TRUE(set_field(*cam, "far_clip_plane", Value(80.0f)));
  EXPECT_TRUE(set_field(*cam, "clear_flags", Value(std::string("color"))));
  EXPECT_TRUE(set_field(*light, "light_type", Value(std::string("point"))));
  EXPECT_EQ(cam->far_clip_plane, 80.0f);
  EXPECT_EQ(cam->clear_flags, CameraClear::SolidColor);
  EXPECT_EQ(light->type, LightType::Point);
  // Meshes and terrain come from the asset cache by name or description.
  std::string error;
  auto hull = eng().assets().load(Mesh::kKind, engine::JsonDocument::string("mesh:tank_hull").root(), error);
  ASSERT_TRUE(hull) << error;
  auto gear = eng().assets().load(Mesh::kKind, testing_support::json_document(R"({"shape": "gear", "teeth": 12, "color": "#e0b030"})").root(), error);
  ASSERT_TRUE(gear) << error;
  // A failed load returns null and puts the offending name into error.
  EXPECT_FALSE(eng().assets().load(Mesh::kKind, engine::JsonDocument::string("mesh:teapot").root(), error));
  EXPECT_NE(error.find("teapot"), std::string::npos);
  auto land = eng().assets().load(TerrainData::kKind, engine::JsonDocument::string("terrain:hills?seed=3").root(), error);
  ASSERT_TRUE(land) << error;
}

}  // namespace

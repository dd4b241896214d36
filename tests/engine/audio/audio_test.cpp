// Sound headless: the null device keeps what plays and when it ends; the mixer renders
// what a device would hear; the synthesized clips are clean.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/audio/sdl_audio.h"
#include "engine/audio/mixer.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

// Checks which voices a source owns and when they end on an engine that opens no device, then what
// reaches the mixer through SDL's dummy driver, and last the clip samples and the mixer without an
// engine. In the headless tests a call on the source changes the list in audio->voices(), and
// run_for or frames moves the clock on so that voices past their end are dropped. The device tests
// compare the mixer_updates counter before and after a call instead.
class Sound : public testing_support::EngineTest {
 protected:
  Sound() {
    register_audio_classes();
    AudioOptions o;
    o.backend = &sdl_audio();  // headless: no device opens, but WAV files are read
    audio = eng().add_system(std::make_unique<AudioSystem>(eng(), o));
    source = make("Tank")->add_component<AudioSource>();
  }
  // A derived destructor runs before its base's, so the engine still exists here and the listener
  // volume goes back to 1 whatever the test set.
  ~Sound() override { AudioListener::set_volume(eng(), 1); }
  AudioClipRef clip(const std::string& key) { return eng().assets().get<AudioClip>(key); }

  AudioSystem* audio = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(Sound, ClipPlaysUntilItsEndThenStops) {
  source->clip = clip("sound:shot");
  ASSERT_TRUE(source->clip);
  const double length = source->clip->length();
  source->play();
  EXPECT_TRUE(source->is_playing());
  run_for(length * 0.5);
  EXPECT_TRUE(source->is_playing());
  // Together the two runs cover 1.1 clip lengths, a tenth beyond the end, so the check does not
  // hang on the exact frame in which the voice is dropped.
  run_for(length * 0.6);
  EXPECT_FALSE(source->is_playing());
  EXPECT_TRUE(audio->voices().empty()) << "an ended voice is dropped";
}

TEST_F(Sound, PlayRestartsAndStopEndsEverythingOfTheSource) {
  source->clip = clip("sound:menu_tune");
  source->loop = true;
  source->play();
  run_for(0.5);
  source->play();
  ASSERT_EQ(audio->voices().size(), 1u) << "play starts the clip over instead of adding a second one";
  // The start time is that of the second play, half a second after the first, and it is on the
  // unscaled clock.
  EXPECT_DOUBLE_EQ(audio->voices()[0].started, eng().clock().unscaled_time());
  run_for(5);
  EXPECT_TRUE(source->is_playing()) << "a loop never ends by itself";
  // The one-shot plays beside the loop, so the single stop below has both kinds of voice to end.
  source->play_one_shot(clip("sound:explosion"), 0.5f);
  EXPECT_EQ(source->one_shots_playing(), 1);
  source->stop();
  EXPECT_FALSE(source->is_playing());
  EXPECT_EQ(source->one_shots_playing(), 0);
  EXPECT_TRUE(audio->voices().empty());
}

TEST_F(Sound, OneShotsOverlapEndOnTheirOwnAndLeaveTheClipAlone) {
  const AudioClipRef bolt = clip("sound:bolt2");
  source->play_one_shot(bolt, 0.6f);
  source->play_one_shot(bolt, 0.6f);
  EXPECT_EQ(source->one_shots_playing(), 2);
  EXPECT_FALSE(source->is_playing()) << "one-shots are not the source's clip";
  ASSERT_EQ(audio->voices().size(), 2u);
  EXPECT_FLOAT_EQ(audio->voices()[0].volume_scale, 0.6f);
  // At the source's untouched pitch a voice lasts exactly the clip's length; the pitch test covers
  // the other case.
  EXPECT_DOUBLE_EQ(audio->voices()[0].ends, audio->voices()[0].started + bolt->length());
  run_for(bolt->length() + 0.05);
  EXPECT_EQ(source->one_shots_playing(), 0);
}

TEST_F(Sound, DisabledOrDestroyedSourcesFallSilent) {
  source->clip = clip("sound:menu_tune");
  // Looping keeps the voice from ending by itself, so the silence checked below comes from
  // disabling, deactivating or destroying.
  source->loop = true;
  source->set_enabled(false);
  source->play();
  EXPECT_FALSE(source->is_playing()) << "a disabled source does not play";
  source->set_enabled(true);
  source->play();
  source->game_object().set_active(false);
  EXPECT_TRUE(audio->voices().empty()) << "deactivating the object stops its sounds";
  source->game_object().set_active(true);
  source->play_on_enable = true;
  // The flag acts on the change from disabled to enabled, so the source is switched off and on
  // again after the flag is set; no play call is made.
  source->set_enabled(false);
  source->set_enabled(true);
  EXPECT_TRUE(source->is_playing()) << "play on enable";
  destroy(&source->game_object());
  // The object is given one frame to be torn down before its voices are counted.
  frames(1);
  EXPECT_TRUE(audio->voices().empty());
}

TEST_F(Sound, TheNullDeviceKeepsTimeWithoutMakingAnySamples) {
  // Headless start-up and play must not spend time synthesizing what nobody hears.
  const AudioClipRef explosion = clip("sound:explosion");
  ASSERT_FALSE(explosion->is_made());
  source->play_one_shot(explosion, 1.0f);
  // The end time comes from length(), which is known before the samples exist. The one-shot can
  // therefore be timed to half its length and past its end, at 1.1 lengths, while is_made stays
  // false.
  run_for(explosion->length() * 0.5);
  EXPECT_EQ(source->one_shots_playing(), 1);
  run_for(explosion->length() * 0.6);
  EXPECT_EQ(source->one_shots_playing(), 0);
  EXPECT_FALSE(explosion->is_made());
  EXPECT_FALSE(clip("sound:level_music")->is_made());
}

TEST_F(Sound, PitchFollowsAtOnceAndSetsWhenAClipEnds) {
  source->clip = clip("sound:shot");
  source->set_pitch(2.0f);
  source->play();
  ASSERT_EQ(audio->voices().size(), 1u);
  // At pitch 2 the clip runs twice as fast, so the voice lasts half the clip's length.
  EXPECT_NEAR(audio->voices()[0].ends - audio->voices()[0].started, source->clip->length() / 2, 1e-9);
  source->set_pitch(-3.0f);
  EXPECT_FLOAT_EQ(source->pitch(), 0.05f) << "clamped";
  // NaN fails every comparison and would slip through a plain range clamp, so it has its own
  // result: the neutral pitch 1, not the lower limit 0.05.
  source->set_pitch(std::nanf(""));
  EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
}

TEST_F(Sound, NullDeviceMakesNoDeviceCalls) {
  source->play_one_shot(clip("sound:impact"), 1);
  frames(3);
  EXPECT_FALSE(audio->has_device());
  EXPECT_EQ(audio->device_calls(), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL audio is never started headless";
}

TEST_F(Sound, VolumesAreClamped) {
  const struct {
    float in, out;
  } cases[] = {{-1, 0}, {0, 0}, {0.35f, 0.35f}, {1, 1}, {7, 1}, {NAN, 1}};
  // The listener and the source follow the same rule: below 0 gives 0, above 1 gives 1, and NaN
  // gives full volume.
  for (const auto& c : cases) {
    AudioListener::set_volume(eng(), c.in);
    EXPECT_FLOAT_EQ(AudioListener::volume(eng()), c.out) << c.in;
    source->set_volume(c.in);
    EXPECT_FLOAT_EQ(source->volume(), c.out) << c.in;
  }
}

TEST_F(Sound, MissingSoundsBecomeSilentStandInsWithALogLine) {
  for (const std::string key : {"sounds/not_there.wav", "sound:no_such_recipe"}) {
    const AudioClipRef c = clip(key);
    // A failed load still yields a clip object, so code that plays it needs no null check;
    // is_placeholder tells it from a real one.
    ASSERT_TRUE(c) << key;
    // The log is searched for the part of the key after its first slash or colon: not_there.wav
    // for the file and no_such_recipe for the recipe.
    EXPECT_TRUE(c->is_placeholder());
    EXPECT_TRUE(log.has_error_containing(key.substr(key.find_first_of("/:") + 1))) << key;
    source->clip = c;
    source->play();
    frames(1);
    EXPECT_FALSE(source->is_playing()) << "silence ends at once";
  }
}

TEST_F(Sound, WavFilesAreReadAsMonoAtTheMixRate) {
  // A one-second stereo 22.05 kHz 16-bit file: a quiet 220 Hz tone.
  const int rate = 22050, frames_count = rate;
  // The four spaces after RIFF hold the place of the size field, which is filled in once the whole
  // file is built.
  std::string wav = "RIFF    WAVEfmt ";
  // Both helpers write the low byte first, as WAV requires, whatever the byte order of the machine
  // running the test.
  auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char((v >> (8 * i)) & 0xff)); };
  auto put16 = [&](std::uint16_t v) { wav.push_back(char(v & 0xff)); wav.push_back(char(v >> 8)); };
  // The format chunk: 16 bytes long, PCM, two channels, the sample rate, 88200 bytes per second
  // (22050 frames of 4 bytes), 4 bytes per frame and 16 bits per sample.
  put32(16), put16(1), put16(2), put32(rate), put32(rate * 4), put16(4), put16(16);
  wav += "data";
  put32(frames_count * 4);
  for (int i = 0; i < frames_count; ++i) {
    const auto v = std::int16_t(std::lround(8000 * std::sin(2 * 3.14159265 * 220 * i / rate)));
    put16(std::uint16_t(v)), put16(std::uint16_t(v));
  }
  // The RIFF size leaves out the first 8 bytes. With 44 header bytes and 88200 of data the file
  // has 88244 bytes, so 88236 is written at offset 4.
  const std::uint32_t riff = std::uint32_t(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = char((riff >> (8 * i)) & 0xff);
  testing_support::TempDir dir;
  const auto file = dir.write("square.wav", wav);
  const AudioClipRef c = clip(file.string());
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->is_placeholder());
  EXPECT_NEAR(c->length(), 1.0, 0.01);
  float peak = 0;
  for (float s : c->samples()) peak = std::max(peak, std::fabs(s));
  // Both channels carry the same tone, so averaging them keeps the peak at 8000 / 32768, about
  // 0.244. Adding them would give about 0.49 and fail; the tolerance leaves room for resampling.
  EXPECT_NEAR(peak, 8000.0f / 32768.0f, 0.05f);

  // A program without the sound back end (the dedicated server) plays such a file as silence.
  Engine plain(default_options(profile().path() / "plain"));
  plain.add_system(std::make_unique<AudioSystem>(plain));
  const AudioClipRef silent = plain.assets().get<AudioClip>(file.string());
  ASSERT_TRUE(silent);
  EXPECT_TRUE(silent->is_placeholder());
  EXPECT_TRUE(log.has_error_containing("reads no sound files"));
}

// ---- on a sound device --------------------------------------------------------------------

// SDL's silent "dummy" driver pulls from the mixer as a sound card would, so what the game
// thread tells the mixer can be counted.
class SoundOnADevice : public ::testing::Test {
 protected:
  SoundOnADevice() {
    testing_support::use_loopback_only();
    register_audio_classes();
    // The caller's driver setting is kept before it is overwritten. SDL reads the variable when
    // its audio starts, so it has to be set before the AudioSystem is made.
    if (const char* driver = std::getenv("SDL_AUDIODRIVER")) saved_driver = driver;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EngineOptions o = testing_support::EngineTest::default_options(profile.path());
    o.headless = false;
    eng = std::make_unique<Engine>(o);
    AudioOptions ao;
    ao.warm_up = false;
    ao.backend = &sdl_audio();
    audio = eng->add_system(std::make_unique<AudioSystem>(*eng, ao));
  }
  ~SoundOnADevice() override {
    // The engine, and the audio system it owns, goes first, while the dummy driver is still the
    // one named in the environment. After this the audio pointer dangles.
    eng.reset();
    if (saved_driver.empty()) unsetenv("SDL_AUDIODRIVER");
    else setenv("SDL_AUDIODRIVER", saved_driver.c_str(), 1);
  }
  AudioSource* looping_source(const std::string& name) {
    auto* s = eng->scene().create_object(name)->add_component<AudioSource>();
    s->clip = eng->assets().get<AudioClip>("sound:engine");
    s->loop = true;
    s->play();
    return s;
  }

  // Declared before the engine that uses its path, so the directory is still there while the
  // engine is destroyed.
  testing_support::TempDir profile;
  std::string saved_driver;
  std::unique_ptr<Engine> eng;
  AudioSystem* audio = nullptr;
};

// Each case applies one change to the tank and compares the growth of mixer_updates with the
// number of voices that must hear of it. The order matters: the clamped 7 equals the current
// volume only while that is still 1, and the last case is a change only because the one before set
// the pitch to 1.5.
TEST_F(SoundOnADevice, OnlyANewPitchOrVolumeReachesTheSourcesVoicesAndNoOthers) {
  if (!audio->has_device()) GTEST_SKIP() << "SDL's dummy audio driver is not available";
  AudioSource* tank = looping_source("Tank");
  tank->play_one_shot(eng->assets().get<AudioClip>("sound:shot"), 0.5f);
  AudioSource* other = looping_source("Other tank");
  other->set_volume(0.4f);
  const struct {
    const char* change;
    void (*apply)(AudioSource&);
    std::uint64_t updates;  // the tank plays two voices: its engine and a shot
  } cases[] = {
      {"the same volume", [](AudioSource& s) { s.set_volume(s.volume()); }, 0},
      {"the same pitch", [](AudioSource& s) { s.set_pitch(s.pitch()); }, 0},
      {"a volume clamped to the one it has", [](AudioSource& s) { s.set_volume(7); }, 0},
      {"a new volume", [](AudioSource& s) { s.set_volume(0.3f); }, 2},
      {"a new pitch", [](AudioSource& s) { s.set_pitch(1.5f); }, 2},
      {"the pitch back", [](AudioSource& s) { s.set_pitch(1); }, 2},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = audio->mixer_updates();
    c.apply(*tank);
    EXPECT_EQ(audio->mixer_updates() - before, c.updates) << c.change;
  }
  const std::uint64_t before = audio->mixer_updates();
  other->set_pitch(0.8f);
  EXPECT_EQ(audio->mixer_updates() - before, 1u) << "another source's change reaches its one voice";
  tank->stop();
  EXPECT_TRUE(other->is_playing()) << "stopping one source leaves the other's voices";
  EXPECT_EQ(tank->one_shots_playing(), 0);
  const std::uint64_t after_stop = audio->mixer_updates();
  // 0.9 differs from the 0.3 set earlier, so an unchanged counter means that no voice was left,
  // not that the value was the same.
  tank->set_volume(0.9f);
  EXPECT_EQ(audio->mixer_updates(), after_stop) << "a stopped source has no voices to tell";
}

// ---- the synthesized clips --------------------------------------------------------------

TEST(SynthesizedSounds, EveryRecipeIsCleanAndDistinct) {
  std::vector<AudioClipRef> clips;
  for (const std::string& name : AudioClip::synthesized_names()) {
    const AudioClipRef c = AudioClip::synthesized(name);
    ASSERT_TRUE(c) << name;
    const auto& s = c->samples();
    ASSERT_GT(s.size(), 1000u) << name;
    float peak = 0;
    double energy = 0;
    for (float v : s) {
      // Checked before the peak is taken, because std::max(peak, NaN) returns peak and would hide
      // a bad sample.
      ASSERT_TRUE(std::isfinite(v)) << name;
      peak = std::max(peak, std::fabs(v));
      energy += double(v) * v;
    }
    EXPECT_LE(peak, 0.96f) << name << " must not clip";
    // This is the root mean square over the whole clip, so one loud sample in a long silence does
    // not pass as audible.
    EXPECT_GT(std::sqrt(energy / double(s.size())), 0.01) << name << " must be audible";
    EXPECT_LT(std::fabs(s.front()), 0.05f) << name << " starts without a click";
    // Exact equality holds only if the length announced beforehand comes from the same sample
    // count and rate as the finished clip.
    EXPECT_EQ(double(s.size()) / AudioClip::kSampleRate, c->length()) << name << " is as long as it said before it was made";
    const bool loops = name == "sound:menu_tune" || name == "sound:level_music" || name == "sound:engine";
    if (loops) {
      // The loop point joins smoothly: the last sample leads into the first.
      EXPECT_LT(std::fabs(s.back() - s.front()), 0.05f) << name;
    } else {
      EXPECT_LT(std::fabs(s.back()), 0.01f) << name << " ends in silence";
      EXPECT_LT(c->length(), 3.5) << name;
    }
    // Each clip is compared sample by sample with all those before it, so every pair is covered
    // once.
    for (const AudioClipRef& other : clips) EXPECT_NE(other->samples(), s) << name << " sounds like another clip";
    clips.push_back(c);
  }
  EXPECT_GT(AudioClip::synthesized("sound:menu_tune")->length(), 10.0);
  EXPECT_GT(AudioClip::synthesized("sound:level_music")->length(), 10.0);
  EXPECT_EQ(AudioClip::synthesized("sound:shot"), AudioClip::synthesized("sound:shot")) << "made once per process";
}

// ---- the mixer --------------------------------------------------------------------------

TEST(Mixer, SumsVoicesWithTheirGainsLoopsAndDropsEndedOnes) {
  auto ramp = std::make_shared<AudioClip>("ramp", std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f});
  Mixer mixer;
  mixer.start(1, ramp, {0.5f, 1.0f, 1.0f, false});
  mixer.start(2, ramp, {1.0f, 0.0f, 1.0f, true});
  // Six stereo frames, left and right interleaved: frame f is at out[2 * f] and out[2 * f + 1].
  float out[12];
  mixer.mix(out, 6);
  // Voice 1 (half left, full right) ends after four frames; voice 2 loops on the left.
  const float expect_left[6] = {0.15f, 0.3f, 0.45f, 0.6f, 0.1f, 0.2f};
  // Voice 2 has no gain on the right, so only voice 1 is heard there. On the left, frame 0 is 0.5
  // * 0.1 + 0.1 = 0.15; by frame 4 voice 1 has ended and voice 2 has wrapped round to 0.1.
  const float expect_right[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0, 0};
  for (int f = 0; f < 6; ++f) {
    EXPECT_NEAR(out[2 * f], expect_left[f], 1e-5f) << f;
    EXPECT_NEAR(out[2 * f + 1], expect_right[f], 1e-5f) << f;
  }
  EXPECT_EQ(mixer.active_voices(), 1);
  mixer.set_master(0.5f);
  mixer.mix(out, 2);
  // Six frames into a four-frame loop, voice 2 stands at its third sample, 0.3, which the master
  // gain halves to 0.15.
  EXPECT_NEAR(out[0], 0.15f, 1e-5f);
  mixer.stop(2);
  EXPECT_EQ(mixer.active_voices(), 0);
  // With no voices left the mixer must still write zeros, since the buffer holds the previous mix.
  mixer.mix(out, 2);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(Mixer, ManyLoudVoicesAreLimitedNotWrapped) {
  auto loud = std::make_shared<AudioClip>("loud", std::vector<float>(64, 0.9f));
  Mixer mixer;
  // At full gain ten voices of 0.9 add up to 9. The output has to stay within 1 yet above 0.8, so
  // the limiter may not turn a loud mix into a quiet one.
  for (std::uint32_t i = 1; i <= 10; ++i) mixer.start(i, loud, {});
  float out[8];
  mixer.mix(out, 4);
  for (float v : out) {
    EXPECT_LE(v, 1.0f);
    EXPECT_GT(v, 0.8f);
  }
}

}  // namespace

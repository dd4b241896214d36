/*
 * Keeps the list of playing voices for the whole engine and, when a device is open, mirrors it
 * into the mixer that the device pulls from. The components at the end hold settings and pass
 * requests to the AudioSystem of their engine, which adds or removes voices and sends gains. When
 * a voice ends is worked out from the engine's clock and the clip's length, not reported by the
 * mixer, so the answers are the same without a device. Once a frame end_frame() retires finished
 * voices, then passes on the master volume and the gains of moving sources.
 */
#include "engine/audio/audio_system.h"


#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/internal/json.h"
#include "engine/log/log.h"

namespace engine {

namespace {
// Each engine's master volume.
struct ListenerVolume {
  float volume = 1;
};

// Voices are kept in the order of their source's key, so that one source's lie together
// (and, among them, in the order they started).
std::uint64_t source_key(const Handle<AudioSource>& source) {
  // The index fills the high 32 bits and the generation the low ones: index 3, generation 2 gives
  // 0x0000000300000002. Handles that share an index but differ in generation therefore have
  // different keys.
  const HandleId id = source.id();
  return std::uint64_t(id.index) << 32 | id.generation;
}
std::uint64_t voice_source_key(const AudioSystem::Voice& v) { return source_key(v.source); }

// Orders voices by their source's key, for the binary searches over the sorted voice list.
// (Iterator-pair searches: the clang of this toolchain cannot build the sub-ranges that the
// range-based searches return.)
struct BySourceKey {
  // Both argument orders are needed: equal_range compares voice with key to find the first match
  // and key with voice to find the end.
  bool operator()(const AudioSystem::Voice& v, std::uint64_t key) const { return voice_source_key(v) < key; }
  bool operator()(std::uint64_t key, const AudioSystem::Voice& v) const { return key < voice_source_key(v); }
};
}  // namespace

float AudioListener::volume(Engine& engine) { return engine.local<ListenerVolume>().volume; }
void AudioListener::set_volume(Engine& engine, float volume) {
  // std::clamp would let NaN through, so any non-finite value becomes 1. The value is only stored
  // here; end_frame() hands it to the mixer.
  engine.local<ListenerVolume>().volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}

void register_audio_assets(Assets& assets, const AudioBackend* backend) {
  auto read_wav = backend ? backend->read_wav : nullptr;
  assets.register_kind(AudioClip::kKind, [read_wav](Assets& a, const JsonNode& node, std::string& error) -> AssetRef {
    const nlohmann::json& spec = node.json;
    if (!spec.is_string()) {
      // Only a value that is not a string is an error to the caller; a sound that cannot be found
      // or read is logged and replaced by a silent clip.
      error = "a sound is \"sound:NAME\" or a WAV file under the asset folder";
      return nullptr;
    }
    const std::string key = spec.get<std::string>();
    if (key.rfind("sound:", 0) == 0) {
      if (auto clip = AudioClip::synthesized(key)) return clip;
      // A missing sound must never stop a level from loading: say so and stay silent.
      log_error("Unknown sound \"" + key + "\"; using silence");
      return AudioClip::silent(key);
    }
    // This text stands when there is no reader; a reader that fails can put its own reason in its
    // place.
    std::string why = "cannot read the sound " + key + " (this program reads no sound files)";
    if (read_wav)
      if (auto clip = read_wav(a.resolve(key).string(), why)) return clip;
    log_error(why + "; using silence");
    return AudioClip::silent(key);
  });
}

AudioSystem::AudioSystem(Engine& engine, AudioOptions options) : engine_(engine), mixer_(std::make_unique<Mixer>()) {
  // Done headless too, so that scenes naming clips load the same way without a device.
  register_audio_assets(engine.assets(), options.backend);
  if (!engine.headless()) {
    std::string error = "this program plays no sound";
    if (options.backend && options.backend->open) device_ = options.backend->open(*mixer_, error);
    if (!device_) log_info("No sound device (" + error + "); the game runs silent");
  }
#ifdef __EMSCRIPTEN__
  options.warm_up = false;  // no threads in a page: each sound is made when first played
#endif
  if (device_ && options.warm_up)
    warm_up_ = std::thread([this] {
      // The stop flag is looked at between clips, so the destructor waits for at most the clip
      // being made.
      for (const std::string& name : AudioClip::synthesized_names()) {
        if (stop_warm_up_.load()) return;
        if (AudioClipRef clip = AudioClip::synthesized(name)) clip->samples();
      }
    });
}

AudioSystem::~AudioSystem() {
  // The thread uses this object and must be joined first; destroying a std::thread that is still
  // joinable ends the program.
  stop_warm_up_.store(true);
  if (warm_up_.joinable()) warm_up_.join();
  mixer_->stop_all();
  device_.reset();  // the device thread stops before the mixer goes
}

bool AudioSystem::has_device() const { return device_ != nullptr; }
std::uint64_t AudioSystem::device_calls() const { return device_ ? device_->calls() : 0; }

double AudioSystem::now() const { return engine_.clock().unscaled_time(); }

// Gain falls as min_distance over distance, capped at 1: with min_distance 8, a source 16 m away
// gets 0.5 and one 4 m away gets 1. The small floors keep a zero distance or zero min_distance
// from dividing by zero or silencing the source. The listener that joined first is the one that
// counts.
float AudioSystem::heard_gain(const Voice& v) const {
  const AudioSource* src = v.source.get();
  if (!src) return 0;
  float gain = src->volume() * v.volume_scale;
  if (src->spatial && !listeners_.empty()) {
    const float d = (src->transform().position() - listeners_.front()->transform().position()).length();
    gain *= std::min(1.0f, std::max(src->min_distance, 0.01f) / std::max(d, 1e-3f));
  }
  return gain;
}

void AudioSystem::update_gains(const Voice& v) {
  if (!device_) return;
  AudioSource* src = v.source.get();
  if (!src) return;
  // set_params takes a whole VoiceParams, so loop and pitch are filled in even when only a gain
  // has changed.
  VoiceParams p;
  p.loop = v.loop;
  p.pitch = src->pitch();
  const float gain = heard_gain(v);
  float pan = 0;
  if (src->spatial && !listeners_.empty()) {
    const Transform& lt = listeners_.front()->transform();
    const Vec3 to = src->transform().position() - lt.position();
    const float d = to.length();
    // Closer than a millimetre there is no usable direction, so the sound stays in the middle.
    if (d > 1e-3f) pan = std::clamp(Vec3::dot(to / d, lt.right()), -1.0f, 1.0f);
  }
  // Equal-power panning, scaled so that the middle plays at full volume in both ears.
  const float a = (pan + 1) * kPi * 0.25f;
  // Pan 0 gives an angle of pi/4, whose cosine and sine are 0.7071, and times 1.4142 that is 1 for
  // each ear. Pan 1 gives 0 on the left and 1.414 on the right.
  p.gain_left = gain * std::cos(a) * 1.41421356f;
  p.gain_right = gain * std::sin(a) * 1.41421356f;
  mixer_->set_params(v.id, p);
  ++mixer_updates_;
}

// The span points into voices_, so it must not be used after a voice is added or removed. It is
// empty when the source has no voices.
std::span<const AudioSystem::Voice> AudioSystem::voices_of(const AudioSource& source) const {
  const auto [first, last] =
      std::equal_range(voices_.begin(), voices_.end(), source_key(Handle<AudioSource>(&source)), BySourceKey{});
  return {voices_.data() + (first - voices_.begin()), size_t(last - first)};
}

std::uint32_t AudioSystem::start(AudioSource& source, AudioClipRef clip, float volume_scale, bool loop, bool one_shot) {
  if (!clip) return 0;
  Voice v;
  // Ids begin at 1, which leaves 0 to mean no voice for stop(), playing() and AudioSource::voice_.
  v.id = next_id_++;
  v.source = Handle<AudioSource>(&source);
  v.clip = clip;
  v.volume_scale = volume_scale;
  v.loop = loop && !one_shot;
  v.one_shot = one_shot;
  v.started = now();
  // A clip of length 2 at pitch 0.5 ends 4 after its start. A looping clip of zero length gets a
  // finite end, so end_frame() drops it instead of keeping it for ever.
  const double length = clip->length() / std::max(0.01, double(source.pitch()));
  v.ends = v.loop && length > 0 ? std::numeric_limits<double>::infinity() : v.started + length;
  // upper_bound places the voice after the source's older ones, which keeps both the key order
  // that the searches rely on and the starting order within a source.
  voices_.insert(std::upper_bound(voices_.begin(), voices_.end(), source_key(v.source), BySourceKey{}), v);
  if (device_) {
    clip->samples();  // made now unless the warm-up got there first
    mixer_->start(v.id, clip, VoiceParams{});
    update_gains(v);
  }
  return v.id;
}

void AudioSystem::stop(std::uint32_t voice) {
  if (!voice) return;
  std::erase_if(voices_, [voice](const Voice& v) { return v.id == voice; });
  if (device_) mixer_->stop(voice);
}

void AudioSystem::stop_source(const AudioSource& source) {
  const auto [first, last] =
      std::equal_range(voices_.begin(), voices_.end(), source_key(Handle<AudioSource>(&source)), BySourceKey{});
  // The mixer is told before the erase, because the ids are read from the range being removed.
  if (device_)
    for (auto v = first; v != last; ++v) mixer_->stop(v->id);
  voices_.erase(first, last);
}

bool AudioSystem::playing(std::uint32_t voice) const {
  if (!voice) return false;
  const double t = now();
  // A voice past its end stays in the list until end_frame(), so finding it is not enough and the
  // time is compared too.
  for (const Voice& v : voices_)
    if (v.id == voice) return t < v.ends;
  return false;
}

int AudioSystem::one_shots_playing(const AudioSource& source) const {
  const double t = now();
  const std::span<const Voice> voices = voices_of(source);
  return int(std::count_if(voices.begin(), voices.end(), [t](const Voice& v) { return v.one_shot && t < v.ends; }));
}

void AudioSystem::source_changed(const AudioSource& source) {
  if (!device_) return;  // the null device keeps no gains or pitches
  for (const Voice& v : voices_of(source)) update_gains(v);
}

void AudioSystem::listener_joined(AudioListener* l) {
  // Joining twice keeps the first place in the list; when the front listener leaves, the next one
  // becomes the place sounds are heard from.
  if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}

void AudioSystem::listener_left(AudioListener* l) { std::erase(listeners_, l); }

void AudioSystem::end_frame() {
  const double t = now();
  // Voices whose clip has run out, or whose source is gone, end.
  const auto ended = [t](const Voice& v) { return t >= v.ends || !v.source; };
  if (device_)
    for (const Voice& v : voices_)
      if (ended(v)) mixer_->stop(v.id);
  std::erase_if(voices_, ended);
  // applied_master_ starts at -1, outside the 0..1 range, so the first frame with a device sends
  // the volume even if nobody set it.
  if (applied_master_ != AudioListener::volume(engine_) && device_) {
    applied_master_ = AudioListener::volume(engine_);
    mixer_->set_master(applied_master_);
  }
  // Spatial sources move: follow them.
  if (device_ && !listeners_.empty())
    for (const Voice& v : voices_)
      if (AudioSource* s = v.source.get(); s && s->spatial) update_gains(v);
}

void AudioSystem::scene_unloading(Scene&) {
  // Sources may still hold the ids of these voices; playing() no longer finds them and answers
  // false.
  voices_.clear();
  mixer_->stop_all();
}

// ---- components ------------------------------------------------------------------------

namespace {
AudioSystem* audio_of(const Component& c) { return c.engine().system<AudioSystem>(); }
}  // namespace

void AudioSource::describe(ClassBuilder<AudioSource>& c) {
  // Pitch and volume are properties rather than fields, so values set by name pass through the
  // clamping setters. The cast further down picks the two-argument play_one_shot.
  c.field("clip", &AudioSource::clip)
      .field("loop", &AudioSource::loop)
      .field("play_on_enable", &AudioSource::play_on_enable)
      .property("pitch", &AudioSource::pitch, &AudioSource::set_pitch)
      .field("spatial", &AudioSource::spatial)
      .field("min_distance", &AudioSource::min_distance)
      .property("volume", &AudioSource::volume, &AudioSource::set_volume)
      .op("play", &AudioSource::play)
      .op("stop", &AudioSource::stop)
      .op("is_playing", &AudioSource::is_playing)
      .op("play_one_shot", static_cast<void (AudioSource::*)(AudioClipRef, float)>(&AudioSource::play_one_shot));
}

void AudioSource::set_volume(float volume) {
  const float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
  if (v == volume_) return;
  volume_ = v;
  if (auto* a = audio_of(*this)) a->source_changed(*this);
}

void AudioSource::set_pitch(float pitch) {
  // The new pitch reaches playing voices through source_changed(), while the end time set in
  // start() stays.
  const float p = std::isfinite(pitch) ? std::clamp(pitch, 0.05f, 4.0f) : 1.0f;
  if (p == pitch_) return;
  pitch_ = p;
  if (auto* a = audio_of(*this)) a->source_changed(*this);
}

void AudioSource::play() {
  auto* a = audio_of(*this);
  if (!a || !is_active_and_enabled()) return;
  // Ends only the previous run of the clip and leaves the one-shots. With no clip set, start()
  // returns 0 and the source is simply stopped.
  a->stop(voice_);
  voice_ = a->start(*this, clip, 1.0f, loop, false);
}

void AudioSource::play_one_shot(AudioClipRef one_clip, float volume_scale) {
  auto* a = audio_of(*this);
  if (!a || !is_active_and_enabled() || !one_clip) return;
  // The scale has no upper limit, and a negative one becomes 0. The id is not kept, so a one-shot
  // cannot be stopped singly through its source.
  a->start(*this, std::move(one_clip), std::isfinite(volume_scale) ? std::max(volume_scale, 0.0f) : 1.0f, false, true);
}

void AudioSource::stop() {
  // There is no check for being enabled here, as on_disable() relies on this call.
  if (auto* a = audio_of(*this)) a->stop_source(*this);
  voice_ = 0;
}

bool AudioSource::is_playing() const {
  auto* a = audio_of(*this);
  return a && a->playing(voice_);
}

int AudioSource::one_shots_playing() const {
  auto* a = audio_of(*this);
  return a ? a->one_shots_playing(*this) : 0;
}

void AudioSource::on_enable() {
  // play() does nothing unless the component already counts as active and enabled at this point.
  if (play_on_enable) play();
}

void AudioSource::on_disable() { stop(); }

void AudioListener::describe(ClassBuilder<AudioListener>&) {}

void AudioListener::on_enable() {
  if (auto* a = audio_of(*this)) a->listener_joined(this);
}

void AudioListener::on_disable() {
  if (auto* a = audio_of(*this)) a->listener_left(this);
}

void register_audio_classes() {
  static bool done = false;
  // The class registry is shared by the process, so later calls, such as for a second engine, add
  // nothing.
  if (done) return;
  done = true;
  ClassRegistry::instance().add<AudioSource>("AudioSource");
  ClassRegistry::instance().add<AudioListener>("AudioListener");
}

}  // namespace engine

// The SDL back end of the sound system (library engine_audio_sdl): the default output device
// and WAV files in any format SDL reads.
#pragma once

#include "engine/audio/audio_device.h"

namespace engine {

// Pass as AudioOptions::backend to play sound when the engine is not headless.
const AudioBackend& sdl_audio();

}  // namespace engine

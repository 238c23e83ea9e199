#pragma once

#include <memory>

#include "Platform/AudioSource.h"
#include "Platform/SpeechEngine.h"
#include "Platform/VisionAnalyzer.h"

namespace corvanta {

// The speech engine (Whisper, with PocketSphinx as its fallback, and PulseAudio) and the vision analyser (Tesseract with
// OpenCV) are built into libraries of their own, libcorvanta_speech.so and libcorvanta_vision.so,
// loaded when the engine is first needed (Foundation/LoadableModule.h). Either function returns
// null (and logs why) when its library cannot be loaded.
std::shared_ptr<SpeechEngine> loadSpeechEngine(std::shared_ptr<AudioSource> audio = nullptr);
std::shared_ptr<const VisionAnalyzer> loadVisionAnalyzer();

// The same engines behind lazy wrappers (Platform/LazyEngines.h): the library is loaded on the
// engine's first use. Picking a speech recognizer is answered without loading it.
std::shared_ptr<SpeechEngine> makeLazySpeechEngine(std::shared_ptr<AudioSource> audio = nullptr);
std::shared_ptr<const VisionAnalyzer> makeLazyVisionAnalyzer();

}  // namespace corvanta

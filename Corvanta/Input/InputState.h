#pragma once

#include <string>

namespace corvanta {

// The state of the input pipeline, mirrored by the HUD and the status icon. Two states are equal
// when they are the same case; two error states only when their messages are equal too.
struct InputState {
    enum class Kind { error, idle, listening, listeningVoice, recordingVideo, processing, completed };

    Kind kind = Kind::idle;
    std::string errorMessage;  // the user-facing message of an error state, empty otherwise

    static InputState idle() { return {Kind::idle, {}}; }
    static InputState listening() { return {Kind::listening, {}}; }
    static InputState listeningVoice() { return {Kind::listeningVoice, {}}; }
    static InputState recordingVideo() { return {Kind::recordingVideo, {}}; }
    static InputState processing() { return {Kind::processing, {}}; }
    static InputState completed() { return {Kind::completed, {}}; }
    static InputState error(std::string message) { return {Kind::error, std::move(message)}; }

    // idle, completed and error: nothing in progress, a new request may start.
    bool isAtRest() const { return kind == Kind::idle || kind == Kind::completed || kind == Kind::error; }

    friend bool operator==(const InputState&, const InputState&) = default;
};

// What started the current input.
enum class InputTrigger { text, voice, voiceDictation, autoReply, video, floatingInput };

}  // namespace corvanta

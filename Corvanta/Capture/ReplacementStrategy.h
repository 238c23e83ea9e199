#pragma once

#include <cstdint>
#include <optional>

namespace corvanta {

// How an answer replaces the instruction the user typed into the focused field.
struct ReplacementStrategy {
    enum class Method {
        replaceSelection,    // write over the field's selection
        replaceComposition,  // cancel the input method's composition, then paste
        deleteChars,         // delete characters before the caret, then paste
    };

    Method method = Method::replaceSelection;
    // For deleteChars: how many characters to delete; absent means the writer's default count.
    std::optional<std::int64_t> deleteCharCount;
};

}  // namespace corvanta

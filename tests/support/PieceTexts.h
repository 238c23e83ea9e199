#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace corvanta::testing {

// `count` texts, each of up to `maxPieces` pieces drawn at random from `pieces`; the same texts on
// every run. For comparing a reader with a slower definition of it on many short texts.
inline std::vector<std::string> textsFromPieces(const std::vector<std::string>& pieces, int count,
                                                std::size_t maxPieces = 14) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, maxPieces);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        std::string text;
        for (std::size_t left = length(random); left > 0; --left) text += pieces[piece(random)];
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace corvanta::testing

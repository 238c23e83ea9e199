#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corvanta::testing {

// The LibriVox recordings of Debian's pocketsphinx-testdata package (read English speech, 16 kHz
// mono), with the text each one reads.
struct SpeechClip {
    std::string name;  // "sense_and_sensibility_01_austen_64kb-0870"
    std::filesystem::path wav;
    std::string text;  // lower case, without punctuation
};

inline const std::filesystem::path kLibriVoxDir = "/usr/share/pocketsphinx/test/data/librivox";

// Every clip of the package's transcription list ("<s> words </s> (name)" lines); empty when the
// package is not installed.
inline std::vector<SpeechClip> libriVoxClips() {
    std::vector<SpeechClip> clips;
    std::ifstream in(kLibriVoxDir / "transcription");
    for (std::string line; std::getline(in, line);) {
        const auto open = line.rfind('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        SpeechClip clip;
        clip.name = line.substr(open + 1, close - open - 1);
        clip.wav = kLibriVoxDir / (clip.name + ".wav");
        std::string text = line.substr(0, open);
        for (const char* marker : {"<s>", "</s>"}) {
            if (const auto at = text.find(marker); at != std::string::npos) text.erase(at, std::string(marker).size());
        }
        std::istringstream words(text);
        for (std::string word; words >> word;) clip.text += (clip.text.empty() ? "" : " ") + word;
        clips.push_back(std::move(clip));
    }
    return clips;
}

// The words of a transcript as a reference text writes them: lower case, hyphenated words apart,
// punctuation dropped (apostrophes kept), and the spoken form of the titles recognisers abbreviate.
inline std::vector<std::string> normalizedWords(const std::string& transcript) {
    static const std::map<std::string, std::string> spoken{{"mr", "mister"}, {"mrs", "missus"}, {"dr", "doctor"}};
    std::string cleaned;
    for (const char c : transcript) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '\'' || u >= 0x80) {
            cleaned += static_cast<char>(std::tolower(u));
        } else {
            cleaned += ' ';
        }
    }
    std::vector<std::string> words;
    std::istringstream in(cleaned);
    for (std::string word; in >> word;) {
        const auto it = spoken.find(word);
        words.push_back(it != spoken.end() ? it->second : word);
    }
    return words;
}

// Word error rate of a transcript against its reference text: the fewest substitutions,
// deletions and insertions that turn one word list into the other, over the reference's words.
inline double wordErrorRate(const std::string& reference, const std::string& transcript) {
    const auto expected = normalizedWords(reference);
    const auto heard = normalizedWords(transcript);
    std::vector<std::size_t> previous(heard.size() + 1);
    std::vector<std::size_t> current(heard.size() + 1);
    for (std::size_t j = 0; j <= heard.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (expected[i - 1] == heard[j - 1] ? 0 : 1);
            current[j] = std::min({substitution, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    return expected.empty() ? (heard.empty() ? 0.0 : 1.0)
                            : static_cast<double>(previous[heard.size()]) / static_cast<double>(expected.size());
}

}  // namespace corvanta::testing

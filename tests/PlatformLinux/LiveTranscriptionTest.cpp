#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "Platform/Linux/LiveTranscription.h"
#include "PlatformLinux/ScriptedTranscriber.h"

namespace corvanta {
namespace {

using testing::ScriptedTranscriber;
using testing::silence;
using testing::tone;

struct Delivery {
    std::string transcript;
    bool isFinal = false;
    bool operator==(const Delivery&) const = default;
    friend void PrintTo(const Delivery& d, std::ostream* out) {
        *out << '"' << d.transcript << (d.isFinal ? "\" final" : "\"");
    }
};

// A live transcription fed the way the engine feeds it: 100 ms of audio at a time. The session's
// clock is the audio, so these runs are exact.
struct Session {
    explicit Session(std::string language = "en", bool partialResults = true)
        : live(
              transcriber, std::move(language), partialResults,
              [this](const std::string& transcript, bool isFinal) {
                  deliveries.push_back({transcript, isFinal});
              },
              stop.get_token()) {}

    void feed(const std::vector<std::int16_t>& audio) {
        for (std::size_t at = 0; at < audio.size(); at += 1600) {
            live.feed(std::span(audio).subspan(at, std::min<std::size_t>(1600, audio.size() - at)));
        }
    }
    // The deliveries with the repeats of one transcript folded into one.
    std::vector<Delivery> distinct() const {
        std::vector<Delivery> folded;
        for (const Delivery& d : deliveries) {
            if (folded.empty() || !(folded.back() == d)) folded.push_back(d);
        }
        return folded;
    }
    std::vector<std::size_t> decodedMilliseconds() const {
        std::vector<std::size_t> lengths;
        for (const auto& call : transcriber.calls()) lengths.push_back(call.samples / 16);
        return lengths;
    }

    ScriptedTranscriber transcriber;
    std::stop_source stop;
    std::vector<Delivery> deliveries;
    LiveTranscription live;
};

TEST(LiveTranscriptionTest, AGrowingUtteranceGivesPartialsAboutOnceASecondThenTheFinalTranscript) {
    Session run;
    run.feed(silence(500));
    run.feed(tone(2500));
    run.feed(silence(300));
    run.live.finish();

    // The utterance keeps 300 ms from before the speech. It is first decoded after 0.4 s of speech,
    // then after every further second of audio, and once more, whole, at the end.
    EXPECT_EQ(run.decodedMilliseconds(), (std::vector<std::size_t>{700, 1700, 2700, 3100}));
    EXPECT_EQ(run.distinct(), (std::vector<Delivery>{
                                  {"heard 700 ms", false},
                                  {"heard 1700 ms", false},
                                  {"heard 2700 ms", false},
                                  {"heard 3100 ms", true},
                              }));
    // Between two decodes the transcript so far is repeated while the speaker is heard, so a
    // listener timing the pause since the last result does not stop the session mid-sentence.
    const auto repeats = std::count(run.deliveries.begin(), run.deliveries.end(), Delivery{"heard 700 ms", false});
    EXPECT_GE(repeats, 3);
}

TEST(LiveTranscriptionTest, PausesCutUtterancesWhoseTextsMakeOneTranscript) {
    Session run;
    run.feed(tone(1000));
    run.feed(silence(1200));
    run.feed(tone(1000));
    run.live.finish();

    // The first utterance ends after a second of pause and is decoded whole; the second starts
    // with the 300 ms of pause before it. Pure silence is never decoded.
    EXPECT_EQ(run.decodedMilliseconds(), (std::vector<std::size_t>{400, 1400, 2000, 700, 1300}));
    EXPECT_EQ(run.distinct(), (std::vector<Delivery>{
                                  {"heard 400 ms", false},
                                  {"heard 1400 ms", false},
                                  {"heard 2000 ms", false},
                                  {"heard 2000 ms heard 700 ms", false},
                                  {"heard 2000 ms heard 1300 ms", true},
                              }));
}

TEST(LiveTranscriptionTest, WithoutPartialResultsOnlyTheFinalTranscriptIsDecodedAndHandedOut) {
    Session run("en", false);
    run.feed(tone(1000));
    run.feed(silence(1200));
    run.feed(tone(600));
    run.live.finish();
    EXPECT_EQ(run.decodedMilliseconds(), (std::vector<std::size_t>{2000, 900}));
    EXPECT_EQ(run.deliveries, (std::vector<Delivery>{{"heard 2000 ms heard 900 ms", true}}));
}

TEST(LiveTranscriptionTest, ClicksAndSilenceAreNotDecodedAndTheFinalTranscriptIsEmpty) {
    Session run;
    run.feed(silence(500));
    run.feed(tone(60));
    run.feed(silence(1500));
    run.feed(tone(60));
    run.live.finish();
    EXPECT_TRUE(run.transcriber.calls().empty());
    EXPECT_EQ(run.deliveries, (std::vector<Delivery>{{"", true}}));
}

TEST(LiveTranscriptionTest, TheLanguageAndItsPromptReachTheDecoder) {
    const TranscriptionOptions english{"en", ""};
    const TranscriptionOptions chinese{"zh", kSimplifiedChinesePrompt};
    const TranscriptionOptions detect{"auto", ""};
    struct Case {
        const char* name;
        std::string language;
        std::string detected;  // what the decoder reports when asked to detect
        std::vector<TranscriptionOptions> expected;
    };
    const Case cases[] = {
        {"English", "en", "", {english, english}},
        {"Chinese", "zh", "", {chinese, chinese}},
        // Detected Chinese is decoded again at once with the Simplified prompt, and kept.
        {"detected Chinese", "auto", "zh", {detect, chinese, chinese}},
        {"detected English", "auto", "en", {detect, english}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session run(c.language);
        run.transcriber.setDetectedLanguage(c.detected);
        run.feed(tone(800));
        run.live.finish();
        std::vector<TranscriptionOptions> seen;
        for (const auto& call : run.transcriber.calls()) seen.push_back(call.options);
        ASSERT_EQ(seen.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].language, c.expected[i].language) << "decode " << i;
            EXPECT_EQ(seen[i].initialPrompt, c.expected[i].initialPrompt) << "decode " << i;
        }
        EXPECT_EQ(run.live.language(), c.language == "auto" ? c.detected : c.language);
    }
}

TEST(LiveTranscriptionTest, AStopDuringADecodeEndsTheSessionWithoutAnotherResult) {
    Session run;
    run.transcriber.onDecode([&run](std::size_t call) {
        if (call == 1) run.stop.request_stop();
    });
    run.feed(tone(3000));
    run.live.finish();
    EXPECT_EQ(run.transcriber.calls().size(), 2u);
    EXPECT_EQ(run.distinct(), (std::vector<Delivery>{{"heard 400 ms", false}}));
}

TEST(LiveTranscriptionTest, TranscriptPiecesJoinWithASpaceExceptBetweenChineseCharacters) {
    const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
        {{"", "hello"}, "hello"},
        {{"hello", ""}, "hello"},
        {{"Hello there.", "How are you?"}, "Hello there. How are you?"},
        {{"你好。", "今天很好"}, "你好。今天很好"},
        {{"我们用", "Linux"}, "我们用Linux"},
        {{"Linux", "很好"}, "Linux很好"},
    };
    for (const auto& [pieces, joined] : cases) {
        EXPECT_EQ(joinTranscript(pieces.first, pieces.second), joined);
    }
}

TEST(LiveTranscriptionTest, LocalesPickEnglishChineseOrDetection) {
    const std::pair<std::string, std::string> cases[] = {
        {"en", "en"},      {"en_US", "en"}, {"en-GB", "en"},   {"EN_us.UTF-8", "en"}, {"zh", "zh"}, {"zh_CN", "zh"},
        {"zh-Hans", "zh"}, {"zh_TW", "zh"}, {"de_DE", "auto"}, {"eng", "auto"},       {"", "auto"}, {"auto", "auto"},
    };
    for (const auto& [locale, language] : cases) EXPECT_EQ(transcriptionLanguageFor(locale), language) << locale;
}

}  // namespace
}  // namespace corvanta

// The output writer: the exact key sequence and pauses of each replacement strategy, the
// accessibility write with its paste fallback, deleting, pasting and writing images.
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "Capture/OutputWriter.h"
#include "Foundation/ImageKit.h"

namespace corvanta::testing {
namespace {

using Press = FakeKeySynthesizer::Press;
using Method = ReplacementStrategy::Method;

class OutputWriterTest : public CaptureFixture {
protected:
    void SetUp() override {
        frontmost->setApplication(ApplicationInfo{"org.kde.kate", "Kate", 77});
        pasteboard->simulateCopy("the user's clip");
    }

    // Runs the task from virtual time 0 and reports when it ended.
    template <class T>
    milliseconds runTimed(Task<T> task) {
        const auto started = loop.now();
        run(std::move(task)).take();
        return loop.now() - started;
    }

    static Press key(KeyCode code, int ms) { return {plain(code), std::nullopt, milliseconds(ms)}; }
    static Press pasteAt(int ms) { return {ctrl(keys::v), EditShortcut::paste, milliseconds(ms)}; }

    static OutputWriterError::Kind errorKind(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const OutputWriterError& writerError) {
            return writerError.kind();
        } catch (...) {
            ADD_FAILURE() << "not an OutputWriterError";
        }
        return OutputWriterError::Kind::writeFailed;
    }

    OutputWriter writer{accessibility, keys, pasteboard, frontmost};
};

// Every strategy that pastes ends with the paste shortcut 20 ms after the text went onto the
// pasteboard and the post-paste pause (100 ms) after it.
TEST_F(OutputWriterTest, EachStrategyPressesItsKeysWithItsPauses) {
    struct Case {
        const char* name;
        ReplacementStrategy strategy;
        std::int64_t defaultCount;
        std::vector<Press> presses;
        int endsAtMs;
    };
    const int bs = keys::backspace;
    const std::vector<Case> cases = {
        {"composition: Escape, 50 ms, paste", {Method::replaceComposition, std::nullopt}, 4,
         {key(keys::escape, 0), pasteAt(70)}, 170},
        {"three backspaces 10 ms apart", {Method::deleteChars, 3}, 9,
         {key(bs, 0), key(bs, 10), key(bs, 20), pasteAt(100)}, 200},
        {"default count when the strategy has none", {Method::deleteChars, std::nullopt}, 2,
         {key(bs, 0), key(bs, 10), pasteAt(90)}, 190},
        {"zero deletes still wait 50 ms", {Method::deleteChars, 0}, 5, {pasteAt(70)}, 170},
        {"negative count deletes nothing", {Method::deleteChars, -4}, 5, {pasteAt(70)}, 170},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys->clear();
        const auto started = static_cast<int>(loop.now().count());
        const auto took = runTimed(writer.write("Answer ✓", c.strategy, c.defaultCount));

        std::vector<Press> expected = c.presses;
        for (auto& press : expected) press.at += milliseconds(started);
        EXPECT_EQ(keys->presses(), expected);
        EXPECT_EQ(took, milliseconds(c.endsAtMs));
        EXPECT_EQ(pasteboard->readString(), "Answer ✓");
        EXPECT_EQ(pasteboard->items().size(), 1u);
    }
}

TEST_F(OutputWriterTest, ReplaceSelectionWritesThroughAccessibilityWithoutKeys) {
    auto field = FakeAccessibleElement::textField("Please fix thsi sentence", AccessibleTextRange{7, 17});
    accessibility->setFocusedElement(field);

    EXPECT_EQ(runTimed(writer.write("fix this sentence", {Method::replaceSelection, std::nullopt}, 0)), milliseconds(0));
    EXPECT_EQ(field->currentValue(), "Please fix this sentence");
    EXPECT_TRUE(keys->presses().empty());
    EXPECT_EQ(pasteboard->readString(), "the user's clip");
}

TEST_F(OutputWriterTest, ReplaceSelectionPastesWhenTheFieldRefuses) {
    auto field = FakeAccessibleElement::textField("web editor", AccessibleTextRange{0, 3});
    field->setRefusesWrites(true);
    accessibility->setFocusedElement(field);

    EXPECT_EQ(runTimed(writer.write("rich", {Method::replaceSelection, std::nullopt}, 0)), milliseconds(120));
    EXPECT_EQ(keys->presses(), std::vector<Press>{pasteAt(20)});
    EXPECT_EQ(pasteboard->readString(), "rich");

    // With no focused element at all the text is pasted too.
    accessibility->setFocusedElement(nullptr);
    keys->clear();
    run(writer.write("again", {Method::replaceSelection, std::nullopt}, 0)).take();
    EXPECT_EQ(keys->presses().size(), 1u);
}

TEST_F(OutputWriterTest, ReplaceSelectionFailures) {
    struct Case {
        const char* name;
        bool trusted;
        bool frontmostApp;
        bool clipboardFallback;
        OutputWriterError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"untrusted", false, true, true, OutputWriterError::Kind::permissionDenied},
        {"untrusted comes first", false, false, true, OutputWriterError::Kind::permissionDenied},
        {"no frontmost application", true, false, true, OutputWriterError::Kind::noFrontmostApp},
        {"refused without fallback", true, true, false, OutputWriterError::Kind::writeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = FakeAccessibleElement::textField("abc", AccessibleTextRange{0, 3});
        field->setRefusesWrites(true);
        accessibility->setFocusedElement(field);
        accessibility->setTrusted(c.trusted);
        frontmost->setApplication(c.frontmostApp ? std::optional(ApplicationInfo{"app", "App", 1}) : std::nullopt);
        OutputWriter local(accessibility, keys, pasteboard, frontmost, c.clipboardFallback);

        auto outcome = run(local.write("x", {Method::replaceSelection, std::nullopt}, 0));

        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(errorKind(outcome.error()), c.kind);
        EXPECT_TRUE(keys->presses().empty());
        EXPECT_EQ(pasteboard->readString(), "the user's clip");
    }
}

TEST_F(OutputWriterTest, ErrorTextsAreTheirDescriptions) {
    for (auto kind : {OutputWriterError::Kind::permissionDenied, OutputWriterError::Kind::noFrontmostApp,
                      OutputWriterError::Kind::invalidImageData, OutputWriterError::Kind::writeFailed}) {
        const OutputWriterError error(kind);
        EXPECT_STREQ(error.what(), OutputWriterError::describe(kind));
        EXPECT_GT(std::string(error.what()).size(), 10u);
    }
}

TEST_F(OutputWriterTest, DeleteCharactersPressesBackspaceCountTimes) {
    EXPECT_EQ(runTimed(writer.deleteCharacters(0)), milliseconds(0));
    EXPECT_EQ(runTimed(writer.deleteCharacters(-2)), milliseconds(0));
    EXPECT_TRUE(keys->presses().empty());

    EXPECT_EQ(runTimed(writer.deleteCharacters(2)), milliseconds(70));
    EXPECT_EQ(keys->presses(), (std::vector<Press>{key(keys::backspace, 0), key(keys::backspace, 10)}));
    EXPECT_EQ(pasteboard->readString(), "the user's clip");
}

TEST_F(OutputWriterTest, CancellationStopsBetweenBackspacesWithoutPasting) {
    std::optional<Outcome<void>> outcome;
    auto handle = spawn<void>(loop, writer.write("answer", {Method::deleteChars, 5}, 0),
                              [&](Outcome<void> result) { outcome.emplace(std::move(result)); });
    driveUntil([&] { return keys->presses().size() == 2; });
    handle.cancel();
    driveUntil([&] { return outcome.has_value(); });

    EXPECT_TRUE(outcome->cancelled());
    EXPECT_EQ(keys->presses().size(), 2u);
    EXPECT_EQ(pasteboard->readString(), "the user's clip");
}

TEST_F(OutputWriterTest, PasteReplacesThePasteboardAndWaitsThePostPasteDelay) {
    pasteboard->simulateOwnerChange({{{{"text/html", "<i>x</i>"}, {"text/plain;charset=utf-8", "x"}}}});
    OutputWriter slow(accessibility, keys, pasteboard, frontmost, true, milliseconds(250));

    EXPECT_EQ(runTimed(slow.paste("多行\n文本")), milliseconds(270));
    EXPECT_EQ(keys->presses(), std::vector<Press>{pasteAt(20)});
    EXPECT_EQ(pasteboard->items(), (PasteboardItems{{{{FakePasteboard::textType, "多行\n文本"}}}}));
}

TEST_F(OutputWriterTest, WriteImageRefusesBytesThatAreNoImageBeforeTouchingThePasteboard) {
    const auto countBefore = pasteboard->changeCount();
    auto png = encodePng(FakeScreenCapture::testImage(8, 8)).value();
    for (const std::string& bytes : {std::string("not an image at all"), png.substr(0, 20), std::string()}) {
        auto outcome = run(writer.writeImage(bytes, std::nullopt, true));
        ASSERT_FALSE(outcome.succeeded());
        EXPECT_EQ(errorKind(outcome.error()), OutputWriterError::Kind::invalidImageData);
    }
    EXPECT_EQ(pasteboard->changeCount(), countBefore);
    EXPECT_TRUE(keys->presses().empty());
}

TEST_F(OutputWriterTest, WriteImagePutsTheImageOnThePasteboardAndPastesWhenAsked) {
    const auto png = encodePng(FakeScreenCapture::testImage(64, 32)).value();

    EXPECT_EQ(run(writer.writeImage(png, std::nullopt, false)).take(), "图片已复制到剪贴板");
    EXPECT_TRUE(keys->presses().empty());
    ASSERT_TRUE(pasteboard->readImage());
    EXPECT_EQ(pasteboard->readImage()->size(), QSize(64, 32));
    EXPECT_EQ(pasteboard->readString(), std::nullopt);  // the old clip is gone

    const auto started = static_cast<int>(loop.now().count());
    EXPECT_EQ(run(writer.writeImage(png, std::string("Image pasted."), true)).take(), "Image pasted.");
    EXPECT_EQ(keys->presses(), std::vector<Press>{pasteAt(started + 20)});
}

}  // namespace
}  // namespace corvanta::testing

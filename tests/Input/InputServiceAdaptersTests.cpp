#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/ImageKit.h"
#include "Foundation/ManualMainLoop.h"
#include "Input/InputServiceAdapters.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeFrontmostApplication.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakePasteboard.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// The image check that guards the deletion of the instruction decodes for real, on a worker.
TEST(OutputWriterAnswerWriterTest, ChecksImageBytesByDecodingThem) {
    ManualMainLoop loop;
    auto keys = std::make_shared<FakeKeySynthesizer>(loop);
    OutputWriter outputWriter(std::make_shared<FakeAccessibility>(), keys, std::make_shared<FakePasteboard>(),
                              std::make_shared<FakeFrontmostApplication>());
    OutputWriterAnswerWriter writer(outputWriter, keys);

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const std::string png = *encodePng(image);

    const auto check = [&](std::string bytes) {
        std::optional<bool> decodes;
        spawn(loop, writer.decodesAsImage(std::move(bytes)), [&decodes](Outcome<bool> outcome) {
            decodes = outcome.succeeded() && outcome.value();
        });
        EXPECT_TRUE(loop.runUntil([&decodes] { return decodes.has_value(); }, 10s));
        return decodes.value_or(false);
    };
    EXPECT_TRUE(check(png));
    EXPECT_FALSE(check("definitely not an image"));
}

// The field reader's non-blocking snapshot reaches the loop on a later turn, whether the backend
// answers at once, later from a thread of its own, or not at all (a failed read).
TEST(ContextCapturerFieldReaderTest, SnapshotAnswersReachTheLoopOnALaterTurn) {
    ManualMainLoop loop;
    auto accessibility = std::make_shared<FakeAccessibility>();
    accessibility->setFocusedElement(FakeAccessibleElement::textField("Dear team, ", AccessibleTextRange{11, 0}));
    ContextCapturer capturer(accessibility, nullptr, nullptr, nullptr, nullptr);
    ContextCapturerFieldReader reader(capturer, loop);
    const AccessibilityTextSnapshot field{"Dear team, ", AccessibleTextRange{11, 0}};
    std::vector<std::optional<AccessibilityTextSnapshot>> answers;
    const auto record = [&answers](std::optional<AccessibilityTextSnapshot> snapshot) {
        answers.push_back(std::move(snapshot));
    };

    reader.requestFocusedTextSnapshot(record);
    EXPECT_TRUE(answers.empty()) << "answered from within the request";
    loop.runUntilIdle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], field);

    accessibility->holdFocusedTextReads(true);
    reader.requestFocusedTextSnapshot(record);
    loop.runUntilIdle();
    EXPECT_EQ(accessibility->heldFocusedTextReads(), 1);
    EXPECT_EQ(answers.size(), 1u) << "answered before the backend did";
    std::thread([&accessibility] { accessibility->answerFocusedTextReads(); }).join();
    ASSERT_TRUE(loop.runUntil([&answers] { return answers.size() == 2; }, 10s));
    EXPECT_EQ(answers[1], field);

    reader.requestFocusedTextSnapshot(record);
    accessibility->failFocusedTextReads();
    loop.runUntilIdle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], std::nullopt);
}

}  // namespace
}  // namespace corvanta

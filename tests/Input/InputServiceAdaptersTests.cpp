#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace corvanta

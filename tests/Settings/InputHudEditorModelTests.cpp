#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "Kit/DashboardTheme.h"
#include "Settings/ImageImport.h"
#include "Settings/InputHudEditorModel.h"
#include "Settings/PageTexts.h"
#include "support/DashboardFixture.h"
#include "Foundation/Base64.h"
#include "Foundation/Json.h"
#include "PageTestSupport.h"
#include "support/FakeHttpServer.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Field = InputHudEditorModel::ColorField;

class InputHudEditorTest : public ::testing::Test {
protected:
    std::shared_ptr<InputHudEditorModel> makeModel(std::stop_token stop = {}) {
        return InputHudEditorModel::create(fixture.storage, fixture.loop, &fixture.gateway, stop);
    }
    // Runs the loop until the model's pending work has reported.
    void settle(const std::function<bool()>& done) { ASSERT_TRUE(fixture.loop.runUntil(done, 10s)); }

    DashboardFixture fixture;
};

TEST_F(InputHudEditorTest, OpacityReadsAndWritesTheBackgroundAlpha) {
    struct Case {
        std::string stored;
        double shown;
        double moveTo;
        std::string written;
    };
    const std::vector<Case> cases{
        {"#0E1218", 1.0, 0.5, "#0E121880"},
        {"#0E1218", 1.0, 0.0, "#0E121800"},
        {"#0E121844", 68.0 / 255.0, 1.0, "#0E1218FF"},
        {"blue", 1.0, 0.3, "blue"},
    };
    auto model = makeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fixture.change([&](AppSettings& s) {
            s.inputHudBackgroundColorHex = c.stored;
            s.inputHudUsesThemeDefaults = true;
        });
        EXPECT_NEAR(model->backgroundOpacity(), c.shown, 1e-9);
        PublishCounter publishes(*fixture.storage);
        model->setBackgroundOpacity(c.moveTo);
        EXPECT_EQ(fixture.settings().inputHudBackgroundColorHex, c.written);
        EXPECT_FALSE(fixture.settings().inputHudUsesThemeDefaults);
        EXPECT_EQ(publishes.count, 2);
    }
    EXPECT_EQ(percentString(68.0 / 255.0), "27%");
}

TEST_F(InputHudEditorTest, ColourPicksSizeAndStandIns) {
    auto model = makeModel();
    model->setColor(Field::glow, QColor(255, 0, 0, 128));
    EXPECT_EQ(fixture.settings().inputHudGlowColorHex, "#FF000080");
    EXPECT_FALSE(fixture.settings().inputHudUsesThemeDefaults);
    model->setColor(Field::text, QColor());  // a colour without components
    EXPECT_EQ(fixture.settings().inputHudTextColorHex, "#111111");

    fixture.change([](AppSettings& s) { s.inputHudBackgroundColorHex = "nope"; });
    EXPECT_EQ(model->color(Field::background), QColor(Qt::white));

    for (const auto& [input, stored] : std::vector<std::pair<double, double>>{{0.1, 0.6}, {2.0, 1.6}, {1.25, 1.25}}) {
        model->setScale(input);
        EXPECT_DOUBLE_EQ(fixture.settings().inputHudScale, stored) << input;
    }
    EXPECT_TRUE(fixture.savedAs("inputHudScale", 1.25));
}

TEST_F(InputHudEditorTest, ThemeSyncWritesOnlyWhatDiffers) {
    auto model = makeModel();
    fixture.change([](AppSettings& s) {
        s.dashboardThemeStyle = "noir";
        s.inputHudUsesThemeDefaults = true;
    });
    {
        PublishCounter publishes(*fixture.storage);
        model->syncThemeDefaults();
        EXPECT_EQ(publishes.count, 1);
        EXPECT_EQ(fixture.settings().inputHudTextColorHex, inputHudDefaultColors(DashboardThemeStyle::noir).text);
    }
    {
        PublishCounter publishes(*fixture.storage);
        model->syncThemeDefaults();  // already in place
        EXPECT_EQ(publishes.count, 0);
    }
    fixture.change([](AppSettings& s) {
        s.inputHudUsesThemeDefaults = false;
        s.dashboardThemeStyle = "mist";
    });
    PublishCounter publishes(*fixture.storage);
    model->syncThemeDefaults();
    EXPECT_EQ(publishes.count, 0);
    EXPECT_EQ(inputHudDefaultColors(DashboardThemeStyle::lumen),
              (InputHudColors{"#F8FBFFCC", "#0E1218", "#F3C26B"}));
}

TEST_F(InputHudEditorTest, ResetAndResetTextKeepWhatTheyShould) {
    auto model = makeModel();
    EXPECT_FALSE(model->isResetEnabled());
    fixture.change([](AppSettings& s) {
        s.inputHudUsesThemeDefaults = false;
        s.inputHudScale = 1.4;
        s.inputHudTextReady = "go";
        s.inputHudTextPreview = "  ";
        s.inputHudTextVideoVision = "custom";
        s.dashboardThemeStyle = "ocean";
    });
    EXPECT_TRUE(model->isResetEnabled());
    model->resetAppearance();
    EXPECT_TRUE(fixture.settings().inputHudUsesThemeDefaults);
    EXPECT_EQ(fixture.settings().inputHudBackgroundColorHex, inputHudDefaultColors(DashboardThemeStyle::ocean).background);
    EXPECT_DOUBLE_EQ(fixture.settings().inputHudScale, 1.4);
    EXPECT_EQ(model->statusMessage(), "Input HUD reset to defaults.");

    PublishCounter publishes(*fixture.storage);
    model->resetTexts();
    EXPECT_EQ(publishes.count, 1);
    for (InputHudTextKey key : kAllInputHudTextKeys) EXPECT_EQ(fixture.settings().inputHudCustomText(key), "");
    EXPECT_EQ(fixture.settings().inputHudTextVideoVision, "custom");
}

TEST_F(InputHudEditorTest, ImportsReportEachOutcomeInTheInterfaceLanguage) {
    const fs::path folder = fixture.folder.path() / "picked";
    writeFile(folder / "bg.png", pngBytes());
    writeFile(folder / "junk.png", "not an image");
    writeFile(folder / "symbol.SVG", "<svg/>");
    fs::create_directories(folder / "a folder");
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    // One byte over the limit, written sparse.
    {
        std::ofstream big(folder / "big.png", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(kImageImportLimit));
        big.put('x');
    }
    struct Case {
        std::string name;
        bool symbol;
        std::string english;
        std::string chinese;
    };
    const std::vector<Case> cases{
        {"bg.png", false, "Input HUD background updated.", "输入提示条背景已更新。"},
        {"junk.png", false, "Failed to save background.", "保存背景失败。"},
        {"pipe.png", false, "Failed to import image.", "图片导入失败。"},
        {"big.png", false, "Failed to import image.", "图片导入失败。"},
        {"a folder", false, "Failed to import image.", "图片导入失败。"},
        {"symbol.SVG", true, "HUD symbol updated.", "符号已更新。"},
        {"pipe.png", true, "Failed to import symbol.", "符号导入失败。"},
    };
    for (const bool english : {true, false}) {
        fixture.change([english](AppSettings& s) { s.appLanguage = english ? "en" : "zh-Hant"; });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (english ? " en" : " zh-Hant"));
            auto model = makeModel();
            if (c.symbol) {
                model->importSymbol(folder / c.name);
                settle([&] { return model->symbolStatusMessage().has_value(); });
                EXPECT_EQ(model->symbolStatusMessage(), english ? c.english : c.chinese);
            } else {
                model->importBackground(folder / c.name);
                settle([&] { return model->statusMessage().has_value(); });
                EXPECT_EQ(model->statusMessage(), english ? c.english : c.chinese);
            }
        }
    }
    EXPECT_EQ(fixture.settings().inputHudSymbolMode, "image");
    EXPECT_TRUE(fixture.settings().inputHudSymbolImagePath.ends_with(".svg"));
    EXPECT_TRUE(fs::exists(fixture.storage->applicationSupportFolder() / fixture.settings().inputHudBackgroundImagePath));
}

// ---- Background generation -------------------------------------------------------------------

class BackgroundGenerationTest : public InputHudEditorTest {
protected:
    BackgroundGenerationTest() { useServer(server); }

    // Points the gateway's OpenAI text and image endpoints at `target`.
    void useServer(FakeHttpServer& target) {
        const std::string base = target.baseURL();
        fixture.gateway.update([&](GatewaySettings& s) {
            s.endpoints.openAIChatCompletionsURL = base + "/openai/chat";
            s.endpoints.openAIImageGenerationsURL = base + "/openai/images";
            s.openAIEnabled = true;
            s.openAIApiKey = "oa-key";
            s.openAITextModel = "text-model";
            s.openAIImageModel = "image-model";
        });
    }

    static void answerImage(FakeHttpServer& server, const std::string& bytes, std::chrono::milliseconds delay = 0ms) {
        server.on("POST", "/openai/images")
            .reply(200, "application/json",
                   dumpCompact(Json{{"data", Json::array({Json{{"b64_json", base64Encode(bytes)}}})}}))
            .delay(delay);
    }
    static void answerChat(FakeHttpServer& server, const std::string& content) {
        server.on("POST", "/openai/chat")
            .reply(200, "application/json",
                   dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}}));
    }
    void answerImage(const std::string& bytes, std::chrono::milliseconds delay = 0ms) {
        answerImage(server, bytes, delay);
    }
    int imageRequests() const {
        int count = 0;
        for (const RecordedRequest& r : server.requests()) count += r.path == "/openai/images" ? 1 : 0;
        return count;
    }

    FakeHttpServer server;
};

TEST_F(BackgroundGenerationTest, ImageRoadStoresTheImageAndClosesTheSheet) {
    answerImage(pngBytes(1024, 128));
    auto model = makeModel();
    model->openGenerator();
    model->setGeneratorPrompt("  soft blue waves ");
    model->generate();
    EXPECT_TRUE(model->isGenerating());
    settle([&] { return !model->isGenerating(); });
    EXPECT_EQ(model->statusMessage(), "Input HUD background updated.");
    EXPECT_FALSE(model->showsGenerator());
    EXPECT_EQ(model->generatorPrompt(), "");
    EXPECT_TRUE(model->hasBackgroundImage());
    const RecordedRequest request = server.requests().back();
    const Json body = Json::parse(request.body);
    EXPECT_EQ(body.value("size", ""), "1024x128");
}

TEST_F(BackgroundGenerationTest, FailuresLeaveTheSheetOpenWithTheirTexts) {
    struct Case {
        std::string name;
        std::function<void(FakeHttpServer&)> script;
        std::string prompt;
        std::string status;
    };
    const std::vector<Case> cases{
        {"blank", [](FakeHttpServer&) {}, " \n ", "Describe the background you want."},
        {"image call fails",
         [](FakeHttpServer& target) { target.on("POST", "/openai/images").reply(500, "application/json", "{}"); },
         "waves", "Failed to generate background."},
        // PNG's signature passes the gateway; no bitmap can be made of the rest.
        {"store refuses",
         [](FakeHttpServer& target) { answerImage(target, std::string("\x89PNG\r\n\x1a\n", 8) + "no bitmap"); },
         "waves", "Failed to save background."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer own;
        useServer(own);
        c.script(own);
        auto model = makeModel();
        model->openGenerator();
        model->setGeneratorPrompt(c.prompt);
        model->generate();
        settle([&] { return !model->isGenerating() && model->statusMessage().has_value(); });
        EXPECT_EQ(model->statusMessage(), c.status);
        EXPECT_TRUE(model->showsGenerator());
        EXPECT_EQ(model->generatorPrompt(), c.prompt);
        EXPECT_FALSE(model->hasBackgroundImage());
    }
}

TEST_F(BackgroundGenerationTest, TextRoadDrawsOnlyAToolCallsPrompt) {
    answerImage(pngBytes());
    answerChat(server, R"({"name":"Image","prompt":"sea at dusk"})");
    const std::optional<std::string> drawn =
        generateInputHudBackground(fixture.gateway, "a calm backdrop", "hello there", false, {});
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(imageRequests(), 1);
    EXPECT_NE(server.requests().back().body.find("sea at dusk"), std::string::npos);

    FakeHttpServer prose;
    useServer(prose);
    answerImage(prose, pngBytes());
    answerChat(prose, "Here is a nice idea for you.");
    EXPECT_FALSE(generateInputHudBackground(fixture.gateway, "a calm backdrop", "hello there", false, {}));
    for (const RecordedRequest& r : prose.requests()) EXPECT_NE(r.path, "/openai/images");
}

TEST_F(BackgroundGenerationTest, APageGoneMidRunStillGetsItsImageStored) {
    answerImage(pngBytes(), 150ms);
    {
        auto model = makeModel();
        model->setGeneratorPrompt("waves");
        model->generate();
        model->cancelGenerator();  // Cancel closes the sheet; the run goes on
        EXPECT_TRUE(model->isGenerating());
    }
    settle([&] { return !fixture.settings().inputHudBackgroundImagePath.empty(); });
}

TEST_F(BackgroundGenerationTest, QuittingStopsTheRunBeforeAnythingIsStored) {
    answerImage(pngBytes(), 2000ms);
    std::stop_source quit;
    auto model = makeModel(quit.get_token());
    model->setGeneratorPrompt("waves");
    model->generate();
    // The request is on its way (the server answers only after two seconds).
    ASSERT_TRUE(fixture.loop.runUntil([&] { return !server.requests().empty(); }, 30s));
    quit.request_stop();
    settle([&] { return !model->isGenerating(); });
    EXPECT_TRUE(fixture.settings().inputHudBackgroundImagePath.empty());
    EXPECT_FALSE(model->statusMessage().has_value());
}

}  // namespace
}  // namespace corvanta::testing

#include "AI/AgenticRun.h"
#include "AI/ChartAction.h"
#include "AI/ChartRenderer.h"
#include "AI/WrenfoldAIService.h"
#include "AgenticTestSupport.h"
#include "Foundation/Base64.h"
#include "Providers/GatewayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace corvanta {
namespace {

using testing::kDefaultChatPath;
using testing::RecordedRequest;
using Kind = AgenticOutputKind;

constexpr const char* kSafety = ", safe, no nudity, no sexual content";
constexpr const char* kEditsPath = "/openai/v1/images/edits";

std::vector<Kind> kindsOf(const AgenticRunResult& result) {
    std::vector<Kind> kinds;
    for (const AgenticOutput& output : result.outputs) kinds.push_back(output.kind);
    return kinds;
}

// The "seed" member of a query string, or "" without one.
std::string seedOf(const std::string& query) {
    const auto at = query.find("seed=");
    if (at == std::string::npos) return "";
    return query.substr(at + 5, query.find('&', at) - at - 5);
}

class AgenticRunTest : public testing::GatewayFixture {
public:
    AgenticRunTest() {
        configure([this](GatewaySettings& settings) {
            settings.endpoints.openAIImageEditsURL = server.baseURL() + kEditsPath;
        });
    }

    AgenticRunResult run(const AgenticRequest& request) {
        const AgenticServices services{
            *service,
            router,
            renderer,
            [this](const GenerationRequest& generation, std::stop_token) {
                fallbacks.push_back(generation);
                DecisionObject decision;
                decision.intent = "fallback";
                return GenerationResult{std::string("fallback answer"), std::nullopt, decision};
            },
            [this](std::string_view image, std::string_view prompt, bool userProvided, std::stop_token) {
                editSources.push_back(std::string(image) + "|" + std::string(prompt) + "|" + (userProvided ? "user" : "capture"));
                return testing::pngBytes(Qt::green);
            },
            [](std::string_view prompt, bool enhance, std::stop_token) {
                return std::string(enhance ? "enhanced " : "") + "edit: " + std::string(prompt);
            },
            [] { return std::int64_t{2147483646}; },
        };
        return runAgentic(services, request);
    }

    // Chat replies in the order the run asks for them.
    void script(const std::vector<std::string>& replies) {
        auto route = server.on("POST", kDefaultChatPath);
        for (const std::string& reply : replies) route.reply(200, "application/json", chatReply(reply));
    }

    // The default service's image for a prompt (the safety suffix added).
    void scriptImage(const std::string& prompt, Qt::GlobalColor color = Qt::red) {
        server.on("GET", "/pollinations/image/" + prompt + kSafety).reply(200, "image/png", testing::pngBytes(color));
    }

    std::vector<RecordedRequest> imageRequests() const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.path.starts_with("/pollinations/image/")) found.push_back(request);
        }
        return found;
    }

    std::vector<std::string> chatPrompts() const {
        std::vector<std::string> prompts;
        for (const auto& request : testing::requestsTo(server, kDefaultChatPath)) prompts.push_back(testing::userPromptOf(request));
        return prompts;
    }

    SceneRouter router;
    ChartRenderer renderer;
    std::vector<GenerationRequest> fallbacks;
    std::vector<std::string> editSources;
};

TEST_F(AgenticRunTest, BlankRequestThrowsBeforeAnything) {
    try {
        run({" \n\t ", std::nullopt, {}, {}, {}, {}, false, {}, {}});
        FAIL() << "no error";
    } catch (const ProcessingError& error) {
        EXPECT_EQ(error.kind(), ProcessingError::Kind::emptyInput);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(fallbacks.empty());
}

// Runs a request whose plan reply gives nothing to do and checks that fallback A answered it.
void expectFallbackA(AgenticRunTest& test, const AgenticRunResult& result) {
    ASSERT_EQ(test.fallbacks.size(), 1u);
    const GenerationRequest& generation = test.fallbacks.front();
    EXPECT_EQ(generation.input, "tell me a joke");
    EXPECT_EQ(generation.userStyle, "style");
    EXPECT_EQ(generation.languageStyle, "lang");
    EXPECT_EQ(generation.cloneSystemPrompt, "clone");
    EXPECT_EQ(generation.userVoice, "voice");
    EXPECT_TRUE(generation.enhanceImagePrompt);
    EXPECT_TRUE(generation.fullPrompt);
    EXPECT_FALSE(generation.basePrompt);
    EXPECT_FALSE(generation.searchResults);
    EXPECT_EQ(generation.imageTriggers, std::vector<std::string>{"img"});
    EXPECT_EQ(generation.editTriggers, std::vector<std::string>{"edit"});
    ASSERT_EQ(kindsOf(result), std::vector<Kind>{Kind::text});
    EXPECT_EQ(result.outputs.front().text, "fallback answer");
    ASSERT_TRUE(result.decisionObject);
    EXPECT_EQ(result.decisionObject->intent, "fallback");
}

const AgenticRequest kJokeRequest{"  tell me a joke \n", std::nullopt, "style", "lang", "clone", "voice", true,
                                  std::vector<std::string>{"img"}, std::vector<std::string>{"edit"}};

TEST_F(AgenticRunTest, FallbackAWhenThePlanIsUnreadable) {
    script({"I cannot plan this."});
    expectFallbackA(*this, run(kJokeRequest));
    EXPECT_EQ(chatPrompts(), std::vector<std::string>{"User input: tell me a joke"});
}

TEST_F(AgenticRunTest, FallbackAWhenOnlySearchStepsArePlanned) {
    script({R"({"actions":[{"type":"search","query":"x"}]})"});
    expectFallbackA(*this, run(kJokeRequest));
}

TEST_F(AgenticRunTest, FallbackBWithoutTriggersWhenNothingCameOut) {
    // A spreadsheet allows no images, so the planned image step produces nothing.
    script({R"({"actions":[{"type":"image","image_prompt":"a fox"}]})"});
    CapturedContext sheet;
    sheet.appBundleID = "com.microsoft.Excel";
    const AgenticRunResult result =
        run({"draw a fox", sheet, {}, {}, {}, {}, false, std::vector<std::string>{"img"}, std::vector<std::string>{}});
    ASSERT_EQ(fallbacks.size(), 1u);
    EXPECT_FALSE(fallbacks.front().imageTriggers);
    EXPECT_FALSE(fallbacks.front().editTriggers);
    EXPECT_EQ(fallbacks.front().context, sheet);
    EXPECT_EQ(kindsOf(result), std::vector<Kind>{Kind::text});
    EXPECT_TRUE(imageRequests().empty());
}

TEST_F(AgenticRunTest, TextThenChartDrawsFromTheAnswerWithoutFurtherRequests) {
    if (!testing::ensureGuiApplication()) GTEST_SKIP() << "another Qt application type is running";
    script({R"(```json
{"actions":[{"type":"text","prompt":"List the sales data by region"},{"type":"chart","chart_type":"pie"}]}
```)",
            "North: 40\nSouth: 35\nWest: 25"});
    const AgenticRunResult result = run({"Show sales by region as a pie chart", std::nullopt, {}, {}, {}, {}, false, {}, {}});

    ASSERT_EQ(kindsOf(result), (std::vector<Kind>{Kind::text, Kind::chart}));
    EXPECT_EQ(result.outputs[0].text, "North: 40\nSouth: 35\nWest: 25");
    const auto prompts = chatPrompts();
    ASSERT_EQ(prompts.size(), 2u);  // the plan and the text; the chart needs no request
    EXPECT_EQ(prompts[1],
              "List the sales data by region\n\n[Instruction]\nInclude a compact numeric dataset in plain text (labels "
              "and numbers) suitable for charting. Use format: Label: value, Label2: value.");

    const std::string& png = *result.outputs[1].imageData;
    const QImage chart = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
    ASSERT_EQ(chart.size(), QSize(960, 720));
    // No title: plot (40, 40, 660, 640), centre (370, 360); North takes 90° … −54°.
    const double angle = 18 * std::numbers::pi / 180;
    const QColor slice = chart.pixelColor(static_cast<int>(370 + 144 * std::cos(angle)),
                                          static_cast<int>(720 - (360 + 144 * std::sin(angle))));
    EXPECT_NEAR(slice.redF(), ChartRenderer::kPalette[0].red, 0.01);
    EXPECT_NEAR(slice.greenF(), ChartRenderer::kPalette[0].green, 0.01);
    EXPECT_NEAR(slice.blueF(), ChartRenderer::kPalette[0].blue, 0.01);

    ASSERT_TRUE(result.decisionObject);
    const DecisionObject& decision = *result.decisionObject;
    EXPECT_EQ(decision.sceneID, "agentic");
    EXPECT_FLOAT_EQ(decision.sceneConfidence, 0.5f);
    EXPECT_EQ(decision.intent, "chart");
    EXPECT_EQ(decision.outputType, OutputType::richPaste);
    ASSERT_TRUE(decision.result.asText());
    EXPECT_EQ(*decision.result.asText(), "North: 40\nSouth: 35\nWest: 25");
    EXPECT_FALSE(decision.safety.shareAllowed);
    EXPECT_FALSE(decision.needsScreenshot);
}

TEST_F(AgenticRunTest, ChartDatasetIsShownOnceAndSpecComesFromTheDataset) {
    if (!testing::ensureGuiApplication()) GTEST_SKIP() << "another Qt application type is running";
    script({R"({"actions":[{"type":"chart","prompt":"Chart A"},{"type":"chart","prompt":"Chart B"}]})",
            "X: 1\nY: 2\nZ: 3", R"({"chart_type":"bar","data":[]})"});
    const AgenticRunResult result = run({"two charts please", std::nullopt, {}, {}, {}, {}, false, {}, {}});
    EXPECT_EQ(kindsOf(result), (std::vector<Kind>{Kind::text, Kind::chart, Kind::chart}));
    EXPECT_EQ(result.outputs[0].text, "X: 1\nY: 2\nZ: 3");
    const auto prompts = chatPrompts();
    ASSERT_EQ(prompts.size(), 3u);  // plan, dataset of A, chart spec of A; B reuses the dataset
    EXPECT_EQ(prompts[1], "User request: Chart A");
    EXPECT_EQ(prompts[2], "User request: Chart A");
}

TEST_F(AgenticRunTest, ImageBudgetAndSeeds) {
    script({R"({"actions":[{"type":"image","prompt":"Draw a fox","image_prompt":"fox","image_count":1},)"
            R"({"type":"image","prompt":"Draw an owl","image_prompt":"owl"},)"
            R"({"type":"image","prompt":"Draw a bear","image_prompt":"bear"}]})"});
    scriptImage("fox");
    scriptImage("owl", Qt::blue);
    scriptImage("bear");
    const AgenticRunResult result =
        run({"draw 2 pictures: a fox, an owl and a bear", std::nullopt, {}, {}, {}, {}, false, {}, {}});

    ASSERT_EQ(kindsOf(result), (std::vector<Kind>{Kind::image, Kind::image}));
    EXPECT_EQ(result.outputs[1].imageData, testing::pngBytes(Qt::blue));
    const auto images = imageRequests();
    ASSERT_EQ(images.size(), 2u) << (images.empty() ? "" : images.front().path);
    // Three planned images: seeds run on from the base seed; the budget of two stops the third step.
    EXPECT_EQ(seedOf(images[0].query), "2147483646");
    EXPECT_EQ(seedOf(images[1].query), "2147483647");
    EXPECT_EQ(chatPrompts().size(), 1u);
    ASSERT_TRUE(result.decisionObject);
    EXPECT_EQ(result.decisionObject->intent, "image");
    EXPECT_EQ(result.decisionObject->outputType, OutputType::richPaste);
    ASSERT_TRUE(result.decisionObject->result.asImage());
    EXPECT_EQ(result.decisionObject->result.asImage()->prompt, "image");
}

TEST_F(AgenticRunTest, ImageCountIsClampedAndVariedWithoutEnhancement) {
    script({R"({"actions":[{"type":"image","image_prompt":"a  red fox","image_count":9}]})"});
    const std::vector<std::string> variants{
        "a red fox, alternate composition, wide shot", "a red fox, close-up focus, shallow depth of field",
        "a red fox, soft lighting, airy mood", "a red fox, dramatic lighting, high contrast"};
    for (const std::string& variant : variants) scriptImage(variant);
    const AgenticRunResult result = run({"a red fox", std::nullopt, {}, {}, {}, {}, false, {}, {}});
    EXPECT_EQ(result.outputs.size(), 4u);
    const auto images = imageRequests();
    ASSERT_EQ(images.size(), 4u);
    for (std::size_t index = 0; index < images.size(); ++index) {
        EXPECT_EQ(images[index].path, "/pollinations/image/" + variants[index] + kSafety);
        EXPECT_EQ(seedOf(images[index].query), std::to_string((2147483646 + index) % 2147483648));
    }
}

TEST_F(AgenticRunTest, SingleImageHasNoSeedAndImageDecision) {
    script({R"({"action":"image"})"});
    scriptImage("a cat");
    const AgenticRunResult result = run({"a cat", std::nullopt, {}, {}, {}, {}, false, {}, {}});
    ASSERT_EQ(kindsOf(result), std::vector<Kind>{Kind::image});
    EXPECT_EQ(seedOf(imageRequests().front().query), "");
    EXPECT_EQ(result.decisionObject->outputType, OutputType::image);
    EXPECT_EQ(result.decisionObject->intent, "image");
}

TEST_F(AgenticRunTest, EditShortcutEditsTheScreenshotWithoutAPlan) {
    configure([](GatewaySettings& settings) {
        settings.openAIEnabled = true;
        settings.openAIApiKey = "sk-test";
        settings.openAIImageModel = "gpt-image-1";
    });
    const std::string edited = testing::pngBytes(Qt::yellow);
    server.on("POST", kEditsPath)
        .reply(200, "application/json", dumpCompact(Json{{"data", Json::array({{{"b64_json", base64Encode(edited)}}})}}));
    CapturedContext context;
    context.screenshotData = "SHOT";
    context.isUserProvidedImage = true;
    const AgenticRunResult result =
        run({" 帮我抠图 ", context, {}, {}, {}, {}, true, {}, std::vector<std::string>{"抠图"}});

    EXPECT_EQ(editSources, std::vector<std::string>{"SHOT|帮我抠图|user"});
    ASSERT_EQ(kindsOf(result), std::vector<Kind>{Kind::image});
    EXPECT_EQ(result.outputs.front().imageData, edited);
    EXPECT_FALSE(result.outputs.front().text);
    EXPECT_TRUE(testing::requestsTo(server, kDefaultChatPath).empty());
    ASSERT_TRUE(result.decisionObject);
    const DecisionObject& decision = *result.decisionObject;
    EXPECT_EQ(decision.intent, "edit");
    EXPECT_FLOAT_EQ(decision.intentConfidence, 0.7f);
    EXPECT_EQ(decision.sceneID, router.defaultScene().id);
    EXPECT_TRUE(decision.needsScreenshot);
    EXPECT_EQ(decision.outputType, OutputType::image);
    ASSERT_TRUE(decision.result.asImage());
    EXPECT_EQ(decision.result.asImage()->prompt, std::string("enhanced edit: 帮我抠图") + kSafety);
}

TEST_F(AgenticRunTest, EditRequestWithoutScreenshotIsPlanned) {
    script({R"({"actions":[{"type":"text"}]})", "Done."});
    CapturedContext context;
    context.appName = "Notes";
    const AgenticRunResult result = run({"抠图", context, {}, {}, {}, {}, false, {}, std::vector<std::string>{"抠图"}});
    EXPECT_TRUE(editSources.empty());
    ASSERT_EQ(kindsOf(result), std::vector<Kind>{Kind::text});
    EXPECT_EQ(result.decisionObject->outputType, OutputType::text);
    EXPECT_EQ(result.decisionObject->sceneID, router.defaultScene().id);
}

TEST_F(AgenticRunTest, FailedDatasetRequestIsSkipped) {
    if (!testing::ensureGuiApplication()) GTEST_SKIP() << "another Qt application type is running";
    // The plan answers; every later model request fails.
    server.on("POST", kDefaultChatPath)
        .reply(200, "application/json", chatReply(R"({"actions":[{"type":"chart","prompt":"Bar chart\nA: 1\nB: 2"}]})"))
        .reply(500, "text/plain", "down");
    const AgenticRunResult drawn = run({"chart my numbers", std::nullopt, {}, {}, {}, {}, false, {}, {}});
    EXPECT_EQ(kindsOf(drawn), std::vector<Kind>{Kind::chart});  // from the prompt's own data, no data text
}

TEST_F(AgenticRunTest, FailedChartSpecRequestEndsTheRunWithItsError) {
    server.on("POST", kDefaultChatPath)
        .reply(200, "application/json",
               chatReply(R"({"actions":[{"type":"text","prompt":"Say hi"},{"type":"chart","prompt":"Chart B"}]})"))
        .reply(200, "application/json", chatReply("Hi there"))
        .reply(500, "text/plain", "down");
    EXPECT_THROW(run({"hi and a chart", std::nullopt, {}, {}, {}, {}, false, {}, {}}), PollinationsError);
    EXPECT_TRUE(fallbacks.empty());
}

TEST(AgenticDecision, ShapesByOutputs) {
    const StyleParameters style{"warm", "short", std::nullopt, std::nullopt};
    EXPECT_FALSE(makeAgenticDecision({}, std::nullopt, style, false));

    SceneCandidate scene;
    scene.sceneID = "mail";
    scene.score = 0.9f;
    scene.config.allowShare = true;
    const auto chartOnly = makeAgenticDecision({{Kind::chart, std::nullopt, "png"}}, scene, style, true);
    ASSERT_TRUE(chartOnly);
    EXPECT_EQ(chartOnly->sceneID, "mail");
    EXPECT_FLOAT_EQ(chartOnly->sceneConfidence, 0.9f);
    EXPECT_EQ(chartOnly->intent, "chart");
    EXPECT_EQ(chartOnly->outputType, OutputType::image);
    EXPECT_EQ(chartOnly->result.asImage()->prompt, "chart");
    EXPECT_TRUE(chartOnly->safety.shareAllowed);
    EXPECT_TRUE(chartOnly->needsScreenshot);
    EXPECT_EQ(chartOnly->style.tone, "warm");
    EXPECT_EQ(chartOnly->replacementStrategy.method, ReplacementStrategy::Method::deleteChars);

    const auto textOnly = makeAgenticDecision({{Kind::text, std::nullopt, std::nullopt}}, std::nullopt, style, false);
    EXPECT_EQ(textOnly->intent, "reply");
    EXPECT_EQ(textOnly->outputType, OutputType::text);
    EXPECT_EQ(*textOnly->result.asText(), "");

    const auto textAndImage =
        makeAgenticDecision({{Kind::text, "story", std::nullopt}, {Kind::image, std::nullopt, "png"}}, std::nullopt, style, false);
    EXPECT_EQ(textAndImage->intent, "image");
    EXPECT_EQ(textAndImage->outputType, OutputType::richPaste);
    EXPECT_EQ(*textAndImage->result.asText(), "story");
    EXPECT_NE(textAndImage->id, textOnly->id);
}

TEST(ChartActionText, SourcesTitlesAndTypes) {
    CapturedContext context;
    context.selection = "  A: 1\nB: 2  ";
    EXPECT_EQ(chartSourceText("prompt", context), "A: 1\nB: 2");
    context.selection = "prompt";
    EXPECT_EQ(chartSourceText("prompt", context), "prompt");
    EXPECT_EQ(chartSourceText("prompt", std::nullopt), "prompt");

    EXPECT_EQ(assistantDataBlock(std::string(" data "), std::string(" hits ")), "Assistant data:\ndata\n\nSearch results:\nhits");
    EXPECT_EQ(assistantDataBlock(std::string("  "), std::nullopt), std::nullopt);

    EXPECT_EQ(extractChartTitle("Intro\nTitle: Sales 2024\nA: 1"), "Sales 2024");
    EXPECT_EQ(extractChartTitle("标题： 销售额 "), "销售额");
    EXPECT_EQ(extractChartTitle("Subtitle: x"), std::nullopt);

    EXPECT_EQ(inferChartType("Share in %", ChartType::bar), ChartType::pie);
    EXPECT_EQ(inferChartType("销量趋势", ChartType::pie), ChartType::line);
    EXPECT_EQ(inferChartType("Histogram", std::nullopt), ChartType::bar);
    EXPECT_EQ(inferChartType("numbers", std::nullopt), std::nullopt);

    EXPECT_EQ(chartRequestUserPrompt("Chart it", std::nullopt, std::nullopt, std::nullopt), "User request: Chart it");
    context.selection = "A: 1";
    EXPECT_EQ(chartRequestUserPrompt("Chart it", ChartType::pie, context, std::string("Assistant data:\nx")),
              "User request: Chart it\nPreferred chart type: pie\nSelected data:\nA: 1\nSupplemental data:\nAssistant data:\nx");
    EXPECT_TRUE(chartDatasetSystemPrompt(std::nullopt).find("format:\nLabel: value\n\nRules:") != std::string::npos);
    EXPECT_TRUE(chartDatasetSystemPrompt(std::string("Label,Value")).find("format:\nLabel,Value\n\nRules:") != std::string::npos);
}

class ChartStepTest : public testing::GatewayFixture {};

TEST_F(ChartStepTest, SourcesInOrder) {
    AgenticAction action;
    action.type = AgenticActionType::chart;
    action.chartTypeHint = ChartType::bar;
    ChartStepInput input{action, "Pie chart of market share\nA: 30\nB: 50\nC: 20", std::nullopt, ChartType::bar,
                         std::nullopt, std::nullopt};
    // The request's own data: typed by its words, no model asked, no title.
    EXPECT_EQ(chooseChartSpec(*service, input), (ChartSpec{ChartType::pie, std::nullopt, {{"A", 30}, {"B", 50}, {"C", 20}}}));

    // A plan spec with one point wins over everything.
    input.action.chartSpec = ChartSpec{ChartType::line, "T", {{"Only", 1}}};
    EXPECT_EQ(chooseChartSpec(*service, input), input.action.chartSpec);
    input.action.chartSpec.reset();

    // A different selection replaces the prompt as the data, not as the source of the type.
    input.prompt = "销量趋势";
    input.context = CapturedContext{};
    input.context->selection = "一月: 5\n二月: 7";
    EXPECT_EQ(chooseChartSpec(*service, input), (ChartSpec{ChartType::line, std::nullopt, {{"一月", 5}, {"二月", 7}}}));
    input.context.reset();

    // The assistant's text, typed by its own words.
    input.prompt = "Chart it";
    input.assistantBlock = "Assistant data:\nTitle: Shares\nA: 40%\nB: 60%";
    EXPECT_EQ(chooseChartSpec(*service, input), (ChartSpec{ChartType::pie, "Shares", {{"A", 40}, {"B", 60}}}));
    input.assistantBlock.reset();
    EXPECT_TRUE(server.requests().empty());

    // Then the model; an empty model spec leaves the dataset text, typed from the prompt and hint.
    server.on("POST", kDefaultChatPath)
        .reply(200, "application/json", chatReply(R"({"chart_type":"pie","data":[]})"))
        .reply(200, "application/json", chatReply(R"(["A",1])"))
        .reply(200, "application/json", chatReply(R"({"title":"M","data":[{"label":"K","value":2}]})"));
    input.dataText = "P: 1\nQ: 2\nR: 3";
    EXPECT_EQ(chooseChartSpec(*service, input), (ChartSpec{ChartType::bar, std::nullopt, {{"P", 1}, {"Q", 2}, {"R", 3}}}));
    input.dataText.reset();
    EXPECT_EQ(chooseChartSpec(*service, input), std::nullopt);  // an array reply is no spec
    EXPECT_EQ(chooseChartSpec(*service, input), (ChartSpec{ChartType::bar, "M", {{"K", 2}}}));
    const auto prompts = testing::requestsTo(server, kDefaultChatPath);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(testing::userPromptOf(prompts[0]), "User request: Chart it\nPreferred chart type: bar");
}

}  // namespace
}  // namespace corvanta

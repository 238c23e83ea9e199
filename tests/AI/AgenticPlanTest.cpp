#include "AI/AgenticPlan.h"
#include "AI/PlanCompletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

using Type = AgenticActionType;

AgenticAction action(Type type, std::optional<std::string> prompt = std::nullopt,
                     std::optional<std::string> intent = std::nullopt) {
    AgenticAction result;
    result.type = type;
    result.prompt = std::move(prompt);
    result.intent = std::move(intent);
    return result;
}

std::vector<Type> typesOf(const std::optional<std::vector<AgenticAction>>& plan) {
    std::vector<Type> types;
    if (plan) {
        for (const AgenticAction& step : *plan) types.push_back(step.type);
    }
    return types;
}

OrderedJson ordered(std::string_view text) { return parseOrderedJson(text).valueOr(OrderedJson()); }

TEST(AgenticPlanReader, TopLevelShapes) {
    const std::string bare = R"({"actions":[{"type":"text","prompt":"Write"},{"type":"image","image_prompt":"fox"}]})";
    struct Case {
        const char* name;
        std::string reply;
        std::vector<Type> expected;  // empty: no plan
    };
    const Case cases[] = {
        {"bare JSON", bare, {Type::text, Type::image}},
        {"prose around it", "Here is the plan:\n" + bare + "\nDone.", {Type::text, Type::image}},
        {"fenced", "```json\n" + bare + "\n```", {Type::text, Type::image}},
        {"steps list", R"({"steps":[{"type":"chart"}]})", {Type::chart}},
        {"plan list", R"({"plan":[{"tool":"search","q":"x"}]})", {Type::search}},
        {"single object under actions", R"({"actions":{"type":"chart"}})", {Type::chart}},
        {"string under actions", R"({"actions":"image"})", {Type::image}},
        {"string under action", R"({"action":"text"})", {Type::text}},
        {"number under actions skips steps but not action", R"({"actions":3,"steps":[{"type":"text"}],"action":{"type":"image"}})",
         {Type::image}},
        {"empty list", R"({"actions":[]})", {}},
        {"only unknown types", R"({"actions":[{"type":"dance"},"text",{"type":"  "}]})", {}},
        {"unreadable elements are skipped", R"({"actions":[1,{"type":"dance"},{"skill":"Answer"}]})", {Type::text}},
        {"no object", "[1,2]", {}},
    };
    for (const Case& c : cases) {
        const auto plan = parseAgenticPlan(c.reply);
        EXPECT_EQ(plan.has_value(), !c.expected.empty()) << c.name;
        EXPECT_EQ(typesOf(plan), c.expected) << c.name;
    }
    const auto single = parseAgenticPlan(R"({"actions":"image"})");
    ASSERT_TRUE(single);
    AgenticAction expected = action(Type::image);
    EXPECT_EQ(single->front(), expected);
}

TEST(AgenticPlanReader, ActionFields) {
    const auto image = parseAgenticAction(ordered(
        R"({"type":" Image Generation ","goal":" draw ","instruction":"A fox","image_prompt":" ","imagePrompt":" fox, ink ","image_count":"three","count":"3","query":"q"})"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type, Type::image);
    EXPECT_EQ(image->intent, "draw");
    EXPECT_EQ(image->prompt, "A fox");
    EXPECT_EQ(image->imagePrompt, "fox, ink");
    EXPECT_EQ(image->imageCount, 3);
    EXPECT_FALSE(image->searchQuery);

    const auto text = parseAgenticAction(ordered(R"({"type":"text-to-image","image_prompt":"x","image_count":2})"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, Type::text);
    EXPECT_FALSE(text->imagePrompt);
    EXPECT_FALSE(text->imageCount);

    const auto chart = parseAgenticAction(ordered(R"({"type":"bar chart","title":"Sales","data":[{"label":"A","value":1}]})"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->type, Type::chart);
    EXPECT_EQ(chart->chartTypeHint, ChartType::bar);
    EXPECT_EQ(chart->chartSpec, (ChartSpec{ChartType::bar, "Sales", {{"A", 1}}}));

    const auto nested = parseAgenticAction(
        ordered(R"({"type":"chart","chart_type":"pie","chart":{"title":"T","data":{"B":2,"A":1}}})"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->chartSpec, (ChartSpec{ChartType::pie, "T", {{"B", 2}, {"A", 1}}}));

    const auto search = parseAgenticAction(ordered(R"({"type":"web search","prompt":"cats","top_k":"5.9"})"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->searchQuery, "cats");
    EXPECT_EQ(search->searchTopK, 5);

    EXPECT_FALSE(parseAgenticAction(ordered(R"({"type":"dance","action":"text"})")));
    EXPECT_FALSE(parseAgenticAction(ordered(R"("text")")));
}

TEST(AgenticPlanReader, CountsAndTypeWords) {
    const OrderedJson counts = ordered(
        R"(["3", 3.0, 3.9, -2.7, " +4 ", "2.5", "three", "", "1e30", "nan", 1e30, true, 18446744073709551615, null, [1]])");
    const std::vector<std::optional<std::int64_t>> expected{3, 3, 3, -2, 4, 2, std::nullopt, std::nullopt, std::nullopt,
                                                            std::nullopt, std::nullopt, 1, std::nullopt, std::nullopt,
                                                            std::nullopt};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(intValue(&counts[index]), expected[index]) << counts[index].dump();
    }
    EXPECT_FALSE(intValue(nullptr));

    struct WordCase {
        const char* word;
        std::optional<Type> expected;
    };
    const WordCase words[] = {
        {"Image Generation", Type::image}, {"text-to-image", Type::text}, {"bar chart", Type::chart},
        {"画图", Type::image},             {"饼图", Type::chart},         {"Browse", Type::search},
        {"  ", std::nullopt},              {"dance", std::nullopt},
    };
    for (const WordCase& c : words) EXPECT_EQ(agenticActionTypeFromWord(c.word), c.expected) << c.word;
}

TEST(AgenticPlanPrompt, UserPromptAndRouterPrompt) {
    CapturedContext context;
    context.appName = "Notes";
    context.windowTitle = "Ideas";
    context.selection = "draw a fox";
    EXPECT_EQ(agenticPlanUserPrompt("draw a fox", context), "User input: draw a fox\nApp: Notes\nWindow: Ideas");
    context.selection = "";
    context.appName.reset();
    EXPECT_EQ(agenticPlanUserPrompt("x", context), "User input: x\nWindow: Ideas");
    context.selection = "sel";
    EXPECT_EQ(agenticPlanUserPrompt("x", context), "User input: x\nWindow: Ideas\nSelected text:\nsel");
    EXPECT_EQ(agenticPlanUserPrompt("x", std::nullopt), "User input: x");

    const std::string& router = agenticRouterSystemPrompt();
    EXPECT_EQ(std::count(router.begin(), router.end(), '\n'), 36);
    EXPECT_TRUE(router.starts_with("You are an intent router for Corvanta."));
    EXPECT_TRUE(router.ends_with("image_prompt is internal only."));
}

TEST(PlanCompletion, TargetProfiles) {
    const auto profile = [](std::optional<std::string> bundle, std::optional<std::string> name = std::nullopt,
                            std::optional<std::string> title = std::nullopt) {
        CapturedContext context;
        context.appBundleID = std::move(bundle);
        context.appName = std::move(name);
        context.windowTitle = std::move(title);
        return agenticTargetProfile(context);
    };
    const AgenticTargetProfile sheet{false, "Label,Value"};
    const AgenticTargetProfile code{false, "Label: value"};
    const AgenticTargetProfile open{true, "Label: value"};
    EXPECT_EQ(agenticTargetProfile(std::nullopt), (AgenticTargetProfile{true, std::nullopt}));
    EXPECT_EQ(profile("com.microsoft.Excel"), sheet);
    EXPECT_EQ(profile("com.apple.iWork.Numbers"), sheet);
    EXPECT_EQ(profile("org.mozilla.firefox", "Firefox", "Budget - Google Sheets"), sheet);
    EXPECT_EQ(profile(std::nullopt, "WPS 表格"), sheet);
    EXPECT_EQ(profile("com.microsoft.VSCode"), code);
    EXPECT_EQ(profile("com.jetbrains.intellij.ce"), code);
    EXPECT_EQ(profile("com.apple.Notes", "Notes"), open);
}

TEST(PlanCompletion, CompletesAndReorders) {
    struct Case {
        const char* name;
        std::vector<AgenticAction> plan;
        std::string request;
        bool allowsImages;
        std::vector<Type> expected;
    };
    const Case cases[] = {
        {"story planned as image gains a leading text", {action(Type::image)}, "write a short story about a fox", true,
         {Type::text, Type::image}},
        {"Chinese story with picture gains a trailing image", {action(Type::text)}, "写一个故事并配图", true,
         {Type::text, Type::image}},
        {"story and picture reordered", {action(Type::image), action(Type::text)}, "a story with a picture", true,
         {Type::text, Type::image}},
        {"no writing word keeps the order", {action(Type::image), action(Type::text)}, "a picture and some words", true,
         {Type::image, Type::text}},
        {"no images in a code editor", {action(Type::text)}, "draw an image of a cat", false, {Type::text}},
        {"writing still completes without images", {action(Type::chart)}, "summarize and draw a picture", false,
         {Type::text, Type::chart}},
    };
    for (const Case& c : cases) {
        const auto completed = completeAgenticPlan(c.plan, c.request, c.allowsImages);
        EXPECT_EQ(typesOf(completed), c.expected) << c.name;
    }
    const auto added = completeAgenticPlan({action(Type::text)}, "写一个故事，配图三张", true);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].prompt, std::nullopt);
    EXPECT_EQ(added[1].prompt, "写一个故事，配图三张");
    EXPECT_EQ(added[1].imageCount, 1);  // 一个 comes first: the measure word counts
    const auto story = completeAgenticPlan({action(Type::image)}, "write a story", true);
    EXPECT_EQ(story.front(), action(Type::text, "write a story"));

    EXPECT_TRUE(removeSearchActions({action(Type::search), action(Type::search)}).empty());
    EXPECT_EQ(typesOf(removeSearchActions({action(Type::search), action(Type::chart), action(Type::text)})),
              (std::vector<Type>{Type::chart, Type::text}));
}

TEST(PlanCompletion, WorkingPromptsAndChartData) {
    EXPECT_EQ(actionPrompt(action(Type::text, "Write a poem"), "写一首诗"), "写一首诗");
    EXPECT_EQ(actionPrompt(action(Type::text, "写一首诗"), "write a poem"), "write a poem");
    EXPECT_EQ(actionPrompt(action(Type::text, "写 a poem"), "write a poem"), "写 a poem");
    EXPECT_EQ(actionPrompt(action(Type::text, "  ", " summarize it "), "please"), "summarize it");
    EXPECT_EQ(actionPrompt(action(Type::text), "the request"), "the request");
    EXPECT_EQ(actionPrompt(action(Type::text, "2024"), "写一首诗"), "2024");

    EXPECT_TRUE(wantsChartData(action(Type::text), true));
    EXPECT_FALSE(wantsChartData(action(Type::text), false));
    EXPECT_FALSE(wantsChartData(action(Type::text, "Write a poem about rain"), true));
    EXPECT_TRUE(wantsChartData(action(Type::text, "List the Data", "prepare"), true));
    EXPECT_TRUE(wantsChartData(action(Type::text, "给出各地区占比"), true));
}

}  // namespace
}  // namespace corvanta

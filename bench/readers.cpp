// Every reader of outside or stored text fed its worst shapes (long runs of one character, deep
// nesting, many keys or parts), 1 MB each: the readers named below directly, and every fuzz
// target's entry point (their sources are built into this program with the entry renamed after
// the target). Each should take well under 200 ms at 1 MB in a Release build.
// CORVANTA_READER_BENCH_KB sets the sizes, in KB, as a comma-separated list (default 1024): a
// reader that is far too slow at 1 MB can be measured smaller and its figure extrapolated.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocumentFragment>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AI/ChartAction.h"
#include "AI/ChartSpec.h"
#include "AI/DecisionObject.h"
#include "Cowork/Routines.h"
#include "Foundation/Json.h"
#include "Notch/NoteHtmlBounds.h"
#include "Notch/NoteRichText.h"
#include "Notes/NoteEntry.h"
#include "Providers/PollinationsService.h"
#include "Providers/ReplyReaders.h"

#define FUZZ_ENTRY(name) extern "C" int fuzz_##name##_entry(const std::uint8_t* data, std::size_t size);
#include "FuzzEntries.inc"
#undef FUZZ_ENTRY

namespace {

using namespace corvanta;

// ---- Shapes ---------------------------------------------------------------------------------
// Each makes about `size` bytes.

using Make = std::function<std::string(std::size_t)>;

// `part` again and again up to the size (at least once).
std::string repeated(std::string_view part, std::size_t size) {
    std::string out;
    out.reserve(size + part.size());
    do out += part;
    while (out.size() + part.size() <= size);
    return out;
}

// `open` nested as deep as the size allows, around `middle`, each closed by `close`.
std::string nested(std::string_view open, std::string_view middle, std::string_view close, std::size_t size) {
    const std::size_t depth = std::max<std::size_t>(1, size / (open.size() + close.size()));
    std::string out;
    out.reserve(depth * (open.size() + close.size()) + middle.size());
    for (std::size_t i = 0; i < depth; ++i) out += open;
    out += middle;
    for (std::size_t i = 0; i < depth; ++i) out += close;
    return out;
}

// A JSON object with as many members as fit.
std::string manyKeys(std::size_t size) {
    std::string out = "{";
    for (std::size_t i = 0; out.size() < size; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return out + "}";
}

// A decision whose structured result has as many keys as fit.
std::string structuredResult(std::size_t size) {
    DecisionObject decision;
    decision.id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    decision.sceneID = "general_text";
    decision.intent = "reply";
    StructuredResult values;
    for (std::size_t i = 0, bytes = 0; bytes < size; ++i) {
        const std::string key = "k" + std::to_string(i);
        bytes += key.size() + 8;
        values.emplace(key, "v");
    }
    decision.result = ResultContent::structured(std::move(values));
    return dumpCompact(toJSON(decision));
}

// A JSON array of as many copies of `element` as fit.
std::string manyElements(std::string_view element, std::size_t size) {
    std::string out = "[";
    while (out.size() < size) {
        if (out.size() > 1) out += ',';
        out += element;
    }
    return out + "]";
}

// `prefix`, a long run of one character, `suffix`.
Make runIn(std::string prefix, char c, std::string suffix) {
    return [=](std::size_t size) { return prefix + std::string(size, c) + suffix; };
}

// A JSON text of a member whose string is a long run of one character.
Make longString(std::string member, char c) { return runIn("{\"" + member + "\":\"", c, "\"}"); }

Make deepArrays() {
    return [](std::size_t size) { return nested("[", "1", "]", size); };
}
Make deepObjects() {
    return [](std::size_t size) { return nested("{\"a\":", "1", "}", size); };
}

// A stored rich note holding that markup.
std::string storedNote(const std::string& html) {
    OrderedJson object = OrderedJson::object();
    object["html"] = html;
    object["images"] = OrderedJson::object();
    return std::string(kNoteRichDataMagic) + dumpCompact(object);
}
Make richNote(Make html) {
    return [=](std::size_t size) { return storedNote(html(size)); };
}

struct Shape {
    const char* name;
    Make make;
};

const std::vector<Shape>& richNoteShapes() {
    static const std::vector<Shape> shapes = {
        {"tables nested 20 deep, then text", [](std::size_t size) {
             return storedNote(nested("<table><tr><td>", repeated("word ", size), "</td></tr></table>", 20 * 33));
         }},
        {"nested tables", richNote([](std::size_t size) { return nested("<table><tr><td>x", "", "</td></tr></table>", size); })},
        {"nested tables, never closed", richNote([](std::size_t size) { return repeated("<table><tr><td>x", size); })},
        {"huge colspans", richNote([](std::size_t size) {
             return "<table>" + repeated("<tr><td colspan=2000000000 rowspan=99999>x</td></tr>", size) + "</table>";
         })},
        {"one table of many cells", richNote([](std::size_t size) {
             return "<table>" + repeated("<tr><td>a</td><td>b</td><td>c</td><td>d</td></tr>", size) + "</table>";
         })},
        {"nested lists", richNote([](std::size_t size) { return nested("<ul><li>x", "", "</li></ul>", size); })},
        {"one list of many items", richNote([](std::size_t size) { return "<ul>" + repeated("<li>x</li>", size) + "</ul>"; })},
        {"divs nested deep", richNote([](std::size_t size) { return nested("<div>", "x", "</div>", size); })},
        {"styled spans, never closed", richNote([](std::size_t size) { return repeated("<span style=\"color:#123456\">x", size); })},
        {"inline elements nested deep", richNote([](std::size_t size) {
             return nested("<b><i><u><s><font><em><strong><a>", "x", "</a></strong></em></font></s></u></i></b>", size);
         })},
        {"quotes, divisions and paragraphs, never closed", richNote([](std::size_t size) { return repeated("<blockquote><div><p>x", size); })},
        {"list items with a paragraph, without a list", richNote([](std::size_t size) { return repeated("<li><p>x", size); })},
        {"many small tables", richNote([](std::size_t size) { return repeated("<table><tr><td>a</td><td>b</td></tr></table>", size); })},
        {"many one-item lists", richNote([](std::size_t size) { return repeated("<ul><li>x</li></ul>", size); })},
        {"many quotes", richNote([](std::size_t size) { return repeated("<blockquote>x</blockquote>", size); })},
        {"many emphasised words", richNote([](std::size_t size) { return repeated("<i>a</i> ", size); })},
        {"many elements at the depth bound", richNote([](std::size_t size) {
             return repeated("<div>", std::size_t(kMaxNoteElementDepth - 1) * 5) + repeated("<b>x</b>", size);
         })},
        {"paragraphs", richNote([](std::size_t size) { return repeated("<p>a line of text</p>", size); })},
        {"one long paragraph", richNote([](std::size_t size) { return "<p>" + repeated("word ", size) + "</p>"; })},
        {"no-break spaces", richNote([](std::size_t size) { return repeated("a&nbsp;", size); })},
    };
    return shapes;
}

const std::vector<Shape>& markdownShapes() {
    static const std::vector<Shape> shapes = {
        {"quote marks", runIn("", '>', "x")},
        {"list markers", [](std::size_t size) { return repeated("- ", size) + "x"; }},
        {"numbered list markers in quotes", [](std::size_t size) { return repeated("1. > ", size) + "x"; }},
        {"blank lines in deep lists", [](std::size_t size) { return repeated("* ", size / 2) + "x" + std::string(size / 2, '\n'); }},
        {"a paragraph of many lines", [](std::size_t size) { return repeated("x\n", size); }},
        {"many emphasised words", [](std::size_t size) { return repeated("*a* ", size); }},
        {"one list of many items", [](std::size_t size) { return repeated("- x\n", size); }},
        {"short lines opening nested lists and quotes", [](std::size_t size) { return repeated(repeated("> - 1. ", 56) + "x\n", size); }},
        {"many small tables", [](std::size_t size) { return repeated("| a | b |\n|---|---|\n| 1 | 2 |\n\n", size); }},
        {"many one-item lists", [](std::size_t size) { return repeated("- x\n\ny\n\n", size); }},
        {"many quotes", [](std::size_t size) { return repeated("> x\n\ny\n\n", size); }},
        {"raw markup nested deep", [](std::size_t size) { return nested("<div>", "x", "</div>", size); }},
    };
    return shapes;
}

// ---- Running them ---------------------------------------------------------------------------

std::vector<std::size_t> sizesInBytes() {
    std::vector<std::size_t> sizes;
    const char* list = std::getenv("CORVANTA_READER_BENCH_KB");
    std::string text = list && *list ? list : "1024";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        sizes.push_back(std::stoul(text.substr(start, end - start)) * 1024);
        start = end + 1;
    }
    return sizes;
}

void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_readers";
    static char* argv[] = {name, nullptr};
    static char** arguments = argv;
    if (QGuiApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication application(argc, arguments);
    }
    (void)arguments;
}

// Registers `run` over each shape at each size. The input is made before timing; a slow reader
// runs once rather than for the minimum time.
void add(const std::string& reader, const std::vector<Shape>& shapes, std::function<void(const std::string&)> run) {
    for (const Shape& shape : shapes) {
        for (const std::size_t size : sizesInBytes()) {
            const std::string name = reader + " / " + shape.name + " / " + std::to_string(size / 1024) + " KB";
            benchmark::RegisterBenchmark(name.c_str(), [make = shape.make, size, run](benchmark::State& state) {
                ensureApplication();
                const std::string input = make(size);
                for (auto _ : state) run(input);
                state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
            })->Unit(benchmark::kMillisecond)->MinTime(0.3);
        }
    }
}

// The chart step's choice, from a prompt only (two data lines at the end, so no model is asked;
// the services point nowhere reachable all the same).
const PollinationsService& offlineGateway() {
    static const PollinationsService gateway = [] {
        GatewaySettings settings;
        for (std::string* url : {&settings.endpoints.defaultServiceBaseURL, &settings.endpoints.openAIChatCompletionsURL,
                                 &settings.endpoints.openRouterChatCompletionsURL, &settings.endpoints.glmBaseURL,
                                 &settings.endpoints.nvidiaChatCompletionsURL, &settings.endpoints.geminiBaseURL,
                                 &settings.endpoints.ollamaCloudChatURL}) {
            *url = "http://127.0.0.1:9";
        }
        return PollinationsService(settings);
    }();
    return gateway;
}

const std::vector<Shape> kChartShapes = {
    {"a label and a long run of blanks", runIn("Revenue", ' ', " 12\nCosts 4\n")},
    {"a long run of commas", runIn("1", ',', "2\n")},
    {"a long run of dashes", runIn("|", '-', "|\n")},
    {"table rows", [](std::size_t size) { return "| month | sales |\n|---|---|\n" + repeated("| Jan | 1,234.5 |\n", size); }},
    {"key-value lines", [](std::size_t size) { return repeated("Apples: 12\n", size); }},
    {"one long line of words", [](std::size_t size) { return repeated("apples 12 ", size); }},
};

const std::vector<Shape> kJsonShapes = {
    {"deep arrays", deepArrays()},
    {"deep objects", deepObjects()},
    {"many keys", manyKeys},
    {"a long string", longString("text", 'a')},
    {"a long run of blanks", runIn("{\"a\":", ' ', "1}")},
};

const std::vector<Shape> kReplyShapes = {
    {"many content parts", [](std::size_t size) {
         return "{\"choices\":[{\"message\":{\"content\":" + manyElements("{\"type\":\"text\",\"text\":\"abc\"}", size) + "}}],\"content\":" +
                manyElements("{\"value\":\"v\"}", size / 8) + "}";
     }},
    {"many Gemini parts", [](std::size_t size) {
         return "{\"candidates\":[{\"content\":{\"parts\":" + manyElements("{\"text\":\"abc\"}", size) + "}}]}";
     }},
    {"one long part", [](std::size_t size) {
         return "{\"choices\":[{\"message\":{\"content\":[{\"text\":\"" + std::string(size, 'a') + "\"}]}}]}";
     }},
    {"deep arrays", deepArrays()},
};

void registerNamedReaders() {
    add("parseChartDataText", kChartShapes, [](const std::string& text) { benchmark::DoNotOptimize(parseChartDataText(text)); });
    add("chooseChartSpec", kChartShapes, [](const std::string& text) {
        ChartStepInput input;
        input.prompt = text + "\nApples: 12\nPears: 7\n";
        try {
            benchmark::DoNotOptimize(chooseChartSpec(offlineGateway(), input));
        } catch (const std::exception&) {
        }
    });
    add("normalizedNoteText",
        {{"no-break spaces", [](std::size_t size) { return repeated("a\u00A0", size); }},
         {"only no-break spaces", [](std::size_t size) { return repeated("\u00A0", size); }},
         {"object replacement characters", [](std::size_t size) { return repeated("\uFFFC", size); }},
         {"carriage returns", [](std::size_t size) { return repeated("\r\n", size); }}},
        [](const std::string& text) { benchmark::DoNotOptimize(normalizedNoteText(text)); });
    add("noteDocumentFromRichData", richNoteShapes(), [](const std::string& bytes) { benchmark::DoNotOptimize(noteDocumentFromRichData(bytes)); });
    // A Markdown paste: the text as note markup, read into a piece of a document.
    add("boundedNoteHtmlFromMarkdown", markdownShapes(), [](const std::string& text) {
        benchmark::DoNotOptimize(QTextDocumentFragment::fromHtml(boundedNoteHtmlFromMarkdown(QString::fromStdString(text))));
    });
    add("firstRoutineReference",
        {{"a routine and a long run of path characters", runIn("see routine/", 'a', " and more")},
         {"routines in routines", [](std::size_t size) { return repeated("routine/", size) + "x.tx"; }},
         {"many near references", [](std::size_t size) { return repeated("routine/a.tx ", size); }},
         {"a long run of dots", runIn("routine/", '.', "tx")}},
        [](const std::string& text) { benchmark::DoNotOptimize(cowork::firstRoutineReference(text)); });
    add("parseOrderedJson", kJsonShapes, [](const std::string& text) { benchmark::DoNotOptimize(parseOrderedJson(text)); });
    add("ReplyReaders", kReplyShapes, [](const std::string& text) {
        const Expected<Json> reply = parseJson(text);
        if (!reply) return;
        if (reply->is_object()) {
            if (const Json* choices = findMember(*reply, "choices"); choices && choices->is_array() && !choices->empty()) {
                if (const Json* message = findMember(choices->front(), "message")) {
                    benchmark::DoNotOptimize(extractMessageContent(findMember(*message, "content")));
                }
            }
            benchmark::DoNotOptimize(extractGLMContent(findMember(*reply, "content")));
        }
        benchmark::DoNotOptimize(extractGeminiText(*reply));
    });
    add("decisionObjectFromJSON",
        {{"many keys", manyKeys},
         {"many results", [](std::size_t size) {
              return "{\"intent\":\"answer\",\"results\":" + manyElements("{\"type\":\"text\",\"text\":\"a\"}", size) + "}";
          }},
         {"deep objects", deepObjects()},
         {"numbers beyond the float range", [](std::size_t size) {
              return "{\"intent\":\"image\",\"style\":{\"strength\":1e300,\"guidance\":-1e300},\"pad\":\"" + std::string(size, 'a') + "\"}";
          }}},
        [](const std::string& text) {
            const Expected<OrderedJson> value = parseOrderedJson(text);
            if (value) benchmark::DoNotOptimize(decisionObjectFromJSON(*value));
        });
    add("toJSON(DecisionObject)", {{"a structured result of many keys", structuredResult}}, [](const std::string& text) {
        const Expected<OrderedJson> value = parseOrderedJson(text);
        if (!value) return;
        if (const Expected<DecisionObject> decision = decisionObjectFromJSON(*value)) benchmark::DoNotOptimize(toJSON(*decision));
    });
}

// ---- Every fuzz target's entry point --------------------------------------------------------

std::vector<Shape> fuzzShapes(std::string_view target) {
    const std::vector<Shape> json = {
        {"deep arrays", deepArrays()},
        {"deep objects", deepObjects()},
        {"many keys", manyKeys},
        {"many records", [](std::size_t size) { return manyElements("{\"id\":\"a\",\"text\":\"b\",\"createdAt\":1}", size); }},
        {"a long string", longString("content", 'a')},
    };
    if (target == "chart_spec") return kChartShapes;
    if (target == "reply_readers") return kReplyShapes;
    if (target == "note_rich_text") return richNoteShapes();
    if (target == "note_markdown") return markdownShapes();
    if (target == "decision_object") {
        std::vector<Shape> shapes = json;
        shapes.push_back({"a structured result of many keys", structuredResult});
        return shapes;
    }
    if (target == "cowork_records") {
        return {{"routines in routines", [](std::size_t size) { return repeated("routine/", size) + "x.tx"; }},
                {"a routine and a long run of path characters", runIn("see routine/", 'a', ".tx")}, {"deep arrays", deepArrays()},
                {"many lines", [](std::size_t size) { return repeated("a line\n", size); }}, {"many keys", manyKeys}};
    }
    if (target == "notes") {
        return {{"a note of no-break spaces", [](std::size_t size) {
                     return "[{\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\",\"createdAt\":1,\"content\":\"" + repeated("a\u00A0", size) + "\"}]";
                 }},
                {"deep arrays", deepArrays()}, {"many keys", manyKeys}};
    }
    if (target == "html_text") {
        return {{"nested elements", [](std::size_t size) { return nested("<div>", "x", "</div>", size); }},
                {"never-closed elements", [](std::size_t size) { return repeated("<b>x", size); }},
                {"a long run of '<'", runIn("", '<', "")},
                {"no-break spaces", [](std::size_t size) { return repeated("a&nbsp;", size); }}};
    }
    if (target == "rtf") {
        return {{"deep groups", [](std::size_t size) { return "{\\rtf1 " + nested("{", "x", "}", size) + "}"; }},
                {"many paragraphs", [](std::size_t size) { return "{\\rtf1 " + repeated("a\\par ", size) + "}"; }},
                {"many Unicode characters", [](std::size_t size) { return "{\\rtf1 " + repeated("\\u8212?", size) + "}"; }},
                {"a long run of backslashes", runIn("{\\rtf1 ", '\\', "}")}};
    }
    if (target == "text_decoding" || target == "image_sniffer") {
        return {{"a long run of one lead byte", runIn("", '\xE2', "")},
                {"cut sequences", [](std::size_t size) { return repeated("\xE2\x80", size); }},
                {"UTF-16 with a mark", [](std::size_t size) { return "\xFF\xFE" + repeated(std::string("a\0", 2), size); }},
                {"a PNG signature and zeros", [](std::size_t size) { return "\x89PNG\r\n\x1A\n" + std::string(size, '\0'); }}};
    }
    if (target == "model_reply_json" || target == "tool_call" || target == "agentic_plan") {
        return {{"a long run of '{'", runIn("", '{', "")},
                {"a long run of backticks", runIn("", '`', "")},
                {"many fences", [](std::size_t size) { return repeated("```json\n{}\n```\n", size); }},
                {"deep arrays", deepArrays()},
                {"many keys", manyKeys},
                {"escaped quotes", [](std::size_t size) { return "{\"name\":\"x\",\"arguments\":\"" + repeated("\\\"", size) + "\"}"; }}};
    }
    if (target == "image_payload") {
        return {{"a long Base64 run", runIn("", 'A', "")},
                {"a long data address", runIn("{\"url\":\"data:image/png;base64,", 'A', "\"}")},
                {"deep arrays", deepArrays()}};
    }
    if (target == "trigger_words") {
        return {{"many lines", [](std::size_t size) { return repeated("draw\n", size); }}, {"one long line", runIn("", 'a', "")}};
    }
    if (target == "url_query" || target == "account_reply") {
        return {{"a long code", runIn("?code=", 'a', "")},
                {"many parameters", [](std::size_t size) { return "?" + repeated("a=b&", size); }},
                {"a long run of '%'", runIn("", '%', "")},
                {"deep arrays", deepArrays()},
                {"a long message", longString("msg", 'a')}};
    }
    return json;
}

void registerFuzzEntries() {
    // The targets' own set-up is not run: this program makes the application they need.
    const auto entry = [](const char* target, int (*run)(const std::uint8_t*, std::size_t)) {
        add(std::string("fuzz_") + target, fuzzShapes(target), [run](const std::string& input) {
            run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
        });
    };
#define FUZZ_ENTRY(name) entry(#name, fuzz_##name##_entry);
#include "FuzzEntries.inc"
#undef FUZZ_ENTRY
}

const bool registered = [] {
    registerNamedReaders();
    registerFuzzEntries();
    return true;
}();

}  // namespace

// The provider gateway's own cost per chat request: building the request (messages, body, headers,
// the image as a data URL) and reading a typical reply. The loopback pair at the end runs the same
// exchange once through the gateway and once through the bare transport; the difference between
// the two is the gateway's overhead without network time.
#include <benchmark/benchmark.h>

#include "Foundation/Http.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Json.h"
#include "Providers/DefaultServiceClient.h"
#include "Providers/PollinationsService.h"
#include "support/FakeHttpServer.h"

#include <random>

namespace {

using namespace corvanta;
using corvanta::testing::FakeHttpServer;

const ChatPrompt& typicalPrompt() {
    static const ChatPrompt prompt{std::string(2000, 's'), std::string(800, 'p'), 2000, 0.7f};
    return prompt;
}

std::string typicalReply() {
    const std::string content(1500, 'r');
    return dumpCompact(Json{{"id", "chatcmpl-1"},
                            {"object", "chat.completion"},
                            {"model", "openai"},
                            {"choices", Json::array({Json{{"index", 0},
                                                          {"finish_reason", "stop"},
                                                          {"message", {{"role", "assistant"}, {"content", content}}}}})},
                            {"usage", {{"prompt_tokens", 700}, {"completion_tokens", 380}}}});
}

// A screenshot-sized JPEG (about 200 KB).
const std::string& screenshotJpeg() {
    static const std::string jpeg = [] {
        QImage image(1280, 800, QImage::Format_RGB32);
        std::mt19937 random(3);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) line[x] = qRgb(x % 256, y % 256, static_cast<int>(random() % 32));
        }
        return encodeJpeg(image, 0.72).value();
    }();
    return jpeg;
}

GatewaySettings benchSettings(const std::string& base) {
    GatewaySettings settings;
    settings.endpoints.defaultServiceBaseURL = base;
    settings.defaultPollinationsApiKey = "bench-key";
    settings.mcpEnabled = true;
    settings.mcpServersHeader = "server-a,server-b";
    return settings;
}

void BM_BuildChatRequest(benchmark::State& state) {
    const GatewaySettings settings = benchSettings("https://gen.example.com");
    const bool withImage = state.range(0) != 0;
    const std::optional<std::string> image = withImage ? std::optional(screenshotJpeg()) : std::nullopt;
    for (auto _ : state) {
        providers::ProviderCall call =
            providers::buildDefaultServiceChatCall(settings, "openai", true, typicalPrompt(), image, false);
        settings.applyMCPHeaders(call.headers, call.url);
        benchmark::DoNotOptimize(call);
    }
    state.SetLabel(withImage ? "with a 1280x800 screenshot" : "text only");
}
BENCHMARK(BM_BuildChatRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ReadChatReply(benchmark::State& state) {
    http::Response response;
    response.status = 200;
    response.body = typicalReply();
    for (auto _ : state) {
        std::string text = providers::readDefaultServiceChatReply(response, "openai");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ReadChatReply)->Unit(benchmark::kMicrosecond);

void BM_LoopbackGatewayRequest(benchmark::State& state) {
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", typicalReply());
    const PollinationsService service(benchSettings(server.baseURL()), std::string("bench-key"));
    for (auto _ : state) {
        std::string text = service.requestPollinationsText("openai", false, typicalPrompt(), std::nullopt, false);
        benchmark::DoNotOptimize(text);
        server.clearRequests();
    }
}
BENCHMARK(BM_LoopbackGatewayRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LoopbackBareTransport(benchmark::State& state) {
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", typicalReply());
    const providers::ProviderCall call = providers::buildDefaultServiceChatCall(
        benchSettings(server.baseURL()), "openai", false, typicalPrompt(), std::nullopt, false);
    http::Request request;
    request.method = http::Method::post;
    request.url = call.url;
    request.headers = call.headers;
    request.body = call.body;
    for (auto _ : state) {
        http::Result result = http::perform(request);
        benchmark::DoNotOptimize(result);
        server.clearRequests();
    }
}
BENCHMARK(BM_LoopbackBareTransport)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

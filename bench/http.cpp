// Round trips of the HTTP transport against the loopback test server: the fixed cost of a small
// JSON request and the cost of uploading a request body of the size a chat request with context
// reaches.
#include <benchmark/benchmark.h>

#include "Foundation/Http.h"
#include "support/FakeHttpServer.h"

namespace {

using corvanta::testing::FakeHttpServer;
namespace http = corvanta::http;

void runRoundTrips(benchmark::State& state, FakeHttpServer& server, const http::Request& request) {
    for (auto _ : state) {
        http::Result result = http::perform(request);
        if (!result.ok() || result->status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(result);
        server.clearRequests();  // the server would otherwise keep every body it received
    }
}

void BM_HttpGetSmallJson(benchmark::State& state) {
    FakeHttpServer server;
    server.on("GET", "/v1/models")
        .reply(200, "application/json", R"({"object":"list","data":[{"id":"model-a"},{"id":"model-b"}]})");
    http::Request request;
    request.url = server.baseURL() + "/v1/models";
    request.headers.add("Accept", "application/json");
    runRoundTrips(state, server, request);
}
BENCHMARK(BM_HttpGetSmallJson)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HttpPost64KiB(benchmark::State& state) {
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions").reply(200, "application/json", R"({"id":"done"})");
    http::Request request;
    request.method = http::Method::post;
    request.url = server.baseURL() + "/v1/chat/completions";
    request.headers.add("Content-Type", "application/json");
    request.body = R"({"messages":[{"role":"user","content":")" + std::string(64 * 1024, 'x') + R"("}]})";
    runRoundTrips(state, server, request);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.body.size()));
}
BENCHMARK(BM_HttpPost64KiB)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

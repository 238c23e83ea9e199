#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stop_token>
#include <thread>

#include "Foundation/Http.h"
#include "support/FakeHttpServer.h"

namespace corvanta::http {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;

Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    request.idleTimeout = 5s;
    request.deadline = 10s;
    return request;
}

Request withMethod(Method method, std::string url, std::string body = "") {
    Request request = get(std::move(url));
    request.method = method;
    request.body = std::move(body);
    return request;
}

std::string describe(const Result& result) {
    if (result.ok()) return "status " + std::to_string(result->status);
    return std::string(errorKindName(result.error().kind)) + ": " + result.error().message;
}

ErrorKind kindOf(const Result& result) {
    EXPECT_FALSE(result.ok()) << describe(result);
    return result.ok() ? ErrorKind::other : result.error().kind;
}

// ---- round trips ----

TEST(Http, GetSendsHeadersAndQueryAndReturnsTheResponse) {
    FakeHttpServer server;
    server.on("GET", "/v1/models")
        .reply(200, "application/json", R"({"data":[]})")
        .header("Set-Cookie", "a=1")
        .header("Set-Cookie", "b=2");

    Request request = get(server.baseURL() + "/v1/models?limit=5&q=a%20b");
    request.headers.add("Authorization", "Bearer sk-test");

    const Result result = perform(request);
    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"({"data":[]})");
    EXPECT_EQ(result->headers.value("content-type"), "application/json");
    EXPECT_EQ(result->headers.values("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(result->headers.contains("X-Not-There"));
    EXPECT_EQ(result->finalURL, request.url);

    ASSERT_EQ(server.requests().size(), 1u);
    const testing::RecordedRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/v1/models");
    EXPECT_EQ(seen.query, "limit=5&q=a%20b");
    EXPECT_EQ(seen.header("authorization"), "Bearer sk-test");
    EXPECT_TRUE(seen.body.empty());
}

TEST(Http, EachMethodSendsItsBody) {
    struct Case {
        Method method;
        std::string body;
        bool bodySent;
    };
    const std::string binary("\x00\x01\xff{\"k\":1}", 10);
    const Case cases[] = {
        {Method::post, binary, true},          {Method::post, "", true},
        {Method::put, "{\"put\":true}", true}, {Method::patch, "{\"patch\":1}", true},
        {Method::del, "", false},              {Method::del, "{\"ids\":[1]}", true},
        {Method::head, "", false},
    };
    for (const Case& testCase : cases) {
        const std::string name(methodName(testCase.method));
        SCOPED_TRACE(name + " with " + std::to_string(testCase.body.size()) + " bytes");
        FakeHttpServer server;
        server.on(name == "HEAD" ? "GET" : name, "/item").reply(201, "application/json", "{}");

        Request request = withMethod(testCase.method, server.baseURL() + "/item", testCase.body);
        if (!testCase.body.empty()) request.headers.add("Content-Type", "application/json");
        const Result result = perform(request);
        ASSERT_TRUE(result.ok()) << describe(result);
        EXPECT_EQ(result->status, 201);
        EXPECT_EQ(result->body, testCase.method == Method::head ? "" : "{}");

        ASSERT_EQ(server.requests().size(), 1u);
        const testing::RecordedRequest seen = server.requests()[0];
        EXPECT_EQ(seen.method, name);
        EXPECT_EQ(seen.body, testCase.body);
        EXPECT_EQ(seen.hasHeader("Content-Length"), testCase.bodySent);
        EXPECT_EQ(seen.header("Content-Type"), testCase.body.empty() ? "" : "application/json");
        EXPECT_FALSE(seen.hasHeader("Expect"));
    }
}

TEST(Http, ErrorStatusesAreResponsesNotTransportErrors) {
    FakeHttpServer server;
    server.on("POST", "/limited").reply(429, "application/json", R"({"error":"slow down"})")
        .header("Retry-After", "3");
    server.on("POST", "/broken").reply(500, "text/plain", "boom");

    const Result limited = perform(withMethod(Method::post, server.baseURL() + "/limited", "{}"));
    ASSERT_TRUE(limited.ok()) << describe(limited);
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->headers.value("retry-after"), "3");
    EXPECT_EQ(limited->body, R"({"error":"slow down"})");

    const Result broken = perform(withMethod(Method::post, server.baseURL() + "/broken", "{}"));
    ASSERT_TRUE(broken.ok()) << describe(broken);
    EXPECT_EQ(broken->status, 500);
    EXPECT_EQ(broken->body, "boom");

    const Result missing = perform(get(server.baseURL() + "/nowhere"));
    ASSERT_TRUE(missing.ok()) << describe(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(Http, ConcurrentCallsFromManyThreads) {
    FakeHttpServer server;
    server.on("GET", "/ping").reply(200, "text/plain", "pong");
    std::atomic<int> succeeded{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                const Result result = perform(get(server.baseURL() + "/ping"));
                if (result.ok() && result->body == "pong") ++succeeded;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(succeeded, 20);
}

// ---- time limits and cancellation ----

TEST(Http, TotalDeadlineAbortsASlowReply) {
    FakeHttpServer server;
    server.on("GET", "/slow").reply(200, "text/plain", "late").delay(5s);
    Request request = get(server.baseURL() + "/slow");
    request.deadline = 200ms;
    EXPECT_EQ(kindOf(perform(request)), ErrorKind::deadlineExceeded);
}

TEST(Http, DeadlineCoversTheBodyThatKeepsFlowing) {
    FakeHttpServer server;
    server.on("GET", "/stream").reply(200).chunked(std::vector<std::string>(50, "tick "), 50ms);
    Request request = get(server.baseURL() + "/stream");
    request.idleTimeout = 1s;
    request.deadline = 300ms;
    EXPECT_EQ(kindOf(perform(request)), ErrorKind::deadlineExceeded);
}

TEST(Http, IdleTimeoutAbortsAStalledBody) {
    FakeHttpServer server;
    server.on("GET", "/stall").reply(200).chunked({"first part ", "never arrives"}, 5s);
    Request request = get(server.baseURL() + "/stall");
    request.idleTimeout = 250ms;
    EXPECT_EQ(kindOf(perform(request)), ErrorKind::timedOut);
}

TEST(Http, IdleTimeoutAbortsAServerThatNeverAnswers) {
    FakeHttpServer server;
    server.on("GET", "/silent").reply(200).delay(5s);
    Request request = get(server.baseURL() + "/silent");
    request.idleTimeout = 250ms;
    EXPECT_EQ(kindOf(perform(request)), ErrorKind::timedOut);
}

TEST(Http, IdleTimeoutRestartsWheneverDataArrives) {
    FakeHttpServer server;
    server.on("GET", "/trickle").reply(200).chunked({"a", "b", "c", "d", "e", "f"}, 60ms);
    Request request = get(server.baseURL() + "/trickle");
    request.idleTimeout = 300ms;
    const Result result = perform(request);
    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(result->body, "abcdef");
}

TEST(Http, StopTokenFromAnotherThreadCancelsTheTransfer) {
    FakeHttpServer server;
    server.on("POST", "/think").reply(200, "application/json", "{}").delay(30s);
    std::stop_source source;
    std::jthread canceller([&] {
        server.waitForRequests(1, 5s);
        source.request_stop();
    });
    Request request = withMethod(Method::post, server.baseURL() + "/think", "{}");
    request.idleTimeout = 60s;
    request.deadline = 60s;
    EXPECT_EQ(kindOf(perform(request, source.get_token())), ErrorKind::cancelled);
}

TEST(Http, AlreadyCancelledTokenSendsNothing) {
    FakeHttpServer server;
    server.on("GET", "/x").reply(200);
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(kindOf(perform(get(server.baseURL() + "/x"), source.get_token())), ErrorKind::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

// ---- redirects ----

TEST(Http, RedirectChainIsFollowed) {
    FakeHttpServer server;
    server.on("GET", "/a").redirect(302, server.baseURL() + "/b");
    server.on("GET", "/b").redirect(301, "/c?from=b");  // relative location
    server.on("GET", "/c").reply(200, "text/plain", "arrived");

    const Result result = perform(get(server.baseURL() + "/a"));
    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "arrived");
    EXPECT_EQ(result->finalURL, server.baseURL() + "/c?from=b");
    EXPECT_FALSE(result->headers.contains("Location"));
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[2].query, "from=b");
}

TEST(Http, RedirectsRewriteTheMethodLikeBrowsers) {
    struct Case {
        Method method;
        int status;
        std::string expectedMethod;
        bool bodyKept;
    };
    const Case cases[] = {
        {Method::post, 303, "GET", false}, {Method::post, 302, "GET", false},
        {Method::post, 307, "POST", true}, {Method::put, 308, "PUT", true},
        {Method::put, 303, "GET", false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(methodName(testCase.method)) + " " + std::to_string(testCase.status));
        FakeHttpServer server;
        server.on(std::string(methodName(testCase.method)), "/from").redirect(testCase.status, "/to");
        server.on(testCase.expectedMethod, "/to").reply(200, "text/plain", "done");

        Request request = withMethod(testCase.method, server.baseURL() + "/from", "payload");
        request.headers.add("Content-Type", "text/plain");
        const Result result = perform(request);
        ASSERT_TRUE(result.ok()) << describe(result);
        EXPECT_EQ(result->status, 200);
        ASSERT_EQ(server.requests().size(), 2u);
        const testing::RecordedRequest second = server.requests()[1];
        EXPECT_EQ(second.method, testCase.expectedMethod);
        EXPECT_EQ(second.body, testCase.bodyKept ? "payload" : "");
        EXPECT_EQ(second.hasHeader("Content-Type"), testCase.bodyKept);
    }
}

TEST(Http, RedirectToAnotherSchemeIsRefused) {
    FakeHttpServer server;
    server.on("GET", "/file").redirect(302, "file:///etc/passwd");
    server.on("GET", "/ftp").redirect(307, "ftp://127.0.0.1/x");
    for (const std::string path : {"/file", "/ftp"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(kindOf(perform(get(server.baseURL() + path))), ErrorKind::unsupportedScheme);
    }
}

TEST(Http, RedirectLoopEndsWithTooManyRedirects) {
    FakeHttpServer server;
    server.on("GET", "/loop").redirect(302, "/loop");
    Request request = get(server.baseURL() + "/loop");
    request.maxRedirects = 3;
    EXPECT_EQ(kindOf(perform(request)), ErrorKind::tooManyRedirects);
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST(Http, RedirectsAreReturnedWhenNotFollowed) {
    FakeHttpServer server;
    server.on("GET", "/moved").redirect(302, "/elsewhere");
    Request request = get(server.baseURL() + "/moved");
    request.maxRedirects = 0;
    const Result result = perform(request);
    ASSERT_TRUE(result.ok()) << describe(result);
    EXPECT_EQ(result->status, 302);
    EXPECT_EQ(result->headers.value("Location"), "/elsewhere");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Http, CredentialsDoNotFollowARedirectToAnotherOrigin) {
    FakeHttpServer first;
    FakeHttpServer second;  // another port: another origin
    first.on("GET", "/same").redirect(302, "/final");
    first.on("GET", "/final").reply(200);
    first.on("GET", "/away").redirect(302, second.baseURL() + "/final");
    second.on("GET", "/final").reply(200);

    Request request = get(first.baseURL() + "/same");
    request.headers.add("Authorization", "Bearer secret");
    request.headers.add("X-Api-Key", "secret");
    request.headers.add("Accept", "application/json");
    ASSERT_TRUE(perform(request).ok());
    ASSERT_EQ(first.requests().size(), 2u);
    EXPECT_EQ(first.requests()[1].header("Authorization"), "Bearer secret");
    EXPECT_EQ(first.requests()[1].header("X-Api-Key"), "secret");

    request.url = first.baseURL() + "/away";
    ASSERT_TRUE(perform(request).ok());
    ASSERT_EQ(second.requests().size(), 1u);
    const testing::RecordedRequest seen = second.requests()[0];
    EXPECT_FALSE(seen.hasHeader("Authorization"));
    EXPECT_FALSE(seen.hasHeader("X-Api-Key"));
    EXPECT_EQ(seen.header("Accept"), "application/json");
}

// ---- size cap ----

TEST(Http, OversizedBodiesAreCutOff) {
    struct Case {
        std::string name;
        bool chunked;
        std::size_t bodySize;
        bool accepted;
    };
    const Case cases[] = {
        {"announced length over the cap", false, 4096, false},
        {"announced length at the cap", false, 1000, true},
        {"chunked body over the cap", true, 4096, false},
        {"chunked body at the cap", true, 1000, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeHttpServer server;
        const std::string body(testCase.bodySize, 'x');
        if (testCase.chunked) {
            std::vector<std::string> chunks;
            for (std::size_t at = 0; at < body.size(); at += 250) chunks.push_back(body.substr(at, 250));
            server.on("GET", "/big").reply(200).chunked(chunks, 0ms);
        } else {
            server.on("GET", "/big").reply(200, "text/plain", body);
        }
        Request request = get(server.baseURL() + "/big");
        request.maxResponseBytes = 1000;
        const Result result = perform(request);
        if (testCase.accepted) {
            ASSERT_TRUE(result.ok()) << describe(result);
            EXPECT_EQ(result->body, body);
        } else {
            EXPECT_EQ(kindOf(result), ErrorKind::tooLarge);
        }
        request.method = Method::head;  // announces the length but sends no body
        const Result head = perform(request);
        EXPECT_TRUE(head.ok()) << describe(head);
    }
}

// ---- refused before sending ----

TEST(Http, HeadersThatWouldSplitTheRequestAreRefused) {
    FakeHttpServer server;
    server.on("GET", "/x").reply(200);
    const Header bad[] = {
        {"X-Note", "fine\r\nInjected: yes"}, {"X-Note", "line\nbreak"}, {"X-Note", "carriage\rreturn"},
        {"X-Note\r\nInjected", "yes"},       {"", "nameless"},          {"Bad Name", "space"},
        {"Colon:Name", "x"},                 {"X-Nul", std::string("a\0b", 3)},
    };
    for (const Header& header : bad) {
        SCOPED_TRACE(header.name);
        Request request = get(server.baseURL() + "/x");
        request.headers.add("Accept", "*/*");
        request.headers.add(header.name, header.value);
        EXPECT_EQ(kindOf(perform(request)), ErrorKind::invalidHeader);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(Http, UnusableURLsAreRefused) {
    const std::pair<std::string, ErrorKind> cases[] = {
        {"", ErrorKind::invalidURL},
        {"not a url", ErrorKind::invalidURL},
        {"http://", ErrorKind::invalidURL},
        {"http://127.0.0.1/a b", ErrorKind::invalidURL},
        {std::string("http://127.0.0.1/\0x", 19), ErrorKind::invalidURL},
        {"file:///etc/passwd", ErrorKind::unsupportedScheme},
        {"ftp://127.0.0.1/file", ErrorKind::unsupportedScheme},
        {"gopher://127.0.0.1/", ErrorKind::unsupportedScheme},
    };
    for (const auto& [url, kind] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(kindOf(perform(get(url))), kind);
    }
}

// ---- connection failures ----

TEST(Http, ClosedPortFailsToConnectWithoutLeakingTheURL) {
    std::string url;
    {
        FakeHttpServer server;
        url = server.baseURL() + "/v1?key=SECRET-KEY";
    }
    const Result result = perform(get(url));
    EXPECT_EQ(kindOf(result), ErrorKind::connectionFailed);
    if (!result.ok()) {
        EXPECT_EQ(result.error().message.find("SECRET-KEY"), std::string::npos);
    }
}

TEST(Http, HttpsToAPlainHttpServerFailsTheHandshake) {
    FakeHttpServer server;
    server.on("GET", "/x").reply(200);
    Request request = get("https://127.0.0.1:" + std::to_string(server.port()) + "/x");
    request.idleTimeout = 5s;
    const ErrorKind kind = kindOf(perform(request));
    EXPECT_TRUE(kind == ErrorKind::tlsFailed || kind == ErrorKind::connectionFailed) << errorKindName(kind);
}

// ---- building requests ----

TEST(HttpEncoding, QueryComponentsKeepTheQuerysPunctuation) {
    EXPECT_EQ(encodeQueryComponent("ostaveil://auth/callback?x@y"), "ostaveil://auth/callback?x@y");
    EXPECT_EQ(encodeQueryComponent("AZaz09-._~!$'()*,;"), "AZaz09-._~!$'()*,;");
    EXPECT_EQ(encodeQueryComponent("a b&c=d+e#f%g"), "a%20b%26c%3Dd%2Be%23f%25g");
    EXPECT_EQ(encodeQueryComponent("日\n[]"), "%E6%97%A5%0A%5B%5D");
    EXPECT_EQ(encodeQueryComponents({{"id", "eq.7"}, {"select", "*"}, {"k&y", "v=1"}}), "id=eq.7&select=*&k%26y=v%3D1");
}

TEST(HttpEncoding, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEncode("a b&c=d/e?f#g+h%"), "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh%25");
    EXPECT_EQ(percentEncode("日"), "%E6%97%A5");
    EXPECT_EQ(percentEncode(std::string("\0\n", 2)), "%00%0A");
}

TEST(HttpEncoding, QueriesAreAppendedBeforeTheFragment) {
    const QueryItems items = {{"q", "rust & c++"}, {"page", "2"}};
    EXPECT_EQ(encodeQuery(items), "q=rust%20%26%20c%2B%2B&page=2");
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/search", "http://h/search?q=rust%20%26%20c%2B%2B&page=2"},
        {"http://h/search?lang=en", "http://h/search?lang=en&q=rust%20%26%20c%2B%2B&page=2"},
        {"http://h/search?", "http://h/search?q=rust%20%26%20c%2B%2B&page=2"},
        {"http://h/search#top", "http://h/search?q=rust%20%26%20c%2B%2B&page=2#top"},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(withQuery(url, items), expected);
    EXPECT_EQ(withQuery("http://h/x", {}), "http://h/x");
}

TEST(HttpEncoding, RedactedURLsDropCredentialsAndQuery) {
    EXPECT_EQ(redactedURL("https://user:pw@api.example.com:8443/v1/chat?key=SECRET#frag"),
              "https://api.example.com:8443/v1/chat");
    EXPECT_EQ(redactedURL("http://example.com"), "http://example.com/");
    EXPECT_EQ(redactedURL("no url here"), "<invalid URL>");
}

bool libcurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libcurl") != std::string::npos) return true;
    }
    return false;
}

// libcurl and the libraries it brings are loaded by the first URL or request that needs them, not
// with the program: a fresh process that only encodes has none of them mapped.
TEST(HttpLibraryDeathTest, LibcurlIsLoadedByTheFirstURLThatNeedsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: earlier tests loaded it here
    EXPECT_EXIT(
        {
            const bool atStart = libcurlMapped();
            const bool afterEncoding = !encodeQuery({{"q", "x"}}).empty() && libcurlMapped();
            const bool redacted = redactedURL("https://h/p?k=v") == "https://h/p";
            std::exit(!atStart && !afterEncoding && redacted && libcurlMapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HttpEncoding, MultipartFormEncodesFieldsAndFiles) {
    MultipartForm form;
    form.field("model", "whisper-1")
        .file("file", "voice \"memo\"\r\n.wav", "audio/wav", std::string("RIFF\0\x01", 6))
        .file("notes", "n.txt", "text/plain\r\nX-Injected: 1", "hi");
    const MultipartForm::Encoded encoded = form.encode();

    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(encoded.contentType.starts_with(prefix));
    const std::string boundary = encoded.contentType.substr(prefix.size());
    EXPECT_GE(boundary.size(), 30u);
    const std::string expected = "--" + boundary + "\r\n" +
                                 "Content-Disposition: form-data; name=\"model\"\r\n\r\n"
                                 "whisper-1\r\n"
                                 "--" + boundary + "\r\n" +
                                 "Content-Disposition: form-data; name=\"file\"; "
                                 "filename=\"voice %22memo%22%0D%0A.wav\"\r\n"
                                 "Content-Type: audio/wav\r\n\r\n" +
                                 std::string("RIFF\0\x01", 6) + "\r\n" +
                                 "--" + boundary + "\r\n" +
                                 "Content-Disposition: form-data; name=\"notes\"; filename=\"n.txt\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n"
                                 "hi\r\n"
                                 "--" + boundary + "--\r\n";
    EXPECT_EQ(encoded.body, expected);
    EXPECT_NE(form.encode().contentType, encoded.contentType) << "boundaries are drawn afresh";
}

}  // namespace
}  // namespace corvanta::http

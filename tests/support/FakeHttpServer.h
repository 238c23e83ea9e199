#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace corvanta::testing {

// One request as the server received it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // raw, without the '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of a header (names compare without regard to case), or "" when absent.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
};

// A scripted answer.
struct Reply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};  // before anything is sent
    // When not empty, the body is sent chunk by chunk (chunked encoding) with `chunkInterval`
    // between chunks, instead of `body`.
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunkInterval{0};
};

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests, running on its own threads. Every
// request is recorded; answers come from a script per (method, path). Each reply closes its
// connection, so no client holds the server up at shutdown. Waits (delays, slow chunks) end as soon
// as the server is destroyed.
//
//   FakeHttpServer server;
//   server.on("POST", "/v1/chat").reply(200, "application/json", R"({"ok":true})").delay(50ms);
//   server.on("GET", "/flaky").reply(503).reply(200, "text/plain", "fine");
//
// A route answers its replies in order and keeps repeating the last one. Unscripted routes get 404.
// HEAD requests are answered by the GET route (without a body) and recorded as HEAD.
class FakeHttpServer {
public:
    class Route {
    public:
        // Appends a reply to the route's queue; the modifiers below change the latest reply.
        Route& reply(int status, std::string contentType = "text/plain", std::string body = "");
        Route& redirect(int status, std::string location);
        Route& header(std::string name, std::string value);
        Route& delay(std::chrono::milliseconds delay);
        Route& chunked(std::vector<std::string> chunks, std::chrono::milliseconds interval);

    private:
        friend class FakeHttpServer;
        Route(FakeHttpServer& server, std::string key) : server_(server), key_(std::move(key)) {}
        template <typename Change>
        Route& changeLatest(Change change);

        FakeHttpServer& server_;
        std::string key_;
    };

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    Route on(std::string method, std::string path);

    int port() const { return port_; }
    std::string baseURL() const;  // "http://127.0.0.1:PORT"

    std::vector<RecordedRequest> requests() const;
    void clearRequests();
    // Waits until at least `count` requests arrived; false on time-out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    std::optional<Reply> nextReply(const std::string& method, const std::string& path);
    // Sleeps for `duration` unless the server is stopping; false when it is.
    bool pause(std::chrono::milliseconds duration) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, std::deque<Reply>> script_;
    std::vector<RecordedRequest> requests_;

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace corvanta::testing

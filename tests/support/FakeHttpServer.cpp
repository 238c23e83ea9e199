#include "support/FakeHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace corvanta::testing {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string routeKey(std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path);
}

// httplib adds the peer's and its own address to the request headers; they were never sent.
bool isAddedByServer(std::string_view name) {
    constexpr std::array<std::string_view, 4> added = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                       "LOCAL_PORT"};
    return std::find(added.begin(), added.end(), name) != added.end();
}

RecordedRequest record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
        recorded.query = request.target.substr(mark + 1);
    }
    for (const auto& [name, value] : request.headers) {
        if (!isAddedByServer(name)) recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    return recorded;
}

// Writes one chunk of a chunked body; the empty chunk ends the body.
bool writeChunk(httplib::DataSink& sink, std::string_view data) {
    char size[32];
    const int length = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string frame(size, static_cast<std::size_t>(length));
    frame.append(data);
    frame.append("\r\n");
    return sink.write(frame.data(), frame.size());
}

}  // namespace

// ---- RecordedRequest ----

std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [headerName, value] : headers) {
        if (sameName(headerName, name)) return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return sameName(header.first, name); });
}

// ---- Route ----

template <typename Change>
FakeHttpServer::Route& FakeHttpServer::Route::changeLatest(Change change) {
    std::lock_guard lock(server_.mutex_);
    auto& queue = server_.script_[key_];
    if (queue.empty()) queue.emplace_back();
    change(queue.back());
    return *this;
}

FakeHttpServer::Route& FakeHttpServer::Route::reply(int status, std::string contentType, std::string body) {
    {
        std::lock_guard lock(server_.mutex_);
        server_.script_[key_].emplace_back();
    }
    return changeLatest([&](Reply& reply) {
        reply.status = status;
        reply.contentType = std::move(contentType);
        reply.body = std::move(body);
    });
}

FakeHttpServer::Route& FakeHttpServer::Route::redirect(int status, std::string location) {
    return reply(status).header("Location", std::move(location));
}

FakeHttpServer::Route& FakeHttpServer::Route::header(std::string name, std::string value) {
    return changeLatest([&](Reply& reply) { reply.headers.emplace_back(std::move(name), std::move(value)); });
}

FakeHttpServer::Route& FakeHttpServer::Route::delay(std::chrono::milliseconds delay) {
    return changeLatest([&](Reply& reply) { reply.delay = delay; });
}

FakeHttpServer::Route& FakeHttpServer::Route::chunked(std::vector<std::string> chunks,
                                                      std::chrono::milliseconds interval) {
    return changeLatest([&](Reply& reply) {
        reply.chunks = std::move(chunks);
        reply.chunkInterval = interval;
    });
}

// ---- FakeHttpServer ----

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    const std::string any = ".*";
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Patch(any, handler);
    server_->Delete(any, handler);
    server_->Options(any, handler);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("FakeHttpServer: cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs; the socket already accepts connections.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    thread_.join();
}

FakeHttpServer::Route FakeHttpServer::on(std::string method, std::string path) {
    return Route(*this, routeKey(method, path));
}

std::string FakeHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool FakeHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool FakeHttpServer::pause(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [this] { return stopping_; });
}

std::optional<Reply> FakeHttpServer::nextReply(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto route = script_.find(routeKey(method == "HEAD" ? "GET" : method, path));
    if (route == script_.end() || route->second.empty()) return std::nullopt;
    auto& queue = route->second;
    Reply reply = queue.front();
    if (queue.size() > 1) queue.pop_front();
    return reply;
}

void FakeHttpServer::handle(const httplib::Request& request, httplib::Response& response) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(record(request));
    }
    changed_.notify_all();
    response.set_header("Connection", "close");

    const std::optional<Reply> reply = nextReply(request.method, request.path);
    if (!reply) {
        response.status = 404;
        response.set_content("no reply scripted for this route", "text/plain");
        return;
    }
    if (reply->delay.count() > 0 && !pause(reply->delay)) {
        response.status = 503;  // shutting down
        return;
    }
    response.status = reply->status;
    for (const auto& [name, value] : reply->headers) response.set_header(name, value);
    if (reply->chunks.empty()) {
        response.set_content(reply->body, reply->contentType);
        return;
    }
    // The chunked framing is written by hand through a provider without length: httplib would
    // otherwise compress a chunked body for clients that accept gzip, holding every chunk back
    // until the end.
    response.set_header("Transfer-Encoding", "chunked");
    auto next = std::make_shared<std::size_t>(0);
    response.set_content_provider(
        reply->contentType,
        [this, next, chunks = reply->chunks, interval = reply->chunkInterval](std::size_t,
                                                                               httplib::DataSink& sink) {
            if (*next > 0 && !pause(interval)) return false;
            if (*next < chunks.size()) {
                const std::string& chunk = chunks[(*next)++];
                if (chunk.empty()) return true;  // an empty chunk would end the body
                if (!writeChunk(sink, chunk)) return false;
            }
            if (*next == chunks.size()) {
                if (!writeChunk(sink, "")) return false;
                sink.done();
            }
            return true;
        });
}

}  // namespace corvanta::testing

#include "Platform/Linux/LoopbackWebAuthSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>

namespace corvanta {

namespace {

constexpr std::size_t kMaxRequestHead = 8 * 1024;
// How long one connection may take to send its request line before it is dropped.
constexpr int kConnectionWaitMillis = 5000;

constexpr std::string_view kDonePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Signed in</title></head>"
    "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
    "<h1>Sign-in complete</h1><p>You can close this tab and return to the application.</p></body></html>";

void sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

void answer(int fd, std::string_view status, std::string_view contentType, std::string_view body) {
    std::string reply = "HTTP/1.1 ";
    reply += status;
    reply += "\r\nContent-Type: ";
    reply += contentType;
    reply += "\r\nContent-Length: " + std::to_string(body.size());
    reply += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    reply += body;
    sendAll(fd, reply);
}

// Reads the request line (up to its CRLF) and as much of the head as arrives with it. Gives up
// after kConnectionWaitMillis of silence, on a too long head, or when `wakeFd` fires.
std::optional<std::string> readRequestLine(int fd, int wakeFd) {
    std::string head;
    char buffer[2048];
    while (head.find("\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestHead) return std::nullopt;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, kConnectionWaitMillis);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0) return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head.substr(0, head.find("\r\n"));
}

}  // namespace

struct LoopbackWebAuthSession::Flow {
    explicit Flow(MainLoop& mainLoop) : loop(mainLoop) {}
    ~Flow() { stop(); }

    // Stops the worker and closes the sockets.
    void stop() {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
        }
        if (worker.joinable()) worker.join();
        if (listenFd >= 0) ::close(listenFd);
        if (wakeFd >= 0) ::close(wakeFd);
        listenFd = wakeFd = -1;
    }

    MainLoop& loop;
    int listenFd = -1;
    int wakeFd = -1;
    int port = 0;
    bool started = false;
    bool finished = false;
    MainLoop::TimerId timer = 0;
    Completion done;
    std::thread worker;
};

namespace {

// The worker: accepts connections until the callback arrives or the wake descriptor fires.
void serve(int listenFd, int wakeFd, int port, std::shared_ptr<LoopLink> link,
           std::function<void(std::string callbackURL)> deliver) {
    const std::string path(LoopbackWebAuthSession::kCallbackPath);
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const std::optional<std::string> line = readRequestLine(connection, wakeFd);
        bool isCallback = false;
        std::string target;
        if (line) {
            // "GET /auth/callback?code=... HTTP/1.1"
            const std::size_t first = line->find(' ');
            const std::size_t second = first == std::string::npos ? first : line->find(' ', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                const std::string method = line->substr(0, first);
                target = line->substr(first + 1, second - first - 1);
                const std::string targetPath = target.substr(0, target.find_first_of("?#"));
                isCallback = method == "GET" && targetPath == path;
            }
        }
        if (isCallback) {
            answer(connection, "200 OK", "text/html; charset=utf-8", kDonePage);
            ::close(connection);
            const std::string callbackURL = "http://127.0.0.1:" + std::to_string(port) + target;
            link->post([deliver = std::move(deliver), callbackURL] { deliver(callbackURL); });
            return;
        }
        if (line) answer(connection, "404 Not Found", "text/plain; charset=utf-8", "Not found\n");
        ::close(connection);
    }
}

}  // namespace

LoopbackWebAuthSession::LoopbackWebAuthSession(MainLoop& loop, std::shared_ptr<UrlOpener> opener,
                                               std::chrono::milliseconds timeout)
    : loop_(loop), opener_(std::move(opener)), timeout_(timeout) {}

LoopbackWebAuthSession::~LoopbackWebAuthSession() { cancel(); }

int LoopbackWebAuthSession::port() const { return flow_ && !flow_->finished ? flow_->port : 0; }

std::optional<std::string> LoopbackWebAuthSession::prepare() {
    cancel();
    auto flow = std::make_shared<Flow>(loop_);
    flow->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    flow->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (flow->listenFd < 0 || flow->wakeFd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(flow->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(flow->listenFd, 8) != 0 ||
        ::getsockname(flow->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return std::nullopt;
    }
    flow->port = ntohs(address.sin_port);
    flow_ = flow;
    return "http://127.0.0.1:" + std::to_string(flow->port) + std::string(kCallbackPath);
}

bool LoopbackWebAuthSession::start(const std::string& authorizeURL, Completion done) {
    if (!flow_ || flow_->started || flow_->finished) return false;
    const std::shared_ptr<Flow> flow = flow_;
    if (!opener_ || !opener_->openUrl(authorizeURL)) {
        flow_.reset();
        return false;
    }
    flow->started = true;
    flow->done = std::move(done);
    const std::weak_ptr<Flow> weak = flow;
    auto deliver = [weak](std::string callbackURL) {
        if (auto alive = weak.lock()) finishFlow(alive, {Result::Kind::callback, std::move(callbackURL), {}});
    };
    flow->worker = std::thread(serve, flow->listenFd, flow->wakeFd, flow->port, loop_.link(), std::move(deliver));
    flow->timer = loop_.postAfter(timeout_, [weak] {
        if (auto alive = weak.lock()) {
            alive->timer = 0;
            finishFlow(alive, {Result::Kind::canceled, {}, "no answer in time"});
        }
    });
    return true;
}

void LoopbackWebAuthSession::cancel() {
    const std::shared_ptr<Flow> flow = std::exchange(flow_, nullptr);
    if (flow) finishFlow(flow, {Result::Kind::canceled, {}, {}});
}

void LoopbackWebAuthSession::finishFlow(const std::shared_ptr<Flow>& flow, Result result) {
    if (flow->finished) return;
    flow->finished = true;
    if (flow->timer != 0) flow->loop.cancel(flow->timer);
    flow->stop();
    if (Completion done = std::exchange(flow->done, nullptr)) done(std::move(result));
}

}  // namespace corvanta

#include "Providers/TempFileHost.h"

#include "Foundation/Json.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/ChatPayload.h"
#include "Providers/ImageEditClients.h"
#include "Providers/ImagePayload.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PollinationsError.h"

namespace corvanta::providers {

namespace {

constexpr std::string_view kUserAgent = "Corvanta/1.0";
constexpr std::string_view kUploadFailed = "Tempfile upload failed";
constexpr std::string_view kDeleteFailed = "Tempfile delete failed: ";

// The host's address followed by `path`; absent when it is not https (http only to loopback).
std::optional<std::string> hostURL(const GatewaySettings& settings, std::string_view path) {
    std::string url = settings.endpoints.tempfileHostBaseURL + std::string(path);
    if (!isDownloadableURL(url)) return std::nullopt;
    return url;
}

bool isSuccessStatus(long status) { return status >= 200 && status <= 299; }

[[noreturn]] void throwDecodingFailure(std::string_view what) {
    throw PollinationsError::invalidJSON("the file host's reply " + std::string(what));
}

Json decodeObject(std::string_view body) {
    Json reply = parseReplyJSON(body);
    if (!reply.is_object()) throwDecodingFailure("is not an object");
    return reply;
}

bool requiredBool(const Json& object, std::string_view key) {
    const std::optional<bool> value = getBool(object, key);
    if (!value) throwDecodingFailure("has no Boolean \"" + std::string(key) + "\"");
    return *value;
}

// Absent for a missing or null member; a member of another type is a decoding failure.
std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    if (!member || member->is_null()) return std::nullopt;
    if (!member->is_string()) throwDecodingFailure("has a \"" + std::string(key) + "\" that is not text");
    return member->get<std::string>();
}

TempfileEntry decodeEntry(const Json& value) {
    if (!value.is_object()) throwDecodingFailure("lists a file that is not an object");
    const std::optional<std::string> id = getString(value, "id");
    if (!id) throwDecodingFailure("lists a file without a text \"id\"");
    return {*id, optionalString(value, "url")};
}

void logDeleteFailure(std::string_view detail) { log("Pollinations", std::string(kDeleteFailed) + std::string(detail)); }

}  // namespace

TempfileUploadReply decodeTempfileUploadReply(std::string_view body) {
    const Json reply = decodeObject(body);
    TempfileUploadReply decoded;
    decoded.success = requiredBool(reply, "success");
    if (const Json* files = findMember(reply, "files"); files && !files->is_null()) {
        if (!files->is_array()) throwDecodingFailure("has a \"files\" that is not a list");
        decoded.files.emplace();
        for (const Json& file : *files) decoded.files->push_back(decodeEntry(file));
    }
    decoded.error = optionalString(reply, "error");
    return decoded;
}

TempfileDeleteReply decodeTempfileDeleteReply(std::string_view body) {
    const Json reply = decodeObject(body);
    TempfileDeleteReply decoded;
    decoded.success = requiredBool(reply, "success");
    decoded.message = optionalString(reply, "message");
    decoded.error = optionalString(reply, "error");
    return decoded;
}

ProviderCall buildTempfileUploadCall(const GatewaySettings& settings, std::string_view imageBytes,
                                     const std::string& boundary) {
    std::optional<std::string> url = hostURL(settings, "/api/upload/local");
    if (!url) throw PollinationsError::invalidURL();
    ProviderCall call;
    call.method = http::Method::post;
    call.url = std::move(*url);
    call.headers.add("Content-Type", "multipart/form-data; boundary=" + boundary);
    call.headers.add("User-Agent", std::string(kUserAgent));
    appendMultipartField("expiryHours", "1", boundary, call.body);
    appendMultipartFile("files", imageUploadFileName(imageBytes), imageBytes, boundary, call.body);
    call.body.append("--").append(boundary).append("--\r\n");
    call.idleTimeout = settings.timeouts.fileHostRequest;
    call.withMCPHeaders = false;
    return call;
}

TempfileStored uploadTempfile(const GatewaySettings& settings, std::string_view imageBytes, std::stop_token stop) {
    throwIfCancelled(stop);
    const ProviderCall call = buildTempfileUploadCall(settings, imageBytes, makeMultipartBoundary());
    const http::Response response = send(call, settings, std::move(stop));
    if (!isSuccessStatus(response.status)) {
        throw PollinationsError::apiError(response.status, text::isValidUtf8(response.body)
                                                               ? response.body
                                                               : std::string(kUploadFailed));
    }
    const TempfileUploadReply reply = decodeTempfileUploadReply(response.body);
    // An empty id names no file: it could form neither the public address nor the delete.
    if (reply.success && reply.files && !reply.files->empty() && !reply.files->front().id.empty()) {
        const std::string& id = reply.files->front().id;
        return {id, settings.endpoints.tempfileHostBaseURL + "/" + pathSegment(id) + "/download"};
    }
    throw PollinationsError::parseError(reply.error.value_or(std::string(kUploadFailed)));
}

void deleteTempfile(const GatewaySettings& settings, std::string_view id, std::stop_token stop) {
    std::optional<std::string> url = hostURL(settings, "/api/file/" + pathSegment(id));
    if (!url || id.empty()) return;
    ProviderCall call;
    call.method = http::Method::del;
    call.url = std::move(*url);
    call.headers.add("User-Agent", std::string(kUserAgent));
    call.idleTimeout = settings.timeouts.fileHostRequest;
    call.withMCPHeaders = false;

    http::Response response;
    try {
        response = send(call, settings, std::move(stop));
    } catch (const PollinationsError& error) {
        logDeleteFailure(error.description());
        return;
    }
    if (!isSuccessStatus(response.status)) {
        logDeleteFailure(std::to_string(response.status));
        return;
    }
    try {
        const TempfileDeleteReply reply = decodeTempfileDeleteReply(response.body);
        if (!reply.success) logDeleteFailure(reply.error.value_or(reply.message.value_or("unknown")));
    } catch (const PollinationsError&) {
        logDeleteFailure("unknown");
    }
}

// ---- TempfileCleaner ----

TempfileCleaner::TempfileCleaner(std::chrono::milliseconds drainGrace) : drainGrace_(drainGrace) {}

TempfileCleaner::~TempfileCleaner() {
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, drainGrace_, [this] { return jobs_.empty() && !busy_; })) {
            jobs_.clear();
            abort_.request_stop();
        }
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TempfileCleaner::schedule(std::shared_ptr<const GatewaySettings> settings, std::string id) {
    std::lock_guard lock(mutex_);
    if (closing_) return;
    jobs_.push_back({std::move(settings), std::move(id)});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    changed_.notify_all();
}

void TempfileCleaner::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
            deleteTempfile(*job.settings, job.id, abort_.get_token());
        } catch (const std::exception& error) {
            logDeleteFailure(error.what());
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace corvanta::providers

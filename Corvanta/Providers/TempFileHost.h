#pragma once

#include "Providers/GatewaySettings.h"
#include "Providers/ProviderRequest.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The temporary public file host: the default service edits an image only when it can fetch the
// source from a public address, so the source is stored there for an hour and deleted again as
// soon as the edit is done. Requests to the host never carry the MCP headers, and the public
// address of a file (whoever knows it can fetch the file) is never logged.
namespace corvanta::providers {

// One stored file of an upload reply.
struct TempfileEntry {
    std::string id;
    std::optional<std::string> url;  // carried, never used to form an address
};

// The reply to an upload. "success" is required; "files" and "error" may be absent or null.
struct TempfileUploadReply {
    bool success = false;
    std::optional<std::vector<TempfileEntry>> files;
    std::optional<std::string> error;
};

// The reply to a delete. "success" is required.
struct TempfileDeleteReply {
    bool success = false;
    std::optional<std::string> message;
    std::optional<std::string> error;
};

// Strict decoders: a body that is no JSON object, lacks a required member or has a member of the
// wrong type fails with invalidJSON.
TempfileUploadReply decodeTempfileUploadReply(std::string_view body);
TempfileDeleteReply decodeTempfileDeleteReply(std::string_view body);

// A file stored on the host.
struct TempfileStored {
    std::string id;
    std::string publicURL;  // <base>/<id>/download
};

// The multipart upload: an "expiryHours" field of "1" and the image as the file part "files",
// named "edit.<extension>" with the sniffed MIME type. Fails with invalidURL when the host's
// address is not https (http only to loopback).
ProviderCall buildTempfileUploadCall(const GatewaySettings& settings, std::string_view imageBytes,
                                     const std::string& boundary);

// Uploads the bytes and returns the stored file. Failures: invalidURL, the transport's error,
// apiError for a status outside 200-299 (the body, or "Tempfile upload failed" when it is not
// UTF-8), invalidJSON for an undecodable reply, parseError with the reply's error (or "Tempfile
// upload failed") when the host stored nothing.
TempfileStored uploadTempfile(const GatewaySettings& settings, std::string_view imageBytes, std::stop_token stop);

// DELETE <base>/api/file/<id>. Never fails: problems are logged and the call gives up.
void deleteTempfile(const GatewaySettings& settings, std::string_view id, std::stop_token stop);

// Runs deletions of temporary files one after another on a background thread of its own (started
// on first use). Thread-safe. Destruction gives the queued deletions up to `drainGrace` to finish,
// then aborts the rest; the host expires the files after an hour anyway.
class TempfileCleaner {
public:
    explicit TempfileCleaner(std::chrono::milliseconds drainGrace = std::chrono::seconds(5));
    ~TempfileCleaner();
    TempfileCleaner(const TempfileCleaner&) = delete;
    TempfileCleaner& operator=(const TempfileCleaner&) = delete;

    // Queues the deletion of `id` on the host of `settings`; returns at once.
    void schedule(std::shared_ptr<const GatewaySettings> settings, std::string id);

private:
    struct Job {
        std::shared_ptr<const GatewaySettings> settings;
        std::string id;
    };
    void run();

    const std::chrono::milliseconds drainGrace_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    std::stop_source abort_;
    std::thread thread_;
};

}  // namespace corvanta::providers

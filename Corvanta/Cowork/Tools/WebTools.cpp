#include "Cowork/Tools/WebTools.h"

#include "Foundation/Http.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace corvanta::cowork {

namespace {

constexpr std::int64_t kDefaultResultCount = 5;

// An absolute URL whose scheme, lower-cased, is http or https and that holds no white space or
// control characters.
bool isWebAddress(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = text::lowercased(address.substr(0, colon));
    if (scheme != "http" && scheme != "https") return false;
    for (const char c : address) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::string formatSearchResults(const std::vector<SearxngResult>& results) {
    if (results.empty()) return "No results.";
    std::string text;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) text += "\n\n";
        text += "[" + std::to_string(i + 1) + "] " + results[i].title + "\n" + results[i].url;
        if (results[i].content && !results[i].content->empty()) {
            text += "\n" + truncatedText(*results[i].content, kMaxSearchSnippetChars);
        }
    }
    return text;
}

ToolResult webSearchTool(const ToolArgs& arguments, bool webSearchEnabled, const ToolContext& context) {
    if (!webSearchEnabled) return errorResult("web_search is disabled.");
    const std::optional<std::string> query = trimmedStringValue(firstPresent(arguments, {"query", "q"}));
    if (!query) return errorResult("Missing query.");
    if (context.services.searxng == nullptr) return errorResult("web_search is not available.");
    const std::int64_t requested = intArgument(firstPresent(arguments, {"top_k", "topK"}), kDefaultResultCount);
    const int limit = static_cast<int>(std::clamp<std::int64_t>(requested, INT32_MIN, INT32_MAX));
    return ToolResult{formatSearchResults(context.services.searxng->search(*query, limit, context.stop)), {}};
}

std::string fetchWebpage(std::string_view address, const ToolServices& services, std::stop_token stop) {
    if (!isWebAddress(address)) return "Error: Invalid URL.";
    http::Request request;
    request.url = std::string(address);
    request.idleTimeout = services.httpIdleTimeout;
    request.deadline = services.httpDeadline;
    const http::Result result = http::perform(request, stop);
    if (!result) {
        const http::ErrorKind kind = result.error().kind;
        if (kind == http::ErrorKind::invalidURL || kind == http::ErrorKind::unsupportedScheme) {
            return "Error: Invalid URL.";
        }
        if (kind == http::ErrorKind::cancelled) throw CancellationError();
        throw std::runtime_error(result.error().message);
    }
    if (result->status < 200 || result->status > 299) return "Error: HTTP " + std::to_string(result->status) + ".";
    return truncatedText(text::decodeUtf8Lossy(result->body), kMaxToolOutputChars);
}

ToolResult fetchWebpageTool(const ToolArgs& arguments, const ToolContext& context) {
    const std::optional<std::string> address = trimmedStringValue(firstPresent(arguments, {"url"}));
    if (!address) return errorResult("Missing url.");
    return ToolResult{fetchWebpage(*address, context.services, context.stop), {}};
}

}  // namespace corvanta::cowork

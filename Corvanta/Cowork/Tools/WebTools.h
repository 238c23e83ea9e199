#pragma once

// The agent's web tools: web_search asks the metasearch service for titles, links and snippets;
// fetch_webpage downloads one page and returns its text (HTML source as it is, not converted).

#include "AI/SearxngService.h"
#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

inline constexpr std::size_t kMaxSearchSnippetChars = 400;

// "[n] title", the URL and the snippet (cut at 400 characters) per result, blank-line separated;
// "No results." for none.
std::string formatSearchResults(const std::vector<SearxngResult>& results);

// "Error: web_search is disabled." when the run's web flag is off; "Error: Missing query."; else
// the formatted results of the search (the query under "query" or "q", the limit under "top_k" or
// "topK", default 5). Search failures are thrown (SearxngError).
ToolResult webSearchTool(const ToolArgs& arguments, bool webSearchEnabled, const ToolContext& context);

// The page at `address` as UTF-8 text (invalid sequences replaced), cut at 8000 characters;
// "Error: Invalid URL." for anything but a parsable http or https address; "Error: HTTP <status>."
// for a status outside 200–299. A transport failure is thrown (std::runtime_error with the
// transport's message; CancellationError once `stop` fired).
std::string fetchWebpage(std::string_view address, const ToolServices& services, std::stop_token stop);

// "Error: Missing url." without an address under "url"; else fetchWebpage.
ToolResult fetchWebpageTool(const ToolArgs& arguments, const ToolContext& context);

}  // namespace corvanta::cowork

// The workspace agent's tool calls: the call read from a model reply, and the readers of its
// arguments (strings, counts, line ranges, edit modes, extension sets), whatever the reply holds.
#include "Cowork/AgentPrompts.h"
#include "Cowork/AgentText.h"
#include "Cowork/RunTimeline.h"
#include "Cowork/Tools/ToolArguments.h"
#include "FuzzSupport.h"

using namespace corvanta;
using namespace corvanta::cowork;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    (void)stripCodeFence(text);
    (void)prettyPrintedArguments(text);
    const std::optional<ToolCall> call = parseToolCall(text);
    if (!call) return 0;
    FUZZ_CHECK(call->arguments.is_object());
    const ToolArgs& arguments = call->arguments;
    (void)argumentsJSONText(arguments);
    (void)firstStringArgument(arguments, {"path", "file", "filename", "content", "query", "command"});
    (void)intArgument(firstPresent(arguments, {"limit", "count", "max_results"}), 10);
    (void)boolArgument(firstPresent(arguments, {"recursive", "overwrite"}), false);
    if (const auto range = lineRangeArguments(arguments)) FUZZ_CHECK(range->first <= range->second);
    (void)editMode(arguments);
    (void)extensionSetArgument(firstPresent(arguments, {"extensions", "extension", "types"}));
    if (const auto pattern = firstStringArgument(arguments, {"pattern"})) (void)wildcardMatches(text, *pattern);
    return 0;
}

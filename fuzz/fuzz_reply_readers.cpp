// The readers of the providers' reply shapes (OpenAI-style message content, GLM, Gemini) and the
// "cannot see the image" test, over any reply body.
#include "FuzzSupport.h"
#include "Providers/ReplyReaders.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    (void)indicatesNoImageUnderstanding(text);
    Expected<Json> parsed = parseJson(text);
    if (!parsed) return 0;
    const Json& reply = *parsed;
    (void)extractMessageContent(&reply);
    (void)extractGLMContent(&reply);
    (void)extractGeminiText(reply);
    // The places the clients look for the content: choices[0].message.content and the reply's own.
    if (reply.is_object()) {
        if (const Json* choices = findMember(reply, "choices"); choices && choices->is_array() && !choices->empty()) {
            const Json& first = choices->front();
            if (first.is_object()) {
                if (const Json* message = findMember(first, "message"); message && message->is_object()) {
                    (void)extractMessageContent(findMember(*message, "content"));
                    (void)extractGLMContent(findMember(*message, "content"));
                }
            }
        }
        (void)extractMessageContent(findMember(reply, "content"));
    }
    return 0;
}

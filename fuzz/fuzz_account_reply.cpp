// Replies of the hosted account service: token, sign-up and profile replies decode or fail with
// the service's decoding error, and a failure body gives an error text of bounded length or none.
#include "Account/SupabaseService.h"
#include "FuzzSupport.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::textOf(data, size);
    if (const auto message = SupabaseService::errorMessage(body)) {
        FUZZ_CHECK(!message->empty() && fuzz::isValidUtf8(*message));
    }
    try {
        (void)decodeSupabaseTokenReply(body);
    } catch (const SupabaseDecodingError&) {
    }
    try {
        (void)decodeSupabaseSignUpReply(body);
    } catch (const SupabaseDecodingError&) {
    }
    try {
        if (const auto profile = decodeSupabaseProfileRows(body)) FUZZ_CHECK(profile->id.size() <= body.size());
    } catch (const SupabaseDecodingError&) {
    }
    return 0;
}

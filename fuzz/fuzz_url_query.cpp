// Addresses and queries from outside: the sign-in callback's "code" item, provider and scrape
// server addresses, percent-decoding of path arguments. Values encoded by our encoders decode back
// to themselves.
#include "Account/SupabaseService.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Http.h"
#include "FuzzSupport.h"
#include "Learning/CloneService.h"
#include "Providers/GatewaySettings.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    (void)SupabaseService::authorizationCode(text);
    // The sign-in redirect as the loopback server hands it on: its address and the request target.
    (void)SupabaseService::authorizationCode("http://127.0.0.1:53682" + std::string(text));
    (void)urlHost(text);
    (void)cowork::percentDecoded(text);
    (void)http::redactedURL(text);
    (void)CloneService::endpointURL(text, "/v0/scrape");

    const std::string encoded = http::percentEncode(text);
    if (text.find('\0') == std::string_view::npos) {  // path arguments refuse an encoded NUL
        const auto decoded = cowork::percentDecoded(encoded);
        FUZZ_CHECK(decoded && *decoded == text);
    }
    const auto code = SupabaseService::authorizationCode("http://127.0.0.1:8080/auth/callback?state=1&code=" + encoded);
    FUZZ_CHECK(code && *code == text);
    return 0;
}

#include "Foundation/CurlLibrary.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include "Foundation/Log.h"

namespace corvanta::http {

namespace {

constexpr const char* kLogTag = "Http";

template <class Function>
bool resolve(void* library, const char* name, Function& field) {
    field = reinterpret_cast<Function>(::dlsym(library, name));
    if (field == nullptr) log(kLogTag, std::string("libcurl lacks ") + name);
    return field != nullptr;
}

std::optional<CurlApi> load() {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        log(kLogTag, std::string("cannot load libcurl: ") + (reason != nullptr ? reason : "unknown reason"));
        return std::nullopt;
    }
    CurlApi api{};
    decltype(&::curl_global_init) globalInit = nullptr;
    const bool complete =
        resolve(library, "curl_global_init", globalInit) && resolve(library, "curl_easy_init", api.easyInit) &&
        resolve(library, "curl_easy_cleanup", api.easyCleanup) && resolve(library, "curl_easy_reset", api.easyReset) &&
        resolve(library, "curl_easy_setopt", api.easySetopt) &&
        resolve(library, "curl_easy_getinfo", api.easyGetinfo) &&
        resolve(library, "curl_easy_strerror", api.easyStrerror) && resolve(library, "curl_free", api.free) &&
        resolve(library, "curl_multi_init", api.multiInit) &&
        resolve(library, "curl_multi_cleanup", api.multiCleanup) &&
        resolve(library, "curl_multi_add_handle", api.multiAddHandle) &&
        resolve(library, "curl_multi_remove_handle", api.multiRemoveHandle) &&
        resolve(library, "curl_multi_perform", api.multiPerform) &&
        resolve(library, "curl_multi_poll", api.multiPoll) &&
        resolve(library, "curl_multi_wakeup", api.multiWakeup) &&
        resolve(library, "curl_multi_info_read", api.multiInfoRead) &&
        resolve(library, "curl_multi_strerror", api.multiStrerror) &&
        resolve(library, "curl_slist_append", api.slistAppend) &&
        resolve(library, "curl_slist_free_all", api.slistFreeAll) && resolve(library, "curl_url", api.url) &&
        resolve(library, "curl_url_cleanup", api.urlCleanup) && resolve(library, "curl_url_get", api.urlGet) &&
        resolve(library, "curl_url_set", api.urlSet);
    if (!complete) return std::nullopt;
    // Once, before any handle exists (it is not thread-safe: the static below serialises it).
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        log(kLogTag, "libcurl could not be initialised");
        return std::nullopt;
    }
    return api;
}

}  // namespace

const CurlApi* curlApi() {
    static const std::optional<CurlApi> api = load();
    return api ? &*api : nullptr;
}

}  // namespace corvanta::http

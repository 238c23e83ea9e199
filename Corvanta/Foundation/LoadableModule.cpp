#include "Foundation/LoadableModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Log.h"

#ifndef CORVANTA_MODULE_DIR
#define CORVANTA_MODULE_DIR ""
#endif

namespace corvanta {

void* loadableModuleSymbol(std::string_view fileName, const char* symbol, std::string_view logTag) {
    namespace fs = std::filesystem;
    static std::mutex mutex;  // keeps a search and its report together
    std::lock_guard lock(mutex);
    std::vector<fs::path> candidates;
    std::error_code error;
    if (const fs::path program = fs::read_symlink("/proc/self/exe", error); !error) {
        candidates.push_back(program.parent_path() / fileName);
    }
    if (const fs::path built(CORVANTA_MODULE_DIR); !built.empty()) candidates.push_back(built / fileName);
    std::string reason = "not found";
    for (const fs::path& candidate : candidates) {
        if (!fs::is_regular_file(candidate, error)) continue;
        // Never closed: what it makes may live until the exit.
        void* library = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* message = ::dlerror();
            reason = message != nullptr ? message : "cannot be loaded";
            continue;
        }
        if (void* address = ::dlsym(library, symbol)) return address;
        reason = std::string("has no ") + symbol;
    }
    log(logTag, "cannot load " + std::string(fileName) + ": " + reason);
    return nullptr;
}

}  // namespace corvanta

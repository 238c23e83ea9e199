#pragma once

#include <string_view>

namespace corvanta {

// Parts that pull in large libraries (document readers, speech, vision) are built into libraries
// of their own and loaded the first time they are needed, so that the program starts without
// loading those libraries. A library is looked for beside the running program, then in the
// build folder it was built in; once loaded it stays loaded.
//
// The address of `symbol` in the library `fileName` ("libcorvanta_documents.so"), or null when
// the library cannot be found or loaded or lacks the symbol (then logged under `logTag`).
// Thread-safe.
void* loadableModuleSymbol(std::string_view fileName, const char* symbol, std::string_view logTag);

}  // namespace corvanta

#pragma once

#include <memory>
#include <string>

namespace corvanta {

// Encoded bytes (an image) shared by every copy of what holds them: a buffer is never changed once
// made, so copying a conversation or a message list copies no image. Null: no bytes.
using SharedBytes = std::shared_ptr<const std::string>;

inline SharedBytes makeSharedBytes(std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); }

// Both null, or both holding the same bytes (one buffer or two equal ones).
inline bool sameBytes(const SharedBytes& a, const SharedBytes& b) { return a == b || (a && b && *a == *b); }

}  // namespace corvanta

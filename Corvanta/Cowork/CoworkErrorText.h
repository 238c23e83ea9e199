#pragma once

#include <exception>
#include <string>

#include "Storage/AppLanguage.h"

namespace corvanta::cowork {

// The user-facing text of a failed Vodiro run or workspace operation: for an inaccessible
// workspace (CoworkError::Kind::invalidWorkspace) the notice in `language` (six languages;
// Traditional Chinese converted from the Simplified text); for any other error its own message.
std::string describeCoworkError(const std::exception& error, AppLanguage language);
// The same in the current interface language.
std::string describeCoworkError(const std::exception& error);
// The same for a captured exception; a non-standard exception reads as an unknown failure.
std::string describeCoworkError(const std::exception_ptr& error);

}  // namespace corvanta::cowork

#pragma once

#include <exception>
#include <string>

namespace corvanta {

// The one error type of the provider gateway. Every case carries the user-facing description
// shown wherever the error reaches the user (what() returns it too).
//
// Besides the gateway's own cases, three stand for failures that come from below: the transport
// (connection refused, TLS failure, the transfer's own time-out, ...), a reply body that is not
// JSON, and the cancellation of the request through its stop token.
class PollinationsError : public std::exception {
public:
    enum class Kind {
        configurationMissing,   // text
        unsupportedImageInput,  // text
        parseError,             // text
        apiError,               // status, text
        imageGenerationFailed,  // status
        emptyResponse,          // text
        invalidURL,
        invalidPrompt,
        invalidResponse,
        invalidImageData,
        requestTimedOut,
        allModelsFailed,
        transportFailed,  // text: the transport's own message
        invalidJSON,      // text: the parser's message
        cancelled,
    };

    static PollinationsError configurationMissing(std::string message);
    static PollinationsError unsupportedImageInput(std::string message);
    static PollinationsError parseError(std::string message);
    static PollinationsError apiError(long status, std::string message);
    static PollinationsError imageGenerationFailed(long status);
    static PollinationsError emptyResponse(std::string message);
    static PollinationsError invalidURL();
    static PollinationsError invalidPrompt();
    static PollinationsError invalidResponse();
    static PollinationsError invalidImageData();
    static PollinationsError requestTimedOut();
    static PollinationsError allModelsFailed();
    static PollinationsError transportFailed(std::string message);
    static PollinationsError invalidJSON(std::string message);
    static PollinationsError cancelled();

    Kind kind() const { return kind_; }
    // The status of apiError and imageGenerationFailed; 0 for the other cases.
    long status() const { return status_; }
    // The text payload alone (empty for the cases without one).
    const std::string& message() const { return message_; }
    // The user-facing description, e.g. "API error (401): OpenAI API key not configured".
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool isCancellation() const { return kind_ == Kind::cancelled; }

    friend bool operator==(const PollinationsError& a, const PollinationsError& b) {
        return a.kind_ == b.kind_ && a.status_ == b.status_ && a.message_ == b.message_;
    }

private:
    PollinationsError(Kind kind, long status, std::string message);

    Kind kind_;
    long status_;
    std::string message_;
    std::string description_;
};

}  // namespace corvanta

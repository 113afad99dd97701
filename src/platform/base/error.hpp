#pragma once

#include <fmt/core.h>

#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace tallowick {

/// A failure: a message for people, and optionally the failure behind it.
///
/// Plain functions return it in a `Result`; coroutines throw it. Cancellation is never an `Error`, so
/// `catch (const Error&)` is always safe to write.
class Error : public std::exception {
public:
    explicit Error(std::string message);
    Error(std::string message, Error cause);

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    const char* what() const noexcept override { return message_.c_str(); }

    /// A tag for programs to branch on, such as an SQLSTATE. Empty for most errors, and never printed.
    const std::string& code() const { return code_; }
    Error with_code(std::string code) &&;

private:
    std::string message_;
    std::string code_;
    std::shared_ptr<const Error> cause_;
};

template <class T = void>
using Result = std::expected<T, Error>;

/// The failed `Result` with a formatted message.
template <class... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
    return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

inline std::unexpected<Error> fail(Error error) {
    return std::unexpected(std::move(error));
}

/// The value of `result`; throws its error. This is how a check's failure leaves a coroutine.
template <class T>
T unwrap(Result<T> result) {
    if (!result) {
        throw Error(std::move(result).error());
    }
    if constexpr (!std::is_void_v<T>) {
        return *std::move(result);
    }
}

/// The operating system's text for an `errno` value.
Error os_error(int number);

/// "Error: ", the message and the chain of causes, without a final line end.
std::string error_report(const Error& error);

} // namespace tallowick

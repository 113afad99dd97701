/*
 * Builds errors that share an immutable chain of causes, and lays such a chain out as an indented
 * report.
 */
#include "platform/base/error.hpp"

#include <system_error>

namespace tallowick {

Error::Error(std::string message) : message_(std::move(message)) {}

// The cause moves into shared storage, so copying an error copies a pointer to the chain and not
// the chain itself.
Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

Error Error::with_code(std::string code) && {
    code_ = std::move(code);
    return std::move(*this);
}

Error os_error(int number) {
    return Error(std::generic_category().message(number));
}

std::string error_report(const Error& error) {
    std::string report = "Error: " + error.message();
    if (!error.cause()) {
        return report;
    }
    report += "\n\nCaused by:";
    // A single cause is printed plain; two or more are numbered from 0.
    const bool numbered = error.cause()->cause() != nullptr;
    int number = 0;
    for (const Error* cause = error.cause(); cause; cause = cause->cause()) {
        report += numbered ? fmt::format("\n{:>5}: ", number++) : "\n    ";
        for (const char c : cause->message()) {
            report += c;
            if (c == '\n') {
                // Further lines of a message align with its first: "    0: " takes 7 columns, the
                // plain indent 4.
                report.append(numbered ? 7 : 4, ' ');
            }
        }
    }
    return report;
}

} // namespace tallowick

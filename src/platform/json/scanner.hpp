#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick::json {

/// Why a text was refused. It is thrown inside this library and leaves it as a value.
struct Fault {
    enum class Kind {
        /// The text is not JSON.
        syntax,
        /// It is JSON, but not what was wanted.
        content,
    };

    Kind kind;
    std::string message;
    /// How many bytes had been read.
    std::size_t offset;
};

/// Cuts JSON text into its tokens.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    /// The next byte that is not white space. It stays unread.
    std::optional<char> peek();
    /// The same where the text may not end; `within` names what would be cut short.
    char peek_within(std::string_view within);
    void advance() { ++offset_; }
    /// Reads the next token if it is `punctuation`.
    bool take(char punctuation);

    // Each of these starts at a token that `peek` has shown to be of its kind.

    void scan_word(std::string_view word);
    std::string scan_string();
    /// Checks a string as `scan_string` does, but its escapes only for their form.
    void skip_string();
    std::string_view scan_number();

    std::size_t offset() const { return offset_; }

    /// A syntax fault in the byte that was last read.
    [[noreturn]] void refuse_last(std::string message) const;
    /// A syntax fault in the byte that comes next.
    [[noreturn]] void refuse_next(std::string message) const;

private:
    char next_within(std::string_view within);
    bool take_one_of(std::string_view bytes);
    void scan_digits();
    std::string_view scan_plain_run();
    bool string_goes_on();
    char32_t scan_escape();
    char32_t complete_surrogate(char32_t unit);

    std::string_view text_;
    std::size_t offset_ = 0;
};

} // namespace tallowick::json

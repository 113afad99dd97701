#pragma once

#include "records/console.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace tallowick {

inline constexpr std::size_t max_feed_lines = 256;
/// Counts authors and texts.
inline constexpr std::size_t max_feed_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t max_author_size = 512;

/// What a page may add to the feed. Only a skipped line may be blank.
bool valid_line(const Line& line);

/// The console's transcript: the latest lines, numbered from 1, and the speakers whose turn is running.
/// May be used from any thread.
class ConversationFeed {
public:
    /// Lists a speaker as pending for as long as it lives, which must not be longer than its feed.
    class PendingSpeaker {
    public:
        PendingSpeaker(const PendingSpeaker&) = delete;
        PendingSpeaker& operator=(const PendingSpeaker&) = delete;
        ~PendingSpeaker();

    private:
        friend ConversationFeed;
        PendingSpeaker(ConversationFeed& feed, std::string key) : feed_(feed), key_(std::move(key)) {}

        ConversationFeed& feed_;
        std::string key_;
    };

    /// Drops the oldest lines to stay within the limits. A number is never given twice.
    void append_line(Line line);

    [[nodiscard]] PendingSpeaker add_pending_speaker(std::string name);

    /// {"first": the oldest number held, "lines": [[number, line], ...] after the cursor, "pending": [name, ...]}
    json::Value read_feed(Cursor cursor) const;

private:
    struct Entry {
        std::uint64_t seq;
        Line line;
    };

    mutable std::mutex mutex_;
    std::deque<Entry> lines_;
    std::size_t bytes_ = 0;
    std::uint64_t last_seq_ = 0;
    std::map<std::string, std::string> pending_;
};

} // namespace tallowick

/*
 * Keeps the transcript as a bounded queue of numbered lines beside a map of running speakers, all
 * behind one mutex. An append numbers its line and then evicts from the front, while a read copies
 * out what is newer than its cursor. A pending speaker is an object that removes its own map entry
 * when destroyed, however its turn ends.
 */
#include "feed/conversation_feed.hpp"

#include "platform/crypto/random.hpp"
#include "platform/json/value.hpp"
#include "records/work.hpp"

namespace tallowick {
namespace {

std::size_t size_of(const Line& line) {
    return line.author.size() + line.text.size();
}

} // namespace

bool valid_line(const Line& line) {
    const bool valid_text = line.skipped ? line.text.size() <= max_prompt_size : valid_prompt(line.text);
    return valid_text && line.author.size() <= max_author_size;
}

ConversationFeed::PendingSpeaker::~PendingSpeaker() {
    const std::scoped_lock lock(feed_.mutex_);
    feed_.pending_.erase(key_);
}

void ConversationFeed::append_line(Line line) {
    const std::scoped_lock lock(mutex_);
    bytes_ += size_of(line);
    lines_.push_back({++last_seq_, std::move(line)});
    // The new line is already counted, so the 257th line pushes out number 1. A line that alone
    // exceeds the byte limit is evicted as well, which leaves the feed empty.
    while (lines_.size() > max_feed_lines || bytes_ > max_feed_bytes) {
        bytes_ -= size_of(lines_.front().line);
        lines_.pop_front();
    }
}

ConversationFeed::PendingSpeaker ConversationFeed::add_pending_speaker(std::string name) {
    // Keyed at random rather than by name, so two turns of the same model are both listed and
    // ending one leaves the other.
    std::string key = random_hex128();
    const std::scoped_lock lock(mutex_);
    pending_.emplace(key, std::move(name));
    return {*this, std::move(key)};
}

json::Value ConversationFeed::read_feed(Cursor cursor) const {
    auto lines = json::Value::array();
    auto pending = json::Value::array();

    const std::scoped_lock lock(mutex_);
    for (const auto& [seq, line] : lines_) {
        if (seq > cursor.after) {
            lines.push_back({seq, {{"author", line.author}, {"skipped", line.skipped}, {"text", line.text}}});
        }
    }
    for (const auto& [key, name] : pending_) {
        pending.push_back(name);
    }
    // "first" is null for an empty feed. A reader with cursor 10 that sees 15 here has missed 11
    // to 14.
    return {
        {"first", lines_.empty() ? json::Value() : json::Value(lines_.front().seq)},
        {"lines", std::move(lines)},
        {"pending", std::move(pending)},
    };
}

} // namespace tallowick

#include "feed/conversation_feed.hpp"
#include "platform/json/value.hpp"
#include "records/work.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

std::string read(const ConversationFeed& feed, std::uint64_t after) {
    return json::to_text(feed.read_feed({after}));
}

TEST(ConversationFeed, ShowsTheLinesAfterACursorAndWhoIsSpeaking) {
    ConversationFeed feed;
    EXPECT_EQ(read(feed, 0), R"({"first":null,"lines":[],"pending":[]})");
    feed.append_line({.text = "Hi"});
    feed.append_line({.author = "m", .skipped = true});

    const auto first_turn = feed.add_pending_speaker("m");
    {
        const auto second_turn = feed.add_pending_speaker("m");
        EXPECT_EQ(read(feed, 1),
                  R"({"first":1,"lines":[[2,{"author":"m","skipped":true,"text":""}]],"pending":["m","m"]})");
    }
    EXPECT_EQ(read(feed, 2), R"({"first":1,"lines":[],"pending":["m"]})");
}

TEST(ConversationFeed, DropsTheOldestLinesAndNeverReusesANumber) {
    ConversationFeed feed;
    const auto first = [&feed] { return feed.read_feed({UINT64_MAX})["first"]; };
    for (int count = 0; count < 257; ++count) {
        feed.append_line({.author = "a", .text = "b"});
    }
    EXPECT_EQ(first(), 2);

    // Leaves room for exactly one of the short lines.
    feed.append_line({.text = std::string(max_feed_bytes - 2, 'x')});
    EXPECT_EQ(first(), 257);
    feed.append_line({.author = "a", .text = std::string(max_feed_bytes, 'x')});
    EXPECT_EQ(first(), nullptr);
    feed.append_line({.text = "again"});
    EXPECT_EQ(first(), 260);
}

TEST(ConversationFeed, OnlyASkippedLineMayBeBlankAndNoneMayBeTooLong) {
    const std::string longest(max_prompt_size, 'x');
    const std::pair<Line, bool> cases[] = {
        {{.text = " \n"}, false},
        {{.text = " \n", .skipped = true}, true},
        {{.author = std::string(512, 'a'), .text = longest}, true},
        {{.author = std::string(513, 'a'), .text = "x"}, false},
        {{.text = longest + "x"}, false},
        {{.text = longest + "x", .skipped = true}, false},
    };
    for (const auto& [line, valid] : cases) {
        EXPECT_EQ(valid_line(line), valid) << line.author.size() << " " << line.text.size() << " " << line.skipped;
    }
}

} // namespace
} // namespace tallowick

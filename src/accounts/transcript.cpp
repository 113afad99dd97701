/*
 * Reads and extends a room's transcript, with the store's lock held throughout. The caller's place
 * in the room is settled first; then "transcript" reads a page, and any other action adds a line.
 * Pages are cut by line id rather than by offset, so lines added meanwhile do not shift them.
 * Whichever way a page is read, its lines come out oldest first.
 */
#include "accounts/transcript.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/room_member.hpp"
#include "accounts/text_checks.hpp"

#include <algorithm>
#include <limits>

namespace tallowick {
namespace {

constexpr std::size_t page_size = 100;

constexpr postgres::Sql lines_before =
    "SELECT m.id,u.username,m.speaker,m.body,floor(extract(epoch FROM m.created_at))::bigint "
    "FROM tw_room_messages m JOIN tw_users u ON u.id=m.author_id "
    "WHERE m.room_id=$1 AND m.id<$2 ORDER BY m.id DESC LIMIT $3";

constexpr postgres::Sql lines_after =
    "SELECT m.id,u.username,m.speaker,m.body,floor(extract(epoch FROM m.created_at))::bigint "
    "FROM tw_room_messages m JOIN tw_users u ON u.id=m.author_id "
    "WHERE m.room_id=$1 AND m.id>$2 ORDER BY m.id ASC LIMIT $3";

// Reads the columns by position, so both queries must keep the same select list.
json::Value transcript_line(const postgres::Row& row) {
    return {{"id", row.integer(0)},
            {"user", row.text(1)},
            {"name", row.text(2)},
            {"text", row.text(3)},
            {"at", row.integer(4)}};
}

Async<json::Value> read_page(postgres::Client& db, const Action& action) {
    const bool older = action.kind == "older";
    const bool newest = action.target == 0;
    // "older" needs a line to start from, so it is refused together with target 0.
    require(action.target >= 0 && !(older && newest), codes::bad_input);

    const bool backwards = older || newest;
    // The queries exclude the bound itself. For the newest page, the largest id stands in for
    // "before nothing".
    const std::int64_t bound = newest ? std::numeric_limits<std::int64_t>::max() : action.target;
    // One row beyond the page tells whether there are more, without counting them.
    postgres::Rows rows = co_await db.query(backwards ? lines_before : lines_after, action.room, bound, page_size + 1);
    const bool has_more = rows.size() > page_size;
    if (has_more) {
        // With 101 rows fetched, the extra one lies farthest from the bound. It must go before the
        // reversal, which would move it to the front.
        rows.pop_back();
    }
    if (backwards) {
        std::ranges::reverse(rows);
    }
    co_return json::Value{{"lines", json::array_of(rows, transcript_line)}, {"hasMore", has_more}};
}

} // namespace

Async<json::Value> room_transcript(const AccountsState& state, std::string_view digest, const Action& action) {
    const auto db = co_await state.store->lock();
    const auto [caller, privilege] = co_await room_visitor(*db, digest, action.room);
    if (action.action == "transcript") {
        co_return co_await read_page(*db, action);
    }

    // Guests may read the transcript but not add to it.
    require(privilege != "guest", codes::denied);
    unwrap(check_text_input(action.name, action.role));
    co_await db->execute("INSERT INTO tw_room_messages(room_id,author_id,speaker,body) VALUES($1,$2,$3,$4)",
                         action.room, caller.uid, action.role, action.name);
    co_return json::Value::object();
}

} // namespace tallowick

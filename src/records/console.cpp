#include "records/console.hpp"

#include "platform/base/hex.hpp"
#include "platform/base/number.hpp"
#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick {

using json::field;

const json::Table Message::table{"Message", {field<&Message::role>("role"), field<&Message::content>("content")}};

const json::Table Chat::table{
    "Chat",
    {
        field<&Chat::instance>("instance"),
        field<&Chat::role>("role"),
        field<&Chat::shared_only>("shared_only").or_default(),
        field<&Chat::model>("model"),
        field<&Chat::messages>("messages"),
        field<&Chat::stream>("stream").or_default(),
    },
};

const json::Table Reply::table{"Reply", {field<&Reply::ticket>("ticket"), field<&Reply::text>("text")}};

const json::Table Line::table{
    "Line",
    {field<&Line::author>("author"), field<&Line::text>("text"), field<&Line::skipped>("skipped").or_default()},
};

const json::Table Connect::table{
    "Connect",
    {
        field<&Connect::host>("host"),
        field<&Connect::port>("port"),
        field<&Connect::user>("user"),
        field<&Connect::password>("password"),
        field<&Connect::room>("room"),
    },
};

const json::Table IdentityRequest::table{
    "IdentityRequest",
    {field<&IdentityRequest::server>("server").or_default(), field<&IdentityRequest::command>("command")},
};

const json::Table Change::table{"Change", {field<&Change::instance>("instance"), field<&Change::share>("share")}};

namespace {

std::string form_decode(std::string_view encoded) {
    std::string text(encoded);
    std::ranges::replace(text, '+', ' ');
    return percent_decode(text);
}

std::unexpected<Error> refuse_query(std::string_view reason) {
    return fail("Failed to deserialize query string: {}", reason);
}

} // namespace

Result<Cursor> cursor_from_query(std::string_view query) {
    std::optional<Cursor> cursor;
    for (const std::string_view pair : split(query, '&')) {
        const auto [key, value] = split_first(pair, '=').value_or(TextPair{pair, ""});
        if (form_decode(key) != "after") {
            continue;
        }
        if (cursor) {
            return refuse_query("duplicate field `after`");
        }
        const auto after = parse_unsigned<std::uint64_t>(form_decode(value));
        if (!after) {
            return refuse_query("after: " + after.error().message());
        }
        cursor = Cursor{*after};
    }
    if (!cursor) {
        return refuse_query("missing field `after`");
    }
    return *cursor;
}

} // namespace tallowick

/*
 * Runs the steps of a set in turn, giving each agent the goal, the replies so far and its own
 * task. next_turn reads one step under the store's lock and releases it on return, so the lock is
 * free while the agent works. The set or the caller's rights may change in that time, which is why
 * both are checked again before each step.
 */
#include "accounts/teams/run.hpp"

#include "accounts/relay.hpp"
#include "accounts/teams/caller.hpp"
#include "platform/base/text.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_goal_size = 131'072;

// Lives for one run. next_turn fills in the revision, and run_set moves the position on and
// gathers the replies.
struct Progress {
    int position = 0;
    /// The set's, at the first step.
    std::optional<std::int64_t> revision;
    std::string prior_replies;
};

struct Turn {
    std::string agent;
    Task task;
};

/// Fails with "denied" unless the caller has a level on the set.
Async<std::int64_t> current_revision(postgres::Client& db, std::string_view digest, const Action& action) {
    const TeamCaller caller = co_await team_caller(db, digest, action.room);
    const auto set =
        co_await db.query_optional("SELECT revision FROM tw_teams t WHERE room_id=$1 AND id=$2 AND "
                                   "($3 OR EXISTS(SELECT 1 FROM tw_team_access WHERE team_id=t.id AND user_id=$4))",
                                   action.room, action.target, caller.set_admin, caller.uid);
    require(set.has_value(), codes::denied);
    co_return set->integer(0);
}

/// Nothing after the last step.
Async<std::optional<Turn>> next_turn(Store& store, std::string_view digest, const Action& action, Progress& progress) {
    const auto db = co_await store.lock();
    const std::int64_t revision = co_await current_revision(*db, digest, action);
    // At the first step there is no stored revision, so the current one is compared with itself
    // and passes. If the run began at revision 4 and a later step finds 5, it ends with a
    // conflict.
    require(progress.revision.value_or(revision) == revision, codes::conflict);
    progress.revision = revision;

    // The name alone is not enough: any member can start a worker under it while the approved one is away.
    const auto step = co_await db->query_optional(
        "SELECT a.name,s.role,s.task,g.model,g.instance "
        "FROM tw_team_steps s JOIN tw_team_agents a ON a.id=s.agent_id JOIN tw_users u ON u.id=a.owner_id "
        "LEFT JOIN tw_online g ON g.room_id=$1 AND g.name=a.name AND g.username=u.username "
        "WHERE s.team_id=$2 AND s.position=$3",
        action.room, action.target, progress.position);
    // No row means that the position is past the last step. An agent that is away still gives a
    // row, because of the left join, but with a NULL instance, which fails below.
    if (!step) {
        co_return std::nullopt;
    }
    const std::optional<std::string> instance = step->optional_text(4);
    require(instance.has_value(), codes::agent_unavailable);

    std::string prompt = fmt::format("Goal:\n{}\nPrior replies:\n{}\nYour task:\n{}", action.name,
                                     progress.prior_replies, step->text(2));
    // The replies grow with each step, so a goal that fits at the first step can still fail at a
    // later one.
    require(prompt.size() <= max_prompt_size, codes::bad_input);
    co_return Turn{.agent = step->text(0),
                   .task = {.role = unwrap(profile_named(step->text(1))),
                            .model = step->text(3),
                            .prompt = std::move(prompt),
                            .instance = *instance}};
}

} // namespace

Async<json::Value> run_set(const AccountsState& state, const http::Headers& headers, std::string_view digest,
                           const Action& action) {
    // In a run the action's name field carries the goal, not the name of a set.
    const std::string& goal = action.name;
    require(!is_blank(goal) && goal.size() <= max_goal_size && !goal.contains('\0'), codes::bad_input);

    Progress progress;
    json::Value replies = json::Value::array();
    while (std::optional<Turn> turn = co_await next_turn(*state.store, digest, action, progress)) {
        // Moves only the task out of the turn, as the agent's name is still needed for the reply.
        const auto answer = co_await ask_agent_via_broker(state, headers, std::move(turn->task),
                                                          static_cast<std::uint16_t>(action.room));
        if (!answer) {
            // One failed step ends the run, and the replies gathered before it are not returned.
            throw refusal(answer.error());
        }
        replies.push_back({{"name", turn->agent}, {"text", answer->text}});
        progress.prior_replies += fmt::format("{}: {}\n", turn->agent, answer->text);
        ++progress.position;
    }
    // Empty only when the set has no step at position 0, since a failed step has thrown by now.
    require(!replies.empty(), codes::bad_input);
    co_return json::Value{{"replies", std::move(replies)}};
}

} // namespace tallowick

/*
 * Runs agents for callers that want only the result: a single chat turn, or a job that is either
 * planned or carried out.
 */
#include "coordinator/plan_goal.hpp"
#include "coordinator/run_plan.hpp"
#include "gui/chat.hpp"
#include "gui/routes.hpp"
#include "platform/json/value.hpp"
#include "records/plan.hpp"

namespace tallowick {

Async<http::Response> console_chat_completions(const ConsoleState& state, const http::Request& request) {
    const auto chat = http::read_json_body<Chat>(request);
    co_return http::json_response(chat_completion_reply(chat.model, co_await agent_turn(state, chat)));
}

Async<http::Response> console_run(const ConsoleState& state, const http::Request& request) {
    const auto job = http::read_json_body<Job>(request);
    const DispatchTarget target = co_await console_dispatch_target(state, job.model);
    // With the flag set, the job's modules and merge setting are ignored and the reply is the plan
    // for its prompt. Nothing is run until a job without the flag brings modules.
    if (job.plan) {
        co_return http::json_response(co_await plan_goal(job.prompt, target));
    }
    co_return http::json_response(co_await run_plan(job.modules, target, job.prompt, job.merge));
}

} // namespace tallowick

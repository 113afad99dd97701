#include "coordinator/run_plan.hpp"
#include "main/client_road.hpp"
#include "main/local_directory.hpp"
#include "main/print_result.hpp"
#include "main/roads.hpp"
#include "worker/worker.hpp"

namespace tallowick {

Async<> follow_road(const Cli& cli, const Cli::Demo&) {
    const DispatchTarget target{
        .room = co_await enter_room(co_await start_local_directory(), cli.room_id),
        .model = "demo",
    };
    for (const char* name : {"alpha", "beta"}) {
        co_await start_worker(target.room, {.name = name, .model = target.model, .engine = Engine::Demo});
    }

    const std::vector<Answer> answers = co_await run_prompts({"first", "second"}, target);
    unwrap(print_result(answers));
    if (answers[0].failed || answers[1].failed || answers[0].node == answers[1].node) {
        throw Error("Demo failed");
    }
}

} // namespace tallowick

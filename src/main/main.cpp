#include "main/roads.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/runtime.hpp"

namespace tallowick {
namespace {

enum ExitStatus { success = 0, road_failed = 1, command_line_refused = 2, no_runtime = 101 };

Async<> dispatch_command(const Cli& cli) {
    return std::visit([&cli](const auto& command) { return follow_road(cli, command); }, cli.command);
}

ExitStatus report_main_result(const Result<>& result) {
    if (!result) {
        print_diagnostic(error_report(result.error()));
    }
    return result ? success : road_failed;
}

ExitStatus report_early_exit(const EarlyExit& exit) {
    if (!exit.refused) {
        return report_main_result(print_line(exit.text));
    }
    print_diagnostic(exit.text);
    return command_line_refused;
}

ExitStatus start_runtime(const Cli& cli) {
    std::optional<Runtime> runtime;
    try {
        runtime.emplace();
    } catch (const std::exception& error) {
        print_diagnostic(fmt::format("Failed building the Runtime: {}", error.what()));
        return no_runtime;
    }
    try {
        return report_main_result(runtime->block_on(attempt(dispatch_command(cli))));
    } catch (const std::exception& error) {
        return report_main_result(fail(Error(error.what())));
    }
}

} // namespace
} // namespace tallowick

int main(int count, char** words) {
    const auto cli = tallowick::parse_cli({words + std::min(count, 1), words + count});
    return cli ? tallowick::start_runtime(*cli) : tallowick::report_early_exit(cli.error());
}

#include "platform/os/output.hpp"
#include "test_model/test_model.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace tallowick;

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool without_template = arguments.size() == 3 && arguments[2] == "--no-chat-template";
    if (arguments.size() != 2 && !without_template) {
        print_diagnostic("Usage: write_test_model FILE ANSWER [--no-chat-template]");
        return 2;
    }

    TestModel model{.answer = {arguments[1]}};
    if (without_template) {
        model.chat_template.reset();
    }
    if (const Result<> written = write_test_model(arguments[0], model); !written) {
        print_diagnostic(error_report(written.error()));
        return 1;
    }
}

#include "records/work.hpp"

#include "platform/base/text.hpp"

namespace tallowick {

using json::field;

bool valid_prompt(std::string_view prompt) {
    return prompt.size() <= max_prompt_size && !is_blank(prompt);
}

const json::Table Task::table{
    "Task",
    {
        field<&Task::role>("role"),
        field<&Task::model>("model"),
        field<&Task::prompt>("prompt"),
        field<&Task::structured>("structured"),
        field<&Task::instance>("instance"),
    },
};

const json::Table Work::table{
    "Work",
    {
        field<&Work::ticket>("ticket"),
        field<&Work::task>("task"),
        field<&Work::issued>("issued"),
    },
};

const json::Table Answer::table{
    "Answer",
    {
        field<&Answer::failed>("failed"),
        field<&Answer::node>("node"),
        field<&Answer::text>("text"),
        field<&Answer::mock>("mock"),
    },
};

Answer failed_answer(std::string reason) {
    return {.failed = true, .text = std::move(reason)};
}

} // namespace tallowick

#include "records/action.hpp"

namespace tallowick {

using json::field;

const json::Table Step::table{
    "Step",
    {field<&Step::name>("name"), field<&Step::role>("role"), field<&Step::task>("task")},
    json::UnknownKeys::refused,
};

const json::Table Permission::table{
    "Permission",
    {field<&Permission::username>("username"), field<&Permission::access>("access")},
    json::UnknownKeys::refused,
};

const json::Table Action::table{
    "Action",
    {
        field<&Action::action>("action").or_default(),
        field<&Action::username>("username").or_default(),
        field<&Action::password>("password").or_default(),
        field<&Action::device>("device").or_default(),
        field<&Action::code>("code").or_default(),
        field<&Action::room>("room").or_default(),
        field<&Action::name>("name").or_default(),
        field<&Action::role>("role").or_default(),
        field<&Action::target>("target").or_default(),
        field<&Action::kind>("kind").or_default(),
        field<&Action::old>("old").or_default(),
        field<&Action::email>("email").or_default(),
        field<&Action::avatar>("avatar").or_default(),
        field<&Action::steps>("steps").or_empty(),
        field<&Action::permissions>("permissions").or_empty(),
        field<&Action::allowed>("allowed").or_empty(),
        field<&Action::index>("index").or_default(),
    },
    json::UnknownKeys::refused,
};

const json::Table Question::table{
    "Question",
    {
        field<&Question::role>("role"),
        field<&Question::model>("model"),
        field<&Question::prompt>("prompt"),
        field<&Question::instance>("instance"),
    },
};

bool is_team_action(const Action& action) {
    const std::string& name = action.action;
    return name == "listSets" || name == "saveSet" || name == "deleteSet" || name == "replaceMember" ||
           name == "runSet";
}

bool is_transcript_action(const Action& action) {
    return action.action == "transcript" || action.action == "publish";
}

} // namespace tallowick

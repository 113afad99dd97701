#pragma once

#include "gui/state.hpp"
#include "records/console.hpp"
#include "records/work.hpp"

#include <string>

namespace tallowick {

/// One message is the prompt as it stands. Several become a script that ends with "assistant:".
Result<std::string> messages_to_prompt(const Chat& chat);

/// Hands the chat to one agent of its model, and holds no lock meanwhile. An answer that has failed is thrown.
Async<Answer> agent_turn(const ConsoleState& state, const Chat& chat);

/// The answer in the shape of an OpenAI chat completion, with the agent's name as "node".
json::Value chat_completion_reply(const std::string& model, const Answer& answer);

} // namespace tallowick

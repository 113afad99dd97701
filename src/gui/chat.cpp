/*
 * Flattens a chat into one prompt, lets an agent of its model answer, and wraps that answer as a
 * completion.
 */
#include "gui/chat.hpp"

#include "coordinator/dispatch.hpp"
#include "mqtt/room_seal.hpp"
#include "platform/crypto/random.hpp"
#include "platform/json/value.hpp"

namespace tallowick {

Result<std::string> messages_to_prompt(const Chat& chat) {
    if (chat.stream || chat.messages.empty()) {
        return fail("Expected messages and stream=false");
    }
    if (chat.messages.size() == 1) {
        return chat.messages.front().content;
    }
    // A user's "Hi" and an assistant's "Yes" become "user: Hi", "assistant: Yes" and an open
    // "assistant:" on three lines, so the agent continues as the assistant.
    std::string prompt;
    for (const Message& message : chat.messages) {
        prompt += fmt::format("{}: {}\n", message.role, message.content);
    }
    return prompt + "assistant:";
}

Async<Answer> agent_turn(const ConsoleState& state, const Chat& chat) {
    const std::string prompt = unwrap(messages_to_prompt(chat));
    DispatchTarget target = co_await console_dispatch_target(state, chat.model);
    // Narrowed before the dispatch, so a chat that asks for shared agents cannot fall to a private
    // one.
    if (chat.shared_only) {
        std::erase_if(target.agents, [](const Agent& agent) { return !agent.shared; });
    }
    Answer answer = co_await dispatch_prompt(prompt, target, {.pinned = chat.instance, .role = chat.role});
    // A failure arrives as an ordinary answer whose text is the reason. Once thrown, it becomes an
    // error reply, or a skipped line when the turn belongs to the feed.
    if (answer.failed) {
        throw Error(answer.text);
    }
    co_return answer;
}

json::Value chat_completion_reply(const std::string& model, const Answer& answer) {
    const json::Value choice{
        {"finish_reason", "stop"},
        {"index", 0},
        {"message", {{"content", answer.text}, {"role", "assistant"}}},
    };
    return {
        {"choices", json::Value::array({choice})},
        {"created", unix_now_secs()},
        {"id", random_hex128()},
        {"model", model},
        {"node", answer.node},
        {"object", "chat.completion"},
    };
}

} // namespace tallowick

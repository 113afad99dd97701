#pragma once

#include "agents/agent.hpp"
#include "platform/runtime/async.hpp"

#include <string>

// The engines that call a server on this machine: Ollama, LM Studio, and any other that speaks the OpenAI interface.
namespace tallowick {

/// Has the server load the agent's model, or at least list it. Gives the name that later requests must carry.
Async<std::string> prepare_local_model(const Agent& agent);

/// The server's reply as it came, which is never blank. `structured` asks for a reply in JSON.
Async<std::string> call_local_server(const Agent& agent, const std::string& prompt, bool structured,
                                     Duration limit = 180s);

} // namespace tallowick

#pragma once

#include "agents/agent.hpp"
#include "platform/runtime/async.hpp"

#include <string>

namespace tallowick {

/// How the providers are reached, always over TLS.
struct CloudAccess {
    std::string openai_host = "api.openai.com";
    std::string claude_host = "api.anthropic.com";
    std::string gemini_host = "generativelanguage.googleapis.com";
    /// PEM certificates to trust beside the system's roots.
    std::string also_trusted;
    Duration limit = 150s;
};

/// The provider's reply as it came, which may be empty. Every failure of the call has one and the same message and no
/// cause: it goes to the requester, and a provider's own words may quote the key.
Async<std::string> call_cloud(const Agent& agent, const std::string& prompt, CloudAccess access = {});

} // namespace tallowick

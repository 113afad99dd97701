#pragma once

#include "support/http_server.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallowick {

/// A server on loopback in the place of an engine's. It notes what it is asked, and answers as it was told to.
class EngineServer {
public:
    /// With an identity it speaks TLS.
    explicit EngineServer(const std::optional<Identity>& identity = std::nullopt);

    const std::string& address() const { return address_; }

    /// For every request from now on. Until the first call, requests are kept waiting.
    void answer_with(unsigned status, std::string body);

    /// The requests since the last call, each as "METHOD path [name: value]... body". Headers that any request has
    /// are left out.
    std::vector<std::string> take_requests();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::string address_;
};

} // namespace tallowick

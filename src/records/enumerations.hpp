#pragma once

#include "platform/base/error.hpp"
#include "platform/json/codec.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tallowick {

/// The role that an agent takes.
enum class Profile : std::uint8_t { General, Planner, Developer, Reviewer, Tester };

/// What runs a worker's model. `OpenAI` is any local server that speaks that interface.
enum class Engine : std::uint8_t { Embedded, Claude, Gemini, OpenAICloud, Codex, Ollama, LMStudio, OpenAI, Demo };

inline constexpr std::array profiles{Profile::General, Profile::Planner, Profile::Developer, Profile::Reviewer,
                                     Profile::Tester};

std::string_view profile_name(Profile profile);
Result<Profile> profile_named(std::string_view name);
std::string_view engine_name(Engine engine);

void read(json::Reader& reader, Profile& profile);
void read(json::Reader& reader, Engine& engine);
void write(json::Writer& writer, Profile profile);
void write(json::Writer& writer, Engine engine);

} // namespace tallowick

#include "records/enumerations.hpp"

#include <algorithm>
#include <utility>

namespace tallowick {
namespace {

constexpr std::string_view profile_names[] = {"General", "Planner", "Developer", "Reviewer", "Tester"};
constexpr std::string_view engine_names[] = {"Embedded", "Claude",   "Gemini", "OpenAICloud", "Codex",
                                             "Ollama",   "LMStudio", "OpenAI", "Demo"};

} // namespace

std::string_view profile_name(Profile profile) {
    return profile_names[std::to_underlying(profile)];
}

Result<Profile> profile_named(std::string_view name) {
    const auto known = std::ranges::find(profiles, name, profile_name);
    return known != profiles.end() ? Result<Profile>(*known) : fail("unknown profile {}", name);
}

std::string_view engine_name(Engine engine) {
    return engine_names[std::to_underlying(engine)];
}

void read(json::Reader& reader, Profile& profile) {
    profile = static_cast<Profile>(reader.read_variant(profile_names));
}

void read(json::Reader& reader, Engine& engine) {
    engine = static_cast<Engine>(reader.read_variant(engine_names));
}

void write(json::Writer& writer, Profile profile) {
    writer.string(profile_name(profile));
}

void write(json::Writer& writer, Engine engine) {
    writer.string(engine_name(engine));
}

} // namespace tallowick

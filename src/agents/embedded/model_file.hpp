#pragma once

#include "platform/base/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// Where the GGUF files are, under the working folder.
inline constexpr std::string_view models_folder = "models";

inline constexpr int max_answer_tokens = 512;

/// Accepts only a plain GGUF file name, which cannot lead out of the models folder.
Result<> validate_model_name(std::string_view name);

/// Loads the named model, answers the prompt if there is one, and releases the model. Without a prompt the text is
/// empty. This computes for long: call it through `run_blocking`.
Result<std::string> model_file_task(const std::string& name, const std::optional<std::string>& prompt,
                                    int answer_limit = max_answer_tokens);

} // namespace tallowick

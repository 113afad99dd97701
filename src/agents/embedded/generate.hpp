#pragma once

#include "platform/base/error.hpp"

#include <string>

struct llama_model;

namespace tallowick {

/// The model's greedy answer to one user message, trimmed and never empty. The prompt must leave room in the
/// context for an answer of `answer_limit` tokens, at which the answer is cut.
Result<std::string> generate_gguf(llama_model& model, const std::string& prompt, int answer_limit);

} // namespace tallowick

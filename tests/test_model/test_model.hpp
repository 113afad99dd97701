#pragma once

#include "platform/base/error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowick {

/// A real GGUF model of about 100 KB that gives one known answer to every prompt.
/// In a prompt, each ASCII character is one token.
struct TestModel {
    /// The tokens of the answer: at most 31, none empty and no two alike.
    std::vector<std::string> answer;
    /// Starts the answer again instead of ending it.
    bool endless = false;
    std::optional<std::string> chat_template = "chatml";
    std::uint32_t context_length = 4096;
    /// Makes the tokenizer a byte-pair one that splits by these rules. It finds only the answer's tokens in a prompt.
    std::optional<std::string> pre_tokenizer;
    /// Misspells the name of this byte's token, as damage to a file might. The model loads, but llama.cpp throws
    /// when it tokenizes the byte, which "chatml" puts in every prompt if it is one of "<|im_start|>".
    std::optional<unsigned char> misspelt_byte;
};

Result<> write_test_model(const std::string& path, const TestModel& model);

} // namespace tallowick

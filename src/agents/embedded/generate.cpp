#include "agents/embedded/generate.hpp"

#include "platform/base/c_handle.hpp"
#include "platform/base/text.hpp"
#include "platform/os/large_stack.hpp"

#include <llama.h>

#include <algorithm>
#include <span>
#include <vector>

namespace tallowick {
namespace {

constexpr int max_context_tokens = 4096;
constexpr int threads = 4;

using Context = CHandle<llama_context, llama_free>;
using Sampler = CHandle<llama_sampler, llama_sampler_free>;

/// The prompt as a user's turn in the model's own chat template, with the assistant's turn opened.
Result<std::string> format_chat(const llama_model& model, const std::string& prompt) {
    const char* chat_template = llama_model_chat_template(&model, nullptr);
    if (chat_template == nullptr) {
        return fail("The model has no chat template");
    }
    // The template takes C strings, and would drop all that follows a NUL.
    if (prompt.contains('\0')) {
        return fail("Cannot apply the chat template: the prompt holds a NUL character");
    }
    const llama_chat_message message{.role = "user", .content = prompt.c_str()};
    const int size = llama_chat_apply_template(chat_template, &message, 1, true, nullptr, 0);
    if (size < 0) {
        return fail("Cannot apply the chat template: llama.cpp does not know its form");
    }
    std::string text(size, '\0');
    llama_chat_apply_template(chat_template, &message, 1, true, text.data(), size);
    return text;
}

/// Many tokenizers split the text with `std::regex`, which recurses by about 350 bytes for each character of a word.
/// On an ordinary stack, anyone in the room could end this process with one long word.
std::size_t tokenizer_stack_size(std::string_view text) {
    constexpr std::size_t base = std::size_t{8} << 20;
    constexpr std::size_t for_each_byte = 1024;
    return base + for_each_byte * text.size();
}

/// Fails unless the text makes 1 to `limit` tokens.
Result<std::vector<llama_token>> tokenize(const llama_vocab* vocabulary, std::string_view text, int limit) {
    std::vector<llama_token> tokens(std::max(limit, 0));
    int count = 0;
    const Result<> called = call_with_stack(tokenizer_stack_size(text), [&] {
        count = llama_tokenize(vocabulary, text.data(), static_cast<int>(text.size()), tokens.data(),
                               static_cast<int>(tokens.size()), llama_vocab_get_add_bos(vocabulary), true);
    });
    if (!called) {
        return fail("Cannot tokenize the prompt: {}", called.error().message());
    }
    if (count <= 0) {
        return fail("Input exceeds local context");
    }
    tokens.resize(count);
    return tokens;
}

Context make_context(llama_model& model, int size) {
    llama_context_params settings = llama_context_default_params();
    settings.n_ctx = size;
    settings.n_batch = size;
    settings.n_threads = threads;
    settings.n_threads_batch = threads;
    return Context(llama_init_from_model(&model, settings));
}

/// Appends the tokens to the context's one sequence, and computes what may follow the last of them.
Result<> decode(llama_context& context, std::span<llama_token> tokens) {
    const int code = llama_decode(&context, llama_batch_get_one(tokens.data(), static_cast<int>(tokens.size())));
    if (code != 0) {
        return fail("Cannot decode: llama.cpp gave the result code {}", code);
    }
    return {};
}

/// The bytes of a token, which may end within a character. A special token has none.
std::string token_bytes(const llama_vocab* vocabulary, llama_token token) {
    // Without room, the call gives the size that it needs as a negative number.
    const int size = -llama_token_to_piece(vocabulary, token, nullptr, 0, 0, false);
    std::string bytes(size, '\0');
    llama_token_to_piece(vocabulary, token, bytes.data(), size, 0, false);
    return bytes;
}

Result<std::string> continue_greedily(llama_context& context, const llama_vocab* vocabulary,
                                      std::vector<llama_token> unseen, int answer_limit) {
    const Sampler sampler(llama_sampler_init_greedy());
    std::string bytes;
    for (int count = 0; count < answer_limit; ++count) {
        if (const Result<> decoded = decode(context, unseen); !decoded) {
            return fail(decoded.error());
        }
        const llama_token token = llama_sampler_sample(sampler.get(), &context, -1);
        if (llama_vocab_is_eog(vocabulary, token)) {
            break;
        }
        bytes += token_bytes(vocabulary, token);
        unseen = {token};
    }
    return bytes;
}

} // namespace

Result<std::string> generate_gguf(llama_model& model, const std::string& prompt, int answer_limit) {
    const Result<std::string> chat = format_chat(model, prompt);
    if (!chat) {
        return fail(chat.error());
    }
    const llama_vocab* vocabulary = llama_model_get_vocab(&model);
    const int context_size = std::clamp(llama_model_n_ctx_train(&model), 0, max_context_tokens);
    Result<std::vector<llama_token>> tokens = tokenize(vocabulary, *chat, context_size - answer_limit);
    if (!tokens) {
        return fail(tokens.error());
    }

    const Context context = make_context(model, context_size);
    if (!context) {
        return fail("Cannot create a context for the model");
    }
    const Result<std::string> bytes = continue_greedily(*context, vocabulary, *std::move(tokens), answer_limit);
    if (!bytes) {
        return fail(bytes.error());
    }

    const std::string text = to_utf8_lossy(*bytes);
    if (is_blank(text)) {
        return fail("Empty response");
    }
    return std::string(trim(text));
}

} // namespace tallowick

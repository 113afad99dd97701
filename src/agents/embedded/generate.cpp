#include "agents/embedded/generate.hpp"

#include "agents/embedded/llama_call.hpp"
#include "platform/base/c_handle.hpp"
#include "platform/base/text.hpp"
#include "platform/os/large_stack.hpp"

#include <llama.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace tallowick {
namespace {

constexpr int max_context_tokens = 4096;
constexpr int threads = 4;

// What the requester reads when llama.cpp fails a step.
constexpr std::string_view reading_template = "Cannot read the chat template";
constexpr std::string_view applying_template = "Cannot apply the chat template";
constexpr std::string_view tokenizing = "Cannot tokenize the prompt";
constexpr std::string_view creating_context = "Cannot create a context for the model";
constexpr std::string_view decoding = "Cannot decode";
constexpr std::string_view sampling = "Cannot sample the next token";
constexpr std::string_view rendering = "Cannot turn a token into text";

using Context = CHandle<llama_context, llama_free>;
using Sampler = CHandle<llama_sampler, llama_sampler_free>;

/// The prompt as a user's turn in the model's own chat template, with the assistant's turn opened.
Result<std::string> format_chat(const llama_model& model, const std::string& prompt) {
    const Result<const char*> chat_template =
        call_llama(reading_template, [&] { return llama_model_chat_template(&model, nullptr); });
    if (!chat_template) {
        return fail(chat_template.error());
    }
    if (*chat_template == nullptr) {
        return fail("The model has no chat template");
    }
    // The template takes C strings, and would drop all that follows a NUL.
    if (prompt.contains('\0')) {
        return fail("{}: the prompt holds a NUL character", applying_template);
    }
    const llama_chat_message message{.role = "user", .content = prompt.c_str()};
    return call_llama(applying_template, [&]() -> Result<std::string> {
        const int size = llama_chat_apply_template(*chat_template, &message, 1, true, nullptr, 0);
        if (size < 0) {
            return fail("{}: llama.cpp does not know its form", applying_template);
        }
        std::string text(size, '\0');
        llama_chat_apply_template(*chat_template, &message, 1, true, text.data(), size);
        return text;
    });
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
    Result<int> count;
    const Result<> called = call_with_stack(tokenizer_stack_size(text), [&] {
        count = call_llama(tokenizing, [&] {
            return llama_tokenize(vocabulary, text.data(), static_cast<int>(text.size()), tokens.data(),
                                  static_cast<int>(tokens.size()), llama_vocab_get_add_bos(vocabulary), true);
        });
    });
    if (!called) {
        return fail("{}: {}", tokenizing, called.error().message());
    }
    if (!count) {
        return fail(count.error());
    }
    if (*count <= 0) {
        return fail("Input exceeds local context");
    }
    tokens.resize(*count);
    return tokens;
}

Result<Context> make_context(llama_model& model, int size) {
    return call_llama(creating_context, [&]() -> Result<Context> {
        llama_context_params settings = llama_context_default_params();
        settings.n_ctx = size;
        settings.n_batch = size;
        settings.n_threads = threads;
        settings.n_threads_batch = threads;
        Context context(llama_init_from_model(&model, settings));
        if (!context) {
            return fail("{}", creating_context);
        }
        return context;
    });
}

/// Appends the tokens to the context's one sequence, and computes what may follow the last of them.
Result<> decode(llama_context& context, std::span<llama_token> tokens) {
    const Result<int> code = call_llama(decoding, [&] {
        return llama_decode(&context, llama_batch_get_one(tokens.data(), static_cast<int>(tokens.size())));
    });
    if (!code) {
        return fail(code.error());
    }
    if (*code != 0) {
        return fail("{}: llama.cpp gave the result code {}", decoding, *code);
    }
    return {};
}

/// The most probable token to follow, or nothing where the model ends its answer.
Result<std::optional<llama_token>> next_token(llama_sampler& sampler, llama_context& context,
                                              const llama_vocab* vocabulary) {
    return call_llama(sampling, [&]() -> std::optional<llama_token> {
        const llama_token token = llama_sampler_sample(&sampler, &context, -1);
        if (llama_vocab_is_eog(vocabulary, token)) {
            return std::nullopt;
        }
        return token;
    });
}

/// The bytes of a token, which may end within a character. A special token has none.
Result<std::string> token_bytes(const llama_vocab* vocabulary, llama_token token) {
    return call_llama(rendering, [&] {
        // Without room, the call gives the size that it needs as a negative number.
        const int size = -llama_token_to_piece(vocabulary, token, nullptr, 0, 0, false);
        std::string bytes(size, '\0');
        llama_token_to_piece(vocabulary, token, bytes.data(), size, 0, false);
        return bytes;
    });
}

Result<std::string> continue_greedily(llama_context& context, const llama_vocab* vocabulary,
                                      std::vector<llama_token> unseen, int answer_limit) {
    const Result<Sampler> sampler = call_llama(sampling, [] { return Sampler(llama_sampler_init_greedy()); });
    if (!sampler) {
        return fail(sampler.error());
    }
    std::string bytes;
    for (int count = 0; count < answer_limit; ++count) {
        if (const Result<> decoded = decode(context, unseen); !decoded) {
            return fail(decoded.error());
        }
        const Result<std::optional<llama_token>> token = next_token(**sampler, context, vocabulary);
        if (!token) {
            return fail(token.error());
        }
        if (!*token) {
            break;
        }
        const Result<std::string> piece = token_bytes(vocabulary, **token);
        if (!piece) {
            return fail(piece.error());
        }
        bytes += *piece;
        unseen = {**token};
    }
    return bytes;
}

} // namespace

Result<std::string> generate_gguf(llama_model& model, const std::string& prompt, int answer_limit) {
    const Result<std::string> chat = format_chat(model, prompt);
    if (!chat) {
        return fail(chat.error());
    }
    const Result<const llama_vocab*> vocabulary = call_llama(tokenizing, [&] { return llama_model_get_vocab(&model); });
    if (!vocabulary) {
        return fail(vocabulary.error());
    }
    const Result<int> context_size = call_llama(
        creating_context, [&] { return std::clamp(llama_model_n_ctx_train(&model), 0, max_context_tokens); });
    if (!context_size) {
        return fail(context_size.error());
    }
    Result<std::vector<llama_token>> tokens = tokenize(*vocabulary, *chat, *context_size - answer_limit);
    if (!tokens) {
        return fail(tokens.error());
    }

    const Result<Context> context = make_context(model, *context_size);
    if (!context) {
        return fail(context.error());
    }
    const Result<std::string> bytes = continue_greedily(**context, *vocabulary, *std::move(tokens), answer_limit);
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

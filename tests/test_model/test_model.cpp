#include "test_model/test_model.hpp"

#include "platform/base/c_handle.hpp"

#include <gguf.h>
#include <llama.h>

#include <algorithm>
#include <span>

// The model's one layer has zero weights, so the next token depends on the last one alone. A token's embedding is a
// unit vector that says how much of the answer has been given, and the output row of the token due next matches it.
namespace tallowick {
namespace {

constexpr std::uint32_t width = 32;
constexpr std::size_t tensor_memory = std::size_t{1} << 20;
constexpr std::size_t end_token = 2;

struct Vocabulary {
    std::vector<std::string> texts;
    std::vector<std::int32_t> types;

    void add(std::string text, llama_token_type type) {
        texts.push_back(std::move(text));
        types.push_back(type);
    }
};

/// The answer's tokens come last.
Vocabulary make_vocabulary(const TestModel& model) {
    Vocabulary vocabulary;
    vocabulary.add("<unk>", LLAMA_TOKEN_TYPE_UNKNOWN);
    vocabulary.add("<s>", LLAMA_TOKEN_TYPE_CONTROL);
    vocabulary.add("</s>", LLAMA_TOKEN_TYPE_CONTROL);
    for (int byte = 0; byte < 256; ++byte) {
        std::string text = fmt::format("<0x{:02X}>", byte);
        if (byte == model.misspelt_byte) {
            text[2] = 'y';
        }
        vocabulary.add(std::move(text), LLAMA_TOKEN_TYPE_BYTE);
    }
    // What the tokenizer turns a space into.
    vocabulary.add("\u2581", LLAMA_TOKEN_TYPE_NORMAL);
    for (const std::string& text : model.answer) {
        vocabulary.add(text, LLAMA_TOKEN_TYPE_NORMAL);
    }
    return vocabulary;
}

void set_metadata(gguf_context* file, const TestModel& model, const Vocabulary& vocabulary) {
    gguf_set_val_str(file, "general.architecture", "llama");
    gguf_set_val_u32(file, "llama.context_length", model.context_length);
    gguf_set_val_u32(file, "llama.embedding_length", width);
    gguf_set_val_u32(file, "llama.feed_forward_length", width);
    gguf_set_val_u32(file, "llama.block_count", 1);
    gguf_set_val_u32(file, "llama.attention.head_count", 1);
    gguf_set_val_f32(file, "llama.attention.layer_norm_rms_epsilon", 1e-5F);

    std::vector<const char*> texts(vocabulary.texts.size());
    std::ranges::transform(vocabulary.texts, texts.begin(), &std::string::c_str);
    gguf_set_val_str(file, "tokenizer.ggml.model", model.pre_tokenizer ? "gpt2" : "llama");
    gguf_set_arr_str(file, "tokenizer.ggml.tokens", texts.data(), texts.size());
    gguf_set_arr_data(file, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, vocabulary.types.data(), texts.size());
    gguf_set_val_bool(file, "tokenizer.ggml.add_space_prefix", false);
    if (model.pre_tokenizer) {
        const char* merge = "a b";
        gguf_set_arr_str(file, "tokenizer.ggml.merges", &merge, 1);
        gguf_set_val_str(file, "tokenizer.ggml.pre", model.pre_tokenizer->c_str());
    }
    if (model.chat_template) {
        gguf_set_val_str(file, "tokenizer.chat_template", model.chat_template->c_str());
    }
}

void add_tensors(gguf_context* file, ggml_context* memory, const TestModel& model, std::size_t tokens) {
    const auto add = [&](const std::string& name, std::size_t rows, float value) {
        ggml_tensor* tensor = ggml_new_tensor_2d(memory, GGML_TYPE_F32, width, static_cast<std::int64_t>(rows));
        ggml_set_name(tensor, (name + ".weight").c_str());
        gguf_add_tensor(file, tensor);
        const std::span values(static_cast<float*>(tensor->data), rows * width);
        std::ranges::fill(values, value);
        return values;
    };
    for (const char* name : {"output_norm", "blk.0.attn_norm", "blk.0.ffn_norm"}) {
        add(name, 1, 1);
    }
    for (const char* name : {"attn_q", "attn_k", "attn_v", "attn_output", "ffn_gate", "ffn_up", "ffn_down"}) {
        add(fmt::format("blk.0.{}", name), width, 0);
    }

    const std::span<float> embedding = add("token_embd", tokens, 0);
    const std::span<float> output = add("output", tokens, 0);
    const std::size_t length = model.answer.size();
    const std::size_t first = tokens - length;
    for (std::size_t token = 0; token < tokens; ++token) {
        const std::size_t given = token < first ? 0 : token - first + 1;
        embedding[token * width + given] = 1;
    }
    for (std::size_t given = 0; given < length; ++given) {
        output[(first + given) * width + given] = 1;
    }
    output[(model.endless ? first : end_token) * width + length] = 1;
}

} // namespace

Result<> write_test_model(const std::string& path, const TestModel& model) {
    if (model.answer.size() >= width) {
        return fail("An answer of {} tokens is too long", model.answer.size());
    }
    const Vocabulary vocabulary = make_vocabulary(model);
    const CHandle<ggml_context, ggml_free> memory(ggml_init({.mem_size = tensor_memory}));
    const CHandle<gguf_context, gguf_free> file(gguf_init_empty());
    set_metadata(file.get(), model, vocabulary);
    add_tensors(file.get(), memory.get(), model, vocabulary.texts.size());
    if (!gguf_write_to_file(file.get(), path.c_str(), false)) {
        return fail("Cannot write {}", path);
    }
    return {};
}

} // namespace tallowick

/*
 * Runs the embedded engine on small model files that the tests write into a models folder. Most
 * tests go through one helper that flattens the answer or the error into a string, so a table can
 * list both alike. They cover file names, errors thrown by the library, the text made from tokens,
 * the room for a prompt, and damaged or unusual files.
 */
#include "agents/embedded/llama_call.hpp"
#include "agents/embedded/model_file.hpp"
#include "models_folder.hpp"
#include "support/async_test.hpp"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace tallowick {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::StartsWith;

/// The answer, or the message of the failure.
std::string ask(const std::string& name, const std::optional<std::string>& prompt,
                int answer_limit = max_answer_tokens) {
    const Result<std::string> answer = model_file_task(name, prompt, answer_limit);
    return answer ? *answer : answer.error().message();
}

TEST(ModelName, IsAPlainGgufFileName) {
    // The names refused as "Invalid model" all end in ".gguf", so the ending alone is not enough.
    // The s suffix keeps the part after the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"qwen 2.5.gguf", "ok"},
        {"../qwen.gguf", "Select a GGUF file from models/"},
        {"qwen.bin", "Select a GGUF file from models/"},
        {"-qwen.gguf", "Invalid model"},
        {"bot:general:qwen.gguf", "Invalid model"},
        {"secret\0.gguf"s, "Invalid model"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(message_of(validate_model_name(name)), expected) << name;
    }
}

TEST(LlamaCall, NamesTheStepWhereTheLibraryThrew) {
    EXPECT_EQ(*call_llama("Cannot count", [] { return 7; }), 7);
    // A failure that the callable returns passes through unchanged; the step's name is put in
    // front only of what was thrown.
    EXPECT_EQ(message_of(call_llama("Cannot count", []() -> Result<int> { return fail("Cannot count: no"); })),
              "Cannot count: no");
    // The byte FF is not valid UTF-8 and comes out as the replacement character.
    EXPECT_EQ(message_of(call_llama("Cannot count", [] { throw std::out_of_range("no token \xFF"); })),
              "Cannot count: llama.cpp threw no token \uFFFD");
    EXPECT_EQ(message_of(call_llama("Cannot count", [] { throw 7; })),
              "Cannot count: llama.cpp threw an exception of unknown type");
}

TEST(EmbeddedEngine, TurnsGeneratedTokensIntoText) {
    // The real limit would take minutes on a crowded machine, where the library's threads spin for each other.
    constexpr int answer_limit = 5;
    // The mark U+2581 becomes a space, and outer whitespace is trimmed. The "é" is split over two
    // tokens and must be joined before decoding, while the unfinished character at the end turns
    // into one U+FFFD. The endless model stops after 5 tokens: up, down, up, down, up.
    const std::pair<TestModel, std::string> cases[] = {
        {{.answer = {"\u2581Hello", ",", "\u2581world", "!\n"}}, "Hello, world!"},
        {{.answer = {"caf\xC3", "\xA9 for 5 \xE2\x82"}}, "caf\u00E9 for 5 \uFFFD"},
        {{.answer = {"up", "\u2581down\n"}, .endless = true}, "up down\nup down\nup"},
        {{.answer = {}}, "Empty response"},
        {{.answer = {"\t\t"}}, "Empty response"},
        {{.answer = {"Hi"}, .chat_template = std::nullopt}, "The model has no chat template"},
        {{.answer = {"Hi"}, .chat_template = "{{ odd }}"},
         "Cannot apply the chat template: llama.cpp does not know its form"},
    };
    const ModelsFolder models;
    for (const auto& [model, expected] : cases) {
        models.add("m.gguf", model);
        // Without a prompt the result is empty even for the models whose template is missing or
        // odd, so the template matters only once there is something to ask.
        EXPECT_EQ(ask("m.gguf", std::nullopt), "");
        EXPECT_EQ(ask("m.gguf", "Say it", answer_limit), expected);
    }
}

TEST(EmbeddedEngine, TakesAPromptOnlyWholeAndWithRoomForTheAnswer) {
    // One token for the beginning of the sequence, and one for each character of the template.
    const std::size_t frame = 1 + "<|im_start|>user\n<|im_end|>\n<|im_start|>assistant\n"s.size();
    const ModelsFolder models;
    // Both pairs leave 512 tokens for the answer: 2048 - 512 = 1536, and 3584 + 512 = 4096, the
    // most that is used of a larger context. The frame takes 51 tokens, so with 1536 a prompt of
    // 1485 characters fits and one of 1486 does not.
    for (const auto& [trained, room] : {std::pair{2048U, 1536U}, std::pair{32768U, 3584U}}) {
        models.add("m.gguf", {.answer = {"Hi"}, .context_length = trained});
        EXPECT_EQ(ask("m.gguf", std::string(room - frame, 'x')), "Hi");
        EXPECT_EQ(ask("m.gguf", std::string(room - frame + 1, 'x')), "Input exceeds local context");
    }
    // The prompt is refused as a whole, not shortened to "cut".
    EXPECT_EQ(ask("m.gguf", "cut\0here"s), "Cannot apply the chat template: the prompt holds a NUL character");

    // A context of 256 is smaller than the 512 kept for the answer, so not even one character
    // fits.
    models.add("m.gguf", {.answer = {"Hi"}, .context_length = 256});
    EXPECT_EQ(ask("m.gguf", "x"), "Input exceeds local context");
}

TEST(EmbeddedEngine, SurvivesAWordThatWouldOverflowAnOrdinaryStack) {
    const ModelsFolder models;
    models.add("m.gguf", {.answer = {"x"}, .pre_tokenizer = "tekken"});
    // The 50,000 letters form a single word without a break. The prompt is far too long anyway;
    // what counts is that the process lives to say so.
    EXPECT_EQ(ask("m.gguf", std::string(50'000, 'x')), "Input exceeds local context");
}

TEST(EmbeddedEngine, LoadsOnlyWholeModelsFromARealFolder) {
    const ModelsFolder models;
    for (const char* name : {"good.gguf", "cut.gguf", "stump.gguf"}) {
        models.add(name, {.answer = {"Hi"}});
    }
    fs::resize_file("models/cut.gguf", fs::file_size("models/cut.gguf") - 1000);
    fs::resize_file("models/stump.gguf", 100);
    std::ofstream("models/foreign.gguf") << "This is no model at all.";
    fs::create_directory("models/folder.gguf");
    // The target is a model that loads, so the refusal below is due to the link itself.
    fs::create_symlink("good.gguf", "models/link.gguf");
    // Opening a pipe for reading normally blocks until a writer comes, so a careless open would
    // hang the test here.
    ASSERT_EQ(::mkfifo("models/pipe.gguf", 0600), 0);

    const std::pair<std::string, std::string> cases[] = {
        {"missing.gguf", "No such file or directory"},
        {"folder.gguf", "Use a regular GGUF file"},
        {"link.gguf", "Use a regular GGUF file"},
        {"pipe.gguf", "Model file not found"},
        {"../models/good.gguf", "Select a GGUF file from models/"},
        {"cut.gguf", "Cannot load models/cut.gguf"},
        {"stump.gguf", "Cannot load models/stump.gguf"},
        {"foreign.gguf", "Cannot load models/foreign.gguf"},
        {"good.gguf", "Hi"},
    };
    // The good model comes last and must still load after all the failures. Comparing only the
    // beginning leaves room for details after the path.
    for (const auto& [name, expected] : cases) {
        EXPECT_THAT(ask(name, "Say it"), StartsWith(expected)) << name;
    }

    fs::rename("models", "elsewhere");
    EXPECT_EQ(ask("good.gguf", "Say it"), "No such file or directory");
    // The same good file can be reached again through this link, yet a linked folder is refused.
    fs::create_directory_symlink("elsewhere", "models");
    EXPECT_EQ(ask("good.gguf", "Say it"), "Use a local models folder");
}

} // namespace
} // namespace tallowick

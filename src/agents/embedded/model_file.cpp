/*
 * Checks the name of a GGUF model, finds its file in the models folder and runs one task on it.
 * `model_file_task` goes through these steps in order, and the first failure ends it. The name
 * must be validated before it becomes part of a path. The model is loaded for each task and
 * released when the task returns, so nothing is kept between calls except the started backend.
 */
#include "agents/embedded/model_file.hpp"

#include "agents/embedded/backend.hpp"
#include "agents/embedded/generate.hpp"
#include "agents/embedded/llama_call.hpp"
#include "platform/base/c_handle.hpp"
#include "records/gguf_argument.hpp"

#include <llama.h>

#include <sys/stat.h>

#include <cerrno>

namespace tallowick {
namespace {

using Model = CHandle<llama_model, llama_model_free>;

/// The type of the entry itself, not of what it links to.
Result<mode_t> entry_type(const std::string& path) {
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) {
        return fail(os_error(errno));
    }
    return status.st_mode & S_IFMT;
}

/// The path of a model, which must be a real file in a real folder: a link could lead anywhere.
Result<std::string> find_model_file(std::string_view name) {
    // `lstat` spares only the last part of a path from being followed. Testing the file alone
    // would miss a link in place of the folder, hence this test of its own.
    const Result<mode_t> folder = entry_type(std::string(models_folder));
    if (!folder) {
        return fail(folder.error());
    }
    if (*folder != S_IFDIR) {
        return fail("Use a local models folder");
    }

    std::string path = fmt::format("{}/{}", models_folder, name);
    const Result<mode_t> file = entry_type(path);
    if (!file) {
        return fail(file.error());
    }
    if (*file == S_IFDIR || *file == S_IFLNK) {
        return fail("Use a regular GGUF file");
    }
    // What remains here is neither file, folder nor link, such as a pipe or a device.
    if (*file != S_IFREG) {
        return fail("Model file not found");
    }
    return path;
}

Result<Model> load_gguf_model(std::string_view name) {
    const Result<std::string> path = find_model_file(name);
    if (!path) {
        return fail(path.error());
    }
    // Must succeed before the load, which needs a registered CPU backend.
    if (const Result<> backend = llama_backend(); !backend) {
        return fail(backend.error());
    }
    const std::string loading = fmt::format("Cannot load {}", *path);
    return call_llama(loading, [&]() -> Result<Model> {
        Model model(llama_model_load_from_file(path->c_str(), llama_model_default_params()));
        if (!model) {
            return fail("{}: it is not a whole GGUF model that llama.cpp supports, or memory is short", loading);
        }
        return model;
    });
}

} // namespace

Result<> validate_model_name(std::string_view name) {
    using namespace std::string_view_literals;
    // Only the verdict counts here; the parsed `Config` is dropped.
    if (const Result<Config> argument = parse_gguf_arg(name); !argument) {
        return fail(argument.error());
    }
    // The `sv` suffix keeps the NUL in the set, where a plain C string would end before it.
    // Without separators, a name cannot leave the models folder.
    if (name.find_first_of("/:\\\0"sv) != std::string_view::npos || name.starts_with('-')) {
        return fail("Invalid model");
    }
    return {};
}

Result<std::string> model_file_task(const std::string& name, const std::optional<std::string>& prompt,
                                    int answer_limit) {
    if (const Result<> valid = validate_model_name(name); !valid) {
        return fail(valid.error());
    }
    const Result<Model> model = load_gguf_model(name);
    if (!model) {
        return fail(model.error());
    }
    // Without a prompt, the task only proves that the model loads. An answer is never empty, so
    // the empty text cannot be mistaken for one.
    return prompt ? generate_gguf(**model, *prompt, answer_limit) : std::string();
}

} // namespace tallowick

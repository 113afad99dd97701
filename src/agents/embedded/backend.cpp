#include "agents/embedded/backend.hpp"

#include <llama.h>

#include <dlfcn.h>

#include <filesystem>

namespace tallowick {
namespace {

Result<> start_backend() {
    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);

    // The CPU backend is a plug-in that lies beside ggml. Left without one, llama.cpp would go looking for libraries
    // by itself, in the working folder too.
    Dl_info ggml{};
    if (::dladdr(reinterpret_cast<void*>(&ggml_backend_load_all_from_path), &ggml) == 0) {
        return fail("Cannot start llama.cpp: its library folder is unknown");
    }
    const std::filesystem::path folder = std::filesystem::path(ggml.dli_fname).parent_path();
    ggml_backend_load_all_from_path(folder.c_str());
    if (ggml_backend_reg_count() == 0) {
        return fail("Cannot start llama.cpp: no CPU backend in {}", folder.string());
    }
    llama_backend_init();
    return {};
}

} // namespace

Result<> llama_backend() {
    static const Result<> outcome = start_backend();
    return outcome;
}

} // namespace tallowick

#if __has_feature(thread_sanitizer)
/// The prebuilt backend is not instrumented: ThreadSanitizer sees its threads copy memory, but not their barriers.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libggml-cpu-";
}
#endif

#include "agents/embedded/backend.hpp"

#include "agents/embedded/llama_call.hpp"

#include <llama.h>

#include <dlfcn.h>

#include <filesystem>

namespace tallowick {
namespace {

constexpr std::string_view starting = "Cannot start llama.cpp";

Result<> start_backend() {
    // The CPU backend is a plug-in that lies beside ggml. Left without one, llama.cpp would go looking for libraries
    // by itself, in the working folder too.
    Dl_info ggml{};
    if (::dladdr(reinterpret_cast<void*>(&ggml_backend_load_all_from_path), &ggml) == 0) {
        return fail("{}: its library folder is unknown", starting);
    }
    const std::filesystem::path folder = std::filesystem::path(ggml.dli_fname).parent_path();
    const Result<std::size_t> backends = call_llama(starting, [&] {
        llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
        ggml_backend_load_all_from_path(folder.c_str());
        return ggml_backend_reg_count();
    });
    if (!backends) {
        return fail(backends.error());
    }
    if (*backends == 0) {
        return fail("{}: no CPU backend in {}", starting, folder.string());
    }
    return call_llama(starting, [] { llama_backend_init(); });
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

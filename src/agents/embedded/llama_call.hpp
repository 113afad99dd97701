#pragma once

#include "platform/base/error.hpp"
#include "platform/base/text.hpp"

#include <cxxabi.h>

#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tallowick {
namespace detail {

template <class T>
struct LlamaResult {
    using type = Result<T>;
};

template <class T>
struct LlamaResult<Result<T>> {
    using type = Result<T>;
};

} // namespace detail

/// Runs one step of work inside llama.cpp, which is C++ behind its C interface and throws on some damaged models.
/// Such an exception fails the step as "{operation}: llama.cpp threw {its text}", so that the requester learns what
/// failed and the worker goes on. `call` may give a plain value or a `Result` of its own.
///
/// The release functions are not called through here: they run in destructors, where a throw could not be answered.
template <class Call>
auto call_llama(std::string_view operation, Call&& call) -> detail::LlamaResult<std::invoke_result_t<Call>>::type {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
            std::forward<Call>(call)();
            return {};
        } else {
            return std::forward<Call>(call)();
        }
    } catch (const abi::__forced_unwind&) {
        // A thread that is being cancelled must unwind to its end.
        throw;
    } catch (const std::exception& error) {
        return fail("{}: llama.cpp threw {}", operation, to_utf8_lossy(error.what()));
    } catch (...) {
        return fail("{}: llama.cpp threw an exception of unknown type", operation);
    }
}

} // namespace tallowick

/*
 * Runs a job on a new thread with a chosen stack size while the caller blocks in the join. A
 * packaged task carries the job's exception back to the caller.
 */
#include "platform/os/large_stack.hpp"

#include "platform/base/scope_exit.hpp"

#include <pthread.h>

#include <future>

namespace tallowick {
namespace {

using Call = std::packaged_task<void()>;

void* run_call(void* call) {
    (*static_cast<Call*>(call))();
    return nullptr;
}

} // namespace

Result<> call_with_stack(std::size_t stack_size, std::function<void()> job) {
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    const ScopeExit free_attributes([&] { ::pthread_attr_destroy(&attributes); });
    // The pthread calls return the error number instead of setting `errno`.
    if (const int failure = ::pthread_attr_setstacksize(&attributes, stack_size)) {
        return fail(os_error(failure));
    }

    Call call(std::move(job));
    pthread_t thread{};
    // The thread borrows `call` from this frame, so the join must come before any return.
    if (const int failure = ::pthread_create(&thread, &attributes, run_call, &call)) {
        return fail(os_error(failure));
    }
    ::pthread_join(thread, nullptr);
    call.get_future().get();
    return {};
}

} // namespace tallowick

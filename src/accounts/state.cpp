/*
 * Builds the state that the routes copy. The limiter and the pending table are made anew by each
 * call, so routes share them only through copies of one result.
 */
#include "accounts/state.hpp"

#include "accounts/passwords.hpp"
#include "platform/base/hex.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/environment.hpp"

namespace tallowick {

Async<AccountsState> assemble_state(std::shared_ptr<Store> store, SocketAddress broker_address) {
    AccountsState state{.store = std::move(store), .broker_address = broker_address};
    state.decoy_hash = co_await hash_password_guarded(random_hex128());
    // An unset variable leaves setup_digest empty, while one that is not hexadecimal fails the
    // whole call.
    if (const Result<std::string> digits = env_text("TALLOWICK_SETUP_DIGEST")) {
        state.setup_digest = unwrap(from_hex(*digits));
    }
    co_return state;
}

} // namespace tallowick

/*
 * Opens sessions for callers that have none yet. Both actions count the attempt, do the slow
 * password hashing without holding the store's lock, and then take the lock for one transaction
 * that ends in open_session. Because the store is free during the hashing, open_session checks the
 * user's row again. It stores only the token's digest, so the token itself goes nowhere but into
 * the answer.
 */
#include "accounts/actions/sign_in.hpp"

#include "accounts/actions/users.hpp"
#include "accounts/audit.hpp"
#include "accounts/error_codes.hpp"
#include "accounts/passwords.hpp"
#include "accounts/text_checks.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/secret.hpp"

namespace tallowick::actions {
namespace {

constexpr std::size_t max_device_characters = 64;
constexpr std::size_t max_username_size = 79;

/// The attempt is counted first, so that one over the limit costs neither a query nor a hash.
Result<> admit(const AccountsState& state, const Action& action) {
    if (Result<> counted = state.limiter->check(RequestLimiter::Attempt::sign_in, action.username); !counted) {
        return counted;
    }
    if (!valid_text(action.device, max_device_characters) || action.username.size() > max_username_size) {
        return fail(refusal(codes::bad_input));
    }
    return {};
}

struct Credential {
    std::int64_t uid = 0;
    std::string password_hash;
};

// The lock goes when this returns, so login hashes without it. An unknown username and a disabled
// user both give nothing, and so look alike to login.
Async<std::optional<Credential>> find_credential(Store& store, std::string_view username) {
    const auto db = co_await store.lock();
    const auto row =
        co_await db->query_optional("SELECT id,password_hash FROM tw_users WHERE username=$1 AND enabled", username);
    if (!row) {
        co_return std::nullopt;
    }
    co_return Credential{row->integer(0), row->text(1)};
}

/// Runs in the caller's transaction, and gives the answer with the token.
Async<json::Value> open_session(postgres::Client& db, const Credential& verified, std::string_view device_name) {
    // The user may have been disabled, or given another password, while this one was being verified.
    const auto unchanged =
        co_await db.query_optional("SELECT id FROM tw_users WHERE id=$1 AND enabled AND password_hash=$2 FOR UPDATE",
                                   verified.uid, verified.password_hash);
    require(unchanged.has_value(), codes::invalid_login);

    // The update changes nothing, but it makes a known device give its id: with DO NOTHING, a
    // conflict would return no row.
    const postgres::Row device =
        co_await db.query_one("INSERT INTO tw_devices(user_id,name) VALUES($1,$2) "
                              "ON CONFLICT(user_id,name) DO UPDATE SET name=excluded.name RETURNING id",
                              verified.uid, device_name);
    const std::string token = random_hex256();
    co_await db.execute("INSERT INTO tw_sessions(device_id,digest,room_id) "
                        "SELECT $1,$2,id FROM tw_rooms WHERE owner_id=$3 AND kind='personal'",
                        device.integer(0), sha256(token), verified.uid);
    // Written here because the dispatcher audits only the actions that go through its table. A
    // set-up too is recorded as "login".
    co_await write_audit(db, {.actor = verified.uid, .event = "login"});
    co_return json::Value{{"token", token}};
}

} // namespace

Async<json::Value> setup(const AccountsState& state, const Action& action) {
    unwrap(admit(state, action));
    // Without a configured digest every set-up is refused, and that test must come first because
    // the comparison dereferences the digest.
    require(state.setup_digest && equal_secrets(*state.setup_digest, sha256(action.code)), codes::invalid_login);
    Credential root{.password_hash = co_await hash_password_guarded(action.password)};

    const auto db = co_await state.store->lock();
    postgres::Transaction transaction = co_await db->begin();
    // Keeps a second hub on the same database from finding the store empty too.
    co_await db->execute("LOCK TABLE tw_users IN EXCLUSIVE MODE");
    require(!co_await db->query_optional("SELECT id FROM tw_users LIMIT 1"), codes::denied);
    // open_session compares this same hash with the new row, so root needs both its id and its
    // hash before that call.
    root.uid = co_await create_user(*db, action, root.password_hash, "root");
    co_await db->execute("INSERT INTO tw_rooms(name,owner_id,kind) VALUES('Commons',$1,'public')", root.uid);
    json::Value answer = co_await open_session(*db, root, action.device);
    co_await transaction.commit();
    co_return answer;
}

Async<json::Value> login(const AccountsState& state, const Action& action) {
    unwrap(admit(state, action));
    const std::optional<Credential> user = co_await find_credential(*state.store, action.username);
    // The result is dropped, so a wrong password has to end the login here by throwing. An unknown
    // user is hashed against the decoy, so that the answer takes about as long as for a known one.
    co_await hash_password_guarded(action.password, user ? user->password_hash : state.decoy_hash);
    require(user.has_value(), codes::invalid_login);

    const auto db = co_await state.store->lock();
    postgres::Transaction transaction = co_await db->begin();
    json::Value answer = co_await open_session(*db, *user, action.device);
    co_await transaction.commit();
    co_return answer;
}

} // namespace tallowick::actions

/*
 * Adds one audit row per call through the client it is given, and neither opens nor commits a
 * transaction itself.
 */
#include "accounts/audit.hpp"

namespace tallowick {

Async<> write_audit(postgres::Client& db, AuditRecord record) {
    co_await db.execute("INSERT INTO tw_audit(actor_id,subject_id,room_id,event) VALUES($1,$2,$3,$4)", record.actor,
                        record.subject, record.room, record.event);
}

} // namespace tallowick

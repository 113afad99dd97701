#pragma once

#include "platform/mqtt/broker/stored_message.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tallowick::mqtt {

/// What an outbox's entry for a message costs beside the message: the entry itself, with room for the queue's own share
/// of its blocks. A flood of tiny messages to many clients is mostly these, at about 35 bytes each.
inline constexpr std::size_t hold_cost = 48;

/// The bytes that the broker holds for its connections: the messages that wait in any outbox, each counted once however
/// many outboxes hold it, every outbox's entry for them, and what connections hold apart from those, such as a packet
/// partly received or a will.
class Holdings {
public:
    /// Apart from what clients that were cut off still hold, which they let go of in their turns.
    std::size_t bytes() const { return bytes_ - std::min(bytes_, leaving_); }
    /// What holding the message in `count` more outboxes would add.
    std::size_t added_by(const StoredMessage& message, std::size_t count) const {
        return (message.holders == 0 ? message.cost() : 0) + count * hold_cost;
    }

    void hold(const StoredMessage& message) { hold((message.holders++ == 0 ? message.cost() : 0) + hold_cost); }
    void let_go(const StoredMessage& message) { let_go((--message.holders == 0 ? message.cost() : 0) + hold_cost); }

    /// As much at most is on its way out, and no longer counts.
    void leaving(std::size_t bytes) { leaving_ += bytes; }
    void left(std::size_t bytes) { leaving_ -= bytes; }

    void hold(std::size_t bytes) { bytes_ += bytes; }
    void let_go(std::size_t bytes) { bytes_ -= bytes; }

private:
    std::size_t bytes_ = 0;
    /// Counts each message in full for each entry, so that it may pass what goes in the end.
    std::size_t leaving_ = 0;
};

/// One outbox's hold on a message, counted in the account for as long as it lives.
class HeldMessage {
public:
    HeldMessage(SharedMessage message, Holdings& account) : message_(std::move(message)), account_(&account) {
        account_->hold(*message_);
    }
    HeldMessage(HeldMessage&& other) noexcept = default;
    HeldMessage& operator=(HeldMessage&& other) noexcept {
        std::swap(message_, other.message_);
        std::swap(account_, other.account_);
        return *this;
    }
    ~HeldMessage() {
        if (message_) {
            account_->let_go(*message_);
        }
    }

    const StoredMessage& operator*() const { return *message_; }
    const StoredMessage* operator->() const { return message_.get(); }

private:
    SharedMessage message_;
    Holdings* account_;
};

/// Bytes that one connection holds outside any outbox, counted in the account as last set and for as long as it lives.
class HeldBytes {
public:
    explicit HeldBytes(Holdings& account) : account_(&account) {}
    HeldBytes(HeldBytes&& other) noexcept : account_(other.account_), bytes_(std::exchange(other.bytes_, 0)) {}
    HeldBytes& operator=(HeldBytes&&) = delete;
    ~HeldBytes() { account_->let_go(bytes_); }

    std::size_t bytes() const { return bytes_; }
    void set(std::size_t bytes) {
        account_->let_go(bytes_);
        account_->hold(bytes_ = bytes);
    }

private:
    Holdings* account_;
    std::size_t bytes_ = 0;
};

} // namespace tallowick::mqtt

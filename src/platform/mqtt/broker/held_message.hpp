#pragma once

#include "platform/mqtt/broker/stored_message.hpp"

#include <cstddef>
#include <utility>

namespace tallowick::mqtt {

/// The bytes of the messages that wait in any outbox, each counted once however many outboxes hold it.
class BacklogAccount {
public:
    std::size_t bytes() const { return bytes_; }
    /// What the account would hold with the message in one more outbox.
    std::size_t bytes_with(const StoredMessage& message) const {
        return message.holders == 0 ? bytes_ + message.cost() : bytes_;
    }

    void hold(const StoredMessage& message) {
        if (message.holders++ == 0) {
            bytes_ += message.cost();
        }
    }
    void let_go(const StoredMessage& message) {
        if (--message.holders == 0) {
            bytes_ -= message.cost();
        }
    }

private:
    std::size_t bytes_ = 0;
};

/// One outbox's hold on a message, counted in the account for as long as it lives.
class HeldMessage {
public:
    HeldMessage(SharedMessage message, BacklogAccount& account) : message_(std::move(message)), account_(&account) {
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
    BacklogAccount* account_;
};

} // namespace tallowick::mqtt

#pragma once

#include <memory>

namespace tallowick {

template <auto release>
struct ReleaseWith {
    void operator()(auto* object) const { release(object); }
};

/// Owns an object of a C library: `CHandle<SSL, SSL_free>`.
template <class T, auto release>
using CHandle = std::unique_ptr<T, ReleaseWith<release>>;

} // namespace tallowick

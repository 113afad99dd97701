#pragma once

#include "platform/http/router.hpp"

namespace tallowick {

/// The release archives and the presentation, for anybody, from the folder that TALLOWICK_PUBLIC_DIR names.
/// Each route has a fixed file: nothing in a request chooses one.
http::Router downloads_router();

} // namespace tallowick

#pragma once

#include "platform/http/router.hpp"

// The files of web/, built into the program. They hold no secret, so none of these routes needs a guard.
namespace tallowick {

/// The console page at "/", and its script.
http::Router console_pages_router();

/// The portal page at "/", with its script and style sheets.
http::Router portal_pages_router();

/// What both pages load: the language catalogue, the two shared scripts, and the guide with its PDFs.
http::Router console_assets_router();

} // namespace tallowick

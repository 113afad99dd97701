/*
 * Serves pages, scripts and PDFs out of memory, from file tables built into the program. The plain
 * routes look their file up once, while the router is being built, so a missing one stops the
 * building instead of failing requests. The language catalogue and the guide's PDFs are looked up
 * on request: the first is then kept, the second is chosen by the path.
 */
#include "assets/routers.hpp"

#include "platform/base/embedded_file.hpp"
#include "platform/json/value.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tallowick {

// Defined by `tallowick_embed` in this folder's CMakeLists.txt.
std::span<const EmbeddedFile> web_files();
// A table of its own, so that the route with a file name in its path can give out guide files
// only.
std::span<const EmbeddedFile> guide_files();

namespace {

constexpr std::string_view html = "text/html; charset=utf-8";
constexpr std::string_view script = "text/javascript";
constexpr std::string_view style_sheet = "text/css";

// The handlers keep the returned view, so the table's content must last as long as they do.
std::string_view web_file(std::string_view name) {
    const auto files = web_files();
    const auto file = std::ranges::find(files, name, &EmbeddedFile::name);
    if (file == files.end()) {
        throw Error(fmt::format("{} is not built into the program", name));
    }
    return file->content;
}

http::PlainHandler serve(std::string_view name, std::string_view content_type) {
    // `web_file` runs here, when the route is made, not when a request comes. Each response gets
    // its own copy of the content.
    return [content_type, content = web_file(name)](const http::Request&) {
        return http::content_response(content_type, std::string(content));
    };
}

/// The source is laid out for translators; the answer is compact, with its keys in order.
http::Response languages_catalog(const http::Request&) {
    // Built by the first request and shared by later ones. If the parsing throws, the static stays
    // unset and the next request tries again.
    static const auto catalog = json::to_text(unwrap(json::from_text<json::Value>(web_file("languages.json"))));
    return http::content_response("application/json", catalog);
}

http::Response manual_file(const http::Request& request) {
    const auto files = guide_files();
    // The key has to match the `{file}` in the route below. Names are compared whole with the
    // table, so a path such as `../x` matches no entry and ends in the 404.
    const auto file = std::ranges::find(files, request.parameters.at("file"), &EmbeddedFile::name);
    if (file == files.end()) {
        return http::empty_response(404);
    }
    auto response = http::content_response("application/pdf", std::string(file->content));
    response.headers.set("content-disposition", fmt::format(R"(attachment; filename="{}")", file->name));
    return response;
}

} // namespace

http::Router console_pages_router() {
    http::Router router;
    router.get("/", serve("console.html", html));
    router.get("/console.js", serve("console.js", script));
    return router;
}

http::Router portal_pages_router() {
    http::Router router;
    router.get("/", serve("portal.html", html));
    router.get("/portal.js", serve("portal.js", script));
    router.get("/portal.css", serve("portal.css", style_sheet));
    router.get("/base.css", serve("base.css", style_sheet));
    return router;
}

http::Router console_assets_router() {
    http::Router router;
    router.get("/manual", serve("manual.html", html));
    router.get("/manual/{file}", manual_file);
    router.get("/languages.json", languages_catalog);
    router.get("/targeting.js", serve("targeting.js", script));
    router.get("/identity.js", serve("identity.js", script));
    return router;
}

} // namespace tallowick

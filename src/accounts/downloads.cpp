/*
 * Serves a fixed table of files over HTTP, with one GET route for each entry. The router binds
 * each entry to the handler when it is built, but the handler opens the file anew for each
 * request, so a replaced file is served without a restart.
 */
#include "accounts/downloads.hpp"

#include "platform/os/environment.hpp"
#include "platform/runtime/blocking.hpp"

#include <array>
#include <filesystem>

namespace tallowick {
namespace {

struct PublicFile {
    std::string_view route;
    std::string_view name;
    std::string_view content_type;
};

constexpr auto public_files = std::to_array<PublicFile>({
    {"/presentation", "presentation.html", "text/html; charset=utf-8"},
    {"/presentation/Tallowick-overview-it.pdf", "Tallowick-overview-it.pdf", "application/pdf"},
    {"/presentation/Tallowick-overview-en.pdf", "Tallowick-overview-en.pdf", "application/pdf"},
    {"/downloads/Tallowick-Windows-x64.zip", "Tallowick-Windows-x64.zip", "application/zip"},
    {"/downloads/Tallowick-Linux-x64.tar.gz", "Tallowick-Linux-x64.tar.gz", "application/gzip"},
    {"/downloads/SHA256SUMS", "SHA256SUMS", "text/plain; charset=utf-8"},
});

std::string disposition_of(std::string_view name) {
    // SHA256SUMS, for example, gives attachment; filename="SHA256SUMS", which makes a browser save
    // it, while the HTML page is shown in place.
    return name.ends_with(".html") ? "inline" : fmt::format("attachment; filename=\"{}\"", name);
}

Async<http::Response> serve_public_file(const PublicFile& offered, const http::Request&) {
    // Read for each request. A relative folder, like the default, counts from the working
    // directory.
    const std::filesystem::path folder = env_bytes("TALLOWICK_PUBLIC_DIR").value_or("target/public");
    // Opening a file can block, so it goes through run_blocking, and the lambda owns its copy of
    // the path.
    Result<RegularFile> file =
        co_await run_blocking([path = (folder / offered.name).string()] { return open_regular_file(path); });
    if (!file) {
        co_return http::empty_response(404);
    }
    // The value no-cache still lets a copy be stored, but it must be checked with the server
    // before it is used again.
    http::Headers headers{
        {"content-type", std::string(offered.content_type)},
        {"content-disposition", disposition_of(offered.name)},
        {"content-length", std::to_string(file->size)},
        {"x-content-type-options", "nosniff"},
        {"cache-control", "no-cache"},
    };
    co_return http::Response{.headers = std::move(headers), .file = *std::move(file)};
}

} // namespace

http::Router downloads_router() {
    http::Router router;
    for (const PublicFile& offered : public_files) {
        router.get(offered.route, std::bind_front(serve_public_file, offered));
    }
    return router;
}

} // namespace tallowick

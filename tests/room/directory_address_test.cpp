#include "build_settings.hpp"
#include "room/connection.hpp"
#include "room/directory_address.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

TEST(DirectoryAddress, GivesTheBaseUrlOrItsFault) {
    const std::string bad_name = "Enter a DNS name or IP and optional port";
    const std::string host(build_settings::directory_host);
    const std::string label(63, 'a');
    const std::string longest = fmt::format("{0}.{0}.{0}.{1}", label, label.substr(2));
    const std::pair<std::string, std::string> cases[] = {
        {"HubBox.LAN", "https://hubbox.lan:7400/v1"},
        {"hubbox:+080", "https://hubbox:80/v1"},
        {"10.0.0.5", "https://10.0.0.5:7400/v1"},
        {"127.5.6.7", "http://127.5.6.7:7400/v1"},
        {"[0::1]:7400", "http://[::1]:7400/v1"},
        {"LocalHost", "http://localhost:7400/v1"},
        {"localhost.example", "https://localhost.example:7400/v1"},
        {host, "https://" + host + ":443/v1"},
        {host + ":7400", "https://" + host + ":7400/v1"},
        {longest, "https://" + longest + ":7400/v1"},
        {longest + "a", bad_name},
        {label + "a", bad_name},
        {"::1", bad_name},
        {"-hub", bad_name},
        {"hub.", bad_name},
        {"hub_box:x", bad_name},
        {"hub/path", bad_name},
        {"hub:", "Invalid port"},
        {"hub:65536", "Invalid port"},
        {"10.0.0.5:0", "Invalid port"},
        {"a:b:c", "Invalid port"},
    };
    for (const auto& [text, outcome] : cases) {
        const auto address = parse_directory_addr(text);
        EXPECT_EQ(address ? directory_base_url(directory_tls_client(*address)) : address.error().message(), outcome);
    }
}

} // namespace
} // namespace tallowick

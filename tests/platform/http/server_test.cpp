/*
 * Puts a server on a local port and checks what comes back: through the curl program for routing,
 * bodies and statuses, through raw TCP for pipelining, malformed input and slow peers, and through
 * the client for early refusals and hang-ups. Several tests serve the same routes, built anew for
 * each server, so none leaves state for another. Raw conversations read until the server closes,
 * so they end only where the request, a refusal or the server's patience brings that about.
 */
#include "platform/base/c_handle.hpp"
#include "platform/base/scope_exit.hpp"
#include "platform/http/client.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/blocking.hpp"
#include "platform/runtime/event.hpp"
#include "support/async_test.hpp"
#include "support/http_server.hpp"

#include <cstdio>
#include <regex>

namespace tallowick::http {
namespace {

using testing::EndsWith;
using testing::StartsWith;

/// Any text file of more than one chunk.
constexpr const char* sample_file = "/usr/include/stdio.h";

PlainHandler saying(std::string text) {
    return [text](const Request&) { return text_response(200, text); };
}

Async<Response> echo(const Request& request) {
    // Suspends before the request is read, so the reference has to stay valid across a suspension.
    co_await yield_now();
    co_return json_response(read_json_body<json::Value>(request));
}

Router site() {
    Router guarded;
    // The guard covers the route added before it: /secret needs the key, while /failing answers
    // without one. It runs ahead of the method and body checks, so a GET or a body that is not
    // JSON gets 401 there, not 405 or 415.
    guarded.post("/secret", echo)
        .guard([](const Request& request) {
            return request.headers.get("x-key") == "open" ? std::nullopt : std::optional(empty_response(401));
        })
        .get("/failing", [](const Request&) -> Response { throw Error("no"); })
        .on_error([](const Error& error) { return text_response(418, error.message()); });

    // A fixed segment wins over a parameter, so /v1/portal/nodes gives portal. The path is settled
    // before the method: a POST to /v1/7/nodes gets 405 although {op} would take it. An empty
    // segment fills no parameter, so /v1//nodes is 404.
    Router router;
    router.get("/", saying("home"))
        .post("/echo", echo)
        .post("/small", echo, 8)
        .post("/flags",
              [](const Request& request) { return json_response(read_json_body<std::vector<std::int16_t>>(request)); })
        .post("/v1/{room}/{op}",
              [](const Request& request) {
                  return text_response(
                      200, fmt::format("{} {}", u16_parameter(request, "room"), request.parameters.at("op")));
              })
        .get("/v1/{room}/nodes", saying("nodes"))
        .get("/v1/portal/nodes", saying("portal"))
        .get("/throwing", [](const Request&) -> Response { throw std::out_of_range("bug"); })
        .get("/forging", [](const Request&) { return Response{.headers = {{"a", "b\r\nset-cookie: c"}}}; })
        .get("/file", [](const Request&) { return Response{.file = unwrap(open_regular_file(sample_file))}; })
        .nest("/inner", std::move(guarded));
    return router;
}

/// All that the server says to `bytes`, until it closes.
Async<std::string> converse(std::string address, std::string bytes) {
    TcpStream stream = co_await connect_tcp(unwrap(parse_socket_address(address)));
    co_await stream.write(bytes);
    co_return co_await read_to_end(stream);
}

Async<std::string> curl(std::string arguments) {
    // Reading the pipe blocks, hence run_blocking. The command passes through a shell, so callers
    // must quote what it would expand.
    return run_blocking([command = "curl --silent --noproxy '*' --max-time 60 " + arguments] {
        const CHandle<FILE, pclose> pipe(popen(command.c_str(), "r"));
        std::string output;
        // An int keeps EOF apart from the byte 0xFF, which a char could not.
        for (int c = 0; (c = std::fgetc(pipe.get())) != EOF;) {
            output += static_cast<char>(c);
        }
        return output;
    });
}

ASYNC_TEST(HttpServer, AnswersCurl) {
    const std::string base = "http://" + start_server(site());
    const std::string json = "-H 'content-type: application/json' ";
    const std::string cases[][3] = {
        {"/?a=b", "", "home 200"},
        {"/absent", "", " 404"},
        {"/echo", "", " 405"},
        {"/v1/7/a%20b", "-X POST", "7 a b 200"},
        {"/v1/70000/op", "-X POST", "Invalid URL: room must be a number from 0 to 65535 400"},
        {"/v1/7/nodes", "", "nodes 200"},
        {"/v1/7/nodes", "-X POST", " 405"},
        {"/v1/portal/nodes", "", "portal 200"},
        {"/v1//nodes", "", " 404"},
        {"/echo", "-H 'content-type: Application/LD+JSON; charset=utf-8' -d '[1, 2]'", "[1,2] 200"},
        {"/echo", json + "-H 'transfer-encoding: chunked' -d true", "true 200"},
        {"/echo", json + "-H 'expect: 100-continue' --expect100-timeout 100 -d true", "true 200"},
        {"/echo", "-d true", "Expected request with `Content-Type: application/json` 415"},
        {"/echo", json + "-d ''",
         "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0 400"},
        {"/flags", json + "-d '[1,null]'",
         "Failed to deserialize the JSON body into the target type: [1]: invalid type: null, expected i16 at line 1 "
         "column 7 422"},
        {"/small", json + "-d 12345678", "12345678 200"},
        {"/small", json + "-d 123456789", "The request body is too large 413"},
        {"/small", json + "-H 'transfer-encoding: chunked' -d 123456789", "The request body is too large 413"},
        {"/inner/secret", "-d 'not even JSON'", " 401"},
        {"/inner/secret", "", " 401"},
        {"/inner/secret", json + "-H 'X-Key: open' -d 1", "1 200"},
        {"/inner/failing", "", "no 418"},
        {"/throwing", "", " 500"},
        {"/forging", "", " 500"},
        {"/file", "", unwrap(read_file(sample_file)) + " 200"},
    };
    for (const auto& [path, options, outcome] : cases) {
        // curl writes a space and the status after the body, so an answer without a body comes out
        // as just a space and a number.
        EXPECT_EQ(co_await curl(fmt::format("-w ' %{{http_code}}' {} '{}{}'", options, base, path)), outcome) << path;
    }
}

ASYNC_TEST(HttpServer, KeepsPipelinedRequestsApart) {
    const std::string post = "POST /echo HTTP/1.1\r\ncontent-type: application/json\r\ncontent-length: 1\r\n\r\n";
    const std::string said =
        co_await converse(start_server(site()),
                          post + "1HEAD / HTTP/1.1\r\n\r\n" + post + "2GET / HTTP/1.1\r\nconnection: close\r\n\r\n");
    // Each head shrinks to its content length in brackets, leaving the bodies. The answer to HEAD
    // shows a 4 with nothing after it, as it states the length of home but sends no body.
    const std::regex head("HTTP/1.1 200 OK\r\n[^]*?content-length: (\\d+)[^]*?\r\n\r\n");
    EXPECT_EQ(std::regex_replace(said, head, "<$1>"), "<1>1<4><1>2<4>home");
}

ASYNC_TEST(HttpServer, RefusesWhatIsNotHttp) {
    const std::string address = start_server(site());
    const std::string chunked = "POST /echo HTTP/1.1\r\ntransfer-encoding: chunked\r\n";
    // Two of these never end their line, so the server has to give up on the length and not wait
    // for the rest. One announces both framings at once, and one has a chunk size that is not
    // hexadecimal.
    for (const std::string& bytes : {std::string("\x16\x03\x01 hello\r\n\r\n"), "GET /" + std::string(70'000, 'a'),
                                     chunked + "content-length: 1\r\n\r\n", chunked + "\r\nzz\r\n",
                                     chunked + "\r\n1;" + std::string(70'000, 'a')}) {
        EXPECT_THAT(co_await converse(address, bytes), StartsWith("HTTP/1.1 400 ")) << bytes.substr(0, 70);
    }
}

ASYNC_TEST(HttpServer, ARefusalReachesAClientThatIsStillSending) {
    const auto request = Client().post("http://" + start_server(site()) + "/echo");
    // The quoted text makes 8,000,002 bytes. If the server closed at once with input unread, TCP
    // could reset the connection and the 413 would be lost.
    EXPECT_EQ((co_await send(auto(request).json_body(std::string(8'000'000, 'a')))).status, 413);
}

Async<Response> answer_slowly(const Request&) {
    co_await sleep_for(600ms);
    co_return text_response(200, "late");
}

ASYNC_TEST(HttpServer, LosesPatienceWithAClientButNotWithAHandler) {
    // The slow handler takes 600ms, twice the patience, and still gets to answer; the patience
    // then runs out on the idle connection, which is what ends that conversation.
    const std::string address = start_server(site().get("/slow", answer_slowly), {.patience = 300ms});
    // These stop before the head, inside it and inside the body; each time the connection closes
    // without a word.
    for (const char* unfinished : {"", "GET / HT", "POST /echo HTTP/1.1\r\ncontent-length: 2\r\n\r\n1"}) {
        EXPECT_EQ(co_await converse(address, unfinished), "");
    }
    EXPECT_THAT(co_await converse(address, "GET /slow HTTP/1.1\r\n\r\n"), EndsWith("late"));
}

ASYNC_TEST(HttpServer, DropsALargeAnswerThatItsClientDoesNotRead) {
    // Far more than the system buffers.
    const auto large = [](const Request&) { return text_response(200, std::string(32'000'000, 'a')); };
    const std::string address = start_server(Router().get("/", PlainHandler(large)), {.patience = 300ms});
    TcpStream client = co_await connect_tcp(unwrap(parse_host_port(address)));
    co_await client.write("GET / HTTP/1.1\r\n\r\n");
    // Only a write tells a client that does not read of the end.
    while (co_await attempt(client.write("\r\n"))) {
        co_await sleep_for(20ms);
    }
}

struct Stages {
    Event entered;
    Event left;
};

Async<Response> never_answer(const std::shared_ptr<Stages>& stages, const Request&) {
    // sleep_forever does not return, so it is the destruction of the cancelled coroutine that sets
    // left.
    const ScopeExit leave([&] { stages->left.set(); });
    stages->entered.set();
    co_await sleep_forever();
    co_return Response();
}

ASYNC_TEST(HttpServer, CancelsAHandlerWhoseClientHangsUp) {
    const Identity identity = make_identity("IP:127.0.0.1");
    for (const bool secure : {false, true}) {
        const auto stages = std::make_shared<Stages>();
        const Router router = Router().get("/", std::bind_front(never_answer, stages));
        const std::string url = secure ? "https://" + start_server(router, identity) : "http://" + start_server(router);
        std::optional<ClientResponse> answer;
        // entered wins the race, which cancels the request and so drops the connection while the
        // handler is asleep. If the handler were not cancelled, the wait below would not end.
        co_await race(store_in(answer, send(Client({.also_trusted = identity.certificate}).get(url))),
                      stages->entered.wait());
        co_await stages->left.wait();
    }
}

TEST(TlsFiles, AreRefusedWithTheirFault) {
    const auto [certificate, key] = make_identity("DNS:a");
    const std::string other_key = make_identity("DNS:b").key;
    // A key file may hold certificates beside its key, but needs exactly one key. In the last case
    // both files are well formed and only the pair is wrong.
    const std::string cases[][3] = {
        {certificate + certificate, certificate + key, "ok"},
        {"", key, "failed to parse certificate"},
        {certificate.substr(0, 200), key, "failed to parse certificate"},
        {certificate, key.substr(0, 100), "failed to parse PEM"},
        {certificate, certificate, "The private key file contained no keys"},
        {certificate, key + other_key, "The private key file contained multiple keys (it must only contain one)"},
        {certificate, other_key, "TLS: private key mismatch"},
    };
    for (const auto& [chain, private_key, outcome] : cases) {
        EXPECT_EQ(message_of(server_tls_context(chain, private_key)), outcome);
    }
}

} // namespace
} // namespace tallowick::http

/*
 * Accepts TCP connections and runs each as a task of its own, which answers requests one after
 * another. Within a connection two coroutines race: one reads, routes, calls the handler and
 * writes the answer, while the other ends the connection if the client keeps it waiting too long.
 * They share `wait_` and `wait_began_`, which must be set before a read starts and reset before a
 * handler runs, or the handler's time would count against the client.
 */
#include "platform/http/server.hpp"

#include "platform/base/text.hpp"
#include "platform/http/message_reader.hpp"
#include "platform/http/response_writer.hpp"
#include "platform/http/socket.hpp"
#include "platform/runtime/task.hpp"

#include <boost/system/system_error.hpp>

#include <array>

namespace tallowick::http {
namespace {

/// How long a refused client may go on sending. Closing on unread bytes would reset the connection, answer and all.
constexpr Duration linger_limit = 2s;

struct Site {
    Router router;
    ServerSettings settings;
};

Request to_request(Head head) {
    const auto [path, query] = split_first(head.target, '?').value_or(TextPair{head.target, ""});
    return {std::move(head.method), std::string(path), std::string(query), std::move(head.headers), {}, {}};
}

/// The answer for the exception being handled. A cancellation is thrown on.
Response answer_to_failure(const Route& route) {
    try {
        // Rethrows the current exception to sort it by type, so this function may only be called
        // from within a catch block; elsewhere a bare throw ends the process.
        throw;
    } catch (const Refusal& refusal) {
        return text_response(refusal.status, refusal.text);
    } catch (const Error& error) {
        return route.on_error ? route.on_error(error) : empty_response(500);
    } catch (const boost::system::system_error&) {
        // This type derives from std::exception, so its handler must stand before the last one,
        // which would turn a cancellation into a 500.
        throw;
    } catch (const std::exception&) {
        return empty_response(500);
    }
}

class Connection {
public:
    Connection(TcpStream tcp, const Site& site) : site_(site), socket_(std::make_unique<Socket>(std::move(tcp))) {}

    Async<> serve() {
        if (site_.settings.tls) {
            co_await socket_->accept_tls(site_.settings.tls);
        }
        while (co_await serve_request()) {
        }
    }

    /// Returns when the client has kept the server waiting for too long. One timer serves all of its requests.
    Async<> watch() {
        for (;;) {
            // The state may have changed during the sleep, so it is judged afresh on waking. With
            // 30 s of patience, a wait that began at 0 and was followed by another at 25 wakes
            // this at 30, which then sleeps until 55. When nothing is awaited it sleeps for the
            // full patience, and no wait that begins later can be due before that.
            const Instant now = Clock::now();
            if (wait_ != Wait::nothing && now >= waiting_since() + site_.settings.patience) {
                co_return;
            }
            co_await sleep_until((wait_ == Wait::nothing ? now : waiting_since()) + site_.settings.patience);
        }
    }

private:
    enum class Wait { nothing, head, body };

    void expect(Wait wait) {
        wait_ = wait;
        wait_began_ = Clock::now();
    }

    Instant waiting_since() const {
        // Bytes received extend the wait for a body, so a slow but steady upload may go on. They
        // do not extend the wait for a head, which must be complete within the patience. The
        // maximum is needed because the last bytes may have come before this wait began.
        return wait_ == Wait::body ? std::max(wait_began_, reader_.last_received().value_or(wait_began_)) : wait_began_;
    }

    /// Tells whether the connection can take another.
    Async<bool> serve_request() {
        expect(Wait::head);
        auto head = co_await attempt(reader_.read_head());
        if (!head) {
            co_return co_await refuse_malformed();
        }
        if (!*head) {
            co_return false;
        }
        const bool wants_more = (*head)->keep_alive;
        Request request = to_request(**std::move(head));

        auto [route, response] = site_.router.admit(request);
        if (!response) {
            if (reader_.is_complete()) {
                request.body.emplace();
            } else if (!co_await attempt(receive_body(request, route->body_limit))) {
                co_return co_await refuse_malformed();
            }
            expect(Wait::nothing);
            co_await call(*route, request, response);
        }
        if (!response) {
            co_return false;
        }
        if (response->takeover) {
            // The session gets the socket and a copy of the bytes read beyond the request. If a
            // handler asked for this, `wait_` is still `nothing`, so the watcher does not limit
            // how long the session lasts. Returning false afterwards matters, as `socket_` is now
            // null.
            co_await response->takeover(std::move(socket_), std::string(reader_.unread()));
            co_return false;
        }
        for (const auto& [name, value] : route ? route->answer_headers : no_headers_) {
            response->headers.set(name, value);
        }
        // An unread rest of a body would be taken for the head of the next request, so the
        // connection is kept only when the reader is done with this one.
        const bool goes_on = wants_more && reader_.is_complete();
        co_await write_response(*socket_, *std::move(response),
                                {request.method == "HEAD", goes_on, site_.settings.patience});
        if (!goes_on) {
            co_await close_gently();
        }
        co_return goes_on;
    }

    Async<> receive_body(Request& request, std::size_t limit) {
        expect(Wait::body);
        // Leaves `request.body` unset rather than failing: the handler still runs and can tell
        // this from an empty body, which is set. Checking ahead of the 100 Continue spares the
        // client the upload.
        if (reader_.declared_length() > limit) {
            co_return;
        }
        if (request.headers.has_token("expect", "100-continue")) {
            co_await socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        request.body = co_await reader_.read_body(limit);
    }

    /// Leaves `response` empty when the client hangs up first.
    Async<> call(const Route& route, const Request& request, std::optional<Response>& response) {
        try {
            if (const auto* handler = std::get_if<PlainHandler>(&route.handler)) {
                response = (*handler)(request);
            } else {
                // If the hang-up wins the race, `response` stays empty, and serve_request then
                // ends the connection without writing. A plain handler has no such watch, since it
                // runs to its end within the call.
                co_await race(store_in(response, std::get<AsyncHandler>(route.handler)(request)),
                              reader_.await_hang_up());
            }
        } catch (...) {
            response = answer_to_failure(route);
        }
    }

    Async<bool> refuse_malformed() {
        // The default Delivery announces "connection: close". After malformed input there is no
        // telling where a next request would begin.
        co_await write_response(*socket_, empty_response(400), {});
        co_await close_gently();
        co_return false;
    }

    Async<> close_gently() {
        socket_->shutdown_write();
        co_await race(discard_input(), sleep_for(linger_limit));
    }

    Async<> discard_input() {
        std::array<char, 4096> unwanted{};
        while (co_await socket_->read_some(unwanted) > 0) {
        }
    }

    const Site& site_;
    const Headers no_headers_;
    // Must stay declared ahead of `reader_`, whose initialiser dereferences it.
    std::unique_ptr<Socket> socket_;
    MessageReader reader_{*socket_, MessageReader::Kind::requests};
    Wait wait_ = Wait::head;
    Instant wait_began_ = Clock::now();
};

Async<> serve_connection(TcpStream tcp, std::shared_ptr<const Site> site) {
    // The connection keeps only a reference to the site; this coroutine's share of the pointer is
    // what keeps it alive.
    Connection connection(std::move(tcp), *site);
    co_await race(connection.serve(), connection.watch());
}

} // namespace

Async<> serve(TcpListener listener, Router router, ServerSettings settings) {
    const auto site = std::make_shared<const Site>(std::move(router), std::move(settings));
    for (;;) {
        spawn(serve_connection(co_await listener.accept(), site), Placement::any_thread);
    }
}

} // namespace tallowick::http

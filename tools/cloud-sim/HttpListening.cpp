/*
 * Starts the server's accept loop on a new thread and polls it every millisecond, handing the
 * thread to the caller once the loop runs.
 */
#include "HttpListening.h"

#include <chrono>
#include <httplib.h>
#include <stdexcept>

namespace quillby::sim {

std::thread listenInBackground(httplib::Server& server, const std::string& failure) {
    std::thread listener([&server] { server.listen_after_bind(); });
    // The steady clock keeps the limit at ten seconds even when the system time is changed
    // meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            server.stop();
            listener.join();
            throw std::runtime_error(failure);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return listener;
}

} // namespace quillby::sim

#pragma once

#include <string>
#include <thread>

namespace httplib {
class Server;
} // namespace httplib

namespace quillby::sim {

// Runs the server, already bound to its port, on a thread of its own, and returns that thread once the
// server takes connections: a stop before its loop runs would be missed, and the thread would never end.
// Throws std::runtime_error with `failure` when it does not start within 10 seconds. Call on the thread
// that owns the server; the server must outlive the thread, which ends after `server.stop()`.
std::thread listenInBackground(httplib::Server& server, const std::string& failure);

} // namespace quillby::sim

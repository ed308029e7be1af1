#pragma once

#include <QString>
#include <optional>

namespace quillby::sim {

struct LoggedRequest;

namespace detail {

// Whether a request of the client keeps to the service's protocol: its path and method, its headers, and
// the keys and types of its body. Answers the "detail" of the 400 it earns, or none. The token itself is
// checked by the service afterwards (a 401); the payment pages and the control requests are not requests
// of the client and are not checked here.
std::optional<QString> protocolProblem(const LoggedRequest& request);

} // namespace detail
} // namespace quillby::sim

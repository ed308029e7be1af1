#pragma once

#include <cstdint>

namespace quillby {

// Whether a connected socket has something waiting to be read: bytes, its end, or an error. Never waits;
// any thread.
bool socketHasInput(intptr_t socket);

// The local port the socket is bound to; 0 when it cannot be told. Any thread.
int socketLocalPort(intptr_t socket);

} // namespace quillby

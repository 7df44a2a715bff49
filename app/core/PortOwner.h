#pragma once
// Who listens on a loopback port of this machine. The backend's port is open to every account on the machine:
// a program of another account listening there first would be handed the sign-in token with every request.
#include <QtGlobal>
#include <functional>
#include <optional>

namespace portowner {

// The owning uid of the socket listening on 127.0.0.1 (or any address) at port; nullopt when none listens or
// the kernel cannot say.
std::optional<uint> listenerUid(quint16 port);

// What the start-up asks; tests put another answer in.
std::function<std::optional<uint>(quint16)>& lookup();

// Set by the start-up when another account listens on the backend's port: the transport then sends nothing.
bool& refused();

} // namespace portowner

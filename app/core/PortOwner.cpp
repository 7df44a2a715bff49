/*
 * Finds the user id behind a listening TCP port. listenerUid() queries the kernel over a netlink
 * socket, IPv4 first and then IPv6, and parses the /proc/net tables only when neither query was
 * answered. lookup() and refused() return references to process-wide state, so a caller can
 * replace the query or record its verdict for others to read.
 */
#include "core/PortOwner.h"

#include <QFile>
#include <QList>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace portowner {
namespace {

constexpr int kListenState = 10; // TCP_LISTEN

// Listening sockets only, so the kernel's answer stays a few lines however many connections the machine holds.
// nullopt in the outer optional: this kernel does not answer, read the tables instead.
std::optional<std::optional<uint>> askKernel(int family, quint16 port)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    // Closes the socket on every return below, including those in the middle of the receive loop.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Each recv waits one second at most. A silent kernel then counts as no answer instead of
    // blocking the caller.
    timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr head;
        inet_diag_req_v2 req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump returns all sockets of the family in the wanted state, so port and address are
    // compared below.
    ask.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.head.nlmsg_seq = 1;
    ask.req.sdiag_family = quint8(family);
    ask.req.sdiag_protocol = IPPROTO_TCP;
    // The field is a bit mask of states, not a state number: 1 << 10 is 0x400.
    ask.req.idiag_states = 1u << kListenState;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) != sizeof ask)
        return std::nullopt;
    std::optional<uint> found;
    alignas(nlmsghdr) char buf[16384];
    // A dump can span several datagrams, so reading goes on until the kernel's end marker.
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return std::nullopt;
        int left = int(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            // found may be empty here. That still fills the outer optional and means "answered, no
            // listener", unlike the nullopt of a failed query.
            if (h->nlmsg_type == NLMSG_DONE)
                return found;
            if (h->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            // The length is checked before the payload is read as an inet_diag_msg.
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (ntohs(m->id.idiag_sport) != port)
                continue;
            // Loopback or every address: both take the backend's connections.
            bool reachable = false;
            if (family == AF_INET) {
                const quint32 a = ntohl(m->id.idiag_src[0]);
                reachable = a == 0 || a == 0x7f000001u;
            } else {
                static const quint32 any[4] = {0, 0, 0, 0};
                // The words are kept in network order so they can be compared bytewise with the
                // kernel's. mapped is the ::ffff: prefix, under which an IPv6 socket can hold
                // 127.0.0.1.
                const quint32 loop[4] = {0, 0, 0, htonl(1)};
                const quint32 mapped[3] = {0, 0, htonl(0xffff)};
                reachable = std::memcmp(m->id.idiag_src, any, 16) == 0 || std::memcmp(m->id.idiag_src, loop, 16) == 0
                    || (std::memcmp(m->id.idiag_src, mapped, 12) == 0 && ntohl(m->id.idiag_src[3]) == 0x7f000001u);
            }
            // The first match wins, but the loop still drains the dump to its end.
            if (reachable && !found)
                found = m->idiag_uid;
        }
    }
}

// The text tables: "sl local rem st ... uid"; st 0A is listening.
std::optional<uint> readTables(quint16 port)
{
    // The tables write ports as four upper-case hex digits: 8080 becomes ":1F90" and 80 becomes
    // ":0050".
    const QByteArray wanted = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Split on spaces, field 1 is the local address and port, 3 the state and 7 the uid.
            // The heading line drops out because its field 3 is not "0A".
            if (fields.size() < 8 || fields[3] != "0A" || !fields[1].endsWith(wanted))
                continue;
            bool ok = false;
            const uint uid = fields[7].toUInt(&ok);
            if (ok)
                return uid;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<uint> listenerUid(quint16 port)
{
    bool asked = false;
    for (int family : {AF_INET, AF_INET6}) {
        const auto answer = askKernel(family, port);
        if (!answer)
            continue;
        asked = true;
        // The outer optional says whether the kernel answered, the inner one whether it found a
        // listener. An empty inner value moves on to the next family.
        if (*answer)
            return *answer;
    }
    return asked ? std::nullopt : readTables(port);
}

bool& refused()
{
    static bool r = false;
    return r;
}

std::function<std::optional<uint>(quint16)>& lookup()
{
    static std::function<std::optional<uint>(quint16)> f = listenerUid;
    return f;
}

} // namespace portowner

/*
 * Opens a connection and moves bytes over it, plain or through TLS, without blocking in Read or
 * Write. Open runs the name lookup, the connect to each address in turn and the TLS handshake
 * against one shared deadline, and the cancel descriptor cuts short the waits of all three.
 * Afterwards Read and Write report in one way for both kinds of stream, and the two wants flags
 * tell the caller what to wait for before trying again. The link owns its socket and TLS objects,
 * and a failed Open may leave some of them for the destructor to release.
 */
#include "uMQTTLink.h"

#include "uMQTTPort.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace skopra {

namespace {

// A broker that closes the connection while TLS writes to it would end the program: TLS writes
// through the plain socket calls, which raise SIGPIPE. Set once, before the first connection.
void IgnoreBrokenPipes() {
    // The signal setting holds for the whole process; the static's initialiser runs once even if
    // several threads connect together.
    static const bool once = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)once;
}

// Rounded up, so 0.3 ms left becomes 1 and poll does not spin through the last fraction. A
// deadline already passed gives 0, a look without waiting.
int MillisecondsTo(TMQTTLink::TDeadline deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// The reasons OpenSSL gives for the last failure, and the certificate check's if it failed.
std::string TLSError(SSL* ssl) {
    std::string text;
    if (ssl && SSL_get_verify_result(ssl) != X509_V_OK)
        text = X509_verify_cert_error_string(SSL_get_verify_result(ssl));
    // ERR_get_error removes what it returns, so this also leaves the thread's error queue empty
    // for the next call.
    while (const unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty())
            text += "; ";
        text += buf;
    }
    return text.empty() ? "handshake failed" : text;
}

// The CA file as the user named it: there, a regular file (a FIFO or a device would hold the TLS
// library's read) and readable. False with the reason in failure.
bool CheckCAFile(const std::string& file, TPortFailure& failure) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) {
        // EACCES here means that a directory on the way may not be searched; other errors count as
        // a missing file.
        failure.SetLasting(errno == EACCES ? umqttport::scaunreadable : umqttport::scamissing, {}, file);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure.SetLasting(umqttport::scanotfile, {}, file);
        return false;
    }
    if (::access(file.c_str(), R_OK) != 0) {
        failure.SetLasting(umqttport::scaunreadable, {}, file);
        return false;
    }
    return true;
}

// Takes bare addresses only: "::1" is one, "[::1]" counts as a host name.
bool IsAddress(const std::string& host) {
    in6_addr a6;
    in_addr a4;
    return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// One name lookup, shared by the thread that runs it and the connect that waits for it; the
// last of the two to let go frees it.
struct TLookup {
    // Guards Rc and Found, which the lookup thread writes and the connect reads.
    std::mutex Lock;
    int Rc = EAI_AGAIN;
    addrinfo* Found = nullptr;
    // Becomes readable when the lookup has ended, so the connect can poll it beside the cancel
    // descriptor. Negative if it could not be made.
    int Done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~TLookup() {
        // Still set only if nobody collected the result, as after a missed deadline.
        if (Found)
            ::freeaddrinfo(Found);
        if (Done >= 0)
            ::close(Done);
    }
};

} // namespace

TMQTTLink::TResolver TMQTTLink::Resolver = ::getaddrinfo;

TMQTTLink::~TMQTTLink() {
    // TLS goes before the socket, as the close note still needs it. SSL_free leaves a descriptor
    // given by SSL_set_fd open, so it is closed below.
    if (fSSL) {
        SSL_shutdown(fSSL); // non-blocking: sends its close note if the socket takes it
        SSL_free(fSSL);
    }
    if (fContext)
        SSL_CTX_free(fContext);
    if (fFd >= 0)
        ::close(fFd);
}

bool TMQTTLink::Await(bool write, TDeadline deadline) const {
    for (;;) {
        // poll skips a negative descriptor, so without SetCancel only the socket is watched.
        pollfd p[2] = {{fFd, static_cast<short>(write ? POLLOUT : POLLIN), 0}, {fCancelFd, POLLIN, 0}};
        const int n = ::poll(p, 2, MillisecondsTo(deadline));
        // An error or hang-up on the socket also counts as ready; the caller's next call on it
        // brings out the reason. A cancel wins even if the socket is ready too.
        if (n > 0)
            return p[1].revents == 0;
        // After a signal the wait starts again with the time then left, so signals do not stretch
        // the deadline.
        if (n == 0 || errno != EINTR)
            return false;
    }
}

bool TMQTTLink::Open(const std::string& host, int port, bool tls, const std::string& caFile, TDeadline deadline,
                     TPortFailure& failure) {
    IgnoreBrokenPipes();
    const std::string where = host + ":" + std::to_string(port);
    addrinfo* found = nullptr;
    if (!Lookup(host, port, deadline, found, failure))
        return false;
    int err = 0;
    bool timedOut = false;
    // Takes the first address that answers. A timeout ends the loop, because the addresses share
    // the deadline and no time is left for another.
    for (addrinfo* a = found; a && fFd < 0 && !timedOut; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            // Set before the outcome is known, because Await polls fFd.
            fFd = fd;
            socklen_t len = sizeof err;
            // Writable only means that the connect has ended, well or badly; SO_ERROR then tells
            // which.
            if (!Await(true, deadline)) {
                timedOut = true;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                // Leaves past the close below, so the connected socket stays in fFd.
                break;
            }
        } else {
            err = errno;
        }
        ::close(fd);
        // Lets the loop go on and keeps the destructor from closing this number a second time.
        fFd = -1;
    }
    ::freeaddrinfo(found);
    fConnectErrno = timedOut ? ETIMEDOUT : fFd < 0 ? (err ? err : ECONNREFUSED) : 0;
    if (fFd < 0) {
        if (timedOut)
            failure.Set(umqttport::sreasontimeout, where);
        else
            failure.Set(umqttport::sreasonunreachable, where + ": " + std::strerror(err ? err : ECONNREFUSED));
        return false;
    }
    // Commands are short and wanted at once.
    const int on = 1;
    ::setsockopt(fFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // If TLS fails the socket stays open until the destructor, and ConnectErrno is 0 since the TCP
    // connect succeeded.
    return !tls || StartTLS(host, caFile, deadline, failure);
}

// The link owns fd from here on and closes the one it held before.
void TMQTTLink::Adopt(int fd) {
    IgnoreBrokenPipes();
    if (fFd >= 0)
        ::close(fFd);
    fFd = fd;
    const int on = 1;
    ::setsockopt(fFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool TMQTTLink::Lookup(const std::string& host, int port, TDeadline deadline, addrinfo*& found,
                       TPortFailure& failure) {
    const std::string where = host + ":" + std::to_string(port);
    auto lookup = std::make_shared<TLookup>();
    if (lookup->Done < 0) {
        failure.SetErrno(errno);
        return false;
    }
    try {
        // Everything is captured by value, without this: the thread may outlive the call and the
        // link. Its share of lookup keeps the descriptor open for the write at its end.
        std::thread([lookup, host, service = std::to_string(port), resolve = Resolver] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            const int rc = resolve(host.c_str(), service.c_str(), &hints, &result);
            {
                // The result is stored before the descriptor is signalled, and the lock is
                // released first so the woken connect need not wait for it.
                std::lock_guard l(lookup->Lock);
                lookup->Rc = rc;
                lookup->Found = rc == 0 ? result : nullptr;
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto n = ::write(lookup->Done, &one, sizeof one);
        }).detach();
    } catch (const std::system_error& e) {
        failure.SetErrno(e.code().value());
        return false;
    }
    for (;;) {
        pollfd p[2] = {{lookup->Done, POLLIN, 0}, {fCancelFd, POLLIN, 0}};
        const int n = ::poll(p, 2, MillisecondsTo(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        // The deadline, a failed poll and a cancel all end here; the thread goes on alone and its
        // result is freed with the last share.
        if (n <= 0 || p[1].revents != 0) {
            failure.Set(umqttport::sreasonlookup, host);
            return false;
        }
        break;
    }
    std::lock_guard l(lookup->Lock);
    if (lookup->Rc != 0) {
        failure.Set(umqttport::sreasonunreachable, where + ": " + ::gai_strerror(lookup->Rc));
        return false;
    }
    // Takes the list out of the shared object, whose destructor would free it too. Open frees it
    // after the connects.
    found = std::exchange(lookup->Found, nullptr);
    return true;
}

bool TMQTTLink::StartTLS(const std::string& host, const std::string& caFile, TDeadline deadline,
                         TPortFailure& failure) {
    // Reasons left by earlier OpenSSL calls on this thread would otherwise show up in TLSError's
    // text.
    ERR_clear_error();
    fContext = SSL_CTX_new(TLS_client_method());
    if (!fContext) {
        failure.Set(umqttport::sreasontls, TLSError(nullptr));
        return false;
    }
    SSL_CTX_set_min_proto_version(fContext, TLS1_2_VERSION);
    // For a client this makes the handshake itself fail when the broker's certificate does not
    // verify.
    SSL_CTX_set_verify(fContext, SSL_VERIFY_PEER, nullptr);
    if (!caFile.empty() && !CheckCAFile(caFile, failure))
        return false;
    const bool authorities = caFile.empty() ? SSL_CTX_set_default_verify_paths(fContext) == 1
                                            : SSL_CTX_load_verify_locations(fContext, caFile.c_str(), nullptr) == 1;
    if (!authorities) {
        if (caFile.empty())
            failure.Set(umqttport::sreasontls, TLSError(nullptr));
        else
            failure.SetLasting(umqttport::scainvalid, {}, caFile);
        // The CA file's failure is reported without TLSError, so OpenSSL's own reasons are still
        // queued.
        ERR_clear_error();
        return false;
    }
    // A renegotiation would make a write wait for a read; brokers have no need for one.
    SSL_CTX_set_options(fContext, SSL_OP_NO_RENEGOTIATION);
    if (!fCertFile.empty() || !fKeyFile.empty()) {
        // A key protected by a passphrase is refused rather than asked for on this thread.
        SSL_CTX_set_default_passwd_cb(fContext, [](char*, int, int, void*) { return 0; });
        // Without a key file of its own, the key is looked for in the certificate's PEM file.
        const std::string& key = fKeyFile.empty() ? fCertFile : fKeyFile;
        if (SSL_CTX_use_certificate_chain_file(fContext, fCertFile.c_str()) != 1) {
            failure.Set(umqttport::sreasonclientcert, fCertFile + ": " + TLSError(nullptr));
            return false;
        }
        // The second call checks that the key belongs to the certificate just loaded, so the
        // certificate must come first.
        if (SSL_CTX_use_PrivateKey_file(fContext, key.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(fContext) != 1) {
            failure.Set(umqttport::sreasonclientcert, key + ": " + TLSError(nullptr));
            return false;
        }
    }
    fSSL = SSL_new(fContext);
    if (!fSSL || SSL_set_fd(fSSL, fFd) != 1) {
        failure.Set(umqttport::sreasontls, TLSError(fSSL));
        return false;
    }
    // Write may take part of the data, and a repeated write may come from another address, as when
    // the caller's string has grown in between. The bytes to be repeated must still be the same.
    SSL_set_mode(fSSL, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The certificate must name the broker as the user wrote it: its address or its host name.
    X509_VERIFY_PARAM* check = SSL_get0_param(fSSL);
    if (IsAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str());
    } else {
        // Tells the broker which name is wanted, so that one serving several can pick the right
        // certificate. The extension is defined for host names, not addresses.
        SSL_set_tlsext_host_name(fSSL, host.c_str());
        // Only the alternative names count, as for browsers: a name in the subject alone is not
        // taken (certificates have carried their names there since 2000).
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
        X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0);
    }
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, where an old entry would turn a
        // mere wait into a failure.
        ERR_clear_error();
        const int rc = SSL_connect(fSSL);
        if (rc == 1)
            return true;
        const int e = SSL_get_error(fSSL, rc);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            failure.Set(umqttport::sreasontls, TLSError(fSSL));
            return false;
        }
        // The handshake may need either direction at any step, so the wait follows what OpenSSL
        // asked for, and the same call is then repeated.
        if (!Await(e == SSL_ERROR_WANT_WRITE, deadline)) {
            failure.Set(umqttport::sreasontimeout, host);
            return false;
        }
    }
}

// Size must be above 0: recv answers 0 both for an empty buffer and for the end of the stream, and
// 0 is reported here as -1.
long TMQTTLink::Read(char* buf, std::size_t size) {
    fWantsWrite = false;
    if (!fSSL) {
        for (;;) {
            const ssize_t n = ::recv(fFd, buf, size, 0);
            if (n > 0)
                return n;
            if (n < 0 && errno == EINTR)
                continue;
            // Turns recv's meaning round: its 0 is the end and becomes -1, while "would block"
            // becomes 0.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
        }
    }
    ERR_clear_error();
    // SSL_read takes an int, so a larger buffer is filled only in part.
    return TLSResult(SSL_read(fSSL, buf, static_cast<int>(std::min<std::size_t>(size, 1 << 30))), false);
}

// May take fewer bytes than offered; the caller keeps the rest and offers it again.
long TMQTTLink::Write(const char* data, std::size_t size) {
    fWantsWrite = false;
    if (!fSSL) {
        for (;;) {
            const ssize_t n = ::send(fFd, data, size, MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }
    ERR_clear_error();
    return TLSResult(SSL_write(fSSL, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30))), true);
}

// Must directly follow the SSL call on the same thread, because SSL_get_error judges that call's
// result.
long TMQTTLink::TLSResult(int n, bool write) {
    // Cleared by a TLS read as well: once Read has run, the stalled write is worth another try.
    fWriteWantsRead = false;
    if (n > 0)
        return n;
    const int e = SSL_get_error(fSSL, n);
    fWantsWrite = e == SSL_ERROR_WANT_WRITE;
    fWriteWantsRead = write && e == SSL_ERROR_WANT_READ;
    // An orderly close by the broker is neither of the two and gives -1, like an error.
    return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
}

// Poll sees only the socket. Bytes already decrypted inside OpenSSL do not make it readable, so a
// caller must ask here before it waits.
bool TMQTTLink::Buffered() const { return fSSL && SSL_pending(fSSL) > 0; }

} // namespace skopra

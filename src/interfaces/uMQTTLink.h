#pragma once
// A byte stream over TCP, with TLS when asked for, opened within a deadline (or taken over from
// a listener's accept) and non-blocking from then on. The MQTT and the TCP interfaces use it.

#include "uPorts.h"

#include <chrono>
#include <cstddef>
#include <string>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;
struct addrinfo;

namespace skopra {

class TMQTTLink {
public:
    using TDeadline = std::chrono::steady_clock::time_point;
    TMQTTLink() = default;
    ~TMQTTLink();
    TMQTTLink(const TMQTTLink&) = delete;
    TMQTTLink& operator=(const TMQTTLink&) = delete;

    // The name lookup, getaddrinfo unless a test puts a resolver of its own here. It runs on a
    // thread of its own, which Open leaves behind at its deadline: the system's resolver has no
    // time limit of its own that a caller could set.
    using TResolver = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** found);
    static TResolver Resolver;

    // A descriptor that, once readable, ends every wait of Open at once (as a missed deadline).
    void SetCancel(int fd) { fCancelFd = fd; }
    // With TLS, the client's own certificate (with its chain) and its key, both PEM files;
    // empty: none.
    void SetClientCertificate(const std::string& certFile, const std::string& keyFile) {
        fCertFile = certFile;
        fKeyFile = keyFile;
    }

    // Connects to host:port and, with tls, checks the broker's certificate against caFile (the
    // system's authorities if empty) and its name or address against host. False with the
    // reason in failure, at the latest at the deadline.
    bool Open(const std::string& host, int port, bool tls, const std::string& caFile, TDeadline deadline,
              TPortFailure& failure);
    int Fd() const { return fFd; }
    // Takes over a connected non-blocking socket (one a listener accepted); plain TCP.
    void Adopt(int fd);
    // Why the last Open found no connection: the errno of its last connect, 0 if none.
    int ConnectErrno() const { return fConnectErrno; }

    // Bytes read into buf; 0: nothing to read now; -1: the stream ended or broke.
    long Read(char* buf, std::size_t size);
    // Bytes written; 0: the socket takes nothing now; -1: the stream broke.
    long Write(const char* data, std::size_t size);
    // TLS has bytes read from the socket that Read has not handed out yet.
    bool Buffered() const;
    // The last Read or Write must be repeated once the socket is writable (TLS only).
    bool WantsWrite() const { return fWantsWrite; }
    // The last Write must be repeated once the socket is readable (TLS only); the socket's
    // writability says nothing then.
    bool WriteWantsRead() const { return fWriteWantsRead; }
    // Waits until the socket is readable (or writable) or the deadline passes; false then.
    bool Await(bool write, TDeadline deadline) const;

private:
    // What a TLS read or write returned, as Read and Write report it.
    long TLSResult(int n, bool write);
    bool Lookup(const std::string& host, int port, TDeadline deadline, addrinfo*& found, TPortFailure& failure);
    bool StartTLS(const std::string& host, const std::string& caFile, TDeadline deadline, TPortFailure& failure);

    int fFd = -1;
    SSL_CTX* fContext = nullptr;
    SSL* fSSL = nullptr;
    bool fWantsWrite = false;
    bool fWriteWantsRead = false;
    int fCancelFd = -1;
    int fConnectErrno = 0;
    std::string fCertFile, fKeyFile;
};

} // namespace skopra

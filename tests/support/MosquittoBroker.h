#pragma once
// A real mosquitto broker on 127.0.0.1 with a generated configuration in a directory of its own,
// stopped at the end; and a plain libmosquitto client to play the devices.

#include <mosquitto.h>

#include "LoopbackPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace skopra::test {

// A TCP port on 127.0.0.1 that was free a moment ago.
inline int FreeTcpPort() { return FreeLoopbackPort(SOCK_STREAM); }

inline bool AcceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Runs a program to its end; true if it exited with 0.
inline bool RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class MosquittoBroker {
public:
    // The broker program, or empty if it is not installed.
    static std::string Program() {
        for (const char* p : {"/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto"})
            if (::access(p, X_OK) == 0)
                return p;
        return {};
    }

    MosquittoBroker() {
        char dir[] = "/tmp/skopra-broker-XXXXXX";
        Dir = ::mkdtemp(dir);
        // A broker started by root runs as the user "mosquitto", which must read its files.
        ::chmod(Dir.c_str(), 0755);
    }
    ~MosquittoBroker() {
        Stop();
        std::system(("rm -rf '" + Dir + "'").c_str());
    }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // A user with a password, for a broker started with Credentials.
    bool AddUser(const std::string& user, const std::string& password) {
        const std::string file = Dir + "/passwd";
        std::vector<std::string> args{"mosquitto_passwd", "-b"};
        if (::access(file.c_str(), F_OK) != 0)
            args.push_back("-c");
        args.insert(args.end(), {file, user, password});
        fPasswords = RunTool(args) && ::chmod(file.c_str(), 0644) == 0;
        return fPasswords;
    }
    // A test CA and a server certificate for 127.0.0.1 signed by it; the CA is CAFile().
    bool MakeCertificates() {
        const std::string d = Dir + "/";
        std::ofstream(d + "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        fTLS = RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Skopra Test CA", "-keyout", d + "ca.key", "-out", d + "ca.crt"}) &&
               RunTool({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                        d + "server.key", "-out", d + "server.csr"}) &&
               RunTool({"openssl", "x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey",
                        d + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", d + "ext.cnf", "-out",
                        d + "server.crt"}) &&
               ::chmod((d + "server.key").c_str(), 0644) == 0;
        return fTLS;
    }
    std::string CAFile() const { return Dir + "/ca.crt"; }

    // Starts on Port (a free one the first time; the same one again after Stop). False if the
    // broker did not come up within five seconds.
    bool Start() {
        if (Port == 0)
            Port = FreeTcpPort();
        const std::string conf = Dir + "/mosquitto.conf";
        {
            std::ofstream c(conf);
            c << "listener " << Port << " 127.0.0.1\n";
            if (fPasswords)
                c << "allow_anonymous false\npassword_file " << Dir << "/passwd\n";
            else
                c << "allow_anonymous true\n";
            if (fTLS)
                c << "cafile " << Dir << "/ca.crt\ncertfile " << Dir << "/server.crt\nkeyfile " << Dir
                  << "/server.key\n";
            c << Extra;
            // Fast publishers must not lose messages in the broker's queue for a slow reader.
            c << "max_queued_messages 0\nmax_inflight_messages " << MaxInflight << "\n";
        }
        std::string program = Program();
        std::string flag = "-c";
        std::string conffile = conf;
        char* argv[] = {program.data(), flag.data(), conffile.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (Dir + "/broker.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&fPid, argv[0], &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            fPid = 0;
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (AcceptsConnections(Port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Stop() {
        if (fPid <= 0)
            return;
        // A broker that has just opened its listener may lose a first SIGTERM to its start-up
        // (its loop sets itself running after the handler ran): asked again until it is gone.
        int status;
        for (int i = 0; i < 100; ++i) {
            if (i % 10 == 0)
                ::kill(fPid, i < 50 ? SIGTERM : SIGKILL);
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, &status, 0);
        fPid = 0;
    }
    pid_t Pid() const { return fPid; }

    std::string Dir;
    int Port = 0;
    // More settings of the listener (TLS files of a test's own, for example).
    std::string Extra;
    // QoS 1 messages the broker sends to a client before it must acknowledge them; 0: no limit.
    int MaxInflight = 0;

private:
    pid_t fPid = 0;
    bool fPasswords = false;
    bool fTLS = false;
};

// A device on the broker: publishes and collects what arrives on its subscriptions.
class MqttClient {
public:
    struct Message {
        std::string Topic, Payload;
    };

    MqttClient() {
        static const int init = mosquitto_lib_init();
        (void)init;
        fMosq = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(fMosq, [](mosquitto*, void* obj, const mosquitto_message* m) {
            auto* self = static_cast<MqttClient*>(obj);
            std::lock_guard l(self->fLock);
            self->fMessages.push_back({m->topic, std::string(static_cast<const char*>(m->payload),
                                                             static_cast<std::size_t>(m->payloadlen))});
            self->fChanged.notify_all();
        });
        mosquitto_subscribe_callback_set(fMosq, [](mosquitto*, void* obj, int, int, const int*) {
            auto* self = static_cast<MqttClient*>(obj);
            std::lock_guard l(self->fLock);
            ++self->fSubscribed;
            self->fChanged.notify_all();
        });
    }
    ~MqttClient() {
        mosquitto_disconnect(fMosq);
        mosquitto_loop_stop(fMosq, false);
        mosquitto_destroy(fMosq);
    }
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    bool Connect(int port, const std::string& user = {}, const std::string& password = {}) {
        if (!user.empty())
            mosquitto_username_pw_set(fMosq, user.c_str(), password.c_str());
        return mosquitto_connect(fMosq, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
               mosquitto_loop_start(fMosq) == MOSQ_ERR_SUCCESS;
    }
    // Subscribes and waits for the broker's answer.
    bool Subscribe(const std::string& filter, int qos = 0) {
        int before;
        {
            std::lock_guard l(fLock);
            before = fSubscribed;
        }
        if (mosquitto_subscribe(fMosq, nullptr, filter.c_str(), qos) != MOSQ_ERR_SUCCESS)
            return false;
        std::unique_lock l(fLock);
        return fChanged.wait_for(l, std::chrono::seconds(5), [&] { return fSubscribed > before; });
    }
    bool Publish(const std::string& topic, const std::string& payload, int qos = 0, bool retain = false) {
        return mosquitto_publish(fMosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                 qos, retain) == MOSQ_ERR_SUCCESS;
    }
    // The messages received so far, once at least count arrived or the time is up.
    std::vector<Message> Received(std::size_t count, int timeoutMs = 3000) {
        std::unique_lock l(fLock);
        fChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return fMessages.size() >= count; });
        return fMessages;
    }

private:
    mosquitto* fMosq = nullptr;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Message> fMessages;
    int fSubscribed = 0;
};

} // namespace skopra::test

// skopra-devsim: a device that speaks the command protocol, for trying dashboards without
// hardware. It sends waveforms or counters on chosen channels, answers what it receives and
// reports it. See --help.

#include "uConvert.h"
#include "uFramer.h"
#include "uLineFramer.h"
#include "uTerminal.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pty.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace skopra;

namespace {

// Plays a device at the far end of one link: it sends generated values at a fixed rate and answers
// or echoes what comes in. main parses the options, opens the link and hands over to TDevice::Run,
// which sends the ticks that are due and then sleeps until the next one or until input arrives.
// Whatever the link, received data is read from one descriptor, so a single loop serves UDP, TCP,
// a pseudo-terminal and MQTT. Commands go through the framer to Answer, and the other formats are
// split into lines. Signal handlers only set flags, which the loop picks up.
const char* const Usage = R"(Usage: skopra-devsim [options]
A simulated device for Skopra: sends commands such as #5F12.3; and answers received ones.

Link (UDP is the default):
  --udp                 talk over UDP
  --mqtt HOST:PORT      talk through an MQTT broker: publish on the topic of
                        --topic, receive what arrives on the topic of --listen
  --topic T             with --mqtt: topic to publish on (default skopra/in/devsim)
  --listen T            with --mqtt: topic to receive on   (default skopra/out)
  --tcp HOST:PORT       connect to a TCP server (the program's TCP interface in
                        server mode) and talk over that stream
  --tcp-listen PORT     listen on 127.0.0.1:PORT and talk to the first program
                        that connects (its TCP interface in client mode)
  --pty                 create a pseudo-terminal; its device path is printed as
                        "device: PATH" (enter it as the serial interface's port)
  --link PATH           with --pty: also make PATH a symbolic link to the device,
                        printed as "link: PATH"; every start points it at the new
                        pseudo-terminal and the end removes it, as a USB serial
                        adapter's fixed name comes and goes with the cable
  --local ADDR:PORT     UDP address to bind         (default 127.0.0.1:15006)
  --peer ADDR:PORT      UDP address to send to      (default 127.0.0.1:15005)

Sending (each option may be repeated; all channels go out once per tick):
  --sine CH[:PERIOD[:AMPLITUDE]]   sine wave, period in s (default 10 s, amplitude 1)
  --ramp CH[:PERIOD[:AMPLITUDE]]   ramp from 0 to AMPLITUDE, then again
  --counter CH                     0, 1, 2, ...
  --rate HZ             ticks per second (default 10)
  --count N             stop after N ticks
  --duration SECONDS    stop after this time
  --format F            commands (default), csv: one line per tick with the
                        values in the order of the options ("0.5,12,3"), or
                        namevalue: one line of pairs ("sine5:0.5,counter7:3"),
                        named after the kind and channel of each option
  --separator S         with --format csv: comma (default), semicolon, tab or
                        space; with semicolon or tab numbers get a decimal comma
  --header              with --format csv: a first line naming the columns

Answering:
  --echo                send every received command back unchanged
  --script FILE         answer by rules, one per line: PATTERN = REPLY
                        PATTERN is a command, a trailing * in it matches any value
                        (#10F* = #11F$v;); in REPLY $v is the received value and
                        $c the received channel; lines starting with // are comments
  --quiet               do not print received commands
  --no-read             with --pty: never read the serial input, as a board that
                        stops reading it does (its line fills up); SIGUSR2 turns
                        reading on and off

With --format csv or namevalue, received text is read as lines, each printed as
"recv LINE" (and sent back with --echo); --script needs commands.
Every received command is printed as "recv COMMAND" (passive ones with a leading /);
at the end "sent N received M" is printed, and on SIGUSR1 the counts so far as
"sent N received M at SECONDS" (a load test reads the rate it really reached).

Examples:
  skopra-devsim --sine 5 --ramp 6:2:100 --counter 7 --rate 20 --echo
      UDP from 127.0.0.1:15006 to a UDP interface bound to 127.0.0.1:15005
      whose peer is 127.0.0.1:15006
  skopra-devsim --pty --counter 10 --rate 1000 --quiet
      a serial device; enter the printed path as the port of a serial interface
  skopra-devsim --mqtt 127.0.0.1:1883 --sine 5 --echo
      through a local broker, to an MQTT interface with the default topics
  skopra-devsim --pty --no-read --counter 10
      a board that sends but reads nothing: the interface's queue fills and drops
      the oldest commands; kill -USR2 the simulator to let it read again
  skopra-devsim --pty --format csv --header --sine 1 --ramp 2 --counter 3 --rate 1000
      a board that prints "a,b,c" lines in a loop
  skopra-devsim --pty --link /tmp/skopra-dev --counter 10
      a serial device under a fixed name: stop it (unplugged) and start it again
      (plugged in) to try automatic reconnection
)";

// Handlers do no work of their own, as printing inside one is not allowed. Run takes each request
// with exchange, so it is served once. Stop is also set by Receive when a TCP partner closes the
// connection.
std::atomic<bool> Stop{false}, Report{false}, ToggleReading{false};
void OnSignal(int) { Stop = true; }
void OnReport(int) { Report = true; }
void OnToggleReading(int) { ToggleReading = true; }

// One channel and what it sends. The order of the kinds must match the names in SourceName, which
// uses the kind as an index.
struct TSource {
    enum TKind { Sine, Ramp, Counter } Kind;
    int Channel;
    double Period = 10, Amplitude = 1;
    // The counter's next value. It rises per tick sent and does not follow the clock, so ticks
    // skipped after a stall leave no gap in the numbers, while sine and ramp jump ahead.
    long Next = 0;
};

// One line of the script. "#10F*" and "#10F*;" both end up as the prefix "#10F" with Wild set;
// without a star the whole command must be equal.
struct TRule {
    std::string Pattern; // without the trailing "*;" if Wild
    bool Wild = false;
    std::string Reply;
};

// What the command line asked for. TDevice keeps a reference to it and changes NoRead at run time,
// so it has to outlive the device.
struct TOptions {
    bool Pty = false;
    std::string Link;
    std::string Mqtt; // HOST:PORT of the broker; empty: no broker
    std::string Tcp;       // HOST:PORT to connect to; empty: none
    std::string TcpListen; // port to listen on; empty: none
    // True for links that carry a run of bytes without message borders. There a command may be
    // split over two reads, whereas a datagram or an MQTT message stands for itself.
    bool Stream() const { return Pty || !Tcp.empty() || !TcpListen.empty(); }
    std::string Topic = "skopra/in/devsim", Listen = "skopra/out";
    std::string Local = "127.0.0.1:15006", Peer = "127.0.0.1:15005";
    std::vector<TSource> Sources;
    double Rate = 10;
    // A negative value means no limit, here and for Duration. Zero is a limit: with a source
    // given, the run ends before the first tick. Without sources the count has no effect.
    long Count = -1;
    double Duration = -1;
    bool Echo = false, Quiet = false;
    bool NoRead = false;
    std::vector<TRule> Rules;
    TInputFormat Format = TInputFormat::Commands;
    char Separator = ',';
    bool Header = false;
    // Set by --script even if the file holds no rule, so the check against --format does not
    // depend on its content.
    bool Scripted = false;
};

// Returns false so that callers can report and give up in one statement, "return Fail(...)".
bool Fail(const std::string& message) {
    std::fprintf(stderr, "skopra-devsim: %s\n", message.c_str());
    return false;
}

bool ParseNumber(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The number must fill the whole text: "10x" stops at the x and is refused, and so is an empty
    // text, for which strtod alone would give 0.
    return !s.empty() && end && *end == '\0';
}

// CH[:PERIOD[:AMPLITUDE]]
bool ParseSource(TSource::TKind kind, const std::string& arg, TSource& src) {
    src.Kind = kind;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Cuts at each colon, and the rest after the last one is added below. "6:2:100" gives three
    // parts and "5" gives one, so parts[0] exists in any case.
    for (std::size_t p; (p = arg.find(':', start)) != std::string::npos; start = p + 1)
        parts.push_back(arg.substr(start, p - start));
    parts.push_back(arg.substr(start));
    bool ok;
    src.Channel = StrToIntOk(parts[0], ok);
    // Channels run from 0 to ChannelCount - 1.
    if (!ok || src.Channel < 0 || src.Channel >= ChannelCount || parts.size() > 3)
        return Fail("bad channel spec '" + arg + "'");
    // The period must be above zero because SendTick divides by it. Parts left out keep the
    // defaults of TSource, and an empty part as in "5:" is refused by ParseNumber.
    if (parts.size() > 1 && (!ParseNumber(parts[1], src.Period) || src.Period <= 0))
        return Fail("bad period in '" + arg + "'");
    if (parts.size() > 2 && !ParseNumber(parts[2], src.Amplitude))
        return Fail("bad amplitude in '" + arg + "'");
    return true;
}

bool LoadScript(const std::string& file, std::vector<TRule>& rules) {
    std::ifstream in(file);
    if (!in)
        return Fail("cannot read script " + file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line.rfind("//", 0) == 0)
            continue;
        // The first " = " with its blanks is the border, so a pattern may contain a bare equals
        // sign and a reply may contain anything.
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            return Fail(file + ":" + std::to_string(n) + ": expected PATTERN = REPLY");
        TRule r;
        r.Pattern = line.substr(0, eq);
        r.Reply = line.substr(eq + 3);
        // The star may be written with or without the closing semicolon. Both are cut away to
        // leave the prefix that Answer compares. A line with only "*" as its pattern leaves an
        // empty prefix, which matches any command.
        if (r.Pattern.size() >= 2 && r.Pattern.compare(r.Pattern.size() - 2, 2, "*;") == 0) {
            r.Wild = true;
            r.Pattern.resize(r.Pattern.size() - 2);
        } else if (!r.Pattern.empty() && r.Pattern.back() == '*') {
            r.Wild = true;
            r.Pattern.pop_back();
        }
        rules.push_back(std::move(r));
    }
    return true;
}

bool ParseArgs(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option of its own.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return Fail(a + " needs a value");
            out = argv[++i];
            return true;
        };
        std::string v;
        double d;
        if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            std::exit(0);
        } else if (a == "--tcp" || a == "--tcp-listen") {
            // Connecting and listening exclude each other, so the later of the two options clears
            // the earlier one. The same goes for the pseudo-terminal and the broker, and Open is
            // left with one link.
            if (!value(a == "--tcp" ? o.Tcp : o.TcpListen))
                return false;
            (a == "--tcp" ? o.TcpListen : o.Tcp).clear();
            o.Pty = false;
            o.Mqtt.clear();
        } else if (a == "--udp") {
            o.Pty = false;
            o.Mqtt.clear();
        } else if (a == "--mqtt") {
            if (!value(o.Mqtt))
                return false;
            o.Pty = false;
        } else if (a == "--topic" || a == "--listen") {
            if (!value(a == "--topic" ? o.Topic : o.Listen))
                return false;
        } else if (a == "--pty") {
            o.Pty = true;
            o.Mqtt.clear();
        } else if (a == "--link") {
            if (!value(o.Link))
                return false;
            if (o.Link.empty())
                return Fail("--link needs a path");
        } else if (a == "--local" || a == "--peer") {
            if (!value(a == "--local" ? o.Local : o.Peer))
                return false;
        } else if (a == "--sine" || a == "--ramp" || a == "--counter") {
            TSource s{};
            if (!value(v) ||
                !ParseSource(a == "--sine" ? TSource::Sine : a == "--ramp" ? TSource::Ramp : TSource::Counter, v, s))
                return false;
            o.Sources.push_back(s);
        } else if (a == "--rate") {
            // Zero has to be refused as well, since Run divides by the rate.
            if (!value(v) || !ParseNumber(v, o.Rate) || o.Rate <= 0)
                return Fail("bad rate");
        } else if (a == "--count") {
            // Read as a floating-point number and then cut off, so 2.5 counts as 2.
            if (!value(v) || !ParseNumber(v, d) || d < 0)
                return Fail("bad count");
            o.Count = static_cast<long>(d);
        } else if (a == "--duration") {
            // Zero is allowed and ends the run at once, without a tick.
            if (!value(v) || !ParseNumber(v, o.Duration) || o.Duration < 0)
                return Fail("bad duration");
        } else if (a == "--echo") {
            o.Echo = true;
        } else if (a == "--script") {
            // A second script adds its rules after those of the first. Answer takes the first
            // match, so the order decides.
            if (!value(v) || !LoadScript(v, o.Rules))
                return false;
            o.Scripted = true;
        } else if (a == "--format") {
            if (!value(v))
                return false;
            if (v == "commands")
                o.Format = TInputFormat::Commands;
            else if (v == "csv")
                o.Format = TInputFormat::Csv;
            else if (v == "namevalue")
                o.Format = TInputFormat::NameValue;
            else
                return Fail("bad format '" + v + "' (commands, csv or namevalue)");
        } else if (a == "--separator") {
            if (!value(v))
                return false;
            if (v == "comma" || v == ",")
                o.Separator = ',';
            else if (v == "semicolon" || v == ";")
                o.Separator = ';';
            else if (v == "tab")
                o.Separator = '\t';
            else if (v == "space")
                o.Separator = ' ';
            else
                return Fail("bad separator '" + v + "' (comma, semicolon, tab or space)");
        } else if (a == "--header") {
            o.Header = true;
        } else if (a == "--quiet") {
            o.Quiet = true;
        } else if (a == "--no-read") {
            o.NoRead = true;
        } else {
            return Fail("unknown option " + a + " (see --help)");
        }
    }
    // Combinations are checked only after all options are read, so their order on the command line
    // does not matter.
    if (!o.Link.empty() && !o.Pty)
        return Fail("--link needs --pty");
    if (o.NoRead && !o.Pty)
        return Fail("--no-read needs --pty");
    if (o.Format != TInputFormat::Commands && o.Scripted)
        return Fail("--script needs --format commands");
    // The two checks differ: a topic to publish on must not contain the wildcards + and #, while a
    // subscription may.
    if (!o.Mqtt.empty() && (mosquitto_pub_topic_check(o.Topic.c_str()) != MOSQ_ERR_SUCCESS ||
                            mosquitto_sub_topic_check(o.Listen.c_str()) != MOSQ_ERR_SUCCESS))
        return Fail("bad topic");
    return true;
}

// "ADDR:PORT", the address possibly in brackets for IPv6.
bool ResolveEndpoint(const std::string& text, bool passive, int family, sockaddr_storage& out, socklen_t& len) {
    // The last colon is the border, so "[::1]:15006" splits into "[::1]" and "15006". The brackets
    // are then removed, as getaddrinfo expects the bare address.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return Fail("expected ADDR:PORT, got '" + text + "'");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = family;
    // OpenTcp uses this function too. Only address and port are taken from the result, and they
    // are the same for a stream; the type merely keeps the list to one entry per address.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    addrinfo* res = nullptr;
    // The port goes in as text, right behind the colon. If a name has several addresses, the first
    // one is used.
    if (::getaddrinfo(host.c_str(), text.c_str() + colon + 1, &hints, &res) != 0 || !res)
        return Fail("cannot resolve '" + text + "'");
    // Copied out before the list is freed. sockaddr_storage has room for an address of either
    // family.
    std::memcpy(&out, res->ai_addr, res->ai_addrlen);
    len = res->ai_addrlen;
    ::freeaddrinfo(res);
    return true;
}

// Owns the link, from Open until the destructor closes it. Apart from the MQTT callback, which
// touches nothing but fSlave, the work is done on the thread that calls Run, so counters, framer
// and line buffer need no lock.
class TDevice {
public:
    explicit TDevice(TOptions& o) : fO(o) {}
    ~TDevice() {
        // The name goes with the device, unless another device has taken it over since.
        if (!fO.Link.empty() && !fPtyName.empty() && LinkTarget(fO.Link) == fPtyName)
            ::unlink(fO.Link.c_str());
        // The order matters. loop_stop without force waits for the network thread, which ends only
        // after the disconnect. The descriptors are closed below, when no callback can use them
        // any more.
        if (fMosq) {
            mosquitto_disconnect(fMosq);
            mosquitto_loop_stop(fMosq, false);
            mosquitto_destroy(fMosq);
        }
        for (int fd : {fFd, fSlave})
            if (fd >= 0)
                ::close(fd);
    }

    // Opens the link that the options name, with UDP as what is left if no other was chosen. On
    // failure the reason has been printed, and the destructor clears up whatever was already
    // opened.
    bool Open() {
        if (!fO.Mqtt.empty())
            return OpenMqtt();
        if (!fO.Tcp.empty() || !fO.TcpListen.empty())
            return OpenTcp();
        if (fO.Pty) {
            char name[256] = {};
            // fFd becomes the device's end and fSlave the end a program opens by name. Raw mode
            // matters: a fresh terminal would echo what is sent back as input and hold text until
            // a line ends.
            if (::openpty(&fFd, &fSlave, name, nullptr, nullptr) != 0)
                return Fail(std::string("openpty: ") + std::strerror(errno));
            // The slave stays open here too, so the line survives the program disconnecting.
            termios t{};
            ::tcgetattr(fSlave, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fSlave, TCSANOW, &t);
            ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) | O_NONBLOCK);
            // Stored before the link is made, since the destructor compares the link's target with
            // it and removes the link only if they agree.
            fPtyName = name;
            std::printf("device: %s\n", name);
            if (!fO.Link.empty()) {
                if (!MakeLink(fO.Link, fPtyName))
                    return false;
                std::printf("link: %s\n", fO.Link.c_str());
            }
        } else {
            sockaddr_storage local{}, peer{};
            socklen_t localLen = 0, peerLen = 0;
            // The peer is resolved in the family of the local address, because one socket cannot
            // mix IPv4 and IPv6.
            if (!ResolveEndpoint(fO.Local, true, AF_UNSPEC, local, localLen) ||
                !ResolveEndpoint(fO.Peer, false, local.ss_family, peer, peerLen))
                return false;
            // Non-blocking, because Receive reads datagrams until none is left and would otherwise
            // hang on the last read.
            fFd = ::socket(local.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fFd < 0 || ::bind(fFd, reinterpret_cast<sockaddr*>(&local), localLen) != 0)
                return Fail("bind " + fO.Local + ": " + std::strerror(errno));
            // Connected: only the program's datagrams arrive.
            if (::connect(fFd, reinterpret_cast<sockaddr*>(&peer), peerLen) != 0)
                return Fail("connect " + fO.Peer + ": " + std::strerror(errno));
            std::printf("udp: %s -> %s\n", fO.Local.c_str(), fO.Peer.c_str());
        }
        // A script that started the simulator may be waiting on a pipe for the printed path, and
        // output to a pipe is held back until it is flushed.
        std::fflush(stdout);
        return true;
    }

    // The main loop: serve a report request, send what is due, work out how long to sleep, then
    // wait for input. It ends by signal, count, duration or a closed TCP connection, and prints
    // the totals.
    int Run() {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto since = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        // Ticks are due at start + n / rate. Every wake-up sends all that are due, so the rate is
        // met even when the process sleeps longer than a tick (10 000/s is one tick per 100 us).
        // A stall of more than a second (the process stopped) is not replayed.
        const long stallTicks = std::max(1L, static_cast<long>(fO.Rate));
        // The sum of the two is the next tick's place on the time grid. ticks alone counts those
        // really sent and is what --count limits.
        long ticks = 0, skipped = 0;
        while (!Stop) {
            const auto now = Clock::now();
            if (Report.exchange(false)) {
                std::printf("sent %ld received %ld at %.3f\n", fSent, fReceived, since(now));
                std::fflush(stdout);
            }
            const double elapsed = since(now);
            const bool over = fO.Duration >= 0 && elapsed >= fO.Duration;
            if (!fO.Sources.empty()) {
                // Ticks 0 .. n due by now; at the end exactly those before the duration.
                const long total = over ? static_cast<long>(std::ceil(fO.Duration * fO.Rate))
                                        : static_cast<long>(elapsed * fO.Rate) + 1;
                // At 10 ticks per second and 0.25 s elapsed, ticks 0, 1 and 2 are due, so the
                // total is 3. With a duration of 2 s the total ends at 20, which is ticks 0 to 19,
                // even if the loop wakes up late.
                long due = total - (ticks + skipped);
                if (due > stallTicks) {
                    // After 5 s asleep at 10 per second, 50 ticks are due: 40 are written off and
                    // the last 10 sent. Counting them as skipped keeps the grid in step with the
                    // clock.
                    skipped += due - stallTicks;
                    due = stallTicks;
                }
                if (fO.Count >= 0)
                    due = std::min(due, fO.Count - ticks);
                // The time passed on is the tick's nominal one and not that of the wake-up, so the
                // waveforms stay even when several ticks go out together.
                for (; due > 0; --due, ++ticks)
                    SendTick(static_cast<double>(ticks + skipped) / fO.Rate);
                if (fO.Count >= 0 && ticks >= fO.Count)
                    break;
            }
            if (over)
                break;
            // Sleep until the next tick or the end, to the nanosecond, or until a command comes in.
            bool timed = false;
            double wait = 0;
            // Read again, because sending may have taken a while and the sleep would otherwise be
            // too long.
            const double at = since(Clock::now());
            if (!fO.Sources.empty()) {
                timed = true;
                wait = static_cast<double>(ticks + skipped) / fO.Rate - at;
            }
            if (fO.Duration >= 0) {
                // The earlier of next tick and end wins. With neither a source nor a duration,
                // timed stays false and the wait has no limit.
                wait = timed ? std::min(wait, fO.Duration - at) : fO.Duration - at;
                timed = true;
            }
            timespec ts{};
            // If the next tick is already due, the time stays zero: ppoll just looks for input and
            // returns, and the loop goes on sending.
            if (wait > 0) {
                ts.tv_sec = static_cast<time_t>(wait);
                ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);
            }
            // Handled right before the poll, so a change applies to this very wait.
            if (ToggleReading.exchange(false)) {
                fO.NoRead = !fO.NoRead;
                std::printf("reading %s\n", fO.NoRead ? "off" : "on");
                std::fflush(stdout);
            }
            // Not reading, the line is left alone: what the program writes piles up in it.
            pollfd p{fFd, static_cast<short>(fO.NoRead ? 0 : POLLIN), 0};
            // A signal makes ppoll return with an error and the loop looks at its flags again. The
            // second test on NoRead is needed because ppoll can report a hang-up or an error even
            // when no event was asked for.
            if (::ppoll(&p, 1, timed ? &ts : nullptr, nullptr) > 0 && !fO.NoRead)
                Receive();
        }
        std::printf("sent %ld received %ld\n", fSent, fReceived);
        return 0;
    }

private:
    static std::string LinkTarget(const std::string& link) {
        char target[4096];
        // readlink does not end the text with a zero, so the length comes from its result. A
        // missing name, or one that is not a link, gives an empty string, which never equals the
        // path of an open device.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
    }

    // Points link at target in one step, so a program opening the name never finds it missing
    // half-way. Only a link is replaced, never a file or a device of that name.
    static bool MakeLink(const std::string& link, const std::string& target) {
        struct stat st{};
        // lstat looks at the name itself; stat would follow an old link to its target. A name that
        // does not exist yet is fine.
        if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
            return Fail(link + " exists and is not a symbolic link");
        // The temporary link lies beside the final one, so rename stays within one file system,
        // where it replaces the name in a single step. The process number keeps two simulators
        // apart.
        const std::string temp = link + ".new" + std::to_string(::getpid());
        ::unlink(temp.c_str());
        if (::symlink(target.c_str(), temp.c_str()) != 0)
            return Fail("symlink " + temp + ": " + std::strerror(errno));
        if (::rename(temp.c_str(), link.c_str()) != 0) {
            // Saved first, since unlink may overwrite errno before the message is built.
            const int err = errno;
            ::unlink(temp.c_str());
            return Fail("rename to " + link + ": " + std::strerror(err));
        }
        return true;
    }

    // Gives names such as "sine5" for the header line and for the pairs of namevalue.
    static std::string SourceName(const TSource& s) {
        static const char* const Kinds[] = {"sine", "ramp", "counter"};
        return Kinds[s.Kind] + std::to_string(s.Channel);
    }

    // Sends one tick: the values of all sources go into one text and out with one write, so on UDP
    // or MQTT they travel as one message. t is in seconds since the start.
    void SendTick(double t) {
        std::string out;
        // The header goes in front of the first tick's values, as part of the same text.
        if (fO.Header && !fHeaderSent && fO.Format == TInputFormat::Csv) {
            fHeaderSent = true;
            for (const TSource& s : fO.Sources)
                out += (out.empty() ? "" : std::string(1, fO.Separator)) + SourceName(s);
            out += '\n';
        }
        bool first = true;
        for (TSource& s : fO.Sources) {
            double v = 0;
            // With period 10 and amplitude 1, the sine reaches 1 at t = 2.5. "--ramp 6:2:100"
            // gives 25 at t = 0.5 and starts again from 0 at t = 2, so the amplitude itself is
            // never sent.
            switch (s.Kind) {
            case TSource::Sine: v = s.Amplitude * std::sin(2 * M_PI * t / s.Period); break;
            case TSource::Ramp: v = s.Amplitude * std::fmod(t, s.Period) / s.Period; break;
            case TSource::Counter: v = static_cast<double>(s.Next++); break;
            }
            if (fO.Format == TInputFormat::Commands) {
                // Commands carry their own ending, so they follow one another without a separator
                // and the rest of the loop is skipped.
                out += BuildNumberCommand(s.Channel, v);
                continue;
            }
            if (!first)
                out += fO.Format == TInputFormat::Csv ? fO.Separator : ',';
            first = false;
            if (fO.Format == TInputFormat::NameValue)
                out += SourceName(s) + ':';
            // Converted first and changed afterwards: with a semicolon or tab between values, 0.5
            // becomes "0,5".
            std::string number = FloatToStr(v);
            // A comma between values leaves the point as the only decimal mark.
            if (fO.Format == TInputFormat::Csv && (fO.Separator == ';' || fO.Separator == '\t'))
                std::replace(number.begin(), number.end(), '.', ',');
            out += number;
        }
        if (fO.Format != TInputFormat::Commands)
            out += '\n';
        // The totals count values and not ticks: a tick of three sources adds 3.
        Write(out, static_cast<long>(fO.Sources.size()));
    }

    // Leaves one connected stream in fFd, either by connecting or by accepting. The socket blocks
    // until then and is switched to non-blocking once the partner is there.
    bool OpenTcp() {
        sockaddr_storage addr{};
        socklen_t len = 0;
        if (!ResolveEndpoint(fO.Tcp.empty() ? "127.0.0.1:" + fO.TcpListen : fO.Tcp, !fO.TcpListen.empty(), AF_UNSPEC,
                             addr, len))
            return false;
        const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Fail(std::string("socket: ") + std::strerror(errno));
        if (!fO.Tcp.empty()) {
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
                ::close(fd);
                return Fail("connect " + fO.Tcp + ": " + std::strerror(errno));
            }
            fFd = fd;
            std::printf("tcp: connected to %s\n", fO.Tcp.c_str());
        } else {
            // Allows the port to be bound again right after a restart, while old connections on it
            // are still timing out.
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 1) != 0) {
                ::close(fd);
                return Fail("listen 127.0.0.1:" + fO.TcpListen + ": " + std::strerror(errno));
            }
            std::printf("tcp: listening on 127.0.0.1:%s\n", fO.TcpListen.c_str());
            // Flushed before the wait below, so whoever started the simulator can see that it is
            // ready to be connected to.
            std::fflush(stdout);
            // The device waits for the program, as a converter on the network does.
            do
                fFd = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            while (fFd < 0 && errno == EINTR && !Stop);
            ::close(fd);
            // The listening socket is closed by now. Exactly one program is served, and a second
            // one is refused.
            if (fFd < 0)
                return Fail(std::string("accept: ") + std::strerror(errno));
            std::printf("tcp: program connected\n");
        }
        // Ticks are small. Without this option TCP may hold one back until the previous one is
        // acknowledged, and several would arrive together.
        const int on = 1;
        ::setsockopt(fFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) | O_NONBLOCK);
        std::fflush(stdout);
        return true;
    }

    // The broker's messages reach the main loop as packets on a socket pair, so they are read
    // as datagrams are: each one framed afresh.
    bool OpenMqtt() {
        // Split at the last colon, as for the other endpoints, and the port has to lie within 1 to
        // 65535.
        const std::size_t colon = fO.Mqtt.rfind(':');
        double port = 0;
        if (colon == std::string::npos || !ParseNumber(fO.Mqtt.substr(colon + 1), port) || port < 1 || port > 65535)
            return Fail("expected HOST:PORT, got '" + fO.Mqtt + "'");
        const std::string host = fO.Mqtt.substr(0, colon);
        int pair[2];
        // This kind of socket keeps message borders: one send is one read. fFd is the end the main
        // loop polls, and fSlave the one the callback writes to.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return Fail(std::string("socketpair: ") + std::strerror(errno));
        fFd = pair[0];
        fSlave = pair[1];
        ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) | O_NONBLOCK);
        mosquitto_lib_init();
        // Without a name the library makes up a client id, so several simulators can share a
        // broker. This object is handed to the callback as obj.
        fMosq = mosquitto_new(nullptr, true, this);
        if (!fMosq)
            return Fail("mosquitto_new failed");
        // Runs on the library's network thread, so it only passes the bytes on and leaves framing,
        // counting and answering to the main loop. Empty payloads are left out, because a read of
        // 0 bytes looks like the end of input.
        mosquitto_message_callback_set(fMosq, [](mosquitto*, void* obj, const mosquitto_message* m) {
            auto* self = static_cast<TDevice*>(obj);
            if (m->payloadlen > 0)
                [[maybe_unused]] const auto n = ::send(self->fSlave, m->payload, static_cast<std::size_t>(m->payloadlen),
                                                       MSG_NOSIGNAL);
        });
        // The login comes from the environment. The password is used only together with a user
        // name and may be missing.
        const char* password = std::getenv("SKOPRA_MQTT_PASSWORD");
        if (const char* user = std::getenv("SKOPRA_MQTT_USER"))
            mosquitto_username_pw_set(fMosq, user, password);
        const int rc = mosquitto_connect(fMosq, host.c_str(), static_cast<int>(port), 30);
        // For this one code the library leaves the cause in errno; the others have texts of their
        // own.
        if (rc != MOSQ_ERR_SUCCESS)
            return Fail("connect " + fO.Mqtt + ": " +
                        (rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc)));
        // From loop_start on, a thread of the library handles the traffic with the broker and
        // calls the callback set above.
        if (mosquitto_subscribe(fMosq, nullptr, fO.Listen.c_str(), 0) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(fMosq) != MOSQ_ERR_SUCCESS)
            return Fail("subscribe " + fO.Listen + " failed");
        std::printf("mqtt: %s publish %s listen %s\n", fO.Mqtt.c_str(), fO.Topic.c_str(), fO.Listen.c_str());
        std::fflush(stdout);
        return true;
    }

    // Sends text over whichever link is open. commands is the amount to add to the total, and it
    // is added only if the link took the whole text.
    void Write(const std::string& text, long commands) {
        if (fMosq) {
            if (mosquitto_publish(fMosq, nullptr, fO.Topic.c_str(), static_cast<int>(text.size()), text.data(), 0,
                                  false) == MOSQ_ERR_SUCCESS)
                fSent += commands;
            return;
        }
        // A full line (nobody reading the pty) drops the text, as a device would.
        if (::write(fFd, text.data(), text.size()) == static_cast<ssize_t>(text.size()))
            fSent += commands;
    }

    // Called when ppoll reports input. Commands from a stream, and anything from a
    // pseudo-terminal, get one read per call; ppoll reports what is left, and due ticks are sent
    // in between. Datagrams are read until none is waiting.
    void Receive() {
        // Large enough for the biggest UDP datagram; a smaller buffer would cut one off and lose
        // the rest.
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fFd, buf, sizeof buf);
            // On a TCP stream, 0 bytes mean that the partner has closed. An empty UDP datagram
            // also reads as 0 and must not stop the simulator, hence the test for a stream.
            if (n == 0 && fO.Stream() && !fO.Pty) {
                Stop = true; // the program closed the connection
                return;
            }
            if (n <= 0)
                return;
            if (fO.Format != TInputFormat::Commands) {
                ReceiveLines(buf, std::size_t(n));
                if (fO.Pty)
                    return;
                continue;
            }
            if (!fO.Stream())
                fFramer.Reset(' '); // every datagram starts afresh
            // The framer keeps an unfinished command between calls, so one split over two reads of
            // a stream is still recognised. The frame is copied before the next character goes in.
            for (ssize_t i = 0; i < n; ++i)
                if (fFramer.Put(buf[i]))
                    Answer(std::string(fFramer.Frame()), fFramer.Active());
            if (fO.Stream())
                return;
        }
    }

    // Plain lines ("12.3\n"), as a program sends values alone to such a device.
    void ReceiveLines(const char* chars, std::size_t count) {
        // Either line ending closes a line, and an empty one is passed over, so "12.3\r\n" counts
        // once.
        for (std::size_t i = 0; i < count; ++i) {
            const char c = chars[i];
            if (c != '\n' && c != '\r') {
                // Only a pseudo-terminal keeps an unfinished line for the next read: "12" and then
                // ".3\n" give "12.3". On the other links the end of the data also ends the line,
                // so a datagram "12.3" without a line break is accepted.
                fLine += c;
                if (i + 1 < count || fO.Pty)
                    continue;
            }
            if (fLine.empty())
                continue;
            ++fReceived;
            if (!fO.Quiet) {
                std::printf("recv %s\n", fLine.c_str());
                std::fflush(stdout);
            }
            if (fO.Echo)
                Write(fLine + "\n", 1);
            fLine.clear();
        }
    }

    // Handles one complete command: count it, print it, echo it if asked, then send the reply of
    // the first rule that fits. Echo and rules work side by side, so one command can bring two
    // answers.
    void Answer(const std::string& cmd, bool active) {
        ++fReceived;
        if (!fO.Quiet) {
            std::printf("recv %s%s\n", active ? "" : "/", cmd.c_str());
            std::fflush(stdout);
        }
        if (fO.Echo)
            Write(cmd, 1);
        // Skips the first character and then the digits. For "#10F12.3;" kind becomes 3, which
        // makes the channel "10" and the value "12.3", without the letter and the closing
        // semicolon.
        std::size_t kind = 1;
        while (kind < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[kind])))
            ++kind;
        const std::string channel = cmd.substr(1, kind - 1);
        // The test keeps the length from going below zero, since the sizes are unsigned; a command
        // without a value gives an empty text.
        const std::string value = kind + 1 < cmd.size() ? cmd.substr(kind + 1, cmd.size() - kind - 2) : "";
        for (const TRule& r : fO.Rules) {
            // A rule with a star compares the start of the command, any other the whole of it.
            if (r.Wild ? cmd.rfind(r.Pattern, 0) != 0 : cmd != r.Pattern)
                continue;
            std::string reply;
            for (std::size_t i = 0; i < r.Reply.size(); ++i) {
                // With the value 12.3, the reply "#11F$v;" becomes "#11F12.3;". A dollar sign
                // before any other character, or at the end, is sent as it stands.
                if (r.Reply[i] == '$' && i + 1 < r.Reply.size() && (r.Reply[i + 1] == 'v' || r.Reply[i + 1] == 'c')) {
                    reply += r.Reply[++i] == 'v' ? value : channel;
                } else {
                    reply += r.Reply[i];
                }
            }
            Write(reply, 1);
            break;
        }
    }

    TOptions& fO;
    // fFd is the end that Run polls and Receive reads. fSlave is used by two links only: it is the
    // program's end of the pseudo-terminal, or the callback's end of the socket pair.
    int fFd = -1, fSlave = -1;
    mosquitto* fMosq = nullptr;
    std::string fPtyName;
    TFramer fFramer;
    // The line received so far, until its end arrives.
    std::string fLine;
    bool fHeaderSent = false;
    long fSent = 0, fReceived = 0;
};

} // namespace

// Ends with 2 for a wrong command line, 1 if the link cannot be opened and 0 after a run.
int main(int argc, char** argv) {
    TOptions o;
    if (!ParseArgs(argc, argv, o))
        return 2;
    // Installed before the link is opened: as soon as the device path is printed, a script may
    // send SIGUSR1 or SIGUSR2, and either would end the process without a handler.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGUSR1, OnReport);
    std::signal(SIGUSR2, OnToggleReading);
    TDevice device(o);
    if (!device.Open())
        return 1;
    return device.Run();
}

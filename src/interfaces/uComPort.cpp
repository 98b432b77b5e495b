/*
 * Opens a terminal device, gives it a frame format and baud rate through termios, and runs one
 * thread that both reads it and writes the queued commands. Connect makes a TComThread and opens
 * the device, StartReceiving then lets Execute run, and Disconnect ends both. Received blocks go
 * to ShowChars and through a TDecodeRelay with the thread's framer. When the device vanishes,
 * Execute stores an error number and a flag, which the port queries through LostErrno and Lost,
 * and then waits to be stopped. Problems while opening travel back in a TPortFailure.
 */
#include "uComPort.h"

#include "uPortKinds.h"
#include "uDecodeRelay.h"
#include "uTrace.h"

#include <QSerialPortInfo>

#include <asm/ioctls.h>
#include <dirent.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The kernel's termios with free input and output speeds, for rates without a Bxxx constant
// (7200, 14400 and other odd rates the interface page offers). glibc does not declare it.
struct termios2 {
    // The kernel fills and reads this struct directly through TCGETS2 and TCSETS2, so the order
    // and size of the fields must stay as they are. Its c_cc has 19 entries, fewer than the array
    // in glibc's termios, so the two structs can't be exchanged.
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

namespace skopra {

namespace {
constexpr std::size_t ReadBlock = 16384;
// The most one read of a terminal yields: its line discipline's buffer, less one. A read that
// brings that much found the buffer full, so the device is ahead of the reader.
constexpr std::size_t FullRead = 4095;
constexpr std::size_t SmallRead = 64;
constexpr std::chrono::milliseconds TrickleRest{1};
constexpr tcflag_t OtherBaud = 0010000; // BOTHER of the kernel's termbits

// B0 is the answer for a rate without a constant, for example 14400, and sends Configure down the
// termios2 path. As a real speed B0 means hang up, so it must not reach cfsetispeed or
// cfsetospeed.
speed_t StandardSpeed(int baud) {
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    case 2500000: return B2500000;
    case 3000000: return B3000000;
    case 3500000: return B3500000;
    case 4000000: return B4000000;
    default: return B0;
    }
}

} // namespace

// Works on the struct alone and touches no device. After a false return t is already partly
// changed and must not be applied.
bool SetLineSettings(termios& t, int dataBits, char parity, int stopBits, TPortFailure& failure) {
    ::cfmakeraw(&t);
    // cfmakeraw has set CS8, and the sizes are bit patterns that are ORed in below. Without
    // clearing CSIZE first, CS7 on top of CS8 would still read as eight bits.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a device that raises no carrier still works;
    // without CREAD nothing would be received.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: failure.SetLasting(uports::sreasondatabits, {}, std::to_string(dataBits)); return false;
    }
    // CMSPAR turns the parity bit into a constant: with PARODD it is 1 (mark), without it 0
    // (space).
    switch (parity) {
    case 'N': break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: failure.SetLasting(uports::sreasonparity, {}, std::string(1, parity)); return false;
    }
    if (stopBits != 0)
        t.c_cflag |= CSTOPB;
    return true;
}

void SetAccessFailure(TPortFailure& failure, const std::string& path) {
    struct stat st{};
    std::string owner;
    if (::stat(path.c_str(), &st) == 0) {
        // The looked-up names point into this buffer, so the group name is copied to owner before
        // the buffer goes out of scope.
        std::vector<char> buf(16384);
        group g{};
        group* found = nullptr;
        // Root's own group is no group to join.
        if (::getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &found) == 0 && found && found->gr_gid != 0)
            owner = found->gr_name;
    }
    // Reached when stat fails, the group has no entry, or the device belongs to group 0.
    if (owner.empty()) {
        failure.Set(uports::sreasonaccess, path);
        return;
    }
    // A shell expands this to the login name, so it still serves when the user database has no
    // entry.
    std::string user = "$USER";
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* me = nullptr;
    // The effective user is looked up because that is the identity the kernel checks on open.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &me) == 0 && me)
        user = me->pw_name;
    failure.Set(uports::sreasonaccessgroup, path, owner, user);
}

namespace {
// Line settings and rate; false with the reason in failure.
bool Configure(int fd, const std::string& path, int baud, int dataBits, char parity, int stopBits,
               TPortFailure& failure) {
    auto refused = [&](int err) {
        failure.Set(uports::sreasonsettings, path + ", " + ErrnoName(err));
        return false;
    };
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return refused(errno);
    if (!SetLineSettings(t, dataBits, parity, stopBits, failure)) {
        // SetLineSettings doesn't know the device and leaves this part of the reason empty.
        failure.Detail = path;
        return false;
    }
    // With both at zero a read returns at once with what is there, and 0 bytes can simply mean an
    // empty line. Execute therefore takes 0 as a loss only if poll also reports POLLHUP or
    // POLLERR.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (baud <= 0) {
        failure.SetLasting(uports::sreasonbaud, path, std::to_string(baud));
        return false;
    }
    // A rate without a constant is set in two passes: 14400 goes in as 38400 together with the
    // frame format, and the termios2 block below then replaces the speed.
    const speed_t speed = StandardSpeed(baud);
    ::cfsetispeed(&t, speed == B0 ? B38400 : speed);
    ::cfsetospeed(&t, speed == B0 ? B38400 : speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return refused(errno);
    if (speed == B0) {
        termios2 t2{};
        // Reading the settings back keeps the frame format that tcsetattr has just applied; only
        // the speed is changed.
        if (::ioctl(fd, TCGETS2, &t2) != 0)
            return refused(errno);
        t2.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
        t2.c_cflag |= OtherBaud;
        t2.c_ispeed = t2.c_ospeed = static_cast<speed_t>(baud);
        if (::ioctl(fd, TCSETS2, &t2) != 0) {
            const int err = errno;
            // EINVAL is reported as an unusable rate with its number, other errors as refused
            // settings with the name of the error.
            if (err == EINVAL) {
                failure.SetLasting(uports::sreasonbaud, path, std::to_string(baud));
                return false;
            }
            return refused(err);
        }
    }
    return true;
}

// Errors after which reading again is pointless. For others, Execute pauses briefly and tries
// again.
bool IsDeviceGone(int err) { return err == EIO || err == ENXIO || err == ENODEV || err == EBADF; }
} // namespace

TComThread::TComThread(TComPort& port) : fPort(port) {}

TComThread::~TComThread() {
    // Execute polls and reads fFd, so the thread has to end before the descriptor is closed; the
    // number could otherwise be reused by another open.
    fThread.Stop();
    if (fFd >= 0) {
        // A device that stopped reading would hold the close until the line drained.
        ::tcflush(fFd, TCOFLUSH);
        ::close(fFd);
    }
}

bool TComThread::Open(TPortFailure& failure) {
    const std::string& path = fPort.PortName();
    // O_NONBLOCK keeps the open from waiting for a carrier and later writes from blocking the
    // thread. O_NOCTTY keeps the line from becoming the program's controlling terminal, and
    // O_CLOEXEC keeps it out of started programs.
    fFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fFd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            SetAccessFailure(failure, path);
        else
            failure.SetErrno(err, path);
        return false;
    }
    bool ok = true;
    if (!fThread.Valid()) {
        failure.SetErrno(errno, path);
        ok = false;
    } else if (!::isatty(fFd)) {
        failure.Set(uports::sreasonnotserial, path);
        ok = false;
    } else if (!Configure(fFd, path, fPort.Baud(), fPort.DataBits(), fPort.Parity(), fPort.StopBits(), failure)) {
        ok = false;
    }
    if (!ok) {
        ::close(fFd);
        // Marks the device as not open, so that Start does nothing and the destructor doesn't
        // close the descriptor a second time.
        fFd = -1;
    }
    return ok;
}

void TComThread::Start() {
    if (fFd >= 0)
        fThread.Start([this] { Execute(); });
}

void TComThread::Execute() {
    SK_TRACE("Thread started");
    fFramer.Reset(' ');
    std::unique_ptr<char[]> buf(new char[ReadBlock]);
    TDecodeRelay relay(fPort, fFramer);
    // The stop descriptor sits at index 1 so that a lost device can be left out by polling from
    // &fds[1] with a count of one. A hung-up descriptor would otherwise make poll return at once,
    // over and over.
    pollfd fds[3] = {{fFd, POLLIN, 0}, {fThread.StopFd(), POLLIN, 0}, {fPort.SendWakeFd(), POLLIN, 0}};
    while (!fThread.StopRequested()) {
        // Once the device is gone only the stop request is awaited.
        const bool lost = fLost.load(std::memory_order_relaxed);
        // POLLOUT is asked for only while commands wait, since an idle line is nearly always
        // writable and would keep the loop spinning.
        fds[0].events = POLLIN | (fPort.SendPending() ? POLLOUT : 0);
        if (::poll(lost ? &fds[1] : fds, lost ? 1 : 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // After a loss poll hasn't touched fds[0], so its revents are stale and must not be looked
        // at.
        if (fThread.StopRequested() || lost)
            continue;
        // The wake descriptor ends a poll that began without POLLOUT, so a command queued
        // meanwhile is tried right away.
        if ((fds[0].revents & POLLOUT) || fds[2].revents)
            fPort.WriteQueued([this](const char* data, std::size_t size) { return WriteToFd(fFd, data, size); });
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        int err = 0;
        const ssize_t n = ::read(fFd, buf.get(), ReadBlock);
        // Saved at once, as the calls below may overwrite errno.
        if (n < 0)
            err = errno;
        if (n > 0) {
            fPort.ShowChars(buf.get(), static_cast<std::size_t>(n));
            relay.Take(buf.get(), static_cast<std::size_t>(n), static_cast<std::size_t>(n) >= FullRead);
            // A device that writes a few bytes at a time would wake the reader per byte; a
            // short rest lets them gather, so a trickle costs little and adds at most 1 ms.
            if (static_cast<std::size_t>(n) < SmallRead)
                fThread.WaitForStop(TrickleRest);
            continue;
        }
        // Nothing has gone wrong here, so an open frame is kept for the bytes still to come.
        if (n < 0 && (err == EAGAIN || err == EINTR))
            continue;
        // An open frame is cut short by a failing read: decoding the part that arrived
        // would store a wrong value, so it is dropped.
        relay.Drain();
        // The relay works with the same framer, hence the drain before the reset.
        fFramer.Reset(' ');
        if ((n < 0 && IsDeviceGone(err)) || (n == 0 && (fds[0].revents & (POLLHUP | POLLERR)))) {
            SK_TRACE("ComPort: device lost");
            // The number is stored before the flag, so whoever sees Lost return true also finds
            // the matching LostErrno. A read of 0 bytes sets no errno, so EIO stands in.
            fLostErrno.store(n < 0 ? err : EIO, std::memory_order_release);
            fLost.store(true, std::memory_order_release);
            continue;
        }
        // Poll may report the same condition again immediately; the pause keeps a repeated failure
        // from using a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Commands queued just before the end still go out if the line takes them at once.
    if (!fLost.load(std::memory_order_relaxed) && fPort.SendPending())
        fPort.WriteQueued([this](const char* data, std::size_t size) { return WriteToFd(fFd, data, size); });
    SK_TRACE("Thread ended");
}

TComPort::TComPort() { CreateBox(); }

// The thread holds a reference to this port, so it must end while the port is still whole.
TComPort::~TComPort() { Disconnect(); }

void TComPort::EnumeratePorts(std::vector<std::string>& list) {
    list.clear();
    list.emplace_back("-");
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        list.push_back(info.systemLocation().toStdString());
    SK_TRACE("Available Ports:");
    for (std::size_t i = 1; i < list.size(); ++i)
        SK_TRACE("/", list[i], "/");
}

std::vector<TComPort::TDevice> TComPort::PresentDevices() {
    std::vector<TDevice> list;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        std::string text = info.description().toStdString();
        if (!info.manufacturer().isEmpty())
            text += (text.empty() ? "" : ", ") + info.manufacturer().toStdString();
        list.push_back({info.systemLocation().toStdString(), text, false});
    }
    // Pseudo-terminals are not serial hardware, so the system's list leaves them out; a device
    // simulator offers one. Numeric order, as the user counts them.
    std::vector<int> numbers;
    if (DIR* d = ::opendir("/dev/pts")) {
        while (const dirent* e = ::readdir(d)) {
            bool ok = false;
            // Names that aren't numbers, such as ".", ".." and "ptmx", fail the conversion and are
            // skipped.
            const int n = QByteArray(e->d_name).toInt(&ok);
            if (ok)
                numbers.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers)
        list.push_back({"/dev/pts/" + std::to_string(n), "Pseudo-Terminal", true});
    return list;
}

void TComPort::Connect() {
    if (Connected()) {
        SK_TRACE("ComPort: Verbindung ist bereits vorhanden");
        return;
    }
    // Each attempt gets a new object, so fLost and fLostErrno start clear.
    fThread = std::make_unique<TComThread>(*this);
    fFailure.Clear();
    const bool ok = fThread->Open(fFailure);
    SetConnected(ok);
    if (ok)
        SK_TRACE("ComPort: Verbindung erfolgreich");
    else
        SK_TRACE("ComPort: Verbindung konnte nicht hergestellt werden", fFailure.Detail);
    // The base class is called after a failed open too, with the connected state already set.
    TSKPort::Connect();
}

void TComPort::Disconnect() { CloseReader(fThread); }

// Reading begins here and not in Connect; bytes arriving in between wait in the kernel's buffer.
void TComPort::StartReceiving() {
    if (fThread && Connected())
        fThread->Start();
}

// Stricter than DeviceGone, which looks at the thread alone: here the terminal must exist and be
// connected as well.
bool TComPort::IsLost() const { return fThread && fThread->Lost() && Terminal && Terminal->IsConnected(); }

void TComPort::GetDescription(std::string& text) const { text = fPortName + " | " + std::to_string(fBaud); }

void TComPort::BuildFileSet() {
    auto b = NewPortSet<TComPort>();
    b.String("port", [](TComPort& p) { return p.PortName(); },
             [](TComPort& p, const std::string& v) { p.SetPortName(v); });
    b.Integer("baudrate", [](TComPort& p) { return p.Baud(); }, [](TComPort& p, int v) { p.SetBaud(v); });
    // The setters store values unchecked. A data bit count of 9 is refused by SetLineSettings when
    // the port is opened.
    b.Integer("databit", [](TComPort& p) { return p.DataBits(); }, [](TComPort& p, int v) { p.SetDataBits(v); });
    // One character; an empty text leaves the parity as it is.
    b.String("parity", [](TComPort& p) { return std::string(1, p.Parity()); },
             [](TComPort& p, const std::string& v) {
                 // Only the first character counts, and case matters: "EVEN" gives 'E', while 'e'
                 // is refused on opening.
                 if (!v.empty())
                     p.SetParity(v.front());
             });
    b.Integer("stopbit", [](TComPort& p) { return p.StopBits(); }, [](TComPort& p, int v) { p.SetStopBits(v); });
    PortFilterEntries(b);
    PortFormatEntries(b);
}

} // namespace skopra

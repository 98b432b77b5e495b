/*
 * Runs all interfaces together through PortList, which each port joins when constructed and leaves
 * when destroyed. ConnectAll opens them, StartAll starts their reading, and received blocks pass
 * through DecodeBlock or ScanPacket into the channel store. Repeated calls of KeepConnected and
 * ReportSendFailures then watch the connections: the first closes a lost port and retries it at
 * intervals, the second reports send failures from the counters and updates the lamps. Results
 * reach the user through each port's box and the static callbacks, and either may be absent.
 */
#include "uPorts.h"

#include "uTrace.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace skopra {

std::vector<TSKPort*> TSKPort::PortList;
bool TSKPort::AllConnected = false;
bool TSKPort::Testing = false;
TPortPageHooks* TSKPort::Page = nullptr;
TTerminalFeed* TSKPort::TermPage = nullptr;
std::function<void(const TSKPort& port)> TSKPort::OnConnectFailed;
std::function<void(const TSKPort& port)> TSKPort::OnLost;
std::function<void(const TSKPort& port)> TSKPort::OnReturned;

std::function<void(const TSKPort& port, unsigned count, const TPortFailure& reason)> TSKPort::OnSendFailed;

// The C library returns null for a number it does not know; the number itself is then shown, for
// example "errno 9999".
std::string ErrnoName(int err) {
    if (const char* name = ::strerrorname_np(err))
        return name;
    return "errno " + std::to_string(err);
}

// Gives 0 for a closed descriptor or a failed query. The storage type has room for an address of
// either family, and the port is converted from network byte order.
int SocketLocalPort(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return 0;
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
}

// Several error numbers share one reason text. A number without a case, 0 included, gets the
// general system reason together with its symbolic name, so that it can still be told apart.
void TPortFailure::SetErrno(int err, std::string detail) {
    const TResString* reason = nullptr;
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        reason = &uports::sreasonmissing;
        break;
    case EACCES:
    case EPERM:
        reason = &uports::sreasonaccess;
        break;
    case EADDRINUSE:
        reason = &uports::sreasoninuse;
        break;
    case EBUSY:
        reason = &uports::sreasonbusy;
        break;
    case EADDRNOTAVAIL:
        reason = &uports::sreasonaddress;
        break;
    case ENOTTY:
        reason = &uports::sreasonnotserial;
        break;
    case EIO:
    case EBADF:
        reason = &uports::sreasonio;
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        reason = &uports::sreasonunreachable;
        break;
    case ECONNREFUSED:
        reason = &uports::sreasonrefused;
        break;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        reason = &uports::sreasonclosed;
        break;
    case EMSGSIZE:
        reason = &uports::sreasontoolong;
        break;
    // Send also uses this number for commands dropped from a full queue.
    case EAGAIN:
        reason = &uports::sreasonfull;
        break;
    case ETIMEDOUT:
        reason = &uports::sreasontimeout;
        break;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
        reason = &uports::sreasonresources;
        break;
    case EINVAL:
    case EAFNOSUPPORT:
        reason = &uports::sreasoninvalid;
        break;
    default:
        break;
    }
    if (reason)
        Set(*reason, std::move(detail));
    else
        Set(uports::sreasonsystem, std::move(detail), ErrnoName(err));
}
TPortListHooks PortListHooks;

// Waits until ended() is true. Off the application's thread, or without an application, it simply
// sleeps between looks; on that thread a blocking wait would freeze the window, so a local event
// loop runs and a timer asks every 5 milliseconds.
void AwaitOnWindowThread(const std::function<bool()>& ended) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread()) {
        while (!ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return;
    }
    // The loop only looks at ended(), so what is awaited never touches the window's objects.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (ended())
            loop.quit();
    });
    look.start(5);
    // Clicks and keys wait until the end: the interfaces and the project stay as they are.
    if (!ended())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// The counter starts at 0, so the descriptor becomes readable only once Stop writes to it.
TReaderThread::TReaderThread() : fStopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TReaderThread::~TReaderThread() {
    Stop();
    if (fStopFd >= 0)
        ::close(fStopFd);
}

// A sleep that Stop can cut short. The poll does not consume the event, so after a stop later
// waits return at once as well. If the descriptor could not be made it is negative, which poll
// ignores, and the full time passes.
void TReaderThread::WaitForStop(std::chrono::milliseconds time) const {
    pollfd p{fStopFd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(time.count()));
}

// The flag is set before the descriptor wakes the thread, so a woken reader finds it already set.
// The join means that the thread has finished on return; a second call, as from the destructor,
// finds nothing left to join. It must not be called from the reader thread itself, which cannot
// join itself.
void TReaderThread::Stop() {
    fStop.store(true, std::memory_order_release);
    if (fStopFd >= 0) {
        // An eventfd takes exactly eight bytes for each write.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fStopFd, &one, sizeof one);
    }
    if (fThread.joinable())
        fThread.join();
}

TSKPort::TSKPort(TSendQueue::TKind kind) : fSendQueue(kind) { PortList.push_back(this); }

// Queues the text and does not wait for the device. Without a connection the text is discarded and
// not counted as a failure; what the queue had to drop is noted and told later by
// ReportSendFailures.
void TSKPort::Send(std::string_view text) {
    if (!Connected() || DeviceGone())
        return;
    if (const std::size_t dropped = fSendQueue.Push(text))
        NoteSendFailure(EAGAIN, static_cast<unsigned>(dropped));
}

TSKPort::~TSKPort() {
    // The port leaves the list before its box goes, so code that walks PortList while the box is
    // destroyed no longer meets it.
    std::erase(PortList, this);
    SK_TRACE("Remaining Ports:", std::to_string(PortList.size()));
    if (Page && PortBox)
        Page->DestroyBox(PortBox);
}

void TSKPort::CreateBox() {
    if (Page)
        PortBox = Page->CreateBox(this);
}

// Opens nothing itself: it judges the outcome by Connected() and fFailure and shows it. A failure
// without a reason gets the general one, so the lamp and OnConnectFailed have something to tell.
void TSKPort::Connect() {
    if (Connected())
        fFailure.Clear();
    else if (!fFailure)
        fFailure.Set(uports::sreasonother, {});
    fOpeningShown = Connected() && Opening();
    if (PortBox) {
        if (fOpeningShown)
            PortBox->ShowOpening();
        else
            PortBox->UpdateLamp(Connected(), fFailure);
    }
    if (!Connected() && OnConnectFailed)
        OnConnectFailed(*this);
    // During a test the window handles its events after each port, so a lamp can appear before the
    // next port is tried.
    if (Testing && Terminal && Terminal->Window)
        Terminal->Window->ProcessEvents();
}

// The caller holds Terminal->Lock, as DecodeBlock does around its whole block.
void TSKPort::DecodeFrame(const TFramer& framer) {
    bool delivered = false;
    Terminal->DecodeLocked(framer.Frame(), &fFilter, framer.Active(), delivered);
    if (TermPage && ShowInTerminal.load(std::memory_order_relaxed)) {
        std::string quoted;
        quoted.reserve(framer.Frame().size() + 2);
        quoted += '\'';
        quoted += framer.Frame();
        quoted += '\'';
        TermPage->AddCommand(quoted, delivered);
    }
}

// Reads one packet by itself: "#1F5;#2F6;" gives two frames, while a frame still open at the end
// is thrown away and cannot run on into the next packet. The terminal page gets the characters
// read and a "|" as the packet's end.
void TSKPort::ScanPacket(TFramer& framer, const char* data, std::size_t size) {
    if (Input.Lines()) {
        Input.Decode(*this, data, size, true);
        ShowChars(data, size);
        ShowChars("|", 1);
        return;
    }
    // No frame is open at the start of a packet, and a "#" at its start is active.
    framer.Reset(' ');
    std::size_t i = 0;
    while (i < size) {
        const bool wasOpen = framer.Open();
        if (framer.Put(data[i++]))
            DecodeFrame(framer);
        else if (wasOpen && !framer.Open())
            break; // 255 characters without ";": the rest of the packet is dropped
    }
    framer.Reset(' ');
    ShowChars(data, i);
    ShowChars("|", 1);
}

void TSKPort::DecodeBlock(TFramer& framer, const char* chars, std::size_t count, TLineFramer::TLineCut* lineCut) {
    std::lock_guard guard(Terminal->Lock);
    if (Input.Lines())
        Input.Decode(*this, chars, count, false, lineCut);
    else
        framer.PutBlock(chars, count, [&] { DecodeFrame(framer); });
}

// True means that the run may go on, not that each port is open: with waitForAbsent and one device
// absent it returns true while AllConnected stays false. A single lasting failure closes all ports
// again and gives false. An empty list counts as connected.
bool TSKPort::ConnectAll(bool waitForAbsent) {
    AllConnected = true;
    SK_TRACE("TSKPort.ConnectAll", "Ports:", std::to_string(PortList.size()));
    bool lasting = false;
    for (TSKPort* p : PortList) {
        p->Connect();
        if (!p->Connected()) {
            AllConnected = false;
            lasting = lasting || p->fFailure.Lasting;
        }
    }
    if (AllConnected)
        return true;
    // A device that is not there yet may come; a wrong setting does not mend itself.
    if (waitForAbsent && !lasting) {
        // One time for all, so the waiting ports fall due together.
        const auto now = std::chrono::steady_clock::now();
        for (TSKPort* p : PortList)
            if (!p->Connected()) {
                p->Disconnect();
                p->StartWaiting(now);
            }
        return true;
    }
    DisconnectAll();
    return false;
}

int TSKPort::WaitingCount() {
    // One still connecting waits for its device as well.
    return static_cast<int>(std::count_if(PortList.begin(), PortList.end(), [](const TSKPort* p) {
        return p->fWaiting || (p->Connected() && p->Opening());
    }));
}

void TSKPort::StartWaiting(std::chrono::steady_clock::time_point now) {
    fWaiting = true;
    fRetryAt = now + RetryInterval;
    if (PortBox)
        PortBox->ShowWaiting(fFailure);
}

void TSKPort::TakeLostReason() {
    // Where it happened is the interface itself; whoever shows the reason names it.
    if (const int err = LostErrno())
        fFailure.SetErrno(err);
    else
        fFailure.Set(uports::slost, {});
}

void TSKPort::TellGone() {
    // A connect that never reached the device failed; it was not lost.
    TPortFailure late;
    const bool failed = OpenFailedLate(late);
    if (failed)
        fFailure = std::move(late);
    else
        TakeLostReason();
    fOpeningShown = false;
    if (PortBox)
        PortBox->UpdateLamp(false, fFailure);
    // The chosen callback is tested first because calling an empty std::function throws.
    if (failed ? bool(OnConnectFailed) : bool(OnLost))
        (failed ? OnConnectFailed : OnLost)(*this);
}

void TSKPort::MarkLost() {
    for (TSKPort* p : PortList)
        if (p->IsLost())
            p->TellGone();
}

// Compares each port's failure counter with the count last told and reports the difference: 7 now
// and 4 told gives 3. A port skipped by the limit keeps its difference for a later pass.
void TSKPort::ReportSendFailures(bool limited, std::chrono::steady_clock::time_point now) {
    for (TSKPort* p : PortList) {
        // A device that stopped reading drops commands all the time: one line a second is news,
        // a line per pass of the loop would bury the console.
        if (limited && now - p->fToldAt < ReportInterval)
            continue;
        const unsigned count = p->fSendFailures.load(std::memory_order_acquire);
        if (count != p->fSendFailuresTold) {
            const unsigned told = count - p->fSendFailuresTold;
            p->fSendFailuresTold = count;
            p->fToldAt = now;
            TPortFailure reason;
            reason.SetErrno(p->fSendErrno.load(std::memory_order_relaxed));
            SK_TRACE("Send failures:", std::to_string(told));
            if (OnSendFailed)
                OnSendFailed(*p, told, reason);
        }
        // A connect that ended well takes its lamp away; one that failed is told by MarkLost
        // or KeepConnected.
        if (p->fOpeningShown && !p->Opening()) {
            p->fOpeningShown = false;
            if (p->PortBox && p->Connected() && !p->DeviceGone())
                p->PortBox->HideLamp();
        }
        const bool notReading = p->NotReading() && p->Connected();
        if (notReading != p->fNotReadingShown) {
            // Remembered even when the lamp is left alone, so the box is told about changes only
            // and not on each pass.
            p->fNotReadingShown = notReading;
            // A lost or waiting interface's lamp tells more than that; it stays.
            const bool lampTellsMore = !p->Connected() && (p->fWaiting || p->fFailure);
            if (p->PortBox && !lampTellsMore)
                p->PortBox->ShowNotReading(notReading);
        }
    }
}

// Takes away the lamps of waiting and opening ports only, so the result lamps of a test remain to
// be read.
void TSKPort::DisconnectAll() {
    SK_TRACE("TSKPort.DisconnectAll");
    for (TSKPort* p : PortList) {
        p->Disconnect();
        // No retry after the connection ends; the waiting lamp would tell otherwise.
        if (p->fWaiting || p->fOpeningShown) {
            p->fWaiting = false;
            p->fOpeningShown = false;
            if (p->PortBox)
                p->PortBox->HideLamp();
        }
    }
}

void TSKPort::StartAll() {
    for (TSKPort* p : PortList) {
        // The framers are cleared before reading starts; afterwards the reader may already be
        // filling them.
        p->Input.Reset();
        p->StartReceiving();
    }
}

bool TSKPort::AnyLost() {
    return std::any_of(PortList.begin(), PortList.end(),
                       [](const TSKPort* p) { return p->IsLost() || p->fWaiting; });
}

// Moves each port between two states. A connected port whose device is gone is told, closed and
// set waiting; a waiting one is reopened when its time has come, or earlier if Reopened() says so.
// A port that is neither connected nor waiting is left alone.
void TSKPort::KeepConnected(std::chrono::steady_clock::time_point now) {
    for (TSKPort* p : PortList) {
        if (!p->fWaiting) {
            if (!p->Connected() || !p->DeviceGone())
                continue;
            SK_TRACE("Port lost, waiting for it");
            // Its reader has ended its last frame unread; closing joins it before a new one.
            p->TellGone();
            // Closing follows TellGone, which first asks the port why the connection ended.
            p->Disconnect();
            p->StartWaiting(now);
            continue;
        }
        if (now < p->fRetryAt && !p->Reopened())
            continue;
        // Set before the attempt, so a failed one waits a full interval again.
        p->fRetryAt = now + RetryInterval;
        if (!p->Reopen()) {
            if (p->PortBox)
                p->PortBox->ShowWaiting(p->fFailure);
            continue;
        }
        SK_TRACE("Port returned");
        p->fWaiting = false;
        p->fFailure.Clear();
        if (p->PortBox)
            p->PortBox->UpdateLamp(true, p->fFailure);
        if (OnReturned)
            OnReturned(*p);
    }
}

// The channel filter of each port decides whether it gets the command. sent tells that at least
// one filter let it pass, not that a device received it, since Send drops text for a port without
// a connection.
void TSKPort::SendAll(int channel, std::string_view text, bool& sent) {
    SK_TRACE(" PortList.count:", std::to_string(PortList.size()), "Kanal:", std::to_string(channel));
    sent = false;
    for (TSKPort* p : PortList)
        if (p->fFilter.Passes(channel)) {
            if (p->Input.SendPlain())
                p->Send(PlainValueLine(text));
            else
                p->Send(text);
            sent = true;
        }
}

// The index counts from 1: 2 shows PortList[1], and 0 shows none.
void TSKPort::SetTerminalPort(int index) {
    for (std::size_t i = 0; i < PortList.size(); ++i)
        PortList[i]->ShowInTerminal.store(static_cast<int>(i) + 1 == index, std::memory_order_relaxed);
}

void TSKPort::HideLamps() {
    // A waiting interface keeps its lamp: it is the one sign of the loss on the interface page;
    // so does one whose device does not read.
    for (TSKPort* p : PortList)
        if (p->PortBox && !p->fWaiting && !p->fNotReadingShown && !p->fOpeningShown)
            p->PortBox->HideLamp();
}

// Opens and closes every port to show its lamp, and does nothing while a connection stands or is
// being made. Testing is set before the first ProcessEvents, so a click handled there cannot start
// a second test.
void TSKPort::TestAll() {
    if ((Terminal && (Terminal->IsConnected() || Terminal->IsConnecting())) || Testing)
        return;
    Testing = true;
    HideLamps();
    if (Terminal && Terminal->Window)
        Terminal->Window->ProcessEvents();
    ConnectAll();
    DisconnectAll();
    Testing = false;
}

void TSKPort::RemoveAll() {
    if (Page)
        Page->BeforeRemoveAll();
    while (!PortList.empty())
        delete PortList.back(); // the destructor takes it off the list
    if (Page)
        Page->Arrange();
}

} // namespace skopra

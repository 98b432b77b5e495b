#pragma once
// The interfaces (serial lines, UDP sockets, brokers) and their common list. Every configured
// interface is one TSKPort in PortList; the terminal reaches the list through PortListHooks.
//
// Threads: the class operations except SendAll run on the user-interface thread. SendAll runs
// on whatever thread sends (always under Terminal->Lock, so two SendAll never overlap); each
// interface's Send only queues the command (TSendQueue), and the interface's own thread writes
// it when the device takes data, so no sender ever waits on a device. PortList and the
// settings change only while no connection runs.

#include "uFramer.h"
#include "uSendQueue.h"
#include "uPortInput.h"
#include "uTerminal.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace skopra {

class TSKPort;

namespace uports {
inline constexpr TResString sconnectfailed{"uports.sconnectfailed", "Verbindung fehlgeschlagen"};
inline constexpr TResString sreasonmissing{"uports.sreasonmissing", "Gerät nicht vorhanden"};
inline constexpr TResString sreasonaccess{"uports.sreasonaccess", "Zugriff verweigert (fehlende Berechtigung)"};
inline constexpr TResString sreasonaccessgroup{
    "uports.sreasonaccessgroup",
    "Zugriff verweigert: das Gerät gehört der Gruppe „%1“. Abhilfe unter Debian: „sudo adduser %2 %1“, "
    "danach ab- und wieder anmelden"};
inline constexpr TResString sreasoninuse{"uports.sreasoninuse", "Adresse bereits belegt"};
inline constexpr TResString sreasonbusy{"uports.sreasonbusy", "Gerät wird bereits benutzt"};
inline constexpr TResString sreasonaddress{"uports.sreasonaddress", "Adresse auf diesem Rechner nicht vorhanden"};
inline constexpr TResString sreasonresolve{"uports.sreasonresolve", "Adresse ungültig"};
inline constexpr TResString sreasonport{"uports.sreasonport", "Port „%1“ ungültig: erlaubt sind 1 bis 65535"};
inline constexpr TResString sreasonnotserial{"uports.sreasonnotserial", "Kein serielles Gerät"};
inline constexpr TResString sreasonsettings{"uports.sreasonsettings", "Einstellungen vom Gerät abgelehnt"};
inline constexpr TResString sreasondatabits{"uports.sreasondatabits", "%1 Datenbits sind nicht möglich"};
inline constexpr TResString sreasonparity{"uports.sreasonparity", "Parität „%1“ ist nicht möglich"};
inline constexpr TResString sreasonbaud{"uports.sreasonbaud", "Baudrate %1 ist nicht möglich"};
inline constexpr TResString sreasonio{"uports.sreasonio", "Ein-/Ausgabefehler: Gerät getrennt oder ausgeschaltet"};
inline constexpr TResString sreasonunreachable{"uports.sreasonunreachable", "Netz oder Gegenstelle nicht erreichbar"};
inline constexpr TResString sreasonrefused{"uports.sreasonrefused", "Gegenstelle nimmt nichts an"};
inline constexpr TResString sreasonclosed{"uports.sreasonclosed", "Verbindung von der Gegenstelle beendet"};
inline constexpr TResString sreasontoolong{"uports.sreasontoolong", "Befehl zu lang für ein Datagramm"};
inline constexpr TResString sreasonfull{"uports.sreasonfull", "Gerät nimmt keine Daten mehr an"};
inline constexpr TResString sreasontimeout{"uports.sreasontimeout", "Zeitüberschreitung"};
inline constexpr TResString sreasonresources{"uports.sreasonresources", "Zu wenig Systemmittel (Dateien, Speicher)"};
inline constexpr TResString sreasoninvalid{"uports.sreasoninvalid", "Einstellung vom System nicht angenommen"};
inline constexpr TResString sreasonsystem{"uports.sreasonsystem", "Systemfehler %1"};
inline constexpr TResString sreasonother{"uports.sreasonother", "Öffnen fehlgeschlagen"};
inline constexpr TResString slost{"uports.slost", "Verbindung verloren"};
inline constexpr TResString sreturned{"uports.sreturned", "Verbindung wiederhergestellt"};
inline constexpr TResString swaiting{"uports.swaiting", "Wartet auf das Gerät, neuer Versuch jede Sekunde"};
inline constexpr TResString sopening{"uports.sopening", "Verbindung wird aufgebaut"};
inline constexpr TResString ssendfailed{"uports.ssendfailed", "%1 Befehle nicht gesendet"};
inline constexpr TResString snotreading{"uports.snotreading",
                                        "Gerät liest nicht: die ältesten Befehle werden verworfen"};
} // namespace uports

// Why an interface could not be opened or lost its device: a reason in the user's words, its
// values ("%1", "%2" in the reason) and where it happened (a device path, an address). None of
// these carry the system's own texts, which are English whatever the user reads.
struct TPortFailure {
    const TResString* Reason = nullptr; // none: no failure
    std::string Detail;
    std::string Arg1, Arg2;
    // A setting is wrong: trying again every second cannot help.
    bool Lasting = false;

    explicit operator bool() const { return Reason != nullptr; }
    void Clear() { *this = TPortFailure(); }
    void Set(const TResString& reason, std::string detail, std::string arg1 = {}, std::string arg2 = {}) {
        Reason = &reason;
        Detail = std::move(detail);
        Arg1 = std::move(arg1);
        Arg2 = std::move(arg2);
        Lasting = false;
    }
    // From an errno value of open, bind, connect, read or send.
    void SetErrno(int err, std::string detail = {});
    // A value the user set is not possible.
    void SetLasting(const TResString& reason, std::string detail, std::string arg1 = {}) {
        Set(reason, std::move(detail), std::move(arg1));
        Lasting = true;
    }
};

// The errno constant's name ("EPROTO"): the same in every language.
std::string ErrnoName(int err);

// The local port a socket is bound to; 0 if it has none (or is no socket).
int SocketLocalPort(int fd);

// Waits until ended() answers true, for an outcome the user asked for (a connection test). On
// the user-interface thread its events are handled meanwhile, except the user's input, so the
// window keeps drawing and its timers keep running.
void AwaitOnWindowThread(const std::function<bool()>& ended);

// The interface's box on the interface page: its status lamp.
class TPortBoxHooks {
public:
    virtual ~TPortBoxHooks() = default;
    // failure: why the interface did not open (shown with a red lamp).
    virtual void UpdateLamp(bool connected, const TPortFailure& failure) = 0;
    virtual void HideLamp() = 0;
    // The interface waits for its device and is tried again every second; failure: why it
    // did not open at the last try.
    virtual void ShowWaiting(const TPortFailure& failure) = 0;
    // The device of the open interface takes no data, so commands are being dropped (on), or
    // it reads again (off).
    virtual void ShowNotReading(bool on) { (void)on; }
    // The interface is open and reaches its device in its own thread meanwhile.
    virtual void ShowOpening() {}
};

// The interface page as the interfaces see it: it makes and frees their boxes.
class TPortPageHooks {
public:
    virtual ~TPortPageHooks() = default;
    // The box of the port's registered kind (uPortKinds.h); none for a kind not registered.
    virtual TPortBoxHooks* CreateBox(TSKPort* port) = 0;
    virtual void DestroyBox(TPortBoxHooks* box) = 0;
    // Before every interface is removed: hide the settings and drop the selection.
    virtual void BeforeRemoveAll() = 0;
    virtual void Arrange() = 0;
};

// The terminal page's producer side; called on reader threads, only for the interface whose
// ShowInTerminal is set. Implementations only push into their buffers.
class TTerminalFeed {
public:
    virtual ~TTerminalFeed() = default;
    virtual void AddChars(const char* chars, std::size_t count) = 0;
    virtual void AddCommand(const std::string& text, bool delivered) = 0;
};

// The life of a reader thread: started once, asked to stop through an event descriptor that
// its poll watches, so it may block in poll without a time-out and still stop at once.
class TReaderThread {
public:
    TReaderThread();
    ~TReaderThread(); // stops and joins
    TReaderThread(const TReaderThread&) = delete;
    TReaderThread& operator=(const TReaderThread&) = delete;

    bool Valid() const { return fStopFd >= 0; }
    template <class F> void Start(F&& body) {
        if (!fThread.joinable())
            fThread = std::thread(std::forward<F>(body));
    }
    void Stop(); // request and wait for the end
    bool StopRequested() const { return fStop.load(std::memory_order_acquire); }
    int StopFd() const { return fStopFd; }
    // Rests up to the given time; a stop request ends the rest at once.
    void WaitForStop(std::chrono::milliseconds time) const;

private:
    std::atomic<bool> fStop{false};
    int fStopFd = -1;
    std::thread fThread;
};

class TSKPort {
public:
    // kind: how the device takes commands (a byte stream or one datagram each).
    explicit TSKPort(TSendQueue::TKind kind = TSendQueue::TKind::Stream);
    virtual ~TSKPort();
    TSKPort(const TSKPort&) = delete;
    TSKPort& operator=(const TSKPort&) = delete;

    // Opens the interface; the subclass then calls the base part (the lamp).
    virtual void Connect();
    virtual void Disconnect() = 0;
    virtual void StartReceiving() = 0;
    virtual bool IsLost() const { return false; }
    // The device or socket failed for good while open (reported whatever the terminal does).
    virtual bool DeviceGone() const { return false; }
    // The error that ended the device, if the system gave one.
    virtual int LostErrno() const { return 0; }
    // An interface that reaches its device over a network connects in its own thread: Connect
    // returns at once with the interface open (commands wait in its queue), and the connected
    // loop takes the outcome. Opening: that connect goes on.
    virtual bool Opening() const { return false; }
    // The device is gone because that connect failed; why, in failure.
    virtual bool OpenFailedLate(TPortFailure& failure) const {
        (void)failure;
        return false;
    }
    // A reconnection begun by Reopen has reached the device: the next Reopen takes it, without
    // waiting for the next retry.
    virtual bool Reopened() const { return false; }
    // Queues the command for the interface's thread; never waits on the device. Ignored while
    // the interface is closed or its device is gone.
    virtual void Send(std::string_view text);
    virtual void GetDescription(std::string& text) const { text.clear(); }
    // The project-file set of the class, which also names its kind (uPortKinds.h).
    virtual const char* FileSetName() const = 0;

    bool Connected() const { return fConnected.load(std::memory_order_acquire); }
    // Why the last Connect failed; cleared by a successful one.
    const TPortFailure& Failure() const { return fFailure; }
    // Lost while connected with automatic reconnection on: closed, tried again every second.
    bool Waiting() const { return fWaiting; }

    TPortBoxHooks* PortBox = nullptr;
    std::atomic<bool> ShowInTerminal{false};
    // Commands or lines in, commands or plain values out.
    TPortInput Input;

    // Read by the reader thread's decode; changed only while disconnected.
    const TChannelFilter& Filter() const { return fFilter; }
    bool FilterActive() const { return fFilter.FilterActive; }
    int FilterLow() const { return fFilter.FilterLow; }
    int FilterHigh() const { return fFilter.FilterHigh; }
    void SetFilterActive(bool on) { fFilter.FilterActive = on; }
    void SetFilterLow(int low) { fFilter.FilterLow = low; }
    void SetFilterHigh(int high) { fFilter.FilterHigh = high; }
    void SetFilterBounds(int low, int high) {
        fFilter.FilterLow = low;
        fFilter.FilterHigh = high;
    }

    // Class-wide state and operations.
    static std::vector<TSKPort*> PortList; // creation order; entries owned by the list
    static bool AllConnected;
    static bool Testing;
    static TPortPageHooks* Page;
    static TTerminalFeed* TermPage;
    // Told of every interface that fails to open (a connect or a connection test).
    static std::function<void(const TSKPort& port)> OnConnectFailed;
    // Told when a connected interface is lost and when it returns (automatic reconnection).
    static std::function<void(const TSKPort& port)> OnLost, OnReturned;
    // Told, on the user-interface thread, of commands an interface could not send since the
    // last report, with the reason of the last one.
    static std::function<void(const TSKPort& port, unsigned count, const TPortFailure& reason)> OnSendFailed;
    static constexpr std::chrono::milliseconds RetryInterval{1000};
    // Send failures of one interface are told at most this often while connected.
    static constexpr std::chrono::milliseconds ReportInterval{1000};

    // waitForAbsent (automatic reconnection): an interface that does not open waits and is
    // retried while the others run, unless one of them has a wrong setting.
    static bool ConnectAll(bool waitForAbsent = false);
    static int WaitingCount();
    // The lost interfaces take why they were lost as their failure and are told of.
    static void MarkLost();
    // limited: once per ReportInterval per interface (the connected loop); otherwise all that
    // is new (the connection ends). Also shows or hides each lamp's "not reading" and
    // "connecting".
    static void ReportSendFailures(bool limited = false,
                                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    static void DisconnectAll();
    static void StartAll();
    // A lost interface, or one still waiting to return.
    static bool AnyLost();
    // With automatic reconnection, once per pass of the connected loop: closes the interfaces
    // whose device is gone and opens the waiting ones again when their retry is due.
    static void KeepConnected(std::chrono::steady_clock::time_point now);
    static void SendAll(int channel, std::string_view text, bool& sent);
    static void SetTerminalPort(int index); // from 1; 0 shows none
    static void HideLamps();
    static void TestAll();
    static void RemoveAll();

    // Sender side, any thread: commands did not go out.
    void NoteSendFailure(int err, unsigned count = 1) {
        fSendErrno.store(err, std::memory_order_relaxed);
        fSendFailures.fetch_add(count, std::memory_order_release);
    }
    unsigned SendFailures() const { return fSendFailures.load(std::memory_order_acquire); }
    // Commands were dropped because the device (one of them, for a server) took nothing since.
    virtual bool NotReading() const { return fSendQueue.NotReading(); }
    const TSendQueue& SendQueue() const { return fSendQueue; }

    // Reader-thread side: hands a received block to the terminal page if shown there.
    void ShowChars(const char* chars, std::size_t count) {
        if (TermPage && ShowInTerminal.load(std::memory_order_relaxed))
            TermPage->AddChars(chars, count);
    }
    // Decodes a completed frame and lists it on the terminal page if shown there. The caller
    // holds Terminal->Lock.
    void DecodeFrame(const TFramer& framer);
    // Frames one received packet (a datagram, a broker message) on its own: no frame is open at
    // its start, a "#" at its start is active, and a frame still open at its end is dropped. The
    // caller holds Terminal->Lock.
    void ScanPacket(TFramer& framer, const char* data, std::size_t size);
    // Frames a received block and decodes its frames, taking Terminal->Lock once for all.
    // lineCut: the stream's own place in a line when the interface reads lines from several
    // streams (none: its one stream).
    void DecodeBlock(TFramer& framer, const char* chars, std::size_t count,
                     TLineFramer::TLineCut* lineCut = nullptr);

protected:
    void SetConnected(bool on) { fConnected.store(on, std::memory_order_release); }
    TPortFailure fFailure;

    // The interface's thread: the descriptor that tells of newly queued commands, whether to
    // watch the device for POLLOUT, and writing what the device takes now (see uSendQueue.h).
    int SendWakeFd() const { return fSendQueue.WakeFd(); }
    bool SendPending() const { return fSendQueue.WantsWrite(); }
    template <class Write> int WriteQueued(Write&& writeNow) {
        return fSendQueue.Serve(writeNow, [this](int err) { NoteSendFailure(err); });
    }

    // Opens the interface again while the others run; false (with the reason in fFailure) if it
    // does not open yet. Reader threads of other interfaces may be sending here meanwhile.
    virtual bool Reopen() = 0;

    // Reopen for a reader thread: the new device is opened aside and put in place under
    // Terminal->Lock, where every sender works, so no sender sees it half set up.
    template <class Thread, class Port> bool ReopenReader(std::unique_ptr<Thread>& thread, Port& port) {
        auto fresh = std::make_unique<Thread>(port);
        TPortFailure failure;
        if (!fresh->Open(failure)) {
            fFailure = std::move(failure);
            return false;
        }
        PutReaderInPlace(thread, std::move(fresh));
        return true;
    }

    // A reader opened aside goes in place under Terminal->Lock, where every sender works, so no
    // sender sees the connection half set up; then it starts.
    template <class Thread> void PutReaderInPlace(std::unique_ptr<Thread>& thread, std::unique_ptr<Thread> fresh) {
        {
            std::unique_lock<std::recursive_mutex> guard;
            if (Terminal)
                guard = std::unique_lock(Terminal->Lock);
            thread = std::move(fresh);
            SetConnected(true);
        }
        fFailure.Clear();
        thread->Start();
    }

    // Closes the device of a reader thread. The reader ends first (it may wait for Lock in a
    // decode); then, under Lock, no other interface's reader can be sending here while the
    // device is closed.
    template <class Thread> void CloseReader(std::unique_ptr<Thread>& thread) {
        if (thread) {
            thread->StopReading();
            std::unique_lock<std::recursive_mutex> guard;
            if (Terminal)
                guard = std::unique_lock(Terminal->Lock);
            SetConnected(false);
            thread.reset();
        }
        SetConnected(false);
        fSendQueue.Clear();
    }
    // Called at the end of the subclass constructors, once FileSetName tells the kind.
    void CreateBox();

private:
    void TakeLostReason();
    // Why the device is gone, and tells of it: a connect that failed late, or a loss.
    void TellGone();
    void StartWaiting(std::chrono::steady_clock::time_point now);

    std::atomic<bool> fConnected{false};
    TChannelFilter fFilter;
    std::atomic<unsigned> fSendFailures{0};
    std::atomic<int> fSendErrno{0};
    TSendQueue fSendQueue;
    // User-interface thread: what was told, and when.
    unsigned fSendFailuresTold = 0;
    std::chrono::steady_clock::time_point fToldAt;
    bool fNotReadingShown = false;
    bool fOpeningShown = false;
    // User-interface thread only.
    bool fWaiting = false;
    std::chrono::steady_clock::time_point fRetryAt;
};

// Installed as Terminal->Ports: the terminal's view of the interface list.
class TPortListHooks : public TPortHooks {
public:
    bool ConnectAll() override { return TSKPort::ConnectAll(AutoReconnectOption); }
    bool NoneSetUp() override { return TSKPort::PortList.empty(); }
    bool Testing() override { return TSKPort::Testing; }
    int WaitingCount() override { return TSKPort::WaitingCount(); }
    void MarkLost() override { TSKPort::MarkLost(); }
    void ReportSendFailures(bool limited) override { TSKPort::ReportSendFailures(limited); }
    void DisconnectAll() override { TSKPort::DisconnectAll(); }
    void StartAll() override { TSKPort::StartAll(); }
    bool AnyLost() override { return TSKPort::AnyLost(); }
    void KeepConnected() override { TSKPort::KeepConnected(std::chrono::steady_clock::now()); }
    void HideLamps() override { TSKPort::HideLamps(); }
    void SendAll(int channel, std::string_view text, bool& sent) override {
        TSKPort::SendAll(channel, text, sent);
    }
};
extern TPortListHooks PortListHooks;

} // namespace skopra

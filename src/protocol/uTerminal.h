#pragma once
// The channel store of 1000 channels, the decoder that routes framed commands to it, and the
// connection cycle. There is one TTerminal in the program (Terminal).
//
// Threads: Decode runs on every interface's reader thread and on the user-interface thread,
// always under Lock. Connect, Disconnect, RefreshAll and the connected loop run on the
// user-interface thread. The collaborators above this layer (interfaces, pages, instruments,
// main window) are reached through the narrow hooks below.

#include "uConvert.h"
#include "uLineFramer.h"
#include "uLists.h"

#include <array>
#include <cstddef>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class QTimer;

namespace skopra {

constexpr int ChannelCount = 1000;
constexpr int FirstFilteredChannel = 50;

// An instrument as the channel store sees it.
class TChannelClient {
public:
    virtual ~TChannelClient() = default;
    virtual void Calculate() = 0;   // a number arrived on a channel its formula reads
    virtual void DeliverText() = 0; // a text arrived on such a channel

    // Calculates clients[0] (this one) and the clients after it that share its RunKind, in
    // order, and returns how many it did. A channel may have a hundred instruments listening:
    // one kind calculates them in one go, without a virtual call for each.
    virtual std::size_t CalculateRun(TChannelClient* const* clients, std::size_t count) {
        (void)clients;
        (void)count;
        Calculate();
        return 1;
    }

    const void* RunKind() const { return fRunKind; }

protected:
    const void* fRunKind = nullptr; // set by a kind that overrides CalculateRun
};

// An instrument that the refresh timer redraws once a new value is pending.
class TRefreshable {
public:
    virtual ~TRefreshable() = default;
    virtual bool Pending() const = 0;
    virtual void Refresh() = 0;
};

struct TKanal {
    double Value = 0;
    std::string Text;
    TPtrList<TChannelClient> Listeners;
    TPtrList<TChannelClient> Senders;
};

// Channel filter of one interface; channels below 50 always pass.
struct TChannelFilter {
    bool FilterActive = false;
    int FilterLow = 50;
    int FilterHigh = 999;
    bool Passes(int channel) const {
        return channel < FirstFilteredChannel || !FilterActive ||
               (channel >= FilterLow && channel <= FilterHigh);
    }
};

// A translatable text: its key and its German base text.
struct TResString {
    const char* Key;
    const char* Text;
};
namespace uterminal {
inline constexpr TResString sterconnecting{"uterminal.sterconnecting", "Verbinden..."};
inline constexpr TResString sterconnec{"uterminal.sterconnec", "Verbunden"};
inline constexpr TResString sterdiscon{"uterminal.sterdiscon", "Getrennt"};
inline constexpr TResString sternoport{"uterminal.sternoport", "Keine Schnittstelle eingerichtet"};
inline constexpr TResString sterlost{"uterminal.sterlost", "Verbindung verloren"};
inline constexpr TResString sterwaiting{"uterminal.sterwaiting", "Wartet auf Gerät"};
} // namespace uterminal

constexpr TColor clYellow = 0x00FFFF, clLime = 0x00FF00, clRed = 0x0000FF, clSilver = 0xC0C0C0, clWhite = 0xFFFFFF,
                 clBlack = 0x000000, clOrange = 0x00A5FF;

// The list of interfaces.
class TPortHooks {
public:
    virtual ~TPortHooks() = default;
    // With automatic reconnection on, the interfaces that do not open yet wait and are retried
    // while the others run; true then unless a setting is wrong.
    virtual bool ConnectAll() = 0;
    // No interface is set up: there is nothing to connect to.
    virtual bool NoneSetUp() { return false; }
    // A connection test runs: it opens and closes the interfaces itself.
    virtual bool Testing() { return false; }
    virtual void DisconnectAll() = 0;
    virtual void StartAll() = 0;
    virtual bool AnyLost() = 0;
    // Automatic reconnection: closes lost interfaces and retries them while the others run.
    virtual void KeepConnected() {}
    // How many interfaces wait for their device while the others run.
    virtual int WaitingCount() { return 0; }
    // The lost interfaces keep why they were lost; called before the connection ends for them.
    virtual void MarkLost() {}
    // Tells of the commands that could not be sent: limited, at most once a second per
    // interface (each pass of the connected loop); otherwise all at once (the connection ends).
    virtual void ReportSendFailures(bool limited) { (void)limited; }
    virtual void HideLamps() = 0;
    virtual void SendAll(int channel, std::string_view text, bool& sent) = 0;
};

// The terminal and console pages.
class TPageHooks {
public:
    virtual ~TPageHooks() = default;
    virtual void ConnectionStarts() = 0;
    virtual void ConnectionFailed() = 0;
    virtual void ConnectionEnded() = 0;
    virtual void TakeOver() = 0; // loop steps 2 and 3: the active pages take over new data
    // Channel 0; called from Decode (reader threads). Accepted when the console page is
    // active or recording.
    virtual void AddCommand(std::string_view text, bool& accepted) = 0;
};

// The instruments as a whole.
class TInstrumentHooks {
public:
    virtual ~TInstrumentHooks() = default;
    virtual void HideCompileStateAll() = 0;
    virtual void ConnectNotifyAll() = 0;
    virtual void DisconnectNotifyAll() = 0;
};

// The main window's status lamp, alive panel and page switch.
class TWindowHooks {
public:
    virtual ~TWindowHooks() = default;
    virtual void ShowConnectStatus(TColor lamp, const TResString& caption) = 0;
    virtual void ShowAlive(bool visible) = 0;
    virtual void SetAliveColor(TColor color) = 0;
    virtual void ProcessEvents() = 0;
    virtual void ShowInterfacePage() = 0;
};

enum TDecodeResult : int {
    drAccepted = 0,
    drNoFrame = 1,
    drBadChannel = 2,
    drFiltered = 3,
    drBadNumber = 4,
};

class TTerminal {
public:
    TTerminal();
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    std::array<TKanal, ChannelCount> Kanal;
    std::recursive_mutex Lock;
    TPtrList<TRefreshable> RefreshList;

    TPortHooks* Ports = nullptr;
    TPageHooks* Pages = nullptr;
    TInstrumentHooks* Instruments = nullptr;
    TWindowHooks* Window = nullptr;

    // filter: the receiving interface's filter, or none for the simulated input.
    int Decode(std::string_view command, const TChannelFilter* filter, bool active, bool& delivered);
    // The same for a caller that holds Lock already, as a reader decoding a whole block does.
    int DecodeLocked(std::string_view command, const TChannelFilter* filter, bool active, bool& delivered);
    // A value a line framer read, stored as an active command's would be: through the filter,
    // then to the listeners. Channels outside 1..999 are refused. The caller holds Lock.
    int StoreNumberLocked(int channel, double number, const TChannelFilter* filter, bool& delivered);
    int StoreTextLocked(int channel, std::string_view text, const TChannelFilter* filter, bool& delivered);

    void AddListener(int channel, TChannelClient* client);
    void AddSender(int channel, TChannelClient* client);
    void ClearAllListeners();
    void ClearAllSenders();
    void CalculateInLock(TChannelClient* client);

    void Connect();
    void Disconnect();
    void RefreshAll();
    // One pass of the connected loop (pending events are processed by the event loop itself).
    void LoopStep();
    bool IsConnected() const { return fConnected.load(std::memory_order_acquire); }
    bool IsConnecting() const { return fConnecting; }
    bool AliveState() const { return fAlive; }
    QTimer* RefreshTimer() const { return fRefreshTimer.get(); }

    // Hand the command to every interface whose filter passes the channel; each only queues it
    // for its own thread, so neither waits on a device (the lock is held for the queueing).
    void Send(int channel, std::string_view text, bool& sent);
    void SendInLock(int channel, std::string_view text, bool& sent);

private:
    void StoreNumber(int channel, double number, bool active, bool& delivered);
    void StoreText(int channel, std::string_view text, bool active, bool& delivered);
    void ShowDisconnected();
    void ShowConnected();

    std::atomic<bool> fConnected{false};
    // Connect is running: it lets pending events through, and a second click must not start
    // another one inside it.
    bool fConnecting = false;
    // Disconnect was asked for while connecting (a click or a page change let through then).
    bool fCancelConnect = false;
    int fWaitingShown = 0;
    bool fAlive = false;
    std::unique_ptr<QTimer> fRefreshTimer;
    std::unique_ptr<QTimer> fLoopTimer;
};

extern TTerminal* Terminal;

// Hands what a line framer reads to the channel store, through a receiving interface's filter
// (none: nothing filtered). The framer is fed under Terminal.Lock.
class TStoreSink : public TValueSink {
public:
    TStoreSink(TTerminal& terminal, const TChannelFilter* filter) : fTerminal(terminal), fFilter(filter) {}
    void Number(int channel, double value) override {
        bool delivered;
        fTerminal.StoreNumberLocked(channel, value, fFilter, delivered);
    }
    void Text(int channel, std::string_view text) override {
        bool delivered;
        fTerminal.StoreTextLocked(channel, text, fFilter, delivered);
    }

private:
    TTerminal& fTerminal;
    const TChannelFilter* fFilter;
};

// The general setting "Automatisch wiederverbinden": a lost interface is closed and tried again
// while the others keep running, instead of ending the connection. Off at start; read and
// written on the user-interface thread.
inline bool AutoReconnectOption = false;

// "#" + channel without leading zeros + kind + value + ";", nothing else.
std::string BuildCommand(int channel, char kind, std::string_view value);
std::string BuildNumberCommand(int channel, double value);

} // namespace skopra

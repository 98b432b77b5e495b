/*
 * Takes framed commands apart, stores their values by channel, calls the channel's listeners, and
 * runs the connection cycle. DecodeLocked and the two Locked store methods meet in StoreNumber and
 * StoreText, which expect Lock to be held. Connect opens the interfaces and starts two timers;
 * LoopStep then watches the connection and RefreshAll redraws, until Disconnect stops both timers.
 * The state they share is fConnected, which SendInLock also asks before it sends. The hook
 * pointers may be null and are tested before use.
 */
#include "uTerminal.h"

#include "uTrace.h"

#include <QTimer>

#include <charconv>

namespace skopra {

TTerminal* Terminal = nullptr;

namespace {
constexpr int RefreshInterval = 400;
constexpr int LoopInterval = 10;

} // namespace

TTerminal::TTerminal()
    : fRefreshTimer(std::make_unique<QTimer>()), fLoopTimer(std::make_unique<QTimer>()) {
    fRefreshTimer->setInterval(RefreshInterval);
    fRefreshTimer->callOnTimeout([this] { RefreshAll(); });
    fLoopTimer->setInterval(LoopInterval);
    fLoopTimer->callOnTimeout([this] { LoopStep(); });
}

// Defined here because the header only declares QTimer, and unique_ptr needs the full type to
// delete it.
TTerminal::~TTerminal() = default;

int TTerminal::Decode(std::string_view cmd, const TChannelFilter* filter, bool active, bool& delivered) {
    std::lock_guard guard(Lock);
    return DecodeLocked(cmd, filter, active, delivered);
}

// code is set ahead to the result that holds if the next check fails, and the lambda lets every
// early return still reach the trace. "#12F3.5;" has its kind at index 3, which gives channel 12
// and the value "3.5".
int TTerminal::DecodeLocked(std::string_view cmd, const TChannelFilter* filter, bool active, bool& delivered) {
    SK_TRACE("Decoder:Instruction=", cmd);
    delivered = false;
    int code = drNoFrame;
    [&] {
        if (cmd.size() < 2 || cmd.front() != '#' || cmd.back() != ';')
            return;
        code = drBadChannel;
        std::size_t kindPos = 0;
        // A kind letter at index 2 to 4 leaves one to three digits, so the channel stays within 0
        // to 999 and can index Kanal without a further check.
        for (std::size_t p = 2; p <= 4 && p < cmd.size(); ++p)
            if (cmd[p] == 'F' || cmd[p] == 'S') {
                kindPos = p;
                break;
            }
        if (kindPos == 0)
            return;
        // Only digits make a channel: a minus sign would give a negative one, which is refused.
        int channel = 0;
        for (std::size_t p = 1; p < kindPos; ++p) {
            // A character below "0" wraps to a huge unsigned value, so one comparison catches both
            // sides.
            const unsigned d = unsigned(cmd[p] - '0');
            if (d > 9)
                return;
            channel = channel * 10 + int(d);
        }
        if (filter && !filter->Passes(channel)) {
            code = drFiltered;
            return;
        }
        const std::string_view value = cmd.substr(kindPos + 1, cmd.size() - kindPos - 2);
        // Channel 0 is not stored: "#0Shello;" goes to the pages as "Shello".
        if (channel == 0) {
            if (Pages)
                Pages->AddCommand(cmd.substr(kindPos, cmd.size() - kindPos - 1), delivered);
            code = drAccepted;
            return;
        }
        if (cmd[kindPos] == 'F') {
            bool ok;
            const double number = StrToFloatOk(value, ok);
            if (!ok) {
                code = drBadNumber;
                return;
            }
            StoreNumber(channel, number, active, delivered);
        } else {
            StoreText(channel, value, active, delivered);
        }
        code = drAccepted;
    }();
    SK_TRACE("ExitDecoder:Err:", std::to_string(code));
    return code;
}

void TTerminal::StoreNumber(int channel, double number, bool active, bool& delivered) {
    TKanal& k = Kanal[channel];
    k.Value = number;
    SK_TRACE("Kanal=", std::to_string(channel), " Wert=", FloatToStr(number));
    if (!active)
        return;
    SK_TRACE("IsActive!");
    // Each call reports how many listeners it dealt with: a run of three followed by two single
    // ones moves i from 0 to 3, 4 and 5. A CalculateRun that returned 0 would never let the loop
    // end, and the list must not change meanwhile.
    const std::size_t n = k.Listeners.size();
    for (std::size_t i = 0; i < n;)
        i += k.Listeners[i]->CalculateRun(k.Listeners.data() + i, n - i);
    delivered = n != 0;
}

void TTerminal::StoreText(int channel, std::string_view text, bool active, bool& delivered) {
    TKanal& k = Kanal[channel];
    // Stored before the listeners are called, since DeliverText carries no value of its own.
    k.Text.assign(text);
    if (!active)
        return;
    for (TChannelClient* c : k.Listeners)
        c->DeliverText();
    delivered = !k.Listeners.empty();
}

// The range test protects the index into Kanal, as channel is a plain number here. Channel 0 is
// refused, unlike in DecodeLocked.
int TTerminal::StoreNumberLocked(int channel, double number, const TChannelFilter* filter, bool& delivered) {
    delivered = false;
    if (channel < 1 || channel >= ChannelCount)
        return drBadChannel;
    if (filter && !filter->Passes(channel))
        return drFiltered;
    StoreNumber(channel, number, true, delivered);
    return drAccepted;
}

int TTerminal::StoreTextLocked(int channel, std::string_view text, const TChannelFilter* filter, bool& delivered) {
    delivered = false;
    if (channel < 1 || channel >= ChannelCount)
        return drBadChannel;
    if (filter && !filter->Passes(channel))
        return drFiltered;
    StoreText(channel, text, true, delivered);
    return drAccepted;
}

namespace {
// Keeps the order of arrival; a client entered twice would be calculated twice for each value.
void AddOnce(TPtrList<TChannelClient>& list, TChannelClient* client) {
    for (TChannelClient* c : list)
        if (c == client)
            return;
    list.push_back(client);
}
} // namespace

void TTerminal::AddListener(int channel, TChannelClient* client) { AddOnce(Kanal[channel].Listeners, client); }
void TTerminal::AddSender(int channel, TChannelClient* client) { AddOnce(Kanal[channel].Senders, client); }

void TTerminal::ClearAllListeners() {
    for (TKanal& k : Kanal)
        k.Listeners.clear();
}

void TTerminal::ClearAllSenders() {
    for (TKanal& k : Kanal)
        k.Senders.clear();
}

void TTerminal::CalculateInLock(TChannelClient* client) {
    std::lock_guard guard(Lock);
    client->Calculate();
}

void TTerminal::Connect() {
    SK_TRACE("Terminal.Connect");
    if (IsConnected() || fConnecting || (Ports && Ports->Testing()))
        return;
    // Connecting to nothing is not a connection; say why and show where interfaces are made.
    if (Ports && Ports->NoneSetUp()) {
        if (Window) {
            Window->ShowConnectStatus(clRed, uterminal::sternoport);
            Window->ShowInterfacePage();
        }
        return;
    }
    fConnecting = true;
    fCancelConnect = false;
    // Resets fConnecting on each way out, so that a failed or cancelled attempt does not block the
    // next one.
    struct TDone {
        bool& flag;
        ~TDone() { flag = false; }
    } done{fConnecting};
    if (Instruments)
        Instruments->HideCompileStateAll();
    if (Window) {
        Window->ShowConnectStatus(clYellow, uterminal::sterconnecting);
        Window->ProcessEvents();
    }
    const bool all = Ports ? Ports->ConnectAll() : true;
    // Disconnect could only leave its wish in fCancelConnect, as fConnected was still false; the
    // interfaces opened meanwhile are closed here.
    if (all && fCancelConnect && Ports)
        Ports->DisconnectAll();
    if (!all || fCancelConnect) {
        if (Pages)
            Pages->ConnectionFailed();
        fRefreshTimer->stop();
        if (Instruments)
            Instruments->DisconnectNotifyAll();
        ShowDisconnected();
        if (Window && !fCancelConnect)
            Window->ShowInterfacePage();
        return;
    }
    // Set before StartAll, because SendInLock drops what is sent while this is false.
    fConnected.store(true, std::memory_order_release);
    if (Ports)
        Ports->HideLamps();
    if (Pages)
        Pages->ConnectionStarts();
    if (Ports)
        Ports->StartAll();
    fRefreshTimer->start();
    if (Instruments)
        Instruments->ConnectNotifyAll();
    ShowConnected();
    if (Window)
        Window->ShowAlive(true);
    // The connected loop runs from a 10 ms timer of the user-interface thread rather than
    // in a nested event loop, so Connect returns here while the connection runs on.
    fLoopTimer->start();
}

void TTerminal::ShowConnected() {
    fWaitingShown = Ports ? Ports->WaitingCount() : 0;
    if (Window) {
        if (fWaitingShown > 0)
            Window->ShowConnectStatus(clOrange, uterminal::sterwaiting);
        else
            Window->ShowConnectStatus(clLime, uterminal::sterconnec);
    }
}

void TTerminal::LoopStep() {
    if (!IsConnected()) {
        fLoopTimer->stop();
        return;
    }
    if (Pages)
        Pages->TakeOver();
    if (!Ports)
        return;
    Ports->ReportSendFailures(true);
    if (AutoReconnectOption) {
        Ports->KeepConnected();
    } else if (Ports->AnyLost()) {
        // The order counts: the reasons are kept before Disconnect closes the interfaces, and the
        // red status comes after it, since Disconnect itself shows silver.
        Ports->MarkLost();
        Disconnect();
        fLoopTimer->stop();
        if (Window)
            Window->ShowConnectStatus(clRed, uterminal::sterlost);
        return;
    }
    // An interface that connects in its own thread waits for its device until it is through.
    if (Ports->WaitingCount() != fWaitingShown)
        ShowConnected();
}

void TTerminal::Disconnect() {
    SK_TRACE("TTerminal.Disconnect");
    if (fConnecting)
        fCancelConnect = true;
    if (!IsConnected())
        return;
    if (Ports) {
        Ports->DisconnectAll();
        // What failed in the last moments is told before the connection is gone.
        Ports->ReportSendFailures(false);
    }
    fConnected.store(false, std::memory_order_release);
    fLoopTimer->stop();
    fRefreshTimer->stop();
    if (Instruments)
        Instruments->DisconnectNotifyAll();
    // The timer no longer runs, so values still pending are drawn here. This comes before
    // ShowDisconnected, since RefreshAll also flips the alive colour, which ShowDisconnected sets
    // back to white.
    RefreshAll();
    ShowDisconnected();
    if (Pages)
        Pages->ConnectionEnded();
}

void TTerminal::ShowDisconnected() {
    if (!Window)
        return;
    Window->ShowConnectStatus(clSilver, uterminal::sterdiscon);
    Window->ShowAlive(false);
    Window->SetAliveColor(clWhite);
}

void TTerminal::RefreshAll() {
    for (TRefreshable* r : RefreshList)
        if (r->Pending())
            r->Refresh();
    fAlive = !fAlive;
    if (Window)
        Window->SetAliveColor(fAlive ? clWhite : clBlack);
}

void TTerminal::Send(int channel, std::string_view text, bool& sent) {
    std::lock_guard guard(Lock);
    SendInLock(channel, text, sent);
}

void TTerminal::SendInLock(int channel, std::string_view text, bool& sent) {
    sent = false;
    if (IsConnected() && Ports)
        Ports->SendAll(channel, text, sent);
}

std::string BuildCommand(int channel, char kind, std::string_view value) {
    std::string cmd;
    // Besides the value there are "#", up to three digits, the kind and ";", six characters at
    // most.
    cmd.reserve(value.size() + 6);
    cmd += '#';
    cmd += std::to_string(channel);
    cmd += kind;
    cmd += value;
    cmd += ';';
    return cmd;
}

std::string BuildNumberCommand(int channel, double value) { return BuildCommand(channel, 'F', FloatToStr(value)); }

} // namespace skopra

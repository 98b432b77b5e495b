#include "uPorts.h"

#include "uTrace.h"

#include <poll.h>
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

void TPortFailure::SetErrno(int err) {
    const TResString* reason = &uports::sreasonother;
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
    default:
        break;
    }
    Set(*reason, std::strerror(err));
}
TPortListHooks PortListHooks;

TReaderThread::TReaderThread() : fStopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TReaderThread::~TReaderThread() {
    Stop();
    if (fStopFd >= 0)
        ::close(fStopFd);
}

void TReaderThread::WaitForStop(std::chrono::milliseconds time) const {
    pollfd p{fStopFd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(time.count()));
}

void TReaderThread::Stop() {
    fStop.store(true, std::memory_order_release);
    if (fStopFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fStopFd, &one, sizeof one);
    }
    if (fThread.joinable())
        fThread.join();
}

TSKPort::TSKPort() { PortList.push_back(this); }

TSKPort::~TSKPort() {
    std::erase(PortList, this);
    SK_TRACE("Remaining Ports:", std::to_string(PortList.size()));
    if (Page && PortBox)
        Page->DestroyBox(PortBox);
}

void TSKPort::CreateBox(TPortPageHooks::TKind kind) {
    if (Page)
        PortBox = Page->CreateBox(this, kind);
}

void TSKPort::Connect() {
    if (Connected())
        fFailure.Clear();
    else if (!fFailure)
        fFailure.Set(uports::sreasonother, {});
    if (PortBox)
        PortBox->UpdateLamp(Connected(), fFailure);
    if (!Connected() && OnConnectFailed)
        OnConnectFailed(*this);
    if (Testing && Terminal && Terminal->Window)
        Terminal->Window->ProcessEvents();
}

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

void TSKPort::ScanPacket(TFramer& framer, const char* data, std::size_t size) {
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

void TSKPort::DecodeBlock(TFramer& framer, const char* chars, std::size_t count) {
    std::lock_guard guard(Terminal->Lock);
    framer.PutBlock(chars, count, [&] { DecodeFrame(framer); });
}

bool TSKPort::ConnectAll() {
    AllConnected = true;
    SK_TRACE("TSKPort.ConnectAll", "Ports:", std::to_string(PortList.size()));
    for (TSKPort* p : PortList) {
        p->Connect();
        AllConnected = AllConnected && p->Connected();
    }
    if (!AllConnected)
        DisconnectAll();
    return AllConnected;
}

void TSKPort::DisconnectAll() {
    SK_TRACE("TSKPort.DisconnectAll");
    for (TSKPort* p : PortList) {
        p->Disconnect();
        // No retry after the connection ends; the waiting lamp would tell otherwise.
        if (p->fWaiting) {
            p->fWaiting = false;
            if (p->PortBox)
                p->PortBox->HideLamp();
        }
    }
}

void TSKPort::StartAll() {
    for (TSKPort* p : PortList)
        p->StartReceiving();
}

bool TSKPort::AnyLost() {
    return std::any_of(PortList.begin(), PortList.end(),
                       [](const TSKPort* p) { return p->IsLost() || p->fWaiting; });
}

void TSKPort::KeepConnected(std::chrono::steady_clock::time_point now) {
    for (TSKPort* p : PortList) {
        if (!p->fWaiting) {
            if (!p->Connected() || !p->DeviceGone())
                continue;
            SK_TRACE("Port lost, waiting for it");
            // Its reader has ended its last frame unread; closing joins it before a new one.
            p->Disconnect();
            p->fWaiting = true;
            p->fRetryAt = now + RetryInterval;
            if (p->PortBox)
                p->PortBox->ShowWaiting();
            if (OnLost)
                OnLost(*p);
            continue;
        }
        if (now < p->fRetryAt)
            continue;
        p->fRetryAt = now + RetryInterval;
        if (!p->Reopen())
            continue;
        SK_TRACE("Port returned");
        p->fWaiting = false;
        if (p->PortBox)
            p->PortBox->UpdateLamp(true, p->fFailure);
        if (OnReturned)
            OnReturned(*p);
    }
}

void TSKPort::SendAll(int channel, std::string_view text, bool& sent) {
    SK_TRACE(" PortList.count:", std::to_string(PortList.size()), "Kanal:", std::to_string(channel));
    sent = false;
    for (TSKPort* p : PortList)
        if (p->fFilter.Passes(channel)) {
            p->Send(text);
            sent = true;
        }
}

void TSKPort::SetTerminalPort(int index) {
    for (std::size_t i = 0; i < PortList.size(); ++i)
        PortList[i]->ShowInTerminal.store(static_cast<int>(i) + 1 == index, std::memory_order_relaxed);
}

void TSKPort::HideLamps() {
    // A waiting interface keeps its lamp: it is the one sign of the loss on the interface page.
    for (TSKPort* p : PortList)
        if (p->PortBox && !p->fWaiting)
            p->PortBox->HideLamp();
}

void TSKPort::TestAll() {
    if ((Terminal && Terminal->IsConnected()) || Testing)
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

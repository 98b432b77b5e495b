#pragma once
// A serial line as an interface. The device is a POSIX terminal opened non-blocking; its thread
// blocks in poll, reads in blocks and frames the characters one by one, or hands the blocks to
// a decoding thread while the device is ahead of it (TDecodeRelay); the same thread writes the
// queued commands whenever the device takes data.

#include "uPorts.h"

#include <termios.h>

#include <memory>
#include <string>
#include <vector>

namespace skopra {

// Raw mode, no flow control, and the frame format: data bits 5 to 8, parity "N", "E", "O",
// "M" (mark) or "S" (space), one stop bit for 0 and two otherwise. False for other values.
bool SetLineSettings(termios& t, int dataBits, char parity, int stopBits, TPortFailure& failure);

// Why the device at path may not be opened, for a user who lacks the right: the group that owns
// it (typically "dialout") and how a Debian user joins it. The plain reason if none is found.
void SetAccessFailure(TPortFailure& failure, const std::string& path);

class TComPort;

// Reader (and writer) thread and device of one open serial interface, from Connect to
// Disconnect.
class TComThread {
public:
    explicit TComThread(TComPort& port);
    ~TComThread(); // stops the thread, then closes the device

    // Opens and configures the device; false (with the reason in failure) if either fails.
    bool Open(TPortFailure& failure);
    void Start();
    void StopReading() { fThread.Stop(); }
    bool Lost() const { return fLost.load(std::memory_order_acquire); }
    int LostErrno() const { return fLostErrno.load(std::memory_order_acquire); }

private:
    void Execute();

    TComPort& fPort;
    int fFd = -1;
    std::atomic<bool> fLost{false};
    std::atomic<int> fLostErrno{0};
    TFramer fFramer;
    TReaderThread fThread;
};

class TComPort : public TSKPort {
public:
    static constexpr const char* SetName = "SKCOMPORT";

    TComPort();
    ~TComPort() override;

    static TComPort* AddComPort() { return new TComPort; }
    // Its project-file set (SetName), once at start-up.
    static void BuildFileSet();
    // "-" first, then the serial devices present.
    static void EnumeratePorts(std::vector<std::string>& list);
    // The serial devices present: those the system reports, then the pseudo-terminals (where
    // device simulators appear), each with a description for the user.
    struct TDevice {
        std::string Name;
        std::string Description;
        bool Pseudo = false;
    };
    static std::vector<TDevice> PresentDevices();

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    bool IsLost() const override;
    bool DeviceGone() const override { return fThread && fThread->Lost(); }
    int LostErrno() const override { return fThread ? fThread->LostErrno() : 0; }
    void GetDescription(std::string& text) const override;
    const char* FileSetName() const override { return SetName; }

    const std::string& PortName() const { return fPortName; }
    void SetPortName(const std::string& name) { fPortName = name; }
    int Baud() const { return fBaud; }
    void SetBaud(int baud) { fBaud = baud; }
    int DataBits() const { return fDataBits; }
    void SetDataBits(int bits) { fDataBits = bits; }
    // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space.
    char Parity() const { return fParity; }
    void SetParity(char parity) { fParity = parity; }
    // 0 for one stop bit, 2 for two.
    int StopBits() const { return fStopBits; }
    void SetStopBits(int bits) { fStopBits = bits; }

    TComThread* Thread() const { return fThread.get(); }

protected:
    friend class TComThread; // writes the queued commands
    // The device path appears again and opens.
    bool Reopen() override { return ReopenReader(fThread, *this); }

private:
    std::string fPortName = "COM5";
    int fBaud = 115200;
    int fDataBits = 8;
    char fParity = 'N';
    int fStopBits = 0;
    std::unique_ptr<TComThread> fThread;
};

} // namespace skopra

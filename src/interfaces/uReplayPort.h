#pragma once
// A recording played back as an interface: the rows of a file recorder's file, or the bytes of a
// raw capture, go through the framer and the decoder as if a device sent them, at the pace they
// were recorded (or faster). It sends nothing.
//
// Threads: the file is opened by Connect on the user-interface thread (only its type is looked
// at there); every read and every decode happens on the replay thread. Pause, jump and the
// status the box shows cross between the two under a lock of their own.

#include "uPorts.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace skopra {

class TReplayPort;

// The replay thread of one open replay interface, from Connect to Disconnect.
class TReplayThread {
public:
    TReplayThread(TReplayPort& port, std::string path);
    ~TReplayThread(); // stops and joins

    bool Open(TPortFailure& failure);
    void Start();
    void StopReading();

    void SetPaused(bool on);
    // Recording time in seconds; later rows follow at their pace from there.
    void JumpTo(double seconds);

private:
    void Execute();
    void PlayRows();
    void PlayBytes();
    // Rests until the time point, a stop, or a control change; false when it ended early.
    bool RestUntil(std::chrono::steady_clock::time_point due);
    // Holds while paused; false when asked to stop.
    bool HoldWhilePaused();
    void Fail(const TPortFailure& failure);

    TReplayPort& fPort;
    std::string fPath;
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false, fPaused = false;
    std::optional<double> fJump;
    std::uint64_t fControl = 0; // counts pause, resume and jump requests
    std::thread fThread;
    struct TState;
    std::unique_ptr<TState> fState;
};

class TReplayPort : public TSKPort {
public:
    static constexpr const char* SetName = "SKREPLAYPORT";
    enum TMode { rmRecorder, rmRaw };
    enum TSpeed { rs1, rs2, rs10, rsMax };
    // Bytes per second of a raw capture at 1x: a line at 115200 baud.
    static constexpr double RawBytesPerSecond = 11520;

    TReplayPort();
    ~TReplayPort() override;

    static TReplayPort* AddReplayPort() { return new TReplayPort; }
    // A replay interface of the project plays this file (resolved as recordings resolve it).
    static bool PlaysFile(const std::string& resolved);
    // Per column, the channel that a recorder of the project writing this file takes it from
    // (its column formula a plain "#n"), -1 where not; empty when no recorder writes it.
    static inline std::function<std::vector<int>(const std::string& path)> RecorderChannels;
    static void BuildFileSet();
    // How fast the recording plays; 0 for as fast as possible.
    static double Factor(int speed);

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    // A recording takes nothing back.
    void Send(std::string_view) override {}
    void GetDescription(std::string& text) const override;
    const char* FileSetName() const override { return SetName; }

    // The file as stored in the project (relative to the project folder when it lies there).
    const std::string& FileName() const { return fFileName; }
    void SetFileName(const std::string& name) { fFileName = name; }
    // The file to open: a relative name is taken in the project folder.
    std::string FilePath() const;
    int Mode() const { return fMode; }
    void SetMode(int mode) { fMode = mode == rmRaw ? rmRaw : rmRecorder; }
    int Speed() const { return fSpeed.load(std::memory_order_relaxed); }
    void SetSpeed(int speed) { fSpeed.store(speed >= rs1 && speed <= rsMax ? speed : rs1, std::memory_order_relaxed); }
    bool Loop() const { return fLoop.load(std::memory_order_relaxed); }
    void SetLoop(bool on) { fLoop.store(on, std::memory_order_relaxed); }
    // Per value column its channel ("5;6"); a column left empty takes the channel its name gives.
    const std::string& Channels() const { return fChannels; }
    void SetChannels(const std::string& text) { fChannels = text; }

    // Playback, from the user-interface thread while connected.
    void SetPaused(bool on);
    void JumpTo(double seconds);

    // What the box shows; any thread.
    enum TState { psIdle, psPlaying, psPaused, psEnded, psFailed };
    TState State() const { return fState.load(std::memory_order_acquire); }
    double Position() const { return fPosition.load(std::memory_order_relaxed); }
    std::uint64_t RowsPlayed() const { return fRows.load(std::memory_order_relaxed); }
    // Why the replay stopped before the end of the file.
    TPortFailure PlayFailure() const;

protected:
    bool Reopen() override { return false; }

private:
    friend class TReplayThread;
    void SetState(TState s) { fState.store(s, std::memory_order_release); }

    std::string fFileName;
    // Taken at connecting from the recorder that writes the file, for columns without names.
    std::vector<int> fRecorded;
    int fMode = rmRecorder;
    std::atomic<int> fSpeed{rs1};
    std::atomic<bool> fLoop{false};
    std::string fChannels;
    std::unique_ptr<TReplayThread> fThread;

    std::atomic<TState> fState{psIdle};
    std::atomic<double> fPosition{0};
    std::atomic<std::uint64_t> fRows{0};
    mutable std::mutex fFailureLock;
    TPortFailure fPlayFailure;
};

} // namespace skopra

/*
 * Plays a recorded file into a port as if a device were sending it. Connect opens the file and
 * StartReceiving starts a thread, which reads timed rows or raw bytes, waits until each piece is
 * due at the chosen speed and passes it to the port's decoder. Pause, jump and stop are only noted
 * under fLock and announced through fWake; the playing loop takes them up at its head, so the
 * file, parser and framer are touched by one thread once it runs. Position, row count, state and
 * failure travel back through the port.
 */
#include "uReplayPort.h"

#include "uPortKinds.h"
#include "uRecordFile.h"
#include "uReplayFile.h"
#include "uTrace.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace skopra {

using Clock = std::chrono::steady_clock;

namespace {
// As fast as possible still lets the window take the terminal lock between bursts.
constexpr int BurstRows = 64;
// Bytes per piece of a raw capture at full speed, where no time step sets the size.
constexpr std::size_t RawBurst = 4096;
constexpr auto BurstRest = std::chrono::milliseconds(1);
// A raw capture goes out in pieces of this much time.
constexpr double RawStepSeconds = 0.01;

// The cast drops fractions of a clock tick, so a piece may fall due less than one tick early.
Clock::time_point After(Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
} // namespace

// Needs no lock: the caller uses it only to open the file before the thread starts, and afterwards
// it belongs to the thread.
struct TReplayThread::TState {
    TReplaySource Source;
    TReplayParser Parser;
    TFramer Framer;
    std::string Out;
    std::vector<int> Channels;
    bool HaveRow = false; // Parser.Row() is read and not yet played
    // Channels are settled at the first row and kept through loops and jumps; a changed channel
    // setting counts from the next connection, which makes a new state.
    bool Mapped = false;
};

TReplayThread::TReplayThread(TReplayPort& port, std::string path)
    : fPort(port), fPath(std::move(path)), fState(std::make_unique<TState>()) {}

// Joins first, because the thread works on fState and the port until it returns.
TReplayThread::~TReplayThread() { StopReading(); }

// Runs on the caller's thread, so a file that cannot be opened is known before any playing starts.
bool TReplayThread::Open(TPortFailure& failure) { return fState->Source.Open(fPath, failure); }

void TReplayThread::Start() {
    if (!fThread.joinable() && fState->Source.IsOpen())
        fThread = std::thread([this] { Execute(); });
}

// Setting fStop under the lock keeps a waiter from missing it between its test and its sleep. The
// join waits for a piece being decoded, so this must not be called from the playing thread. fStop
// is not cleared again; a new connection takes a new object.
void TReplayThread::StopReading() {
    {
        std::lock_guard l(fLock);
        fStop = true;
    }
    fWake.notify_all();
    if (fThread.joinable())
        fThread.join();
}

void TReplayThread::SetPaused(bool on) {
    {
        std::lock_guard l(fLock);
        fPaused = on;
        ++fControl;
    }
    fWake.notify_all();
}

// Only the latest jump counts if several arrive before the loop takes one. Negative times become
// 0.
void TReplayThread::JumpTo(double seconds) {
    {
        std::lock_guard l(fLock);
        fJump = std::max(0.0, seconds);
        ++fControl;
    }
    fWake.notify_all();
}

// True when due came with neither a stop nor a control change during the wait; on false the caller
// goes back to its loop head instead of playing.
bool TReplayThread::RestUntil(Clock::time_point due) {
    std::unique_lock l(fLock);
    const std::uint64_t seen = fControl;
    fWake.wait_until(l, due, [&] { return fStop || fControl != seen; });
    return !fStop && fControl == seen;
}

// A jump ends the hold even while paused: the loop carries it out, shows the new position and then
// holds again. False means stop.
bool TReplayThread::HoldWhilePaused() {
    std::unique_lock l(fLock);
    fWake.wait(l, [&] { return fStop || !fPaused || fJump; });
    return !fStop;
}

// The reason is stored before the state changes, so whoever sees psFailed finds it already there.
// The file path replaces any detail given by the caller.
void TReplayThread::Fail(const TPortFailure& failure) {
    {
        std::lock_guard l(fPort.fFailureLock);
        fPort.fPlayFailure = failure;
        fPort.fPlayFailure.Detail = fPath;
    }
    fPort.SetState(TReplayPort::psFailed);
    SK_TRACE("Replay:failed", failure.Reason ? failure.Reason->Key : "", failure.Arg1);
}

void TReplayThread::Execute() {
    SK_TRACE("Thread started");
    fPort.SetState(TReplayPort::psPlaying);
    // The mode is read once per run; changing it later does not switch a running playback.
    if (fPort.Mode() == TReplayPort::rmRaw)
        PlayBytes();
    else
        PlayRows();
    SK_TRACE("Thread ended");
}

void TReplayThread::PlayRows() {
    TState& s = *fState;
    enum class TNext { Row, End, Bad };
    // Reads up to the next row; on Bad the reason is given to the port.
    auto next = [&]() -> TNext {
        for (;;) {
            std::string_view line;
            const TReplaySource::TRead r = s.Source.NextLine(line);
            // An end inside an open quoted field is not a normal end; it falls through and is
            // reported as a broken line.
            if (r == TReplaySource::TRead::End && !s.Parser.InsideRow())
                return TNext::End;
            if (r != TReplaySource::TRead::Line) {
                TPortFailure f;
                f.Set(r == TReplaySource::TRead::Error ? ureplayport::sreaderror : ureplayport::sbroken, {},
                      std::to_string(s.Parser.Line() + (r == TReplaySource::TRead::End ? 0 : 1)));
                Fail(f);
                return TNext::Bad;
            }
            switch (s.Parser.Feed(line)) {
            case TReplayParser::TResult::Row:
                return TNext::Row;
            case TReplayParser::TResult::Bad:
                Fail(s.Parser.Failure());
                return TNext::Bad;
            default:
                break;
            }
        }
    };
    // The parser must forget the last time as well, or the first row would be refused as going
    // backwards.
    auto rewind = [&] {
        s.Source.Seek(0);
        s.Parser.Reset();
        s.HaveRow = false;
    };
    // Fetches the row to play next; at the end of the file it starts again when looping
    // (mayLoop: a jump past the end stops there instead).
    bool everRow = false, looped = false;
    // The row stays in the parser until HaveRow is cleared, so a wait cut short by a control
    // change comes back to the same row. Nothing may feed the parser before that.
    auto fetch = [&](bool mayLoop) -> TNext {
        if (s.HaveRow)
            return TNext::Row;
        TNext n = next();
        // everRow keeps a looping file without any rows from being read over and over; it ends as
        // sempty below.
        if (n == TNext::End && mayLoop && fPort.Loop() && everRow) {
            rewind();
            looped = true;
            n = next();
        }
        if (n == TNext::End && !everRow) {
            TPortFailure f;
            f.Set(ureplayport::sempty, {});
            Fail(f);
            return TNext::Bad;
        }
        if (n != TNext::Row)
            return n;
        everRow = true;
        s.HaveRow = true;
        // Channels named in the file's heading go before those the recorder gave at connect; the
        // page's setting is laid over either.
        if (!s.Mapped) {
            const std::vector<int>& named =
                s.Parser.NamedChannels().empty() ? fPort.fRecorded : s.Parser.NamedChannels();
            s.Channels = ReplayChannels(fPort.Channels(), named, s.Parser.Row().Fields.size());
            s.Mapped = true;
            if (std::all_of(s.Channels.begin(), s.Channels.end(), [](int c) { return c < 0; })) {
                TPortFailure f;
                f.Set(ureplayport::snochannel, {});
                Fail(f);
                return TNext::Bad;
            }
        }
        return TNext::Row;
    };

    // Recording time recAnchor is played at playAnchor; unset after a pause, a jump or a loop.
    bool anchored = false;
    // While anchored, the recording stands at recAnchor plus the time since playAnchor times
    // factor.
    double recAnchor = 0, factor = 0, position = 0;
    Clock::time_point playAnchor;
    std::optional<double> startAt; // where the next anchor lies, if not at the next row
    int burst = 0;
    for (;;) {
        std::optional<double> jump;
        bool paused;
        {
            std::lock_guard l(fLock);
            if (fStop)
                return;
            // The swap takes the jump and clears it in one step, so it is carried out once. The
            // lock is released before any reading or decoding.
            jump.swap(fJump);
            paused = fPaused;
        }
        if (jump) {
            // Rows before the target are read, not played; the channels keep what they had.
            if (*jump < position)
                rewind();
            // With rows at 1, 2 and 3 s, a jump to 2.5 drops the first two and keeps the third.
            // startAt then makes it play 0.5 s later at x1, not at once.
            for (;;) {
                const TNext n = fetch(false);
                if (n == TNext::Bad)
                    return;
                if (n == TNext::End || s.Parser.Row().Time >= *jump)
                    break;
                s.HaveRow = false;
            }
            position = *jump;
            startAt = *jump;
            anchored = false;
            fPort.fPosition.store(position, std::memory_order_relaxed);
        }
        if (paused) {
            if (anchored) {
                // With an anchor at 10 s, 1.5 s of play at x2 gives 13 s. The next row caps this,
                // as the thread may wake after that row was due. On resuming, a row at 15 s then
                // waits the remaining 1 s.
                position = recAnchor + Since(playAnchor) * factor;
                if (s.HaveRow)
                    position = std::min(position, s.Parser.Row().Time);
                startAt = position;
            }
            anchored = false;
            fPort.SetState(TReplayPort::psPaused);
            if (!HoldWhilePaused())
                return;
            continue;
        }
        const TNext n = fetch(true);
        if (n == TNext::Bad)
            return;
        if (n == TNext::End) {
            // Stays at the end until a jump (or the disconnect).
            fPort.SetState(TReplayPort::psEnded);
            anchored = false;
            startAt.reset();
            RestUntil(Clock::time_point::max());
            continue;
        }
        if (looped) {
            // The first row again plays at once, not at its place behind the last one.
            looped = false;
            // With the old anchor, the second pass of a 60 s recording would be overdue from its
            // first row to its last and rush out without waits.
            anchored = false;
            startAt.reset();
        }
        fPort.SetState(TReplayPort::psPlaying);
        const TReplayRow& row = s.Parser.Row();
        const double f = TReplayPort::Factor(fPort.Speed());
        if (anchored && f != factor) {
            // A new speed takes over from where the recording is now.
            recAnchor = std::min(row.Time, recAnchor + Since(playAnchor) * factor);
            playAnchor = Clock::now();
        }
        factor = f;
        if (!anchored) {
            // Without startAt the row's own time is the anchor, so it plays immediately.
            recAnchor = startAt.value_or(row.Time);
            startAt.reset();
            playAnchor = Clock::now();
            anchored = true;
        }
        if (factor > 0) {
            // A row at 12 s with the anchor at 10 s is due 1 s after playAnchor at x2. Counting
            // from the anchor and not from the previous row keeps small delays from adding up.
            const Clock::time_point due = After(playAnchor, (row.Time - recAnchor) / factor);
            if (due > Clock::now() && !RestUntil(due))
                continue;
        }
        s.Out.clear();
        for (std::size_t c = 0; c < row.Fields.size() && c < s.Channels.size(); ++c)
            AppendReplayCommand(s.Out, s.Channels[c], row.Fields[c]);
        // A row whose fields are all empty sends nothing but still moves the position and counts
        // as played.
        if (!s.Out.empty()) {
            fPort.ShowChars(s.Out.data(), s.Out.size());
            fPort.DecodeBlock(s.Framer, s.Out.data(), s.Out.size());
        }
        position = row.Time;
        fPort.fPosition.store(position, std::memory_order_relaxed);
        fPort.fRows.fetch_add(1, std::memory_order_relaxed);
        s.HaveRow = false;
        if (factor == 0 && ++burst % BurstRows == 0)
            std::this_thread::sleep_for(BurstRest);
    }
}

// A raw capture has no time stamps, so RawBytesPerSecond turns byte offsets into seconds for
// waiting, jumping and the shown position.
void TReplayThread::PlayBytes() {
    TState& s = *fState;
    bool anchored = false;
    double factor = 0;
    std::uint64_t byteAnchor = 0;
    Clock::time_point playAnchor;
    std::string block; // read and not yet played
    for (;;) {
        std::optional<double> jump;
        bool paused;
        {
            std::lock_guard l(fLock);
            if (fStop)
                return;
            jump.swap(fJump);
            paused = fPaused;
        }
        if (jump) {
            const auto at = std::min<std::uint64_t>(s.Source.Size(), std::uint64_t(*jump * TReplayPort::RawBytesPerSecond));
            s.Source.Seek(at);
            // Whatever the framer kept from before the jump must not be joined to bytes from the
            // new place.
            s.Framer = TFramer();
            block.clear();
            anchored = false;
            fPort.fPosition.store(double(at) / TReplayPort::RawBytesPerSecond, std::memory_order_relaxed);
        }
        if (paused) {
            // The block is kept over a pause and plays at once on resuming, as the new anchor lies
            // at its start.
            anchored = false;
            fPort.SetState(TReplayPort::psPaused);
            if (!HoldWhilePaused())
                return;
            continue;
        }
        const double f = TReplayPort::Factor(fPort.Speed());
        if (f != factor)
            anchored = false;
        factor = f;
        // Offset of the first byte to play next. Offset() already lies behind a block still
        // waiting: at 960 with 96 bytes held, start is 864. It must be taken before NextBlock
        // moves on.
        const std::uint64_t start = s.Source.Offset() - block.size();
        if (block.empty()) {
            // Below 100 bytes per second the product would round down to 0, so at least one byte
            // is asked for.
            const std::size_t step =
                factor > 0 ? std::max<std::size_t>(1, std::size_t(TReplayPort::RawBytesPerSecond * factor * RawStepSeconds))
                           : RawBurst;
            std::string_view got;
            const TReplaySource::TRead r = s.Source.NextBlock(got, step);
            if (r == TReplaySource::TRead::Error) {
                TPortFailure fl;
                fl.Set(ureplayport::sreaderror, {});
                Fail(fl);
                return;
            }
            if (r == TReplaySource::TRead::End) {
                // Without the size test an empty file would loop forever without reaching the
                // failure below.
                if (fPort.Loop() && s.Source.Size() > 0) {
                    s.Source.Seek(0);
                    anchored = false;
                    continue;
                }
                if (s.Source.Size() == 0) {
                    TPortFailure fl;
                    fl.Set(ureplayport::sempty, {});
                    Fail(fl);
                    return;
                }
                fPort.SetState(TReplayPort::psEnded);
                anchored = false;
                RestUntil(Clock::time_point::max());
                continue;
            }
            block.assign(got);
        }
        fPort.SetState(TReplayPort::psPlaying);
        if (!anchored) {
            byteAnchor = start;
            playAnchor = Clock::now();
            anchored = true;
        }
        if (factor > 0) {
            // A piece lying RawBytesPerSecond bytes behind the anchor is due after 1 s at x1 and
            // after 0.5 s at x2.
            const Clock::time_point due =
                After(playAnchor, double(start - byteAnchor) / (TReplayPort::RawBytesPerSecond * factor));
            if (due > Clock::now() && !RestUntil(due))
                continue;
        }
        fPort.ShowChars(block.data(), block.size());
        fPort.DecodeBlock(s.Framer, block.data(), block.size());
        block.clear();
        fPort.fPosition.store(double(s.Source.Offset()) / TReplayPort::RawBytesPerSecond, std::memory_order_relaxed);
        if (factor == 0)
            std::this_thread::sleep_for(BurstRest);
    }
}

TReplayPort::TReplayPort() {
    // The hook is static and searches PortList, so it belongs to no single port and each one sets
    // the same value.
    RecordPlayedBack = &TReplayPort::PlaysFile;
    CreateBox();
}

// Counts a port as soon as it has a file name, connected or not. The set name is compared first
// because the cast holds only for replay ports.
bool TReplayPort::PlaysFile(const std::string& resolved) {
    return std::any_of(PortList.begin(), PortList.end(), [&](const TSKPort* p) {
        if (std::string_view(p->FileSetName()) != SetName)
            return false;
        const auto* r = static_cast<const TReplayPort*>(p);
        return !r->fFileName.empty() && SameRecordFile(r->FilePath(), resolved);
    });
}

TReplayPort::~TReplayPort() { Disconnect(); }

// 0 stands for no waiting at all, so callers must test for it before dividing.
double TReplayPort::Factor(int speed) {
    switch (speed) {
    case rs2:
        return 2;
    case rs10:
        return 10;
    case rsMax:
        return 0;
    default:
        return 1;
    }
}

// A relative name is taken from the project file's folder: "log.csv" with project
// "/data/run/bench.prj" gives "/data/run/log.csv". With no folder to go by, the name is returned
// as it is.
std::string TReplayPort::FilePath() const {
    if (fFileName.empty() || fFileName.front() == '/')
        return fFileName;
    std::string project = RecordConsent.ProjectFile ? RecordConsent.ProjectFile() : std::string();
    const std::size_t slash = project.rfind('/');
    return slash == std::string::npos ? fFileName : project.substr(0, slash + 1) + fFileName;
}

// Old results are cleared and fRecorded is filled while no thread runs yet. If opening fails the
// thread object is dropped, which turns later start, pause and jump calls into no-ops.
void TReplayPort::Connect() {
    if (Connected())
        return;
    fThread = std::make_unique<TReplayThread>(*this, FilePath());
    fRecorded = RecorderChannels ? RecorderChannels(FilePath()) : std::vector<int>();
    fFailure.Clear();
    {
        std::lock_guard l(fFailureLock);
        fPlayFailure.Clear();
    }
    fPosition.store(0, std::memory_order_relaxed);
    fRows.store(0, std::memory_order_relaxed);
    SetState(psIdle);
    const bool ok = fThread->Open(fFailure);
    if (!ok)
        fThread.reset();
    SetConnected(ok);
    TSKPort::Connect();
}

// The thread is joined before the state is set, so it cannot overwrite it afterwards. psFailed is
// kept, leaving the failure visible after the disconnect.
void TReplayPort::Disconnect() {
    if (fThread) {
        fThread->StopReading();
        fThread.reset();
    }
    SetConnected(false);
    if (State() != psFailed)
        SetState(psIdle);
}

void TReplayPort::StartReceiving() {
    if (fThread && Connected())
        fThread->Start();
}

void TReplayPort::SetPaused(bool on) {
    if (fThread)
        fThread->SetPaused(on);
}

// Infinite or NaN times are dropped here, since raw mode converts the time to a whole byte offset.
// A jump made before the thread starts waits for its first pass.
void TReplayPort::JumpTo(double seconds) {
    if (fThread && std::isfinite(seconds))
        fThread->JumpTo(seconds);
}

// Returns a copy made under the lock, as the playing thread may be writing the failure.
TPortFailure TReplayPort::PlayFailure() const {
    std::lock_guard l(fFailureLock);
    return fPlayFailure;
}

void TReplayPort::GetDescription(std::string& text) const {
    const std::size_t slash = fFileName.rfind('/');
    text = "Replay " + (slash == std::string::npos ? fFileName : fFileName.substr(slash + 1));
}

void TReplayPort::BuildFileSet() {
    auto b = NewPortSet<TReplayPort>();
    b.String("file", [](TReplayPort& p) { return p.FileName(); },
             [](TReplayPort& p, const std::string& v) { p.SetFileName(v); });
    b.Enum("mode", {"recorder", "raw"}, [](TReplayPort& p) { return p.Mode(); },
           [](TReplayPort& p, int v) { p.SetMode(v); });
    b.Enum("speed", {"x1", "x2", "x10", "max"}, [](TReplayPort& p) { return p.Speed(); },
           [](TReplayPort& p, int v) { p.SetSpeed(v); });
    b.Bool("loop", [](TReplayPort& p) { return p.Loop(); }, [](TReplayPort& p, bool v) { p.SetLoop(v); });
    b.String("channels", [](TReplayPort& p) { return p.Channels(); },
             [](TReplayPort& p, const std::string& v) { p.SetChannels(v); });
    PortFilterEntries(b);
}

} // namespace skopra

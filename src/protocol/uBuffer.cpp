/*
 * Implements the locking, bank swapping, growth and loss counting behind the buffers. A push
 * writes at the place given by the write bank's count, then advances that count, all under Mutex.
 * StartRead swaps the banks under the same lock, after which Next walks the taken bank without
 * locking. The consumer has to call Next until it returns false, because that last call empties
 * the bank before it goes back to the producers.
 */
#include "uBuffer.h"

#include <algorithm>
#include <utility>

namespace skopra {

void TBufferBase::Clear() {
    std::lock_guard g(Mutex);
    CountA = CountB = 0;
}

bool TBufferBase::SwapBanks() {
    ReadCount = WriteCount();
    // Nothing was written, so the banks stay as they are; ReadCount is now 0 and a following Next
    // returns false.
    if (ReadCount == 0)
        return false;
    WriteToA = !WriteToA;
    ReadIndex = -1;
    return true;
}

bool TBufferBase::StartRead() {
    std::lock_guard g(Mutex);
    return SwapBanks();
}

void TBufferBase::IncWrite() {
    int& count = WriteCount();
    // The last place is scratch: with Capacity 4 the fourth push lands in place 3, the count falls
    // back to 3, and later pushes overwrite that place uncounted.
    if (++count >= Capacity)
        count = Capacity - 1;
}

bool TBufferBase::Advance() {
    ++ReadIndex;
    if (ReadIndex < ReadCount)
        return true;
    // Producers never touch this bank until the next StartRead, which takes the lock.
    ReadBankCount() = 0;
    return false;
}

TArrayBuffer::TArrayBuffer(int capacity) : TBufferBase(capacity) { SetWidth(2); }

void TArrayBuffer::SetWidth(int width) {
    // The constructor passes the default width 2, so the test for an empty fRow is what lets the
    // first call allocate the banks.
    if (width == fWidth && !fRow.empty())
        return;
    // The lock holds off producers but not Next, so the width must not change during a read;
    // unread rows are discarded.
    std::lock_guard g(Mutex);
    CountA = CountB = 0;
    fWidth = width;
    fBank[0].assign(std::size_t(Capacity) * width, 0.0);
    fBank[1].assign(std::size_t(Capacity) * width, 0.0);
    fRow.assign(width, 0.0);
}

void TArrayBuffer::SetLimit(int rows) {
    std::lock_guard g(Mutex);
    fLimit = rows > Capacity ? rows : 0;
}

void TArrayBuffer::Push(const double* row) {
    std::lock_guard g(Mutex);
    if (fLimit == 0) {
        std::copy(row, row + fWidth, fBank[WriteBank()].begin() + std::size_t(WriteCount()) * fWidth);
        IncWrite();
        return;
    }
    int& count = WriteCount();
    if (count >= fLimit) {
        ++fDropped;
        return;
    }
    std::vector<double>& bank = fBank[WriteBank()];
    const std::size_t end = std::size_t(count + 1) * std::size_t(fWidth);
    // Doubles the bank, capped at the limit: with Capacity 100, width 2 and limit 350, row 101
    // grows it from 200 to 400 doubles and row 201 to 700, not 800.
    if (end > bank.size())
        bank.resize(std::min(std::max(end, bank.size() * 2), std::size_t(fLimit) * std::size_t(fWidth)));
    std::copy(row, row + fWidth, bank.begin() + std::ptrdiff_t(end - std::size_t(fWidth)));
    ++count;
}

bool TArrayBuffer::StartRead() {
    std::lock_guard g(Mutex);
    if (!SwapBanks())
        return false;
    std::vector<double>& bank = fBank[WriteBank()];
    const std::size_t size = std::size_t(Capacity) * std::size_t(fWidth);
    // Rows left by an unfinished read keep the bank large. Swapping with a new vector releases the
    // memory, which resize would not.
    if (bank.size() > size && WriteCount() == 0)
        std::vector<double>(size, 0.0).swap(bank);
    return true;
}

std::int64_t TArrayBuffer::TakeDropped() {
    std::lock_guard g(Mutex);
    // Reading and zeroing under one lock keeps a drop from slipping in between uncounted.
    return std::exchange(fDropped, 0);
}

bool TArrayBuffer::Next(const double*& row) {
    if (!Advance())
        return false;
    const double* src = fBank[ReadBank()].data() + std::size_t(ReadIndex) * fWidth;
    std::copy(src, src + fWidth, fRow.begin());
    row = fRow.data();
    return true;
}

void TExtendBufferBase::Clear() {
    std::lock_guard g(Mutex);
    CountA = CountB = 0;
    if (SizeA != Capacity)
        ResizeBank(0, SizeA = Capacity);
    if (SizeB != Capacity)
        ResizeBank(1, SizeB = Capacity);
}

bool TExtendBufferBase::StartRead() {
    std::lock_guard g(Mutex);
    if (!SwapBanks())
        return false;
    int& size = WriteToA ? SizeA : SizeB;
    if (size != Capacity)
        ResizeBank(WriteBank(), size = Capacity);
    return true;
}

void TExtendBufferBase::SetLimit(int items) {
    std::lock_guard g(Mutex);
    Limit = items;
}

std::int64_t TExtendBufferBase::TakeDropped() {
    std::lock_guard g(Mutex);
    return std::exchange(Dropped, 0);
}

// At the limit the place after the last kept item is scratch: later items are written there
// and never counted, so the consumer never sees them.
void TExtendBufferBase::IncWrite() {
    int& count = WriteCount();
    if (Limit > 0 && count >= Limit) {
        ++Dropped;
        return;
    }
    int& size = WriteToA ? SizeA : SizeB;
    // Grows once the last place is filled, since the next item is written before its IncWrite:
    // with Capacity 10, the tenth item makes 20 places.
    if (++count >= size)
        ResizeBank(WriteBank(), size += Capacity);
}

TKombiArrayExtendBuffer::TKombiArrayExtendBuffer(int capacity) : TExtendBufferBase(capacity) {
    fBank[0].resize(std::size_t(capacity) * fWidth);
    fBank[1].resize(std::size_t(capacity) * fWidth);
}

void TKombiArrayExtendBuffer::SetWidth(int width) {
    if (width == fWidth)
        return;
    std::lock_guard g(Mutex);
    CountA = CountB = 0;
    SizeA = SizeB = Capacity;
    fWidth = width;
    fBank[0].assign(std::size_t(Capacity) * width, TCell{});
    fBank[1].assign(std::size_t(Capacity) * width, TCell{});
}

void TKombiArrayExtendBuffer::ResizeBank(int bank, int places) {
    std::vector<TCell>& b = fBank[bank];
    const std::size_t size = std::size_t(places) * std::size_t(fWidth);
    const bool shrink = size < b.size();
    b.resize(size);
    // Back to its first size after a spike: the memory goes too.
    if (shrink)
        b.shrink_to_fit();
}

// The lock stays held until EndItem, so each call needs its EndItem on the same thread, with no
// other locking call on this buffer in between.
void TKombiArrayExtendBuffer::BeginItem() {
    Mutex.lock();
    for (int c = 0; c < fWidth; ++c) {
        // Places are reused after a swap; without this, columns left unset would show an older
        // row's values.
        TCell& cell = WriteCell(c);
        cell.Text.clear();
        cell.Number = 0;
        cell.IsNumber = false;
    }
}

void TKombiArrayExtendBuffer::SetText(int column, const std::string& text) {
    TCell& cell = WriteCell(column);
    cell.Text = text;
    cell.IsNumber = false;
}

void TKombiArrayExtendBuffer::SetNumber(int column, double value) {
    TCell& cell = WriteCell(column);
    cell.Number = value;
    cell.IsNumber = true;
}

void TKombiArrayExtendBuffer::EndItem() {
    // Counting may resize the bank, so it comes before the unlock.
    IncWrite();
    Mutex.unlock();
}

bool TKombiArrayExtendBuffer::Next() { return Advance(); }

} // namespace skopra

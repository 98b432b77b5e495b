#include "uBuffer.h"

namespace skopra {

void TBufferBase::Clear() {
    std::lock_guard g(Mutex);
    CountA = CountB = 0;
}

bool TBufferBase::StartRead() {
    std::lock_guard g(Mutex);
    ReadCount = WriteCount();
    if (ReadCount == 0)
        return false;
    WriteToA = !WriteToA;
    ReadIndex = -1;
    return true;
}

void TBufferBase::IncWrite() {
    int& count = WriteCount();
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
    if (width == fWidth && !fRow.empty())
        return;
    std::lock_guard g(Mutex);
    CountA = CountB = 0;
    fWidth = width;
    fBank[0].assign(std::size_t(Capacity) * width, 0.0);
    fBank[1].assign(std::size_t(Capacity) * width, 0.0);
    fRow.assign(width, 0.0);
}

void TArrayBuffer::Push(const double* row) {
    std::lock_guard g(Mutex);
    std::copy(row, row + fWidth, fBank[WriteBank()].begin() + std::size_t(WriteCount()) * fWidth);
    IncWrite();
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
    ReadCount = WriteCount();
    if (ReadCount == 0)
        return false;
    WriteToA = !WriteToA;
    ReadIndex = -1;
    int& size = WriteToA ? SizeA : SizeB;
    if (size != Capacity)
        ResizeBank(WriteBank(), size = Capacity);
    return true;
}

void TExtendBufferBase::IncWrite() {
    int& count = WriteCount();
    int& size = WriteToA ? SizeA : SizeB;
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

void TKombiArrayExtendBuffer::ResizeBank(int bank, int places) { fBank[bank].resize(std::size_t(places) * fWidth); }

void TKombiArrayExtendBuffer::BeginItem() {
    Mutex.lock();
    for (int c = 0; c < fWidth; ++c) {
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
    IncWrite();
    Mutex.unlock();
}

bool TKombiArrayExtendBuffer::Next() { return Advance(); }

} // namespace skopra

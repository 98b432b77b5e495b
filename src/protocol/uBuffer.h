#pragma once
// Two-bank buffers that carry items from producer threads (reader and timer threads) to the
// one consumer, the user-interface thread. Producers write one bank under the lock while the
// consumer reads the other without it; StartRead swaps the roles.
//
// Fixed buffers never grow: between two take-overs a bank keeps its first Capacity-1 items
// and later ones are lost. Growing buffers (the charts' and the file recorder's) lose nothing
// up to their limit between two take-overs, which only a stalled consumer reaches; what they
// lose beyond it they count, so that the loss can be shown.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace skopra {

class TBufferBase {
public:
    explicit TBufferBase(int capacity) : Capacity(capacity) {}
    virtual ~TBufferBase() = default;

    virtual void Clear();
    // Takes over everything written so far; false (and no swap) when nothing was.
    virtual bool StartRead();

    const int Capacity;

protected:
    virtual void IncWrite();
    // The swap itself, under Mutex held by the caller: false when there is nothing to read.
    bool SwapBanks();
    int& WriteCount() { return WriteToA ? CountA : CountB; }
    int& ReadBankCount() { return WriteToA ? CountB : CountA; }
    int WriteBank() const { return WriteToA ? 0 : 1; }
    int ReadBank() const { return WriteToA ? 1 : 0; }
    // Advances the read position; at the end empties the read bank for the producers.
    bool Advance();

    int CountA = 0, CountB = 0;
    bool WriteToA = true;
    int ReadCount = 0;
    int ReadIndex = -1;
    std::mutex Mutex;
};

// One item per place, two fixed banks.
template <class Item> class TFixedBuffer : public TBufferBase {
public:
    explicit TFixedBuffer(int capacity) : TBufferBase(capacity) {
        fBank[0].resize(capacity);
        fBank[1].resize(capacity);
    }

    void Push(const Item& item) {
        std::lock_guard g(Mutex);
        PushLocked(item);
    }
    // Many items under one lock, with the same result as pushing them one by one.
    void Push(const Item* items, int n) {
        std::lock_guard g(Mutex);
        for (int i = 0; i < n; ++i)
            PushLocked(items[i]);
    }

    bool Next(Item& item) {
        if (!Advance())
            return false;
        item = fBank[ReadBank()][ReadIndex];
        return true;
    }

private:
    void PushLocked(const Item& item) {
        fBank[WriteBank()][WriteCount()] = item;
        IncWrite();
    }
    std::vector<Item> fBank[2];
};

struct TStringBool {
    std::string Text;
    bool Mark = false;
};

using TCharBuffer = TFixedBuffer<char>;
using TStringBuffer = TFixedBuffer<std::string>;

class TStringBoolBuffer : public TFixedBuffer<TStringBool> {
public:
    using TFixedBuffer::TFixedBuffer;
    using TFixedBuffer::Push;
    void Push(const std::string& text, bool mark) { Push(TStringBool{text, mark}); }
};

// Rows of Width doubles (chart samples).
class TArrayBuffer : public TBufferBase {
public:
    explicit TArrayBuffer(int capacity);

    int Width() const { return fWidth; }
    void SetWidth(int width);
    // A limit above Capacity makes the banks grow as needed up to that many rows between two
    // take-overs; rows beyond it are counted as dropped. A bank that grew goes back to Capacity
    // rows when the consumer takes it over, so a spike does not keep its memory.
    void SetLimit(int rows);
    int Limit() const { return fLimit; }
    void Push(const double* row); // Width values
    bool StartRead() override;
    // The current row, valid until the next call.
    bool Next(const double*& row);
    const std::vector<double>& Row() const { return fRow; }
    // Rows dropped at the limit since the last call.
    std::int64_t TakeDropped();

private:
    int fWidth = 2;
    int fLimit = 0; // 0: fixed
    std::int64_t fDropped = 0;
    std::vector<double> fBank[2];
    std::vector<double> fRow;
};

using TDoubleArrayBuffer = TArrayBuffer;
using TRealArrayBuffer = TArrayBuffer;

// Banks that grow by Capacity places instead of losing items, up to Limit items between two
// take-overs (0: no limit); items beyond it are counted as dropped.
class TExtendBufferBase : public TBufferBase {
public:
    explicit TExtendBufferBase(int capacity) : TBufferBase(capacity), SizeA(capacity), SizeB(capacity) {}
    void Clear() override;
    bool StartRead() override;
    void SetLimit(int items);
    // Items dropped at the limit since the last call.
    std::int64_t TakeDropped();

protected:
    void IncWrite() override;
    virtual void ResizeBank(int bank, int places) = 0;
    int SizeA, SizeB;
    int Limit = 0;
    std::int64_t Dropped = 0;
};

// Rows of Width cells, each a text, a number and an is-number mark (file recorder).
class TKombiArrayExtendBuffer : public TExtendBufferBase {
public:
    struct TCell {
        std::string Text;
        double Number = 0;
        bool IsNumber = false;
    };

    explicit TKombiArrayExtendBuffer(int capacity);
    int Width() const { return fWidth; }
    void SetWidth(int width);

    // Producer: BeginItem takes the lock, EndItem stores the row and releases it.
    void BeginItem();
    void SetText(int column, const std::string& text);
    void SetNumber(int column, double value);
    void EndItem();

    // Consumer.
    bool Next();
    bool IsNumber(int column) const { return Cell(column).IsNumber; }
    double GetNumber(int column) const { return Cell(column).Number; }
    const std::string& GetText(int column) const { return Cell(column).Text; }

protected:
    void ResizeBank(int bank, int places) override;

private:
    TCell& WriteCell(int column) { return fBank[WriteBank()][WriteCount() * fWidth + column]; }
    const TCell& Cell(int column) const { return fBank[ReadBank()][ReadIndex * fWidth + column]; }
    int fWidth = 2;
    std::vector<TCell> fBank[2];
};

} // namespace skopra

#pragma once
// Named sets of typed entries that describe the stored values of one persistent class. The sets
// live in the lowest library rather than with the project file so that every persistent class
// below the project layer, interface kinds and instruments alike, builds its own; reading and
// writing whole files is uFileLoader's business.
//
// Sets and entries are built once at start-up on the user-interface thread and live until exit.

#include "uConvert.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <type_traits>
#include <vector>

namespace skopra {

// The object an entry reads or writes, with the static type it was handed over as, so that an
// entry never works on an object of the wrong class.
struct TFLObject {
    void* Ptr = nullptr;
    const std::type_info* Type = nullptr;

    template <class K> static TFLObject Of(K* p) { return p ? TFLObject{p, &typeid(K)} : TFLObject{}; }
    template <class K> K* As() const {
        return Ptr && *Type == typeid(K) ? static_cast<K*>(Ptr) : nullptr;
    }
    explicit operator bool() const { return Ptr != nullptr; }
};

inline TFLObject CurrentObject;
inline int CurrentIndex = 0;
inline TFLObject CopySource, CopyTarget;
// True only while a project file is being read.
inline bool ProjectLoading = false;

// The longest text a text entry takes from a file (a file name is the longest stored text), and
// the longest formula, as the instruments keep it.
constexpr int MaxStoredText = 4096;
constexpr int MaxStoredFormula = 255;

// What an entry made of its value text.
enum class TFLRead {
    Taken,
    Unreadable, // not in the kind's text form; the value stays as it was
    TooLong,    // a text over its entry's maximum; not taken
};

constexpr TColor clDefault = 0x20000000;
enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as stored: empty name and size 0 mean the toolkit's defaults.
struct TFLFont {
    std::string Name;
    int Size = 0;
    TColor Color = clDefault;
    int Style = 0;
    bool operator==(const TFLFont&) const = default;
};

struct TFLPoint {
    int X = 0;
    int Y = 0;
};

class TFLEintrag {
public:
    TFLEintrag(std::string key, int index) : Key(std::move(key)), Index(index) {}
    virtual ~TFLEintrag() = default;
    TFLEintrag(const TFLEintrag&) = delete;
    TFLEintrag& operator=(const TFLEintrag&) = delete;

    // The value of CurrentObject in the kind's text form; empty when there is none to write.
    virtual std::string Save() = 0;
    // value: the rest of the line after the key and its space.
    virtual TFLRead Load(std::string_view value) = 0;
    virtual void ValueCopy() = 0;

    const std::string Key;
    const int Index;
    bool SaveFlag = true;
    // When set, the entry is written only for objects it answers true for: a key added to a set
    // later is left out at its default, so that older projects save unchanged.
    std::function<bool(const TFLObject&)> WrittenWhen;
    bool Written(const TFLObject& o) const { return SaveFlag && (!WrittenWhen || WrittenWhen(o)); }
    // For an entry WrittenWhen leaves out: gives CurrentObject the value it was left out at.
    // Text read into an existing object (undo and redo do that) lacks the line, and the object
    // must not keep the value it has now.
    std::function<void()> Unwritten;
    // Its setter changes no other entry's value, and what it makes of a value does not depend on
    // the others: undo and redo may load this entry's line alone into an object whose other
    // lines already hold their values. Left false where that is not sure.
    bool Alone = false;
};

template <class T> class TFLETyped : public TFLEintrag {
public:
    using Getter = std::function<T(const TFLObject&)>;
    using Setter = std::function<void(const TFLObject&, const T&)>;
    TFLETyped(std::string key, int index, Getter get, Setter set)
        : TFLEintrag(std::move(key), index), fGet(std::move(get)), fSet(std::move(set)) {}
    void ValueCopy() override {
        CurrentIndex = Index;
        const T v = fGet(CopySource);
        fSet(CopyTarget, v);
    }
    // Written only when the value differs from v, which a text without the line stands for.
    TFLETyped& WrittenUnless(T v) {
        WrittenWhen = [this, v](const TFLObject& o) {
            CurrentIndex = Index;
            return !(fGet(o) == v);
        };
        Unwritten = [this, v] { Set(v); };
        return *this;
    }

protected:
    T Get() {
        CurrentIndex = Index;
        return fGet(CurrentObject);
    }
    void Set(const T& v) {
        CurrentIndex = Index;
        fSet(CurrentObject, v);
    }

private:
    Getter fGet;
    Setter fSet;
};

class TFLEInteger : public TFLETyped<int> {
public:
    using TFLETyped::TFLETyped;
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
};

class TFLEReal : public TFLETyped<double> {
public:
    using TFLETyped::TFLETyped;
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
};

class TFLEBool : public TFLETyped<bool> {
public:
    using TFLETyped::TFLETyped;
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
};

class TFLEColor : public TFLETyped<TColor> {
public:
    using TFLETyped::TFLETyped;
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
};

// Written "x=1 y=2"; negative coordinates are written and read back.
class TFLEIntXY : public TFLETyped<TFLPoint> {
public:
    using TFLETyped::TFLETyped;
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
};

class TFLEString : public TFLETyped<std::string> {
public:
    TFLEString(std::string key, int index, Getter get, Setter set);
    std::string Save() override;
    // A text over MaxLength characters is not taken. A formula over it empties the entry's
    // formula instead, so the instrument never runs a shortened, different formula.
    TFLRead Load(std::string_view value) override;

    // Every key naming a formula holds "source" ("source2", "inSource", "sourceX", ...).
    const bool Formula;
    const int MaxLength;
};

class TFLEFont : public TFLETyped<TFLFont> {
public:
    using TFLETyped::TFLETyped;
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
};

class TFLEEnum : public TFLETyped<int> {
public:
    TFLEEnum(std::string key, int index, std::vector<std::string> names, Getter get, Setter set)
        : TFLETyped(std::move(key), index, std::move(get), std::move(set)), Names(std::move(names)) {}
    std::string Save() override;
    TFLRead Load(std::string_view value) override;
    std::vector<std::string> Names;
};

class TFLSet {
public:
    explicit TFLSet(std::string name) : Name(std::move(name)) {}
    TFLSet(const TFLSet&) = delete;
    TFLSet& operator=(const TFLSet&) = delete;

    template <class E, class... A> E& Add(A&&... args) {
        auto e = std::make_unique<E>(std::forward<A>(args)...);
        E& ref = *e;
        Entries.push_back(std::move(e));
        return ref;
    }
    TFLEintrag* Find(std::string_view key) const;

    const std::string Name;
    std::vector<std::unique_ptr<TFLEintrag>> Entries;
    std::function<TFLObject()> ObjectProvider;
};

// Every set in the order of creation; the loader tries them in this order.
std::vector<std::unique_ptr<TFLSet>>& FLRegistry();
TFLSet& NewFLSet(std::string name);
TFLSet* FindFLSet(std::string_view name);

// Copies every value of the set from source to target, whatever the entries' SaveFlag.
void ValueCopy(const TFLSet& set, TFLObject target, TFLObject source);

// Builds the entries of one class's set. C is the class whose accessors are given; K is the
// static type its objects are handed over as (an instrument base for instruments).
template <class C, class K = C> class TFLSetBuilder {
public:
    explicit TFLSetBuilder(TFLSet& set) : Set(set) {}

    static C* Cast(const TFLObject& o) {
        K* k = o.As<K>();
        if constexpr (std::is_same_v<C, K>)
            return k;
        else
            return dynamic_cast<C*>(k);
    }

    template <class E, class T, class G, class S>
    E& Typed(std::string key, G get, S set, int index = 0) {
        return Set.Add<E>(std::move(key), index, Getter<T>(std::move(get)), Setter<T>(std::move(set)));
    }
    template <class G, class S> TFLEInteger& Integer(std::string key, G get, S set, int index = 0) {
        return Typed<TFLEInteger, int>(std::move(key), std::move(get), std::move(set), index);
    }
    template <class G, class S> TFLEReal& Real(std::string key, G get, S set, int index = 0) {
        return Typed<TFLEReal, double>(std::move(key), std::move(get), std::move(set), index);
    }
    template <class G, class S> TFLEBool& Bool(std::string key, G get, S set, int index = 0) {
        return Typed<TFLEBool, bool>(std::move(key), std::move(get), std::move(set), index);
    }
    template <class G, class S> TFLEColor& Color(std::string key, G get, S set, int index = 0) {
        return Typed<TFLEColor, TColor>(std::move(key), std::move(get), std::move(set), index);
    }
    template <class G, class S> TFLEString& String(std::string key, G get, S set, int index = 0) {
        return Typed<TFLEString, std::string>(std::move(key), std::move(get), std::move(set), index);
    }
    template <class G, class S> TFLEFont& Font(std::string key, G get, S set, int index = 0) {
        return Typed<TFLEFont, TFLFont>(std::move(key), std::move(get), std::move(set), index);
    }
    // A pair for x and a pair for y.
    template <class GX, class SX, class GY, class SY>
    TFLEIntXY& IntXY(std::string key, GX getX, SX setX, GY getY, SY setY) {
        auto get = [getX, getY](C& c) { return TFLPoint{getX(c), getY(c)}; };
        auto set = [setX, setY](C& c, const TFLPoint& p) {
            setX(c, p.X);
            setY(c, p.Y);
        };
        return Typed<TFLEIntXY, TFLPoint>(std::move(key), get, set);
    }
    template <class G, class S>
    TFLEEnum& Enum(std::string key, std::vector<std::string> names, G get, S set, int index = 0) {
        return Set.Add<TFLEEnum>(std::move(key), index, std::move(names), Getter<int>(std::move(get)),
                                 Setter<int>(std::move(set)));
    }

    TFLSet& Set;

private:
    template <class T, class G> static typename TFLETyped<T>::Getter Getter(G get) {
        return [get = std::move(get)](const TFLObject& o) -> T {
            if (C* c = Cast(o))
                return static_cast<T>(get(*c));
            return T{};
        };
    }
    template <class T, class S> static typename TFLETyped<T>::Setter Setter(S set) {
        return [set = std::move(set)](const TFLObject& o, const T& v) {
            if (C* c = Cast(o))
                set(*c, v);
        };
    }
};

// Trailing spaces and control characters removed, as every stored line is written.
std::string_view TrimRight(std::string_view s);

} // namespace skopra

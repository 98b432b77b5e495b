/*
 * Describes how the serial, UDP and MQTT interfaces are stored in the project file. Each Build
 * function creates a set under its class's SetName, gives it a provider that makes a new
 * interface, and binds every key to a getter for saving and a setter for loading. Two templates
 * then append the entries the three kinds have in common, the filter and the input format, behind
 * the kind's own.
 */
#include "uPortSets.h"

#include "uComPort.h"
#include "uFileSet.h"
#include "uMQTTPort.h"
#include "uUDPPort.h"

namespace skopra {

namespace {

// C is the concrete interface class, while TSKPort is the base type under which the providers hand
// the objects out; the builder needs both to get from one to the other.
template <class C> void FilterEntries(TFLSetBuilder<C, TSKPort>& b) {
    b.Bool("filterActive", [](C& p) { return p.FilterActive(); }, [](C& p, bool v) { p.SetFilterActive(v); });
    // Both bounds share one entry, the low one first and the high one second.
    b.IntXY("filterBounds", [](C& p) { return p.FilterLow(); }, [](C& p, int v) { p.SetFilterLow(v); },
            [](C& p) { return p.FilterHigh(); }, [](C& p, int v) { p.SetFilterHigh(v); });
}

// The input format and the send choice, written only for an interface that does not use commands
// both ways, so that such a project reads exactly as before.
template <class C> void FormatEntries(TFLSetBuilder<C, TSKPort>& b) {
    // Asked for the object being saved; an object that is not a TSKPort gives false, so the entry
    // is left out.
    const auto Custom = [](const TFLObject& o) {
        const TSKPort* p = o.As<TSKPort>();
        return p && !p->Input.IsDefault();
    };
    // Makes one condition per chunk. The number is captured by value because the condition is used
    // long after the loop variable is gone. With names in chunk 0 alone, just "names0" is written.
    const auto Named = [](int chunk) {
        return [chunk](const TFLObject& o) {
            const TSKPort* p = o.As<TSKPort>();
            return p && !p->Input.IsDefault() && !p->Input.StoredNames(chunk).empty();
        };
    };
    // The names stand in the order of the TInputFormat values, as the casts to and from int
    // require: "csv" is second and stands for 1. Reordering either side would change the meaning
    // of stored projects.
    b.Enum("inputFormat", {"commands", "csv", "namevalue"}, [](C& p) { return int(p.Input.Format()); },
           [](C& p, int v) { p.Input.SetFormat(TInputFormat(v)); })
        .SaveWhen = Custom;
    // Same rule as for the format: "tab" is the fourth name and stands for TFieldSeparator(3).
    b.Enum("separator", {"auto", "comma", "semicolon", "tab", "space"}, [](C& p) { return int(p.Input.Separator()); },
           [](C& p, int v) { p.Input.SetSeparator(TFieldSeparator(v)); })
        .SaveWhen = Custom;
    b.Integer("firstChannel", [](C& p) { return p.Input.FirstChannel(); },
              [](C& p, int v) { p.Input.SetFirstChannel(v); })
        .SaveWhen = Custom;
    b.Bool("sendPlain", [](C& p) { return p.Input.SendPlain(); }, [](C& p, bool v) { p.Input.SetSendPlain(v); })
        .SaveWhen = Custom;
    // The keys run from "names0" to NameChunks - 1. RestoreNames gets the text without the chunk's
    // number, so where the names belong must follow from the text itself or from the order of the
    // calls.
    for (int chunk = 0; chunk < TPortInput::NameChunks; ++chunk)
        b.String("names" + std::to_string(chunk), [chunk](C& p) { return p.Input.StoredNames(chunk); },
                 [](C& p, const std::string& v) { p.Input.RestoreNames(v); })
            .SaveWhen = Named(chunk);
}

} // namespace

void BuildComPortSet() {
    TFLSet& set = NewFLSet(TComPort::SetName);
    // Wrapped as TSKPort and not as TComPort, so that code handling all kinds, such as the
    // conditions above, can take it out with As<TSKPort>.
    set.ObjectProvider = [] { return TFLObject::Of<TSKPort>(TComPort::AddComPort()); };
    TFLSetBuilder<TComPort, TSKPort> b(set);
    b.String("port", [](TComPort& p) { return p.PortName(); },
             [](TComPort& p, const std::string& v) { p.SetPortName(v); });
    b.Integer("baudrate", [](TComPort& p) { return p.Baud(); }, [](TComPort& p, int v) { p.SetBaud(v); });
    b.Integer("databit", [](TComPort& p) { return p.DataBits(); }, [](TComPort& p, int v) { p.SetDataBits(v); });
    // One character; an empty text leaves the parity as it is.
    b.String("parity", [](TComPort& p) { return std::string(1, p.Parity()); },
             [](TComPort& p, const std::string& v) {
                 // front() must not be called on an empty text. Of a longer one the first
                 // character alone counts: "even" sets 'e'.
                 if (!v.empty())
                     p.SetParity(v.front());
             });
    b.Integer("stopbit", [](TComPort& p) { return p.StopBits(); }, [](TComPort& p, int v) { p.SetStopBits(v); });
    FilterEntries(b);
    FormatEntries(b);
}

void BuildUDPPortSet() {
    TFLSet& set = NewFLSet(TUDPPort::SetName);
    set.ObjectProvider = [] { return TFLObject::Of<TSKPort>(TUDPPort::AddUDPPort()); };
    TFLSetBuilder<TUDPPort, TSKPort> b(set);
    // "ip" and "port" are the local end, "clientIp" and "clientPort" the peer. The port numbers
    // are kept as text here.
    b.String("ip", [](TUDPPort& p) { return p.LocalIP(); }, [](TUDPPort& p, const std::string& v) { p.SetLocalIP(v); });
    b.String("port", [](TUDPPort& p) { return p.LocalPort(); },
             [](TUDPPort& p, const std::string& v) { p.SetLocalPort(v); });
    b.String("clientIp", [](TUDPPort& p) { return p.PeerIP(); },
             [](TUDPPort& p, const std::string& v) { p.SetPeerIP(v); });
    b.String("clientPort", [](TUDPPort& p) { return p.PeerPort(); },
             [](TUDPPort& p, const std::string& v) { p.SetPeerPort(v); });
    FilterEntries(b);
    FormatEntries(b);
}

void BuildMQTTPortSet() {
    TFLSet& set = NewFLSet(TMQTTPort::SetName);
    set.ObjectProvider = [] { return TFLObject::Of<TSKPort>(TMQTTPort::AddMQTTPort()); };
    TFLSetBuilder<TMQTTPort, TSKPort> b(set);
    using P = TMQTTPort;
    using S = const std::string&;
    b.String("host", [](P& p) { return p.Host(); }, [](P& p, S v) { p.SetHost(v); });
    // The broker's port, stored as a number, unlike the UDP set's entry of the same key, which is
    // a text.
    b.Integer("port", [](P& p) { return p.BrokerPort(); }, [](P& p, int v) { p.SetBrokerPort(v); });
    b.String("clientId", [](P& p) { return p.ClientId(); }, [](P& p, S v) { p.SetClientId(v); });
    b.String("topicIn", [](P& p) { return p.TopicIn(); }, [](P& p, S v) { p.SetTopicIn(v); });
    b.String("topicOut", [](P& p) { return p.TopicOut(); }, [](P& p, S v) { p.SetTopicOut(v); });
    b.Integer("qos", [](P& p) { return p.QoS(); }, [](P& p, int v) { p.SetQoS(v); });
    b.Integer("keepAlive", [](P& p) { return p.KeepAlive(); }, [](P& p, int v) { p.SetKeepAlive(v); });
    // The password never: it is asked for when connecting.
    b.String("user", [](P& p) { return p.User(); }, [](P& p, S v) { p.SetUser(v); });
    b.Bool("tls", [](P& p) { return p.UseTLS(); }, [](P& p, bool v) { p.SetUseTLS(v); });
    b.String("caFile", [](P& p) { return p.CAFile(); }, [](P& p, S v) { p.SetCAFile(v); });
    // File names only; a key itself never goes into the project.
    b.String("certFile", [](P& p) { return p.CertFile(); }, [](P& p, S v) { p.SetCertFile(v); });
    b.String("keyFile", [](P& p) { return p.KeyFile(); }, [](P& p, S v) { p.SetKeyFile(v); });
    // As in the other two sets, the common entries follow the kind's own, filter before format.
    FilterEntries(b);
    FormatEntries(b);
}

} // namespace skopra

#include "uFileLoader.h"

#include "uPortSets.h"
#include "uPorts.h"
#include "uSKControls.h"
#include "uSettings.h"
#include "uSheetBase.h"

#include <QFile>
#include <QSaveFile>

namespace skopra {

namespace {

constexpr const char* NoSetMessage = "SKFileLoadSet not assigned in Unit uInit!";

// The file is either written or read, never both, and only inside SaveProject or LoadProject.
std::string* Out = nullptr;
std::string_view In;
std::size_t InPos = 0;
bool HavePushed = false;
std::string_view Pushed;

bool IsHeader(std::string_view line) { return !line.empty() && line.front() == 'S'; }

// The entry's key followed by its space begins the line.
bool KeyBegins(const TFLEintrag& e, std::string_view line) {
    return line.size() > e.Key.size() && line.starts_with(e.Key) && line[e.Key.size()] == ' ';
}

struct TReadScope {
    explicit TReadScope(std::string_view text) {
        In = text;
        InPos = 0;
        HavePushed = false;
        ProjectLoading = true;
    }
    ~TReadScope() {
        ProjectLoading = false;
        In = {};
        HavePushed = false;
    }
};

} // namespace

void TFileLoad::WriteLine(std::string_view line) {
    Out->append(TrimRight(line));
    Out->push_back('\n');
}

bool TFileLoad::ReadLine(std::string_view& line) {
    if (HavePushed) {
        HavePushed = false;
        line = Pushed;
        return true;
    }
    if (InPos >= In.size())
        return false;
    std::size_t end = In.find('\n', InPos);
    if (end == std::string_view::npos)
        end = In.size();
    line = In.substr(InPos, end - InPos);
    InPos = end + 1;
    // Files edited elsewhere may end their lines with CR LF.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

void TFileLoad::PushBack(std::string_view line) {
    HavePushed = true;
    Pushed = line;
}

void TFileLoad::SaveSet(const TFLSet& set) {
    WriteLine(set.Name);
    std::string line;
    for (const auto& e : set.Entries) {
        if (!e->SaveFlag)
            continue;
        line.assign(e->Key);
        line += ' ';
        line += e->Save();
        WriteLine(line);
    }
}

void TFileLoad::LoadSet(const TFLSet& set) {
    CurrentObject = set.ObjectProvider ? set.ObjectProvider() : TFLObject{};
    std::size_t expected = 0;
    std::string_view line;
    while (ReadLine(line)) {
        if (line.empty())
            continue;
        if (IsHeader(line)) {
            PushBack(line);
            break;
        }
        LoadEntry(set, line, expected);
    }
    // A child made after its worksheet was shown stays hidden until shown; a loaded instrument
    // appears like one added from the ribbon.
    if (TSKElement* e = CurrentObject.As<TSKElement>(); e && !e->Attached)
        e->show();
    CurrentObject = {};
}

void TFileLoad::LoadEntry(const TFLSet& set, std::string_view line, std::size_t& expected) {
    const auto& entries = set.Entries;
    std::size_t found = entries.size();
    if (expected < entries.size() && KeyBegins(*entries[expected], line))
        found = expected;
    else
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (KeyBegins(*entries[i], line)) {
                found = i;
                break;
            }
    if (found == entries.size())
        return;
    TFLEintrag& e = *entries[found];
    e.Load(line.substr(e.Key.size() + 1));
    expected = found + 1;
}

void TFileLoad::SaveInstrument(TSKElement* element) {
    if (element->Attached)
        return; // its owner writes it
    if (!element->SKFileLoadSet) {
        if (ShowMessage)
            ShowMessage(NoSetMessage);
        return;
    }
    CurrentObject = TFLObject::Of<TSKElement>(element);
    SaveSet(*element->SKFileLoadSet);
}

std::string TFileLoad::ProjectText() {
    std::string text;
    Out = &text;
    if (const TFLSet* general = FindFLSet(GeneralSetName); general && Settings) {
        CurrentObject = TFLObject::Of(Settings);
        SaveSet(*general);
    }
    for (TSKPort* port : TSKPort::PortList)
        if (const TFLSet* set = FindFLSet(port->FileSetName())) {
            CurrentObject = TFLObject::Of<TSKPort>(port);
            SaveSet(*set);
        }
    const TFLSet* sheetSet = FindFLSet("SKSHEET");
    for (TSheetBase* sheet : SheetList) {
        if (sheetSet) {
            CurrentObject = TFLObject::Of<TSheetBase>(sheet);
            SaveSet(*sheetSet);
        }
        for (TSKElement* element : sheet->ElementList)
            SaveInstrument(element);
    }
    CurrentObject = {};
    Out = nullptr;
    return text;
}

void TFileLoad::SaveProject(bool& ok) {
    const std::string text = ProjectText();
    // Written beside the old file and renamed over it only when complete, so that a failed or
    // interrupted save never leaves a truncated project behind.
    QSaveFile file(QString::fromStdString(ProjectPath));
    ok = file.open(QIODevice::WriteOnly);
    if (!ok)
        return;
    ok = file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    if (ok)
        ok = file.commit();
    else
        file.cancelWriting();
}

void TFileLoad::LoadProjectText(std::string_view text) {
    TReadScope scope(text);
    const auto& registry = FLRegistry();
    std::string_view line;
    while (ReadLine(line)) {
        if (!IsHeader(line))
            continue;
        for (const auto& set : registry) {
            const std::string_view name = TrimRight(set->Name);
            if (!name.empty() && line.starts_with(name)) {
                LoadSet(*set);
                break;
            }
        }
    }
}

void TFileLoad::LoadProject(bool& ok) {
    QFile file(QString::fromStdString(ProjectPath));
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    LoadProjectText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TFileLoad::RegisterSets(const std::function<void()>& buildSheetSet) {
    if (buildSheetSet)
        buildSheetSet();
    TSettings::BuildFileSet();
    BuildComPortSet();
    BuildUDPPortSet();
    BuildMQTTPortSet();
}

} // namespace skopra

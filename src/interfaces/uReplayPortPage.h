#pragma once
// The replay interface's part of the interface page: its box with the playback controls (pause,
// jump, where it is), its settings page, and its kind record.

#include "uInterfaceSheet.h"

class QTimer;

namespace skopra {

namespace uinterfacesheet {
inline constexpr TResString spbreplay{"uinterfacesheet.spbreplay", "Wiedergabe"};
inline constexpr TResString sreplayrecorder{"uinterfacesheet.sreplayrecorder", "Rekorder-Datei (CSV)"};
inline constexpr TResString sreplayraw{"uinterfacesheet.sreplayraw", "Rohdaten (Mitschnitt)"};
inline constexpr TResString sreplaymax{"uinterfacesheet.sreplaymax", "so schnell wie möglich"};
inline constexpr TResString sreplaychoose{"uinterfacesheet.sreplaychoose", "Aufzeichnung wählen"};
inline constexpr TResString sreplaypause{"uinterfacesheet.sreplaypause", "Anhalten"};
inline constexpr TResString sreplayresume{"uinterfacesheet.sreplayresume", "Fortsetzen"};
inline constexpr TResString sreplayjump{"uinterfacesheet.sreplayjump", "Springen zu (s), Eingabetaste"};
inline constexpr TResString sreplayended{"uinterfacesheet.sreplayended", "Ende"};
} // namespace uinterfacesheet

namespace ulangstrings {
inline constexpr TResString sbitbtnreplay{"ulangstrings.sbitbtnreplay", "Wiedergabe"};
} // namespace ulangstrings

class TReplayPort;

class TPBReplay : public TPortBox {
    Q_OBJECT
public:
    TPBReplay(TInterfaceSheet* sheet, TSKPort* port, const TPortKind& kind);
    void UpdateText() override;
    void UpdateLamp(bool connected, const TPortFailure& failure) override;
    void HideLamp() override;

    QPushButton* ButtonPause;
    QLineEdit* EditJump;
    QLabel* LabelPosition;

    // Shows where the replay is and why it stopped; the box's clock calls it while connected.
    void ShowState();
    void ButtonPauseClick();
    void EditJumpDone();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    TReplayPort* Replay() const;
    QTimer* fClock;
    bool fPaused = false;
};

class TReplaySettings : public TPortSettings {
    Q_OBJECT
public:
    explicit TReplaySettings(TInterfaceSheet& sheet);

    QWidget* ReplayPanel;
    QLineEdit* EditReplayFile;
    QPushButton* ButtonReplayFile;
    QComboBox *ComboBoxReplayMode, *ComboBoxReplaySpeed;
    QCheckBox* CheckBoxReplayLoop;
    QLineEdit* EditReplayChannels;
    QCheckBox* CheckBoxReplayFilter;
    QLineEdit *EditReplayA, *EditReplayB;
    QWidget* ReplayRangeRows;

    void Load() override;
    void FilterShown(bool on) override;
    void LangUpdate() override;

    // The editing-done event of every replay control.
    void ParamsReplayEditingDone();
    void ButtonReplayFileClick();
};

TPortKind ReplayPortKind();

} // namespace skopra

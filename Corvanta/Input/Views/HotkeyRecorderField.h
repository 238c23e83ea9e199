#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "Input/HotkeyManager.h"
#include "Input/KeyRecorder.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta {

class KeyboardState;

// The click-to-record field of one global hotkey. It shows the bound chord; a click starts
// recording: the user holds the whole chord and lets go, and the chord reaches onKeyRecorded
// (the binding's setter) once nothing has changed for 0.6 s. A second click stops without
// recording. It is a button to the keyboard and to assistive tools: Tab reaches it, and Space,
// Return or Enter start a recording as a click does (once recording, they are keys to record). While recording, every key event of the application is the field's (an application
// event filter eats them and keeps shortcuts from firing) and the global hotkeys are paused, so a
// chord that is a hotkey now reaches the field instead of starting its action. Hiding or
// destroying the field stops the recording.
//
// Main loop only. The field itself saves nothing and checks nothing against other hotkeys.
class HotkeyRecorderField final : public QWidget {
    Q_OBJECT
public:
    // `hotkeys` may be null (nothing to pause).
    HotkeyRecorderField(MainLoop& loop, KeyboardState& keyboard, HotkeyManager* hotkeys, QWidget* parent = nullptr);
    ~HotkeyRecorderField() override;

    // The bound chord; set in place when the settings change.
    HotkeyConfig key() const { return key_; }
    void setKey(const HotkeyConfig& key);
    void setAllowModifiersOnly(bool allow) { recorder_.setAllowModifiersOnly(allow); }

    // Receives a recorded chord after the field has shown it.
    std::function<void(const HotkeyConfig&)> onKeyRecorded;

    bool isRecording() const { return recording_; }
    const std::optional<HotkeyConfig>& previewKey() const { return preview_; }
    // The last key pressed could not be stored; the field says so until the next key press.
    bool showsRefusal() const { return refused_; }
    bool isHovering() const { return hovering_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setRecording(bool recording);
    void endRecording();
    bool acceptCommit(const HotkeyConfig& chord);
    void showPreview(const std::optional<HotkeyConfig>& preview);
    // The text shown now and whether it is the bound or previewed chord (bold) or a message.
    QString labelText(bool* isChord) const;
    void refreshSize();

    MainLoop& loop_;
    HotkeyManager* hotkeys_;
    KeyRecorder recorder_;
    HotkeyConfig key_;
    bool recording_ = false;
    bool hovering_ = false;
    bool pressedInside_ = false;
    bool refused_ = false;
    std::optional<HotkeyConfig> preview_;
    HotkeyPause pause_;
};

}  // namespace corvanta

#pragma once

// The state behind the command bars: bars, their controls and the popups'
// controls, with every property an add-in sets. The automation objects
// (command_bars.h) wrap it; the host draws it and watches it for changes.
// Everything here lives on the host's user-interface thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "office/face_image.h"

namespace qm::office {

// Control types (the MsoControlType values the host supports).
constexpr int kControlButton = 1;
constexpr int kControlPopup = 10;

// Button styles (MsoButtonStyle).
constexpr int kButtonAutomatic = 0;
constexpr int kButtonIcon = 1;
constexpr int kButtonCaption = 2;
constexpr int kButtonIconAndCaption = 3;

// Bar positions (MsoBarPosition).
constexpr int kBarLeft = 0;
constexpr int kBarTop = 1;
constexpr int kBarRight = 2;
constexpr int kBarBottom = 3;

class CommandBarSet;
class ControlListState;

class ControlState {
 public:
  ControlState(CommandBarSet* owner, int type, int id, bool temporary);

  int type() const { return type_; }
  int id() const { return id_; }
  bool temporary() const { return temporary_; }
  const std::u16string& caption() const { return caption_; }
  const std::u16string& tooltip() const { return tooltip_; }
  const std::u16string& tag() const { return tag_; }
  int style() const { return style_; }
  bool visible() const { return visible_; }
  bool enabled() const { return enabled_; }
  bool begin_group() const { return begin_group_; }
  // The picture with the mask applied; empty when no picture was given.
  const FaceImage& face() const { return face_; }
  // The controls of a popup; null for a button.
  const std::shared_ptr<ControlListState>& popup_controls() const { return popup_controls_; }

  void SetCaption(std::u16string caption);
  void SetTooltip(std::u16string tooltip);
  void SetTag(std::u16string tag);
  void SetStyle(int style);
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  void SetBeginGroup(bool beginGroup);
  // False (nothing changes) when the bitmap cannot be decoded.
  bool SetPicture(const std::uint8_t* packedBitmap, std::size_t size);
  bool SetMask(const std::uint8_t* packedBitmap, std::size_t size);

  // The Click of an enabled button: runs the handler the automation object
  // installed (its event sinks). False for a disabled control, a popup or a
  // button nobody listens to.
  bool Click();
  void SetClickHandler(std::function<void()> handler) { click_handler_ = std::move(handler); }

  // Takes the control off its bar or popup; false when it is on none.
  bool Delete();
  bool attached() const { return parent_ != nullptr; }

  // The automation object that stands for this control while one exists
  // (one object per control, so its event sinks stay with it).
  void* automation() const { return automation_; }
  void SetAutomation(void* object) { automation_ = object; }

 private:
  void Changed();
  void ComposeFace();

  CommandBarSet* owner_;
  int type_;
  int id_;
  bool temporary_;
  std::u16string caption_;
  std::u16string tooltip_;
  std::u16string tag_;
  int style_ = kButtonAutomatic;
  bool visible_ = true;
  bool enabled_ = true;
  bool begin_group_ = false;
  std::optional<FaceImage> picture_;
  std::optional<FaceImage> mask_;
  FaceImage face_;
  std::shared_ptr<ControlListState> popup_controls_;
  std::function<void()> click_handler_;
  ControlListState* parent_ = nullptr;
  void* automation_ = nullptr;

  friend class ControlListState;
};

// The ordered controls of a bar or of a popup.
class ControlListState {
 public:
  explicit ControlListState(CommandBarSet* owner) : owner_(owner) {}

  const std::vector<std::shared_ptr<ControlState>>& controls() const { return controls_; }
  // Adds a control of a supported type before the 1-based position `before`
  // (at the end when it is out of range); null for an unsupported type.
  std::shared_ptr<ControlState> Add(int type, std::optional<int> before, bool temporary);
  // Removes the control; false when it is not in this list.
  bool Remove(const ControlState* control);

 private:
  CommandBarSet* owner_;
  std::vector<std::shared_ptr<ControlState>> controls_;
};

class BarState {
 public:
  BarState(CommandBarSet* owner, std::u16string name, int position, bool temporary);

  const std::u16string& name() const { return name_; }
  int position() const { return position_; }
  bool temporary() const { return temporary_; }
  // A new bar is hidden until the add-in makes it visible.
  bool visible() const { return visible_; }
  bool enabled() const { return enabled_; }
  const std::shared_ptr<ControlListState>& controls() const { return controls_; }

  void SetName(std::u16string name);
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);

 private:
  void Changed();

  CommandBarSet* owner_;
  std::u16string name_;
  int position_;
  bool temporary_;
  bool visible_ = false;
  bool enabled_ = true;
  std::shared_ptr<ControlListState> controls_;
};

// Every bar of one window. A watcher learns of each change after it
// happened; it looks at the state again to draw it.
class CommandBarSet {
 public:
  struct Watcher {
    virtual ~Watcher() = default;
    // A bar or list gained or lost a member (a bar added or deleted, a
    // control added or deleted anywhere).
    virtual void StructureChanged() = 0;
    virtual void BarChanged(const BarState& bar) = 0;
    virtual void ControlChanged(const ControlState& control) = 0;
  };

  CommandBarSet() = default;
  CommandBarSet(const CommandBarSet&) = delete;
  CommandBarSet& operator=(const CommandBarSet&) = delete;

  const std::vector<std::shared_ptr<BarState>>& bars() const { return bars_; }
  // Null when a bar of that name exists already (names compare without
  // regard to case), as the bar collection refuses a second bar of a name.
  std::shared_ptr<BarState> Add(std::u16string name, int position, bool temporary);
  bool Remove(const BarState* bar);
  std::shared_ptr<BarState> Find(std::u16string_view name) const;

  // Every control, bars and popups searched in order, whose tag equals
  // `tag` (empty: any tag) and, when `type` is nonzero, whose type is
  // `type`; hidden controls only when `includeHidden`.
  std::vector<std::shared_ptr<ControlState>> FindControls(std::u16string_view tag, int type = 0,
                                                          bool includeHidden = false) const;

  // Temporary bars and controls do not outlive the session: the host drops
  // them when the add-ins are gone.
  void RemoveTemporary();

  void SetWatcher(Watcher* watcher) { watcher_ = watcher; }
  int NextControlId() { return ++last_control_id_; }

  void NotifyStructure();
  void NotifyBar(const BarState& bar);
  void NotifyControl(const ControlState& control);

 private:
  std::vector<std::shared_ptr<BarState>> bars_;
  Watcher* watcher_ = nullptr;
  int last_control_id_ = 0;
};

}  // namespace qm::office

/*
 * Keeps the bar and control model of one window and reports each change to the set's single
 * watcher. A CommandBarSet holds the bars, and each bar and each popup holds a ControlListState.
 * Every bar, list and control keeps a raw pointer to the set, so its setters can call NotifyBar,
 * NotifyControl or NotifyStructure. Lists draw control ids from the set's counter and keep each
 * control's parent pointer, which Delete uses to find the list it has to leave.
 */
#include "office/command_bar_state.h"

#include <algorithm>

namespace qm::office {
namespace {

// Folds only ASCII a to z to upper case, so "tools" and "TOOLS" match, but other letters compare
// exactly.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// Searches depth first in display order, each control before its popup's contents. A hidden
// control is skipped together with its whole popup, while a visible popup that fails the test is
// still searched.
void Collect(const ControlListState& list, std::u16string_view tag, int type, bool includeHidden,
             std::vector<std::shared_ptr<ControlState>>& found) {
  for (const auto& control : list.controls()) {
    if (!includeHidden && !control->visible()) continue;
    if ((tag.empty() || control->tag() == tag) && (type == 0 || control->type() == type)) {
      found.push_back(control);
    }
    if (control->popup_controls()) Collect(*control->popup_controls(), tag, type, includeHidden, found);
  }
}

// Collects first and removes afterwards, because Remove erases from the vector being iterated. A
// temporary popup goes whole, and only kept popups are searched for temporary children.
void DropTemporary(ControlListState& list) {
  std::vector<const ControlState*> temporary;
  for (const auto& control : list.controls()) {
    if (control->temporary()) {
      temporary.push_back(control.get());
    } else if (control->popup_controls()) {
      DropTemporary(*control->popup_controls());
    }
  }
  for (const ControlState* control : temporary) list.Remove(control);
}

}  // namespace

ControlState::ControlState(CommandBarSet* owner, int type, int id, bool temporary)
    : owner_(owner), type_(type), id_(id), temporary_(temporary) {
  // Only a popup gets a child list, and that list shares the set, so its changes reach the same
  // watcher.
  if (type_ == kControlPopup) popup_controls_ = std::make_shared<ControlListState>(owner);
}

void ControlState::Changed() { owner_->NotifyControl(*this); }

void ControlState::SetCaption(std::u16string caption) {
  // Equal values return early so the watcher hears only of real changes; the other notifying
  // setters do the same.
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  Changed();
}

void ControlState::SetTooltip(std::u16string tooltip) {
  if (tooltip_ == tooltip) return;
  tooltip_ = std::move(tooltip);
  Changed();
}

// Changes the tag without notifying the watcher; FindControls reads the tag directly.
void ControlState::SetTag(std::u16string tag) { tag_ = std::move(tag); }

void ControlState::SetStyle(int style) {
  if (style_ == style) return;
  style_ = style;
  Changed();
}

void ControlState::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void ControlState::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void ControlState::SetBeginGroup(bool beginGroup) {
  if (begin_group_ == beginGroup) return;
  begin_group_ = beginGroup;
  Changed();
}

bool ControlState::SetPicture(const std::uint8_t* packedBitmap, std::size_t size) {
  auto picture = DecodePackedBitmap(packedBitmap, size);
  // A bitmap that fails to decode leaves the previous picture and face as they were.
  if (!picture) return false;
  picture_ = std::move(picture);
  ComposeFace();
  return true;
}

bool ControlState::SetMask(const std::uint8_t* packedBitmap, std::size_t size) {
  auto mask = DecodePackedBitmap(packedBitmap, size);
  if (!mask) return false;
  mask_ = std::move(mask);
  ComposeFace();
  return true;
}

void ControlState::ComposeFace() {
  // A mask given before any picture is stored and applied once the picture arrives. A later
  // picture is masked again by the stored mask.
  if (!picture_) return;
  face_ = mask_ ? ApplyMask(*picture_, *mask_) : *picture_;
  Changed();
}

bool ControlState::Click() {
  // Also returns false when no automation object has installed a handler.
  if (type_ != kControlButton || !enabled_ || !click_handler_) return false;
  // The handler may change or delete this control: keep it alive meanwhile.
  auto handler = click_handler_;
  handler();
  return true;
}

// Returns false for a control already removed, because Remove clears parent_.
bool ControlState::Delete() { return parent_ && parent_->Remove(this); }

std::shared_ptr<ControlState> ControlListState::Add(int type, std::optional<int> before, bool temporary) {
  // The type is rejected before an id is drawn, so an unsupported type uses up no id.
  if (type != kControlButton && type != kControlPopup) return nullptr;
  auto control = std::make_shared<ControlState>(owner_, type, owner_->NextControlId(), temporary);
  std::size_t at = controls_.size();
  // In a list [A, B, C], before 2 gives index 1 and the list [A, new, B, C]; before 0, before 4 or
  // no position appends.
  if (before && *before >= 1 && static_cast<std::size_t>(*before) <= controls_.size()) {
    at = static_cast<std::size_t>(*before - 1);
  }
  control->parent_ = this;
  controls_.insert(controls_.begin() + static_cast<std::ptrdiff_t>(at), control);
  owner_->NotifyStructure();
  return control;
}

bool ControlListState::Remove(const ControlState* control) {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [control](const auto& c) { return c.get() == control; });
  // Clearing parent_ before the erase leaves any wrapper's control detached, so its Delete returns
  // false afterwards.
  if (it == controls_.end()) return false;
  (*it)->parent_ = nullptr;
  controls_.erase(it);
  owner_->NotifyStructure();
  return true;
}

BarState::BarState(CommandBarSet* owner, std::u16string name, int position, bool temporary)
    : owner_(owner),
      name_(std::move(name)),
      position_(position),
      temporary_(temporary),
      controls_(std::make_shared<ControlListState>(owner)) {}

void BarState::Changed() { owner_->NotifyBar(*this); }

void BarState::SetName(std::u16string name) {
  if (name_ == name) return;
  name_ = std::move(name);
  Changed();
}

void BarState::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void BarState::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

std::shared_ptr<BarState> CommandBarSet::Add(std::u16string name, int position, bool temporary) {
  // The lookup ignores case: with a bar "Tools" present, adding "tools" returns null.
  if (Find(name)) return nullptr;
  auto bar = std::make_shared<BarState>(this, std::move(name), position, temporary);
  bars_.push_back(bar);
  NotifyStructure();
  return bar;
}

bool CommandBarSet::Remove(const BarState* bar) {
  auto it = std::find_if(bars_.begin(), bars_.end(), [bar](const auto& b) { return b.get() == bar; });
  if (it == bars_.end()) return false;
  bars_.erase(it);
  NotifyStructure();
  return true;
}

std::shared_ptr<BarState> CommandBarSet::Find(std::u16string_view name) const {
  for (const auto& bar : bars_) {
    if (SameName(bar->name(), name)) return bar;
  }
  return nullptr;
}

std::vector<std::shared_ptr<ControlState>> CommandBarSet::FindControls(std::u16string_view tag, int type,
                                                                       bool includeHidden) const {
  std::vector<std::shared_ptr<ControlState>> found;
  for (const auto& bar : bars_) {
    if (!includeHidden && !bar->visible()) continue;
    Collect(*bar->controls(), tag, type, includeHidden, found);
  }
  return found;
}

void CommandBarSet::RemoveTemporary() {
  // Whole temporary bars go first, then the temporary controls of the bars that remain. One
  // structure notice follows, even when nothing was removed.
  std::erase_if(bars_, [](const auto& bar) { return bar->temporary(); });
  for (const auto& bar : bars_) DropTemporary(*bar->controls());
  NotifyStructure();
}

void CommandBarSet::NotifyStructure() {
  // Without a watcher, changes are kept but reported to no one.
  if (watcher_) watcher_->StructureChanged();
}

void CommandBarSet::NotifyBar(const BarState& bar) {
  if (watcher_) watcher_->BarChanged(bar);
}

void CommandBarSet::NotifyControl(const ControlState& control) {
  if (watcher_) watcher_->ControlChanged(control);
}

}  // namespace qm::office

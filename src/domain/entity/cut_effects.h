#pragma once
// The effects a rendered cut may open and close with, by the names stored in history records and
// sent by the interface. The two sets differ: a zoom only opens a cut, a vignette only closes one.
// "none" is the explicit choice of no effect and belongs to neither set.
#include <algorithm>
#include <array>
#include <string_view>

namespace brisklet::entity {

inline constexpr std::string_view kCutEffectNone = "none";
inline constexpr std::string_view kCutEffectFade = "fade";
inline constexpr std::string_view kCutEffectFlash = "flash";
inline constexpr std::string_view kCutEffectZoomIn = "zoom_in";
inline constexpr std::string_view kCutEffectVignetteEnd = "vignette_end";

inline constexpr std::array kCutEntryEffects = {kCutEffectFade, kCutEffectFlash, kCutEffectZoomIn};
inline constexpr std::array kCutExitEffects = {kCutEffectFade, kCutEffectFlash, kCutEffectVignetteEnd};

// Exact names: letter case and white space count.
constexpr bool IsCutEntryEffect(std::string_view name) {
  return std::ranges::find(kCutEntryEffects, name) != kCutEntryEffects.end();
}
constexpr bool IsCutExitEffect(std::string_view name) {
  return std::ranges::find(kCutExitEffects, name) != kCutExitEffects.end();
}

}  // namespace brisklet::entity

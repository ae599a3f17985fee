#pragma once
// Bound methods of settings, fonts and the caption style.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterSettingsMethods(App& app, bridge::MethodTable& table);
void RegisterFontMethods(App& app, bridge::MethodTable& table);
void RegisterSubtitleMethods(App& app, bridge::MethodTable& table);
void RegisterCaptionLayoutMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app

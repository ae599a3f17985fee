#pragma once
// One registration function per group of bound methods; each lives in its own methods_*.cpp.
#include <string>

#include "adapter/desktopapp/app.h"
#include "platform/bridge.h"

namespace brisklet::desktopapp {

void RegisterLifecycleMethods(App& app, bridge::MethodTable& table);
void RegisterTranscriptionMethods(App& app, bridge::MethodTable& table);
void RegisterHistoryMethods(App& app, bridge::MethodTable& table);
void RegisterDashboardMethods(App& app, bridge::MethodTable& table);
void RegisterSuggestionMethods(App& app, bridge::MethodTable& table);
void RegisterSubtitleMethods(App& app, bridge::MethodTable& table);
void RegisterFontMethods(App& app, bridge::MethodTable& table);
void RegisterCutJobMethods(App& app, bridge::MethodTable& table);
void RegisterDraftMethods(App& app, bridge::MethodTable& table);
void RegisterPreviewMethods(App& app, bridge::MethodTable& table);
void RegisterSettingsMethods(App& app, bridge::MethodTable& table);
void RegisterSystemMethods(App& app, bridge::MethodTable& table);
void RegisterSpeechModelMethods(App& app, bridge::MethodTable& table);
void RegisterDesktopMethods(App& app, bridge::MethodTable& table);
// ListRunningJobs and GetStartupInfo.
void RegisterStartupMethods(App& app, bridge::MethodTable& table);

// The system's language as a tag ("en-GB" from LANG=en_GB.UTF-8); "" for C, POSIX or unset.
std::string SystemLanguageTag();

}  // namespace brisklet::desktopapp

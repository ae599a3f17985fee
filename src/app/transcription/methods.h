#pragma once
// Bound methods of transcription jobs, stored transcripts and speech models.
#include "app/core/app.h"
#include "net/bridge.h"

namespace brisklet::app {

void RegisterTranscriptionMethods(App& app, bridge::MethodTable& table);
void RegisterHistoryMethods(App& app, bridge::MethodTable& table);
// UpdateTranscriptWords, GetTranscriptGlossary, SaveTranscriptGlossary.
void RegisterTranscriptEditMethods(App& app, bridge::MethodTable& table);
void RegisterSpeechModelMethods(App& app, bridge::MethodTable& table);

}  // namespace brisklet::app

#pragma once
// Views of transcriptions for the interface: the transcription view (the "complete" event and the
// detail's `transcription`), list rows, and the detail with its remembered cut options.
// Timestamps are RFC 3339 in UTC without fractions; empty lists are null.
#include <vector>

#include "app/transcription/transcribe/transcribe_usecase.h"
#include "domain/entity/transcription_history.h"
#include "net/bridge.h"

namespace brisklet::views {

bridge::ojson TranscriptionView(const transcription::TranscribeResponse& resp);

// id, sourceFilePath, createdAt, preview.
bridge::ojson HistoryItemView(const entity::TranscriptionHistorySummary& s);
bridge::ojson HistoryItemsView(const std::vector<entity::TranscriptionHistorySummary>& items);

// id, sourceFilePath, createdAt, revision, transcription (words carry `edited: true` when
// corrected), cutOptions.
bridge::ojson HistoryDetailView(const entity::TranscriptionHistoryRecord& rec);

}  // namespace brisklet::views

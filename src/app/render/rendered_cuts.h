#pragma once
// Deleting the rendered clips of a transcription (clips, their images and the index entries);
// shared by the draft/index methods and the history deletions.
#include <string>

#include "app/core/services.h"
#include "base/error.h"

namespace brisklet::app {

// Deletes every clip the index lists for the transcription (failures logged, not fatal), then
// the index file. Blank id: "delete all cuts: empty id". No index store: nothing to do.
Status deleteAllCutsForHistory(const Services& services, const std::string& historyID);

}  // namespace brisklet::app

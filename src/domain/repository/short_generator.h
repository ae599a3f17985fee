#pragma once
// A source of cut suggestions for timed phrases (language model, offline segmenters).
#include <cstdint>
#include <span>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "domain/entity/short_candidate.h"
#include "domain/entity/transcription.h"

namespace brisklet::repository {

class ShortGenerator {
 public:
  virtual ~ShortGenerator() = default;
  // durationMs may be 0 when unknown.
  virtual Result<std::vector<entity::ShortCandidate>> Suggest(const ContextPtr& ctx,
                                                              std::span<const entity::Phrase> phrases,
                                                              int64_t durationMs) = 0;
};

}  // namespace brisklet::repository

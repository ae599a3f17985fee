#pragma once
// Which face the crop follows inside one shot. One subject at a time: the face seen speaking
// (its mouth moving while the transcript has words) as the shot opens, else the face present
// longest (the larger one when two are present about as long). Another face takes over only after the subject has been
// held ~2 s, and only when it is clearly the one speaking or the subject has gone for over a second.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "infrastructure/reframe/samples.h"

namespace brisklet::reframe {

inline constexpr int64_t kSubjectHoldMs = 2000;
inline constexpr int64_t kSubjectLostMs = 1000;

// Track number of every face of every sample (same shape as the samples' face lists): a face
// continues the track whose last position, seen within the last 1.5 s, lies within its size.
std::vector<std::vector<int>> AssignTracks(std::span<const FrameSample> shot);

// How much more the mouth patch changed than the eyes patch since the face's previous sample
// (0..1): the mouth moving, not the face box or the light.
double MouthMotion(const FaceBox& before, const FaceBox& after);

// True when any speech span meets the sample's neighbourhood (half a step either side).
bool SpeakingAt(std::span<const SpeechSpan> speech, int64_t atMs);

// The followed face's centre (fraction of the width) at each sample of the shot; empty when the
// subject is not seen at that sample.
std::vector<std::optional<double>> SubjectCentres(std::span<const FrameSample> shot,
                                                  std::span<const SpeechSpan> speech);

// The track clearly speaking at each sample, seen so at two samples in a row (-1: none): its
// mouth moving most among two or more faces while the transcript has words (any time when there
// is no transcript at all).
std::vector<int> SpeakerTracks(std::span<const FrameSample> shot, const std::vector<std::vector<int>>& tracks,
                               std::span<const SpeechSpan> speech);

// Number of distinct faces (tracks) in the shot.
int CountFaces(std::span<const FrameSample> shot);

}  // namespace brisklet::reframe

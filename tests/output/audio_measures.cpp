/*
 * Measures sound samples for the tests: their level, and the pitch of their lowest partial. The
 * pitch takes two steps, a rough period from the correlation of the signal with a delayed copy of
 * itself, then a fine search of the spectrum around that frequency. When the first step gives 0,
 * the second is left out and 0 is the answer.
 */
#include "audio_measures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace testing_support {
namespace {

constexpr double kLowestHz = 50;
constexpr double kHighestHz = 2000;
constexpr double kNearBest = 0.9;
constexpr double kSpectrumSpan = 0.05;  // the spectral search covers ±5 % around the period's
constexpr int kSpectrumSteps = 200;

double Correlation(std::span<const float> x, std::size_t lag) {
  double product = 0, early = 0, late = 0;
  for (std::size_t i = 0; i + lag < x.size(); ++i) {
    product += double{x[i]} * x[i + lag];
    early += double{x[i]} * x[i];
    late += double{x[i + lag]} * x[i + lag];
  }
  // Dividing by the energy of both stretches keeps loudness out of the result, with 1 for a
  // perfect repeat. Silence, or a lag as long as the samples, gives 0 instead of a division by
  // zero.
  return early > 0 && late > 0 ? product / std::sqrt(early * late) : 0;
}

double PeriodHz(std::span<const float> samples, double sampleRate) {
  const auto shortest = static_cast<std::size_t>(sampleRate / kHighestHz);
  const auto longest = static_cast<std::size_t>(sampleRate / kLowestHz);
  // The peak test below reads one lag on either side, so the table is filled from shortest - 1 to
  // longest + 1, at 44100 Hz from 21 to 883. The sample rate must be at least kHighestHz, or
  // shortest is 0 and shortest - 1 wraps.
  std::vector<double> r(longest + 2);
  for (std::size_t lag = shortest - 1; lag <= longest + 1; ++lag)
    r[lag] = Correlation(samples, lag);
  const auto from = r.begin() + static_cast<std::ptrdiff_t>(shortest);
  const double best =
      *std::max_element(from, from + static_cast<std::ptrdiff_t>(longest - shortest + 1));
  for (std::size_t lag = shortest; lag <= longest; ++lag) {
    const bool peak = r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1];
    if (peak && r[lag] >= kNearBest * best) return sampleRate / static_cast<double>(lag);
  }
  return 0;
}

// The magnitude of the Hann-windowed spectrum at `hz`.
double Magnitude(std::span<const float> samples, double sampleRate, double hz) {
  const double step = 2 * std::numbers::pi * hz / sampleRate;
  const double windowStep = 2 * std::numbers::pi / static_cast<double>(samples.size());
  double re = 0, im = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto at = static_cast<double>(i);
    // The window fades both ends to zero, so a cut in the middle of a period does not blur the
    // peak.
    const double windowed = samples[i] * (0.5 - 0.5 * std::cos(windowStep * at));
    re += windowed * std::cos(step * at);
    im += windowed * std::sin(step * at);
  }
  return std::hypot(re, im);
}

double SpectralPeakHz(std::span<const float> samples, double sampleRate, double near) {
  const double lowest = near * (1 - kSpectrumSpan);
  // Around 440 Hz the 201 points run from 418 to 462 Hz, 0.22 Hz apart.
  const double step = near * 2 * kSpectrumSpan / kSpectrumSteps;
  double peakHz = near;
  double peak = 0;
  for (int i = 0; i <= kSpectrumSteps; ++i) {
    const double hz = lowest + i * step;
    const double magnitude = Magnitude(samples, sampleRate, hz);
    if (magnitude > peak) {
      peak = magnitude;
      peakHz = hz;
    }
  }
  return peakHz;
}

}  // namespace

double Rms(std::span<const float> samples) {
  double sum = 0;
  for (const float sample : samples) sum += double{sample} * sample;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

double FundamentalHz(std::span<const float> samples, double sampleRate) {
  const double period = PeriodHz(samples, sampleRate);
  return period > 0 ? SpectralPeakHz(samples, sampleRate, period) : 0;
}

}  // namespace testing_support

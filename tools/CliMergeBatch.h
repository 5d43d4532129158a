// vev-cli merge-batch FOLDER -o FOLDER [--pair-by name|time] [--value 0..255]
//                     [--method light|heavy|none] [--quality Q] [--jobs N]
//                     [--slice K/N] [--resume]
//
// Merges every bracketed pair of exposures of a folder. Pairs are two
// consecutive pictures by name (--pair-by name, the default), or by EXIF
// date (--pair-by time): two photos taken within a few seconds of each other
// with differing exposure bias. The darker of the two (by EXIF exposure
// bias, else by exposure time x ISO / f-number squared, else by the mean
// brightness of the pixels) is the dark version; the result takes its name
// and its metadata. A picture without a partner is logged as failed. Jobs,
// slices (every N-th pair), log parts and --resume work as for batch.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/ProgressBar.h"

namespace vev {

// What a photo's EXIF says about its exposure.
struct TExposure {
  std::string File;
  std::optional<double> Date;   // seconds, from DateTimeOriginal (else DateTime)
  std::optional<double> Bias;   // ExposureBiasValue, EV
  std::optional<double> Light;  // log2(ExposureTime x ISO / 100 / FNumber^2)
};

// One unit of work: a pair, or a single picture (Second empty) that has none,
// with the reason in Problem.
struct TBracket {
  std::string First, Second;
  std::string Problem;
};

// Maximum distance in seconds of the two photos of a pair by time.
constexpr double kBracketSeconds = 3;

TExposure ReadExposure(const std::string& File);
// Pictures in name order: the first with the second, the third with the fourth ...
std::vector<TBracket> PairByName(const std::vector<std::string>& Files);
// Photos in the order of their dates (then names); a photo pairs with the
// next when that was taken within kBracketSeconds and its bias differs.
std::vector<TBracket> PairByTime(std::vector<TExposure> Photos);
// True when A is darker than B, false when brighter; none when their EXIF
// does not tell.
std::optional<bool> DarkerByExif(const TExposure& A, const TExposure& B);

// Args: the words after "merge-batch".
int CommandMergeBatch(const std::vector<std::string>& Args, std::ostream& Err, TProgressBar& Bar);

}  // namespace vev

// vev-cli effects: the effects of an effect list with their parameters.
// vev-cli apply [LIST] IN -o OUT [--effect NAME[=VALUE]]... [--quality Q]:
// runs a stored effect list (a model file written by the program) and then
// the effects given with --effect, in the order given, on one picture, and
// writes the result as the window's "Save As…" does (EXIF and IPTC of IN
// kept where OUT's format holds them).
//
// Effect names are the list's names in lower case with words joined by "-"
// ("brightness", "rotate-right", "crop-to-ratio-2-3"); VALUE is the effect's
// parameter as "vev-cli effects" describes it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "effects/EffectList.h"
#include "tools/ProgressBar.h"

namespace vev {

// "efCropToRatio2_3" -> "crop-to-ratio-2-3".
std::string EffectCommandName(TEffect Effect);
// Adds the entry "NAME" or "NAME=VALUE" to List; raises EUsage for an
// unknown name or a value the effect does not take.
TEffectObject* AddEffectFromText(TEffectObjects& List, const std::string& Text);

int CommandEffects(std::ostream& Out);
// Args: the words after "apply". Raises EUsage for wrong words, Exception
// (one line) for a failure.
int CommandApply(const std::vector<std::string>& Args, TProgressBar& Bar);

}  // namespace vev

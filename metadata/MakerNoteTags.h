// The tag tables of the camera makers' notes: one row per known tag of a
// maker's note directory, with its name, its description and, for some, a
// decode table ("code:text" pairs separated by commas) or a formatter. Rows
// named "Skip" (in any letter case) are tags the decoder passes over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/ExifTags.h"

namespace vev {

enum class TMakerTable {
  mtNikonNewer,
  mtNikonOlder,
  mtOlympus,
  mtCasio,
  mtFuji,
  mtCanon,
  mtSeiko,
  mtSanyo,
  mtMinolta
};

// The rows of a maker's table, every empty description filled from the name.
const std::vector<TTagEntry>& MakerNoteTable(TMakerTable Table);

// The row of Tag in a maker's table, or null.
const TTagEntry* FindMakerNoteRow(TMakerTable Table, uint16_t Tag);

// True for the rows the decoder passes over.
bool IsSkippedRow(const TTagEntry& Row);

}  // namespace vev

// Writing phrase databases: a file with the PHRASE table and given rows, for
// the sample database that ./run.sh makes and for the window's tests.
//
// Values are bound as statement parameters; no SQL text is ever built from
// data. Texts are stored as UTF-8 TEXT, pictures as BLOB; an absent value is
// stored as NULL.
//
// SamplePicture uses QImage, which needs no application object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rtl/StringTypes.h"

namespace app {

struct TPhraseRow {
  std::optional<rtl::String> DTYPE;
  std::optional<rtl::String> DNO;
  std::optional<rtl::String> PHRASE;
  std::optional<double> NUM;
  std::optional<std::string> PICT1;  // picture bytes
};

// Creates the file at path (a file-system path, not a rooted name): replaces
// any file there, creates the PHRASE table with the window's create statement
// and inserts rows in order. Raises rtl::EInOutError with SQLite's text when
// the file cannot be written.
void WritePhraseDatabase(const rtl::String& path, const std::vector<TPhraseRow>& rows);

// A small generated picture (a filled square of side size with a contrasting
// diagonal) encoded as format: "PNG", "BMP" or "JPG".
std::string SamplePicture(unsigned rgb, int size, const char* format = "PNG");

// The sample rows: a few dozen phrases of types J, K, j, " J" and null, in
// Chinese and Latin text, some longer than 30 bytes, with runs of equal PHRASE
// and pictures (PNG, BMP, JPEG, one unreadable), some null.
std::vector<TPhraseRow> SamplePhraseRows();

}  // namespace app

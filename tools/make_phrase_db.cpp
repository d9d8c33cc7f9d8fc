// make_phrase_db PATH: writes a sample phrase database at PATH (replacing any
// file there): the PHRASE table with a few dozen phrases of several types,
// Chinese and Latin texts, runs of equal phrases and small pictures.
#include <cstdio>
#include <exception>

#include "app/PhraseDatabaseWriter.h"
#include "rtl/Utf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argc > 0 ? argv[0] : "make_phrase_db");
    return 2;
  }
  try {
    std::vector<app::TPhraseRow> rows = app::SamplePhraseRows();
    app::WritePhraseDatabase(rtl::FromUtf8(argv[1]), rows);
    std::printf("%s: %zu phrases\n", argv[1], rows.size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_phrase_db: %s\n", e.what());
    return 1;
  }
}

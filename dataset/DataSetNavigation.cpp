// TDataSet: moving through the records (first, last, by a distance), browse
// mode checks, refreshing and the record searches.
#include "dataset/DataSet.h"

namespace db {

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (FState) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (FModified)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::DoBeforeScroll() {
  if (FState != dsBlockRead) Fire(BeforeScroll);
}

void TDataSet::DoAfterScroll() {
  if (FState != dsBlockRead) Fire(AfterScroll);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  struct Finish {
    TDataSet* ds;
    ~Finish() {
      ds->FBOF = true;
      ds->DataEvent(deDataSetChange, 0);
    }
  };
  {
    Finish finish{this};
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  }
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  struct Finish {
    TDataSet* ds;
    ~Finish() {
      ds->FEOF = true;
      ds->DataEvent(deDataSetChange, 0);
    }
  };
  {
    Finish finish{this};
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  }
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    // Rows the ring content moved by; the data links shift their windows by it.
    int scrollCount = 0;
    struct Finish {
      TDataSet* ds;
      int& scroll;
      ~Finish() { ds->DataEvent(deDataSetScroll, scroll); }
    };
    {
      Finish finish{this, scrollCount};
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          bool full = FRecordCount >= FBufferCount;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          if (full)
            --scrollCount;  // the ring shifted: the active index now holds the new record
          else
            ++FActiveRecord;  // the ring grew: step onto the new last record
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          bool full = FRecordCount >= FBufferCount;
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          if (full)
            ++scrollCount;
          else
            --FActiveRecord;  // GetPriorRecord kept the old record active; step back
        }
        ++distance;
        --result;
      }
    }
    DoAfterScroll();
  }
  return result;
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  DoAfterRefresh();
}

}  // namespace db

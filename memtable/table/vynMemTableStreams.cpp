// Saving and loading a memory table through stream formats: the table-side entry
// points (files, streams, AllData, the form's "Data"), the pipeline runners and
// the format references. What a save or load does to the table is the format's
// business (streamformats/); here the order of the steps and the cleanup on
// every way out are fixed.
#include <memory>

#include "memtable/table/vynMemTableClass.h"
#include "memtable/vynMemResEng.h"
#include "rtl/FileStream.h"
#include "rtl/Files.h"
#include "rtl/Stream.h"
#include "rtl/Variant.h"

namespace vyn {

namespace {

// Forgets the run's streams on every way out of a pipeline.
struct RunScope {
  TvynStreamFormatSteps* format;
  RunScope(TvynStreamFormatSteps* f, rtl::TStream& stream) : format(f) { format->BeginRun(&stream); }
  ~RunScope() { format->EndRun(); }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

void CheckFormat(const TvynStreamFormatSteps* format) {
  if (format == nullptr) throw EMemTableError(SNoFormatSpecified);
}

// Runs prepare, run and complete: complete runs whether run succeeded or not,
// and an error of run wins over one of complete. With completeOnPrepareError,
// complete runs after a failed prepare too (the load pipeline does so).
template <class Prepare, class Run, class Complete>
void RunPipeline(Prepare prepare, Run run, Complete complete, bool completeOnPrepareError) {
  try {
    prepare();
  } catch (...) {
    if (completeOnPrepareError) {
      try {
        complete();
      } catch (...) {
      }
    }
    throw;
  }
  try {
    run();
  } catch (...) {
    try {
      complete();
    } catch (...) {
      // The error of the run is the one the caller hears about.
    }
    throw;
  }
  complete();
}

}  // namespace

// --- format references -------------------------------------------------------------------

void TvynCustomMemTable::SetFormatRef(TvynStreamFormatSteps*& ref, TvynStreamFormatSteps* value) {
  if (ref == value) return;
  ref = value;
  if (value != nullptr) value->FreeNotification(this);
}

void TvynCustomMemTable::StreamFormatRemoved(rtl::TComponent* component) {
  if (component == nullptr) return;
  for (TvynStreamFormatSteps** ref :
       {&FDefaultFormat, &FCommaTextFormat, &FPersistentFormat, &FFormFormat, &FAllDataFormat}) {
    if (*ref == component) *ref = nullptr;
  }
}

// --- pipelines ---------------------------------------------------------------------------

void TvynCustomMemTable::SaveThroughFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format) {
  CheckFormat(Format);
  RunScope scope(Format, Stream);
  // A failed PrepareSave has undone its own work; CompleteSave does not run.
  RunPipeline([&] { Format->PrepareSave(this); }, [&] { Format->RunSave(this); },
              [&] { Format->CompleteSave(this); }, false);
}

void TvynCustomMemTable::LoadThroughFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format) {
  CheckFormat(Format);
  RunScope scope(Format, Stream);
  RunPipeline([&] { Format->PrepareLoad(this); }, [&] { Format->RunLoad(this); },
              [&] { Format->CompleteLoad(this); }, true);
}

// --- files and streams -------------------------------------------------------------------

void TvynCustomMemTable::SaveToFileViaFormat(const rtl::String& FileName,
                                             TvynStreamFormatSteps* Format) {
  CheckActive();
  CheckFormat(Format);
  // Appending needs to know the format's flags, which only the format reads: it
  // says so through WantsAppend.
  std::unique_ptr<rtl::TFileStream> file;
  if (Format->WantsAppend() && rtl::FileExists(FileName)) {
    file = std::make_unique<rtl::TFileStream>(FileName, rtl::fmOpenReadWrite | rtl::fmShareDenyWrite);
    file->Seek(0, rtl::soEnd);
  } else {
    file = std::make_unique<rtl::TFileStream>(FileName, rtl::fmCreate);
  }
  if (OnSave) OnSave(this, mtstFile, file.get());
  SaveThroughFormat(*file, Format);
}

void TvynCustomMemTable::SaveToStreamViaFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format) {
  CheckActive();
  if (OnSave) OnSave(this, mtstStream, &Stream);
  SaveThroughFormat(Stream, Format);
}

void TvynCustomMemTable::LoadFromFileViaFormat(const rtl::String& FileName,
                                               TvynStreamFormatSteps* Format) {
  CheckFormat(Format);
  rtl::TFileStream file(FileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  if (OnLoad) OnLoad(this, mtstFile, &file);
  LoadThroughFormat(file, Format);
}

void TvynCustomMemTable::LoadFromStreamViaFormat(rtl::TStream& Stream, TvynStreamFormatSteps* Format) {
  if (OnLoad) OnLoad(this, mtstStream, &Stream);
  LoadThroughFormat(Stream, Format);
}

// --- AllData -----------------------------------------------------------------------------

rtl::Variant TvynCustomMemTable::AllData() {
  if (!Active()) return rtl::Variant();
  rtl::TMemoryStream stream;
  SaveToStreamViaFormat(stream, FAllDataFormat);
  return rtl::VarFromBytes(stream.Memory(), static_cast<size_t>(stream.Size()));
}

void TvynCustomMemTable::SetAllData(const rtl::Variant& value) {
  if (value.IsEmpty() || value.IsNull() || !value.IsArray()) return;
  // Checked before the table is emptied: without a format nothing could be
  // loaded in place of the records.
  CheckFormat(FAllDataFormat);
  const std::vector<uint8_t> bytes = rtl::VarToBytes(value);
  rtl::TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (Active()) EmptyTable();
  stream.SetPosition(0);
  LoadFromStreamViaFormat(stream, FAllDataFormat);
}

// --- form data ---------------------------------------------------------------------------

void TvynCustomMemTable::WriteFormData(rtl::TStream& Stream) {
  CheckFormat(FFormFormat);
  if (!Active()) return;
  SaveThroughFormat(Stream, FFormFormat);
}

void TvynCustomMemTable::ReadFormData(rtl::TStream& Stream) {
  CheckFormat(FFormFormat);
  auto copy = std::make_unique<rtl::TMemoryStream>();
  // The rest of the stream from its position: the property's bytes.
  const int64_t count = Stream.Size() - Stream.Position();
  if (count > 0) copy->CopyFrom(Stream, count);
  copy->SetPosition(0);
  FTempDataStorage = std::move(copy);
}

void TvynCustomMemTable::LoadPendingFormData() {
  // Taken out first: the load may reopen the table, which comes back here.
  std::unique_ptr<rtl::TMemoryStream> pending = std::move(FTempDataStorage);
  if (pending == nullptr || !FStoreDataOnForm) return;
  pending->SetPosition(0);
  LoadFromStreamViaFormat(*pending, FFormFormat);
}

}  // namespace vyn

/*
 * Turns Writer calls into calls on one ZipWriter: begin opens an entry and hands out the ZipWriter
 * itself as the sink, and finish either completes that entry or takes it back out. One file is
 * open at a time, and no directory can be added between begin and finish.
 */
#include "host/zip_target.h"

#include "host/names.h"
#include "host/zip_entries.h"

Placement ZipTargetWriter::place(const std::string& path) {
  return Placement{.path = path,
                   .spot = path.size() > max_host_path ? Spot::too_long
                                                       : Spot::free,
                   .dir = {},
                   .name = {}};
}

ByteSink* ZipTargetWriter::begin(const Placement& p, const EntryHeader& h) {
  return zip_.begin_file(zip_entry_from_header(h, p.path, riscos_)) ? &zip_
                                                                     : nullptr;
}

Finished ZipTargetWriter::finish(const Placement&, const EntryHeader&,
                                 DecodeResult r) {
  Finished done;
  done.result = r;
  // When finish_file fails, the drop closes an entry still open and does nothing if finish_file
  // has dropped it already.
  if (r != DecodeResult::ok) {
    (void)zip_.drop_file();
  } else if (!zip_.finish_file()) {
    (void)zip_.drop_file();
    done.result = DecodeResult::write_error;
  }
  return done;
}

DirectoryMade ZipTargetWriter::make_directory(const std::string& path,
                                              const EntryHeader& h) {
  if (path.size() > max_host_path) {
    return DirectoryMade::too_long;
  }
  return zip_.add_directory(zip_entry_from_header(h, path, riscos_))
             ? DirectoryMade::ok
             : DirectoryMade::failed;
}

// Extraction into a Zip archive: a Writer (host/writer.h) whose files and
// directories become entries of the Zip that a ZipOutput writes.
//
// Paths are the Zip's names (HostNaming::zip or zip_hostfs). Every spot is
// free but a path longer than the host takes; a file whose expansion
// fails is left out of the Zip (its result is returned as it came), and a
// failed write of the Zip fails every entry from then on. With `riscos`
// the entries carry the headers' RISC OS information, otherwise none (the
// HostFS names hold it). Leading directories are not added: Zip readers
// make them. Nothing is logged or stamped.
#pragma once
#include <string>

#include "host/writer.h"
#include "host/zip_writer.h"

class ZipTargetWriter final : public Writer {
 public:
  ZipTargetWriter(ZipWriter& zip, bool riscos) : zip_(zip), riscos_(riscos) {}

  bool start() override { return true; }
  Placement place(const std::string& path) override;
  ByteSink* begin(const Placement& p, const EntryHeader& h) override;
  Finished finish(const Placement& p, const EntryHeader& h,
                  DecodeResult r) override;
  DirectoryMade make_directory(const std::string& path,
                               const EntryHeader& h) override;
  void make_leading_directories(const std::string&) override {}
  LogLine log_line(const std::string&) override { return LogLine::not_kept; }
  bool end() override { return true; }

 private:
  ZipWriter& zip_;
  bool riscos_;
};

#include "formats/walker.h"

#include "formats/arc_reader.h"
#include "formats/squash_reader.h"

namespace {

constexpr uint8_t arc_marker = 0x1A;

WalkEvent finish(Walker& w, WalkStop stop) {
  w.step = WalkStep::done;
  w.stop = stop;
  return WalkEvent::finished;
}

// A damaged stretch, from where the damaged header began up to `end`.
void count_stretch(Walker& w, uint64_t end) {
  ++w.damaged_stretches;
  w.bytes_skipped += end > w.entry_start ? end - w.entry_start : 0;
}

// The bytes at an entry position are not a header (or the file ends or
// fails there).
WalkEvent header_failure(Walker& w) {
  switch (stream_status(w.stream)) {
  case StreamStatus::eof:
    if (w.entry_start < w.file_size) {
      break;  // the end of the file cut the header that began there
    }
    // An empty file holds no entry to end; after an entry cut short the
    // end of the file is no news.
    return finish(w, w.cut_seen || w.file_size == 0 ? WalkStop::end
                                                   : WalkStop::unterminated);
  case StreamStatus::error:
    return finish(w, WalkStop::read_error);
  case StreamStatus::ready:
    break;
  }
  w.retrying = w.options.retry;
  if (w.retrying) {
    w.step = WalkStep::scan;
  } else {
    w.step = WalkStep::done;
    w.stop = WalkStop::bad_header;
  }
  return WalkEvent::bad_header;
}

bool accepted(const Walker& w, uint8_t method) {
  return w.options.resync_accepts != nullptr &&
         w.options.resync_accepts(method & 0x7F);
}

// Scans for a marker followed by an accepted method byte and leaves the
// stream at that method byte; the marker counts as read. A marker that is
// the last byte of the archive is followed by nothing: the 0xFF that the
// failed read gives is not a method byte (and is never pushed back), so
// the scan ends. False when the file ends (or fails) first.
bool resync_arc(Walker& w) {
  ByteStream& s = w.stream;
  while (stream_status(s) == StreamStatus::ready) {
    if (read_byte(s) != arc_marker) {
      continue;
    }
    const uint8_t method = read_byte(s);
    if (s.eof || s.error) {
      break;
    }
    if (accepted(w, method)) {
      unread_byte(s, method);
      return true;
    }
  }
  return false;
}

// The same scan in ArcFS mode, where each entry that fails its size check
// starts one at its own data, so that scans would cover the same bytes
// again and again. A scan reads the file as pairs (a byte, and after a
// marker the method byte), so its path is fixed by where it begins; two
// scans that reach the same pair start go on alike. Any scan that passes
// a byte other than a marker starts a pair right after it, so once this
// scan, inside the stretch of an earlier one, has read such a byte it is
// on that scan's path and ends as that one did. The stretches it crossed
// and the one it joined become one.
//
// Inside a run of markers two scans may stay a byte apart up to its end;
// so runs of at least long_marker_run bytes are remembered, and a scan
// that meets one it has been over before goes straight to the pair at its
// end that its own parity gives. Shorter runs are read again (at most that
// many bytes a scan).
constexpr uint64_t long_marker_run = 4096;

bool resync_arcfs(Walker& w) {
  ByteStream& s = w.stream;
  if (!s.seekable && !s.from_memory) {
    return resync_arc(w);  // only forward: nothing to remember
  }
  const uint64_t start = stream_position(s);
  std::map<uint64_t, ScanStretch>& memo = w.scanned;
  std::map<uint64_t, uint64_t>& runs = w.marker_runs;
  auto next = memo.lower_bound(start);  // the first stretch from start on
  auto inside = memo.end();             // the stretch this scan is in
  if (next != memo.begin() && start < std::prev(next)->second.end) {
    inside = std::prev(next);
  }
  // A run of markers is never a header (pairs of markers), unless the
  // marker itself is an accepted method: then no run is passed over.
  const bool runs_pass = !accepted(w, arc_marker);
  uint64_t p = start;  // the next byte to read, always a pair start
  uint8_t before = arc_marker;  // the byte at p - 1 (unknown at the start)
  bool run_looked_up = false;   // for the run of markers before p
  uint64_t run_from = start;    // where the markers read last began
  auto note_run_end = [&](uint64_t end) {
    if (end - run_from < long_marker_run) {
      return;
    }
    auto known = runs.upper_bound(run_from);
    if (known != runs.begin() && std::prev(known)->second >= end) {
      return;  // part of a run already known
    }
    runs.erase(runs.lower_bound(run_from), runs.upper_bound(end));
    runs.emplace(run_from, end);
  };
  ScanStretch found;
  for (bool hit = false; !hit;) {
    while (next != memo.end() && p > next->first) {
      inside = next++;
    }
    if (next != memo.end() && p == next->first) {
      found = next->second;  // its first pair: the same path from here
      break;
    }
    const bool in_stretch = inside != memo.end() && p > inside->first &&
                            p < inside->second.end;
    if (in_stretch && before != arc_marker) {
      found = inside->second;
      break;
    }
    if ((in_stretch || p == start) && runs_pass && !run_looked_up) {
      run_looked_up = true;
      auto known = runs.upper_bound(p);
      if (known != runs.begin() && p + 1 < std::prev(known)->second) {
        const uint64_t end = std::prev(known)->second;
        const uint64_t q = (end - 1 - p) % 2 == 0 ? end - 1 : end;
        if (q != p) {
          if (!seek_absolute(s, q)) {
            return false;
          }
          p = q;
          before = arc_marker;
          run_from = q;
          continue;
        }
      }
    }
    const uint8_t b = read_byte(s);
    if (s.error) {
      (void)stream_status(s);
      return false;  // a read error is not remembered
    }
    if (s.eof) {
      (void)stream_status(s);
      if (before == arc_marker) {
        note_run_end(p);
      }
      found = ScanStretch{p, false};
      break;
    }
    if (b != arc_marker) {
      if (before == arc_marker) {
        note_run_end(p);  // else the markers read last ended earlier
      }
      run_looked_up = false;
    } else if (before != arc_marker) {
      run_from = p;
    }
    ++p;
    before = b;
    if (b != arc_marker) {
      continue;
    }
    const uint8_t method = read_byte(s);
    if (s.error) {
      (void)stream_status(s);
      return false;
    }
    if (s.eof) {
      note_run_end(p);
      found = ScanStretch{p, false};
      break;
    }
    if (method != arc_marker) {
      note_run_end(p);
      run_looked_up = false;
    }
    ++p;
    before = method;
    hit = accepted(w, method);
    if (hit) {
      found = ScanStretch{p, true};
    }
  }
  memo.erase(memo.lower_bound(start), memo.lower_bound(found.end));
  if (found.end > start) {
    memo.emplace(start, found);
  }
  if (!found.hit) {
    return false;
  }
  // Where the scan itself stops: at the method byte.
  return seek_absolute(s, found.end - 1);
}

bool resync(Walker& w) {
  ++w.resync_count;
  return w.arcfs ? resync_arcfs(w) : resync_arc(w);
}

// After a scan hit in ARC format (the stream at the method byte): true
// when a whole header follows whose data fit in the file, the stream left
// where it was; else the stream is just past the marker, for the scan to
// go on.
bool plausible_header_follows(Walker& w) {
  const uint64_t at = stream_position(w.stream);
  EntryHeader h;
  const HeaderRead read = read_arc_header(w.stream, false, h);
  const uint64_t after = stream_position(w.stream);
  const bool fits = read == HeaderRead::whole && after <= w.file_size &&
                    h.complen <= w.file_size - after;
  (void)seek_absolute(w.stream, at);
  return fits;
}

// With -R, an entry whose data run past the end of the file: true (a
// damaged stretch counted, the header found next) when a scan from its
// data finds a header; else the stream is back at its data.
bool header_beyond(Walker& w, uint64_t data_at) {
  if (!w.options.retry || (!w.stream.seekable && !w.stream.from_memory)) {
    return false;
  }
  while (resync(w)) {
    if (w.arcfs || plausible_header_follows(w)) {
      count_stretch(w, stream_position(w.stream) - 1);
      w.step = WalkStep::found;
      return true;
    }
  }
  --w.resync_count;
  (void)seek_absolute(w.stream, data_at);
  return false;
}

// Reads the byte where an entry begins: an ARC-format marker, or the
// first letter of the ArcFS magic, whose other seven bytes are compared
// one by one up to the first that differs. True when a header follows.
bool read_marker(Walker& w) {
  const uint8_t b = read_byte(w.stream);
  if (b == arc_marker) {
    return true;
  }
  if (b != 'A') {
    return false;
  }
  static const char rest[] = {'r', 'c', 'h', 'i', 'v', 'e', '\0'};
  for (char want : rest) {
    if (read_byte(w.stream) != static_cast<uint8_t>(want)) {
      return false;
    }
  }
  w.arcfs = true;
  return true;
}

// Classifies a header just read: the size check of a file entry (against
// what the file holds from its data on, so that headers count too), then
// the directory levels.
WalkEvent classify(Walker& w, const EntryHeader& h) {
  const bool end = is_end_entry(h);
  const bool directory = is_directory_entry(h);
  w.missing = 0;
  if (!end) {
    const uint64_t at = stream_position(w.stream);
    const uint64_t held = at < w.file_size ? w.file_size - at : 0;
    if (w.arcfs) {
      w.entry_start = at;
    }
    if (!directory && h.complen > held) {
      if (header_beyond(w, at)) {
        w.retrying = true;
        return WalkEvent::bad_header;
      }
      w.missing = h.complen - held;
      w.cut_seen = true;
    }
    if (directory && !w.arcfs) {
      // A directory ends where its parent does at the latest.
      uint64_t ends = at + h.complen;
      if (!w.directory_ends.empty() && ends > w.directory_ends.back()) {
        ends = w.directory_ends.back();
      }
      w.directory_ends.push_back(ends);
    }
  }
  if (end) {
    if (w.depth == 0) {
      return finish(w, WalkStop::end);
    }
    --w.depth;
    if (!w.directory_ends.empty()) {
      w.directory_ends.pop_back();
    }
    return WalkEvent::directory_end;
  }
  if (directory) {
    ++w.depth;
    return WalkEvent::directory;
  }
  return WalkEvent::file;
}

// After a scan: true (one directory ended) when the header found lies past
// where the innermost open directory ends by its stated length.
bool passed_directory_end(Walker& w) {
  if (w.arcfs || w.damaged_stretches == 0 || w.directory_ends.empty() ||
      w.entry_start < w.directory_ends.back()) {
    return false;
  }
  w.directory_ends.pop_back();
  --w.depth;
  return true;
}

// The next ArcFS catalogue entry, loading the catalogue first.
WalkEvent next_arcfs(Walker& w, EntryHeader& h) {
  if (!w.catalogue_loaded) {
    w.catalogue_loaded = true;
    w.refusal = load_catalogue(w.stream, w.catalogue);
    if (w.refusal.status != CatalogueLoad::ok) {
      w.catalogue = ArcfsCatalogue{};
      w.pending_end = true;
      return WalkEvent::arcfs_refused;
    }
  }
  switch (next_catalogue_entry(w.stream, w.catalogue, h)) {
  case CatalogueNext::cannot_seek:
    w.pending_end = true;
    return WalkEvent::arcfs_cannot_seek;
  case CatalogueNext::end:
    if (w.catalogue.cut) {
      // The catalogue is the archive's headers: the end of the file cut
      // one of them.
      w.retrying = false;
      w.step = WalkStep::done;
      w.stop = WalkStop::bad_header;
      return WalkEvent::bad_header;
    }
    break;
  case CatalogueNext::entry:
    break;
  }
  return classify(w, h);
}

// A notice ends the walk: the next call says finished, with `stop`.
WalkEvent end_with_notice(Walker& w, WalkNotice notice, WalkStop stop) {
  w.notice = notice;
  w.step = WalkStep::done;
  w.stop = stop;
  return WalkEvent::notice;
}

// The kind of the file, from the bytes it begins with. ARC-format archives
// and files of no kind known go the ARC-format way (a bad header there).
WalkEvent recognise(Walker& w) {
  w.recognised = true;
  size_t got = 0;
  const uint8_t* p = peek_view(w.stream, &got);
  w.file_kind = recognise_file(p, got);
  switch (w.file_kind) {
  case FileKind::zip:
    w.kind = ArchiveKind::zip;
    break;
  case FileKind::squash:
    w.kind = ArchiveKind::squash;
    break;
  case FileKind::packdir:
    w.kind = ArchiveKind::packdir;
    break;
  case FileKind::arcfs:
    w.kind = ArchiveKind::arcfs;
    break;
  case FileKind::arc:
  case FileKind::unknown:
    break;
  default:
    return end_with_notice(w, WalkNotice::other_kind, WalkStop::bad_header);
  }
  return WalkEvent::finished;  // no event: the walk goes on
}

// The event of an entry of the other kinds; a file whose data run past
// the end of the file is handed out with `missing` set.
WalkEvent entry_event(Walker& w, const EntryHeader& h) {
  w.missing = 0;
  if (h.end) {
    return WalkEvent::directory_end;
  }
  if (h.directory) {
    return WalkEvent::directory;
  }
  const uint64_t at = stream_position(w.stream);
  const uint64_t held = at < w.file_size ? w.file_size - at : 0;
  if (h.complen > held && h.damage == EntryDamage::none) {
    w.missing = h.complen - held;
  }
  return WalkEvent::file;
}

WalkEvent next_zip(Walker& w, EntryHeader& h) {
  if (!w.zip.opened) {
    switch (zip_open(w.stream, w.zip)) {
    case ZipOpen::ok:
      break;
    case ZipOpen::no_end_record:
      // What the local headers give is read; the run says it was cut.
      zip_walk_local_headers(w.zip);
      w.notice = WalkNotice::zip_no_end_record;
      return WalkEvent::notice;
    case ZipOpen::directory_refused:
      return end_with_notice(w, WalkNotice::zip_directory_refused,
                             WalkStop::bad_header);
    case ZipOpen::read_error:
      return finish(w, WalkStop::read_error);
    }
  }
  const ZipNext next = zip_next(w.stream, w.zip, h);
  if (next == ZipNext::entry) {
    return entry_event(w, h);
  }
  if (next == ZipNext::read_error) {
    return finish(w, WalkStop::read_error);
  }
  if (w.zip.from_local_headers) {
    return finish(w, WalkStop::cut_short);  // said before the entries
  }
  if (next == ZipNext::end) {
    return finish(w, WalkStop::end);
  }
  return end_with_notice(w, WalkNotice::zip_bad_record, WalkStop::bad_header);
}

WalkEvent next_squash(Walker& w, EntryHeader& h) {
  w.step = WalkStep::done;  // one entry
  w.stop = WalkStop::end;
  switch (read_squash_header(w.stream, w.options.archive_name, h)) {
  case SquashRead::whole:
    return WalkEvent::file;
  case SquashRead::cut_short:
    return end_with_notice(w, WalkNotice::cut_short, WalkStop::cut_short);
  case SquashRead::read_error:
    break;
  }
  return finish(w, WalkStop::read_error);
}

WalkEvent next_packdir(Walker& w, EntryHeader& h) {
  switch (packdir_next(w.stream, w.packdir, h)) {
  case PackdirNext::entry:
    return entry_event(w, h);
  case PackdirNext::end:
    return finish(w, WalkStop::end);
  case PackdirNext::cut_short:
    return end_with_notice(w, WalkNotice::cut_short, WalkStop::cut_short);
  case PackdirNext::bad_header:
    w.retrying = false;  // nothing to scan for
    w.step = WalkStep::done;
    w.stop = WalkStop::bad_header;
    return WalkEvent::bad_header;
  case PackdirNext::read_error:
    break;
  }
  return finish(w, WalkStop::read_error);
}

}  // namespace

WalkEvent walk_next(Walker& w, EntryHeader& h) {
  if (!w.recognised && w.step == WalkStep::marker) {
    if (const WalkEvent ev = recognise(w); ev != WalkEvent::finished) {
      return ev;
    }
  }
  if (w.step != WalkStep::done) {
    switch (w.kind) {
    case ArchiveKind::zip:
      return next_zip(w, h);
    case ArchiveKind::squash:
      return next_squash(w, h);
    case ArchiveKind::packdir:
      return next_packdir(w, h);
    case ArchiveKind::arc:
    case ArchiveKind::arcfs:
      break;
    }
  }
  if (w.pending_end) {
    w.pending_end = false;
    h = EntryHeader{};
    return classify(w, h);
  }
  switch (w.step) {
  case WalkStep::done:
    return WalkEvent::finished;
  case WalkStep::scan:
    if (!resync(w)) {
      count_stretch(w, w.file_size);
      return finish(w, WalkStop::bad_header);
    }
    count_stretch(w, stream_position(w.stream) - 1);
    w.entry_start = stream_position(w.stream) - 1;
    w.step = WalkStep::found;
    break;
  case WalkStep::marker:
    w.entry_start = stream_position(w.stream);
    if (!w.arcfs && !read_marker(w)) {
      return header_failure(w);
    }
    w.step = WalkStep::found;
    break;
  case WalkStep::found:
    break;
  }
  if (passed_directory_end(w)) {
    h = EntryHeader{};
    return WalkEvent::directory_end;
  }
  w.step = WalkStep::marker;
  if (w.arcfs) {
    return next_arcfs(w, h);
  }
  switch (read_arc_header(w.stream, w.options.lowercase, h)) {
  case HeaderRead::read_error:
    return finish(w, WalkStop::read_error);
  case HeaderRead::cut_short:
    // The archive ends inside this header: what it says is not all there.
    return header_failure(w);
  case HeaderRead::whole:
    break;
  }
  return classify(w, h);
}

void walk_skip(Walker& w, const EntryHeader& h) {
  // The other kinds' readers find their next header themselves.
  if (is_arc_kind(h)) {
    (void)seek_relative(w.stream, static_cast<int64_t>(h.complen));
  }
}

void walk_skip_unexpanded(Walker& w, const EntryHeader& h) {
  if (w.resync_count > 0 && is_arc_kind(h)) {
    w.step = WalkStep::scan;
    return;
  }
  walk_skip(w, h);
}
